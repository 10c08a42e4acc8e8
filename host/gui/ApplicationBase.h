#pragma once

#include "host/OrbHostExport.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>

namespace Gui {
namespace Clip {

class DataCollector;

// The host's application object. Plug-ins reach it as QCoreApplication::instance()
// and connect to dataRequested to contribute to what the host collects, such
// as the items of the preference sheet.
class ORBHOSTGUI_EXPORT ApplicationBase : public QApplication
{
    Q_OBJECT
public:
    ApplicationBase(int &argc, char **argv);
    ~ApplicationBase() override;

    // The host's help file (data/help/orb_help.html of the installation).
    static QString getHelpFileName();

    // Emits dataRequested; slots add their data to `collector`.
    void requestData(DataCollector &collector);

    // Whether a person can answer the dialogs of plug-ins. `orb open` on a
    // display-less platform clears it: a plug-in then answers each dialog
    // that waits for a person with its cancel choice instead of showing it.
    // True unless the running application object is an ApplicationBase that
    // was told otherwise.
    static bool isInteractive();
    void setInteractive(bool interactive) { m_interactive = interactive; }

    // The host's main window, the parent of plug-ins' windows that must stay
    // in sight (they are kept above it); null without one (`orb open`).
    static QWidget *mainWindow();
    void setMainWindow(QWidget *window) { m_mainWindow = window; }

Q_SIGNALS:
    void dataRequested(Gui::Clip::DataCollector &collector);

private:
    bool m_interactive = true;
    QPointer<QWidget> m_mainWindow;
};

} // namespace Clip
} // namespace Gui
