/*
 * Counts down five ticks before an automatic send while a review dialog it owns builds the report.
 * The constructor starts the build and the timer. OnTimeOut advances the bar, onReportFinished
 * reacts to the build's end, and whichever of the two comes second calls accept(), which stores
 * the check box and sends. m_reviewing marks that the user opened the review dialog. From then on
 * neither the build's end nor a NotSent state closes this window, and reject() no longer declines.
 */
#include "SendClipDlg.h"

#include "DataCollectionDialog.h"
#include "SendClipDlgImp.h"
#include "project/CorvidSettings.h"

#include "report/CorvidLogging.h"

#include <QBoxLayout>
#include <QLabel>
#include <QTimer>
#include <QVariant>

CrvC_SendClipDlg::CrvC_SendClipDlg(QWidget *parent, const QString &projectFile, const QString &designName,
                                   const QString &targetFamily, CrvC_ReportSession::Doubles doubles,
                                   const QString &folder, std::shared_ptr<CrvC_ProxyLogins> logins)
    : Gui::Clip::Dialog(parent, nullptr, "Corvid_SendDlg", false)
{
    setAttribute(Qt::WA_DeleteOnClose);
    // The review dialog is a child of this window, so it is deleted with it on close.
    m_reviewDialog = new CrvC_DataCollectionDialog(this, nullptr, true, Qt::WindowFlags(), std::move(doubles),
                                                   std::move(logins));
    // False when no build began; the caller checks reportStarted() and discards the window
    // unshown.
    m_started = m_reviewDialog->startReport(projectFile, designName, targetFamily, folder);
    connect(m_reviewDialog, &CrvC_DataCollectionDialog::reportFinished, this,
            &CrvC_SendClipDlg::onReportFinished);
    setSaveAndRestoreGeometryFlag(false);

    m_imp = new CrvC_SendClipDlgImp();
    QBoxLayout *layout = createLayout(m_imp);
    layout->setSizeConstraint(QLayout::SetMinimumSize);
    m_secondsLabel = new QLabel(this);
    m_secondsLabel->setObjectName(QStringLiteral("secondsLabel"));
    m_secondsLabel->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_secondsLabel);
    // The report ended while the countdown ran (collection switched off):
    // nothing is left to announce.
    connect(m_reviewDialog->session(), &CrvC_ReportSession::stateChanged, this,
            [this](CrvC_ReportSession::State state) {
                // A NotSent state during a review is left to the review dialog's buttons.
                if (state == CrvC_ReportSession::State::NotSent && !m_reviewing) {
                    m_timer->stop();
                    // Base reject, bypassing this class's override, so a session already NotSent
                    // is not declined again.
                    Gui::Clip::Dialog::reject();
                }
            });
    setWindowTitle(tr("Corvid Send Progress"));

    m_imp->initialDontShow = CrvC_Settings::dontShowSendProgressDlg();
    m_imp->dontShowAgain->setChecked(m_imp->initialDontShow);
    m_imp->progressBar->setRange(0, Steps);
    m_imp->progressBar->setValue(0);
    // With m_step still 0 the label starts at Steps seconds.
    showSecondsLeft();

    m_timer = new QTimer(this);
    m_timer->start(TickMs);
    connect(m_timer, &QTimer::timeout, this, &CrvC_SendClipDlg::OnTimeOut);
    connect(m_imp->detailsButton, &QPushButton::clicked, this, &CrvC_SendClipDlg::OnDetailsClicked);
    connect(m_imp->cancelButton, &QPushButton::clicked, this, &CrvC_SendClipDlg::OnDetailsClicked);
}

CrvC_SendClipDlg::~CrvC_SendClipDlg() = default;

void CrvC_SendClipDlg::showSecondsLeft()
{
    // After two ticks left is 3; after the fifth it is 0 and the text switches to waiting for the
    // report.
    const int left = Steps - m_step;
    m_secondsLabel->setText(left > 0 ? tr("Sending in %n second(s)", nullptr, left)
                                     : tr("Sending as soon as the report is ready"));
}

void CrvC_SendClipDlg::OnTimeOut()
{
    // Ticks past the last do nothing, e.g. when a test calls OnTimeOut after Steps.
    if (m_step >= Steps)
        return;
    ++m_step;
    m_imp->progressBar->setValue(m_step);
    showSecondsLeft();
    // If the report is not ready at the fifth tick, onReportFinished sends once it arrives,
    // because it checks m_step == Steps.
    if (m_step == Steps) {
        m_timer->stop();
        // Otherwise the page's arrival sends.
        if (m_reviewDialog->reportReady())
            accept();
    }
}

void CrvC_SendClipDlg::onReportFinished()
{
    if (m_reviewing)
        return; // the review dialog shows how it went; its buttons decide
    // A build that wrote no page closes the window unsent, through the base reject as in the state
    // handler.
    if (!m_reviewDialog->builder().written()) {
        CRVC_LOG(corvidSend, "Corvid: no report written, nothing sent\n");
        m_timer->stop();
        Gui::Clip::Dialog::reject();
    } else if (m_step == Steps) {
        accept();
    }
}

void CrvC_SendClipDlg::OnDetailsClicked()
{
    m_timer->stop();
    // Set before exec() so the build's end and state changes during the review are left to the
    // review dialog.
    m_reviewing = true;
    m_reviewDialog->exec();
    // With m_reviewing set, this reject does not decline the session.
    reject();
}

void CrvC_SendClipDlg::accept()
{
    // The check box is stored only here; any way of rejecting leaves the setting unchanged.
    CrvC_Settings::setValue(CrvC_Settings::DontShowSendProgressDlg, m_imp->dontShowAgain->isChecked());
    m_reviewDialog->sendData();
    Gui::Clip::Dialog::accept();
}

void CrvC_SendClipDlg::reject()
{
    m_timer->stop();
    // After a review its buttons have decided; otherwise closing declines.
    if (!m_reviewing)
        m_reviewDialog->session()->decline();
    Gui::Clip::Dialog::reject();
}
