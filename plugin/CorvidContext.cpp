#include "CorvidContext.h"

#include "ui/DataCollectionDialog.h"
#include "ui/ProxyLoginDialog.h"
#include "ui/SendClipDlg.h"

#include "transmit/KeyringSecretStore.h"
#include "transmit/ProxyLogins.h"
#include "transmit/ReportSession.h"
#include "transmit/SendRecorder.h"

#include "host/gui/ApplicationBase.h"

#include <QEventLoopLocker>

CrvC_CorvidContext::CrvC_CorvidContext()
    : m_proxyLogins(std::make_shared<CrvC_ProxyLogins>(
        std::make_unique<CrvC_KeyringSecretStore>(),
        [](const CrvC_ProxyLogins::Request &request, CrvC_ProxyLogins::Answer *answer) {
            return CrvC_ProxyLoginDialog::ask(Gui::Clip::ApplicationBase::mainWindow(), request, answer);
        }))
    , m_cycle(standardDialogs(m_proxyLogins))
{
}

CrvC_CorvidContext::~CrvC_CorvidContext()
{
    // The history's last writes, and their answers, run while their code is
    // still loaded.
    CrvC_SendRecorder::shutdown();
}

CrvC_CollectionCycle::Dialogs CrvC_CorvidContext::standardDialogs(std::shared_ptr<CrvC_ProxyLogins> logins)
{
    CrvC_CollectionCycle::Dialogs dialogs;
    dialogs.sendAtOnce = [logins](const QString &projectFile, const QString &designName,
                                  const QString &targetFamily, const QString &folder) {
        QWidget *window = Gui::Clip::ApplicationBase::mainWindow();
        auto *session = new CrvC_ReportSession(CrvC_DataCollectionDialog::standardViews(window, {}, logins));
        // The host stays up until the report has been handed on or has ended
        // unsent (the upload then keeps it up itself).
        auto *pending = new QEventLoopLocker;
        QObject::connect(session, &CrvC_ReportSession::destroyed, [pending] { delete pending; });
        QObject::connect(session, &CrvC_ReportSession::stateChanged, session,
                         [session](CrvC_ReportSession::State) {
                             if (session->settled())
                                 session->deleteLater();
                         });
        if (!session->start(projectFile, designName, targetFamily, folder))
            return; // ended unsent; it says why
        session->consent();
    };
    dialogs.countDown = [logins](const QString &projectFile, const QString &designName,
                                 const QString &targetFamily, const QString &folder) {
        // A child of the main window stays above it: a click there cannot
        // hide the countdown while it runs.
        auto *countdown = new CrvC_SendClipDlg(Gui::Clip::ApplicationBase::mainWindow(), projectFile,
                                               designName, targetFamily, {}, folder, logins);
        // No build, no countdown: nothing is shown or sent.
        if (!countdown->reportStarted()) {
            delete countdown;
            return;
        }
        countdown->show();
        countdown->raise();
    };
    return dialogs;
}
