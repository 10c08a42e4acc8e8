/*
 * Gives plug-ins static access to the running application object: isInteractive and mainWindow
 * look it up through QCoreApplication::instance and fall back when it is not an ApplicationBase,
 * and requestData forwards a collector to the slots connected to dataRequested.
 */
#include "ApplicationBase.h"
#include "DataCollector.h"

#include "host/Env.h"
#include "host/String.h"

namespace Gui {
namespace Clip {

ApplicationBase::ApplicationBase(int &argc, char **argv) : QApplication(argc, argv)
{
}

ApplicationBase::~ApplicationBase() = default;

QString ApplicationBase::getHelpFileName()
{
    return String::convert(Port_Env::GetDataFileName("help/orb_help.html"));
}

bool ApplicationBase::isInteractive()
{
    auto *app = qobject_cast<ApplicationBase *>(QCoreApplication::instance());
    // With no application object, or one of another class, the answer is true.
    return !app || app->m_interactive;
}

QWidget *ApplicationBase::mainWindow()
{
    auto *app = qobject_cast<ApplicationBase *>(QCoreApplication::instance());
    // QPointer reads as null once the window has been destroyed, so a deleted main window is never
    // returned.
    return app ? app->m_mainWindow.data() : nullptr;
}

void ApplicationBase::requestData(DataCollector &collector)
{
    Q_EMIT dataRequested(collector);
}

} // namespace Clip
} // namespace Gui
