/*
 * Lets the user pick between the HTTPS upload and an e-mail program for one report file, then
 * hands the choice to CrvC_SendDispatcher to store and send. The constructor starts from the
 * dispatcher's stored choice. It fills the program list from a CrvC_DataCollectionEmail over the
 * given folders and disables e-mail when that list is empty. OnSSLButtonStateChanged keeps the
 * list enabled only while e-mail is chosen. Of the static entry points, showSendMethodDialog first
 * lets the dispatcher send without asking. showSendMethodDialogForEmail calls offerAfterFailure
 * before exec(), so the choice is tied to the failed attempt.
 */
#include "SendToClipDlg.h"

#include "SendToClipDlgImp.h"
#include "host/Env.h"
#include "host/String.h"
#include "host/gui/ApplicationBase.h"
#include "report/CorvidLogging.h"
#include "transmit/DataCollectionEmail.h"
#include "transmit/SendDispatcher.h"

#include <QBoxLayout>
#include <QFileInfo>
#include <QLabel>

CrvC_SendToClipDlg::CrvC_SendToClipDlg(QWidget *parent, const QString &reportFile,
                                       const CrvC_SendDispatcher::Context &context,
                                       const QStringList &mailFolders)
    : Gui::Clip::Dialog(parent, nullptr, "Corvid_SendToDlg", true)
    , m_reportFile(reportFile)
    , m_email(new CrvC_DataCollectionEmail(mailFolders))
    , m_context(context)
{
    // Parented to the dialog so it is deleted along with it.
    m_email->setParent(this);
    m_imp = new CrvC_SendToClipDlgImp();
    QBoxLayout *layout = createLayout(m_imp);
    layout->setSizeConstraint(QLayout::SetMinimumSize);
    setWindowTitle(tr("Send To Vantor"));

    const CrvC_SendDispatcher::Choice stored = CrvC_SendDispatcher::storedChoice();
    // The stored values stay in imp as the starting point; accept passes them together with the
    // new ones to storeChoice.
    m_imp->initialUseSSL = stored.useSsl;
    m_imp->initialDontShow = stored.dontShowAgain;
    m_imp->initialEmailTool = stored.emailTool;
    if (stored.useSsl)
        m_imp->sslRadioButton->setChecked(true);
    else
        m_imp->emailRadioButton->setChecked(true);
    m_imp->dontShowAgain->setChecked(stored.dontShowAgain);
    setSizeGripEnabled(true);

    m_imp->selectEmailTool->addItems(m_email->emailTools());
    // An empty list after addItems means no program was found in mailFolders.
    if (m_imp->selectEmailTool->count() == 0) {
        // Nothing could send the e-mail: the option stays off and says why.
        m_noEmailToolNote =
            new QLabel(tr("No e-mail program was found on this computer."), m_imp->buttonGroup1);
        m_noEmailToolNote->setObjectName(QStringLiteral("noEmailToolNote"));
        // The note goes directly below the program list, in the same group.
        m_imp->vboxLayout1->insertWidget(m_imp->vboxLayout1->indexOf(m_imp->selectEmailTool) + 1,
                                         m_noEmailToolNote);
        m_imp->emailRadioButton->setEnabled(false);
        m_imp->emailRadioButton->setToolTip(m_noEmailToolNote->text());
        // The upload is selected even when the stored choice was e-mail, since e-mail cannot be
        // chosen.
        m_imp->sslRadioButton->setChecked(true);
    }
    // The stored program is reselected only on an exact, case-sensitive match; otherwise the
    // current item is left as addItems set it.
    const int found =
        m_imp->selectEmailTool->findText(stored.emailTool, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (!stored.emailTool.isEmpty() && found >= 0)
        m_imp->selectEmailTool->setCurrentIndex(found);

    setOkButton(m_imp->okButton);
    setCancelButton(m_imp->cancelButton);
    setHelpButton(m_imp->helpButton);
    setHelpTopic(QStringLiteral("rv-email-send-to-dlg"));

    connect(m_imp->sslRadioButton, &QAbstractButton::toggled, this,
            &CrvC_SendToClipDlg::OnSSLButtonStateChanged);
    // Called once by hand because toggled fires only on a change, and the radio buttons were set
    // before the connect.
    OnSSLButtonStateChanged(m_imp->sslRadioButton->isChecked());
    m_imp->selectEmailTool->setEditable(false);
}

CrvC_SendToClipDlg::~CrvC_SendToClipDlg() = default;

void CrvC_SendToClipDlg::OnSSLButtonStateChanged(bool on)
{
    // With e-mail chosen but no programs listed, the list stays disabled.
    m_imp->selectEmailTool->setEnabled(!on && m_imp->selectEmailTool->count() > 0);
}

void CrvC_SendToClipDlg::offerAfterFailure()
{
    // The check box is cleared here, so storing the choice takes a deliberate tick.
    m_forThisReportOnly = true;
    // With the e-mail button disabled for lack of a program, the current selection is kept.
    if (m_imp->emailRadioButton->isEnabled())
        m_imp->emailRadioButton->setChecked(true);
    m_imp->dontShowAgain->setChecked(false);
}

void CrvC_SendToClipDlg::help()
{
    const QString hostHelp = Gui::Clip::ApplicationBase::getHelpFileName();
    // The host's help file comes first; if it is missing or showHelpTopic fails, the installed
    // page is tried.
    if (QFileInfo(hostHelp).isFile() && Gui::Clip::HelpManager::showHelpTopic(hostHelp, helpTopic()))
        return;
    const QString page = Gui::Clip::String::convert(Port_Env::GetDataFileName("reports/corvid_help.html"));
    if (!QFileInfo(page).isFile()) {
        Gui::Clip::MessageBox::warning(this, windowTitle(), tr("The help page for Corvid is not installed."));
        return;
    }
    if (!Gui::Clip::HelpManager::runWebBrowser(QFileInfo(page).absoluteFilePath()))
        Gui::Clip::MessageBox::warning(this, windowTitle(),
                                       tr("No web browser could be started to show the help."),
                                       QFileInfo(page).absoluteFilePath());
}

void CrvC_SendToClipDlg::accept()
{
    CrvC_SendDispatcher::Choice initial;
    initial.useSsl = m_imp->initialUseSSL;
    initial.dontShowAgain = m_imp->initialDontShow;
    initial.emailTool = m_imp->initialEmailTool;
    CrvC_SendDispatcher::Choice chosen;
    chosen.useSsl = m_imp->sslRadioButton->isChecked();
    chosen.dontShowAgain = m_imp->dontShowAgain->isChecked();
    chosen.emailTool = m_imp->selectEmailTool->currentText();
    // E-mail without a program would send nothing: OK neither stores nor
    // closes.
    if (!chosen.useSsl && chosen.emailTool.isEmpty())
        return;
    // Outside the failure offer every OK stores the choice; within it, only when "don't show
    // again" is ticked.
    if (!m_forThisReportOnly || chosen.dontShowAgain)
        CrvC_SendDispatcher::storeChoice(initial, chosen);
    // Sends before the dialog closes, with the context that carries any previous attempt.
    CrvC_SendDispatcher::send(chosen, m_reportFile, m_context);
    Gui::Clip::Dialog::accept();
}

bool CrvC_SendToClipDlg::showSendMethodDialog(QWidget *parent, const QString &reportFile,
                                              const CrvC_SendDispatcher::Context &context,
                                              const QStringList &mailFolders)
{
    // A remembered method sends at once and returns true without showing the dialog.
    if (CrvC_SendDispatcher::sendWithoutAsking(reportFile, context))
        return true;
    if (!Gui::Clip::ApplicationBase::isInteractive()) {
        CRVC_LOG(corvidSend, "Corvid: nobody can answer the send method dialog: cancelled\n");
        return false;
    }
    CrvC_SendToClipDlg dialog(parent, reportFile, context, mailFolders);
    return dialog.exec() == QDialog::Accepted;
}

void CrvC_SendToClipDlg::showSendMethodDialogForEmail(QWidget *parent,
                                                      const CrvC_SendRecorder::Ticket &failed,
                                                      const CrvC_SendDispatcher::Context &offer,
                                                      const QStringList &mailFolders)
{
    Q_ASSERT(failed);
    if (!Gui::Clip::ApplicationBase::isInteractive()) {
        CRVC_LOG(corvidSend, "Corvid: nobody can answer the offer of another send method: cancelled\n");
        return;
    }
    // A copy of the caller's context with previous set, so the send joins the failed attempt's
    // history entry.
    CrvC_SendDispatcher::Context context = offer;
    context.previous = failed;
    // failed must be non-null; its report file is the one offered again.
    CrvC_SendToClipDlg dialog(parent, failed->reportFile, context, mailFolders);
    dialog.offerAfterFailure();
    // The result of exec() is not used; Cancel sends and stores nothing.
    dialog.exec();
}

bool CrvC_SendToClipDlg::sendReport(const QString &reportFile)
{
    return CrvC_SendDispatcher::sendReport(reportFile);
}
