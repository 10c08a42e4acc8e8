/*
 * Runs the review dialog over a CrvC_ReportSession that it creates and parents. The constructor
 * lays out three HTML tabs, a destination line and four buttons, and connects the buttons and the
 * session's signals. A report is built either at once (createReport) or in the background
 * (startReport, ending in onBuildFinished). The page reaches the Contents tab through
 * showContents, which waits for a finished build; while the dialog is hidden, showEvent does this
 * later. Large pages are cut by shownLength and marked with cutNotice, and a page whose formatted
 * view loses text is shown as escaped mark-up instead. Send, Decline, Escape and closing each end
 * in the session's consent or decline.
 */
#include "DataCollectionDialog.h"

#include "DataCollectionHtmlViewer.h"
#include "SendToClipDlg.h"
#include "host/Env.h"
#include "host/String.h"
#include "host/gui/ApplicationBase.h"
#include "report/CorvidLogging.h"
#include "report/PageText.h"
#include "transmit/DomainName.h"
#include "transmit/MakerServer.h"

#include <QApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

// A text browser takes about 0.75 s for 1 MB of the report's tables on a
// 2-core machine; a quarter of that leaves room for slower machines.
const int CrvC_DataCollectionDialog::ContentsLimit = 250000;
// Not an address that is ever opened: onContentsAnchorClicked compares a clicked link with this
// exact string and then opens the page file itself.
const char *const CrvC_DataCollectionDialog::BrowseContentsUrl = "corvid:browse-contents";

namespace {

// Shows the wait cursor for the life of the object.
class WaitCursor
{
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    // Copying is deleted so that each set of the override cursor is matched by exactly one
    // restore, and the cursor stack stays balanced.
    WaitCursor(const WaitCursor &) = delete;
    WaitCursor &operator=(const WaitCursor &) = delete;
};

// How much of `page` the Contents tab shows: all of it, or above the limit
// its beginning up to a line end, so that no tag or entity is split.
qsizetype shownLength(const QString &page)
{
    if (page.size() <= CrvC_DataCollectionDialog::ContentsLimit)
        return page.size();
    // Searches backwards from the limit for a newline. Example: with 300000 characters and the
    // last newline before the limit at 249990, 249990 characters are shown, and the newline is
    // dropped. With no newline (-1), or one only at index 0, the cut falls exactly at
    // ContentsLimit.
    const qsizetype end = page.lastIndexOf(QLatin1Char('\n'), CrvC_DataCollectionDialog::ContentsLimit);
    return end <= 0 ? CrvC_DataCollectionDialog::ContentsLimit : end;
}

// Shared by contentsText and contentsSource: a bold note, a link to BrowseContentsUrl that the
// Contents viewer routes to browseContents, and a rule that separates it from the page.
QString cutNotice()
{
    using Dialog = CrvC_DataCollectionDialog;
    return QLatin1String("<P><B>")
           + Dialog::tr("This page is too large to be shown here in full; below is its beginning.")
           + QLatin1String("</B> <A HREF='") + QLatin1String(Dialog::BrowseContentsUrl) + QLatin1String("'>")
           + Dialog::tr("Open the whole page in the web browser") + QLatin1String("</A></P><HR>");
}

} // namespace

CrvC_DataCollectionDialog::CrvC_DataCollectionDialog(QWidget *parent, const char *name, bool modal,
                                                     Qt::WindowFlags flags,
                                                     CrvC_ReportSession::Doubles doubles,
                                                     std::shared_ptr<CrvC_ProxyLogins> logins)
    : Gui::Clip::Dialog(parent, nullptr, name, modal, flags)
    , m_session(new CrvC_ReportSession(standardViews(this, std::move(doubles), std::move(logins)), this))
{
    setWindowTitle(tr("Vantor Corvid Dialog"));
    auto *layout = new QVBoxLayout(this);

    const QString infoPage = CrvC_MakerServer::baseUrl();
    // Gives the absolute path of an installed data file, or an empty string when it is not a
    // regular file; the callers then show a fallback text with the info page address.
    const auto installedPage = [](const char *relativePath) {
        const QString path = Gui::Clip::String::convert(Port_Env::GetDataFileName(relativePath));
        return QFileInfo(path).isFile() ? QFileInfo(path).absoluteFilePath() : QString();
    };

    m_introductionViewer = new CrvC_DataCollectionHtmlViewer(this);
    const QString introduction = installedPage("reports/corvid_introduction.html");
    if (!introduction.isEmpty()) {
        m_introductionViewer->setSource(QUrl::fromLocalFile(introduction));
        // Links in the introduction are not followed inside the viewer: anchorClicked hands them
        // to onAnchorClicked, which opens them in the web browser.
        m_introductionViewer->setOpenLinks(false);
    } else {
        m_introductionViewer->setText(
            tr("The HTML page containing the Introduction for the Corvid feature is missing. Please go ")
            + infoPage + tr(" for more information."));
    }
    connect(m_introductionViewer, &QTextBrowser::anchorClicked, this,
            &CrvC_DataCollectionDialog::onAnchorClicked);

    m_contentsViewer = new CrvC_DataCollectionHtmlViewer(this);
    // The Contents viewer never follows links by itself; onContentsAnchorClicked lets only the
    // whole-page link through.
    m_contentsViewer->setOpenLinks(false);
    connect(m_contentsViewer, &QTextBrowser::anchorClicked, this,
            &CrvC_DataCollectionDialog::onContentsAnchorClicked);

    m_helpViewer = new CrvC_DataCollectionHtmlViewer(this);
    const QString help = installedPage("reports/corvid_help.html");
    // The help viewer keeps QTextBrowser's own link handling, and its anchorClicked is not
    // connected, so links open within the tab.
    if (!help.isEmpty())
        m_helpViewer->setSource(QUrl::fromLocalFile(help));
    else
        m_helpViewer->setText(
            tr("The HTML page containing the Help for the Corvid feature is missing. Please go ") + infoPage
            + tr(" for more information."));

    m_tabWidget = new QTabWidget(this);
    m_tabWidget->setMinimumSize(600, 550);
    m_tabWidget->addTab(m_introductionViewer, tr("Introduction"));
    // The tab title carries the report's file name, e.g. "Contents (" + ReportFileName + ")".
    m_tabWidget->addTab(m_contentsViewer, tr("Contents (") + QLatin1String(CrvC_ReportBuilder::ReportFileName)
                                              + QLatin1String(")"));
    m_tabWidget->addTab(m_helpViewer, tr("Help"));
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    policy.setHorizontalStretch(5);
    policy.setVerticalStretch(5);
    m_tabWidget->setSizePolicy(policy);

    m_sendButton = new QPushButton(tr("Send to Vantor"), this);
    m_sendButton->setToolTip(tr("Email the device usage statistics (as an HTML page) to Vantor "));
    m_verifyButton = new QPushButton(tr("Verify Contents"), this);
    m_verifyButton->setToolTip(tr("Open the Contents tab, displaying the HTML page for review "));
    m_declineButton = new QPushButton(tr("Decline"), this);
    m_declineButton->setToolTip(tr("Opt out of sending device usage statistics to Vantor "));
    m_helpButton = new QPushButton(tr("  Help  "), this);
    m_helpButton->setToolTip(tr("Get help for this dialog "));
    // Sending takes a click, or Space on "Send to Vantor": Enter in a viewer
    // must not press a default button.
    for (QPushButton *button : {m_sendButton, m_verifyButton, m_declineButton, m_helpButton}) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }

    // Filled when the dialog is shown, with the settings of that moment.
    m_destinationLabel = new QLabel(this);
    m_destinationLabel->setObjectName(QStringLiteral("destinationLabel"));
    m_destinationLabel->setTextFormat(Qt::PlainText);
    m_destinationLabel->setWordWrap(true);
    m_destinationLabel->setContentsMargins(10, 0, 10, 0);

    layout->addSpacing(8);
    layout->addWidget(m_tabWidget, 9);
    layout->addSpacing(8);
    layout->addWidget(m_destinationLabel);
    layout->addSpacing(8);
    auto *buttons = new QHBoxLayout();
    buttons->addSpacing(10);
    buttons->addWidget(m_sendButton);
    buttons->addSpacerItem(new QSpacerItem(10, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
    buttons->addWidget(m_verifyButton);
    buttons->addSpacerItem(new QSpacerItem(10, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
    buttons->addWidget(m_declineButton);
    buttons->addSpacerItem(new QSpacerItem(10, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
    buttons->addWidget(m_helpButton);
    buttons->addSpacing(10);
    layout->addLayout(buttons);
    layout->addSpacing(8);

    // accept() first, so that exec() answers Accepted once the send step,
    // which runs second, has started.
    connect(m_sendButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_sendButton, &QPushButton::clicked, this, &CrvC_DataCollectionDialog::sendData);
    connect(m_verifyButton, &QPushButton::clicked, this, &CrvC_DataCollectionDialog::verifyContents);
    connect(m_declineButton, &QPushButton::clicked, this, &CrvC_DataCollectionDialog::decline);
    connect(m_helpButton, &QPushButton::clicked, this, &CrvC_DataCollectionDialog::getHelp);
    // buildFinished arrives only for background builds started by startReport; stateChanged lets
    // the dialog close itself when the session ends on its own.
    connect(m_session, &CrvC_ReportSession::buildFinished, this, &CrvC_DataCollectionDialog::onBuildFinished);
    connect(m_session, &CrvC_ReportSession::stateChanged, this, &CrvC_DataCollectionDialog::onSessionState);
}

CrvC_DataCollectionDialog::~CrvC_DataCollectionDialog() = default;

CrvC_ReportSession::Views CrvC_DataCollectionDialog::standardViews(QWidget *parent,
                                                                   CrvC_ReportSession::Doubles doubles,
                                                                   std::shared_ptr<CrvC_ProxyLogins> logins)
{
    // A QPointer becomes null once the parent widget is destroyed, so views that run later get a
    // null parent rather than a dangling one.
    QPointer<QWidget> owner(parent);
    CrvC_ReportSession::Views views;
    // The prompt fails, which cancels the build, when no user can answer; otherwise its result is
    // the OK of the input dialog, with the text written to `designName`.
    views.askDesignName = [owner](QString &designName) {
        if (!Gui::Clip::ApplicationBase::isInteractive()) {
            CRVC_LOG(corvidSend, "Corvid: nobody can answer the design-name prompt: cancelled\n");
            return false;
        }
        bool ok = false;
        designName = QInputDialog::getText(owner, tr("Corvid"), tr("Enter the design name:"),
                                           QLineEdit::Normal, QString(), &ok);
        return ok;
    };
    views.send = [owner](const QString &reportFile, const CrvC_SendDispatcher::Context &context) {
        return CrvC_SendToClipDlg::showSendMethodDialog(owner, reportFile, context);
    };
    views.notice.warning = [owner](const QString &text, const QString &details) {
        if (!Gui::Clip::ApplicationBase::isInteractive()) {
            CRVC_LOG(corvidSend, "Corvid warning (nobody to answer it): %s %s\n", qUtf8Printable(text),
                     qUtf8Printable(details));
            return;
        }
        Gui::Clip::MessageBox::warning(owner, tr("Corvid"), text, details, QMessageBox::Ok);
    };
    views.notice.emailOffer = [owner, starter = doubles.starter](const CrvC_SendRecorder::Ticket &failed) {
        CrvC_SendDispatcher::Context context;
        context.starter = starter;
        CrvC_SendToClipDlg::showSendMethodDialogForEmail(owner, failed, context);
    };
    views.notice.proxyLogins = std::move(logins);
    views.starter = std::move(doubles.starter);
    views.beforeBuild = std::move(doubles.beforeBuild);
    return views;
}

void CrvC_DataCollectionDialog::createReport(const QString &projectFile, const QString &designName,
                                             const QString &targetFamily)
{
    // buildHere's result is kept as m_buildStarted; when it is false, reportReady() holds and
    // showContents() goes on to the builder's written() state.
    m_buildStarted = m_session->buildHere(projectFile, designName, targetFamily);
    showContents();
}

bool CrvC_DataCollectionDialog::startReport(const QString &projectFile, const QString &designName,
                                            const QString &targetFamily, const QString &folder)
{
    if (!m_session->start(projectFile, designName, targetFamily, folder))
        return false;
    m_buildStarted = true;
    // Sending stays off until onBuildFinished decides on it, and the placeholder text stays until
    // the page is shown.
    m_sendButton->setEnabled(false);
    m_contentsViewer->setPlainText(tr("Building the report..."));
    return true;
}

bool CrvC_DataCollectionDialog::reportReady() const
{
    // True both when no background build was started and when the session reports its build done.
    return !m_buildStarted || m_session->built();
}

void CrvC_DataCollectionDialog::onBuildFinished()
{
    // Send is offered only for a written page of a session that has not yet been settled by
    // consent or decline.
    m_sendButton->setEnabled(builder().written() && !m_session->settled());
    // A page is put into the view only when someone looks: that takes a
    // while for a large page.
    if (isVisible())
        showContents();
    emit reportFinished();
}

void CrvC_DataCollectionDialog::onSessionState(CrvC_ReportSession::State state)
{
    // The report ended without the user's word here (collection switched
    // off): the dialog has nothing left to decide.
    if (state == CrvC_ReportSession::State::NotSent && isVisible())
        Gui::Clip::Dialog::reject();
}

QString CrvC_DataCollectionDialog::reportPath() const
{
    return m_session->builder().data().reportPath;
}

QString CrvC_DataCollectionDialog::contentsText(const QString &page, bool *cut)
{
    const qsizetype length = shownLength(page);
    if (cut)
        *cut = length < page.size();
    if (length == page.size())
        return page;
    // The cut is told at the top of the page, where the reader starts.
    QString text = page.left(length);
    // Only the upper-case "<BODY" is searched; when it is not found, or its closing '>' lies
    // beyond the cut, the notice goes at the very start of the text.
    const qsizetype body = text.indexOf(QLatin1String("<BODY"));
    const qsizetype afterBody = body < 0 ? -1 : text.indexOf(QLatin1Char('>'), body);
    text.insert(afterBody < 0 ? 0 : afterBody + 1, cutNotice());
    return text;
}

QString CrvC_DataCollectionDialog::contentsSource(const QString &page, bool *cut)
{
    const qsizetype length = shownLength(page);
    if (cut)
        *cut = length < page.size();
    // The whole text is HTML-escaped inside a pre-wrap PRE, so every character of the shown part
    // appears literally, tags included; the notice is added only when the page was cut.
    return QLatin1String("<P><B>")
           + tr(
               "Some of the text of this page would not show in its formatted view. Below is the page as "
               "it is sent, mark-up included.")
           + QLatin1String("</B></P>") + (length < page.size() ? cutNotice() : QString())
           + QLatin1String("<PRE STYLE='white-space: pre-wrap'>") + page.left(length).toHtmlEscaped()
           + QLatin1String("</PRE>");
}

QString CrvC_DataCollectionDialog::destinationText(const CrvC_SendDispatcher::Destination &to)
{
    // Empty values read as "(none)", so the line never shows a blank server, ID or domain.
    const auto shown = [](const QString &value) { return value.isEmpty() ? tr("(none)") : value; };
    const QString upload = tr("HTTPS upload to %1, with your registration ID %2 and network domain %3")
                               .arg(shown(to.server), shown(to.registrationId), shown(to.domain));
    // When the user is asked at send time, both the upload and the mailbox are listed; the e-mail
    // case names the mailbox and the mail program.
    if (to.asks)
        return tr("You choose how it is sent before it goes: %1; or e-mail to %2").arg(upload, to.mailbox);
    if (to.method == CrvC_SendDispatcher::Method::Email)
        return tr("E-mail to %1 with %2").arg(to.mailbox, shown(to.emailTool));
    return upload;
}

void CrvC_DataCollectionDialog::showContents()
{
    if (!reportReady())
        return;
    // Set before the early returns, so that showEvent does not try again after a failed write
    // either.
    m_contentsShown = true;
    if (!builder().written()) {
        m_contentsViewer->setPlainText(tr("The report could not be written; nothing will be sent."));
        return;
    }
    WaitCursor wait;
    const QString page = builder().pageText();
    const QString view = contentsText(page, &m_contentsCut);
    m_contentsViewer->clear();
    m_contentsViewer->setHtml(view);
    // showsAllText compares the HTML with what the viewer actually renders as plain text; when
    // text is lost, the tab is redrawn as the page's source, and m_contentsCut is set again by the
    // same limit.
    m_contentsAsText = !CrvC_PageText::showsAllText(view, m_contentsViewer->toPlainText());
    if (m_contentsAsText)
        m_contentsViewer->setHtml(contentsSource(page, &m_contentsCut));
}

void CrvC_DataCollectionDialog::showDestination()
{
    const CrvC_SendDispatcher::Destination to = CrvC_SendDispatcher::destination();
    // Kept so that the lookup's answer can be compared with the domain now on the line.
    m_shownDomain = to.domain;
    m_destinationLabel->setText(destinationText(to));
    // Only one lookup per dialog: when it finishes with a different domain, this method runs
    // again, redisplays the line, and returns here without starting another lookup.
    if (m_domainLookup)
        return;
    m_domainLookup = new CrvC_DomainName(this);
    connect(m_domainLookup, &CrvC_DomainName::finished, this, [this](const QString &domain) {
        if (domain != m_shownDomain)
            showDestination();
    });
    m_domainLookup->start();
}

void CrvC_DataCollectionDialog::showEvent(QShowEvent *event)
{
    showDestination();
    // onBuildFinished fills the tab only while the dialog is visible, so a build that ended while
    // it was hidden is shown at this point.
    if (!m_contentsShown && m_buildStarted && reportReady())
        showContents();
    Gui::Clip::Dialog::showEvent(event);
}

void CrvC_DataCollectionDialog::sendData()
{
    // The dialog has already been accepted by the earlier connection to the same click; the
    // session then carries out the send.
    m_session->consent();
}

void CrvC_DataCollectionDialog::verifyContents()
{
    m_tabWidget->setCurrentIndex(ContentsTab);
}

void CrvC_DataCollectionDialog::browseContents()
{
    const QString path = builder().pagePath();
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return;
    bool opened = false;
    {
        WaitCursor wait;
        // The wait cursor is scoped to the browser start, so it is restored before any warning box
        // appears.
        opened = Gui::Clip::HelpManager::runWebBrowser(QUrl::fromLocalFile(path).toString());
    }
    if (!opened)
        Gui::Clip::MessageBox::warning(this, windowTitle(),
                                       tr("No web browser could be started to show the whole page."), path);
}

void CrvC_DataCollectionDialog::decline()
{
    // Goes through the reject override, so Decline, Escape and closing all decline the session the
    // same way.
    reject();
}

void CrvC_DataCollectionDialog::reject()
{
    m_session->decline();
    Gui::Clip::Dialog::reject();
}

void CrvC_DataCollectionDialog::getHelp()
{
    m_tabWidget->setCurrentIndex(HelpTab);
}

void CrvC_DataCollectionDialog::onAnchorClicked(const QUrl &url)
{
    WaitCursor wait;
    Gui::Clip::HelpManager::runWebBrowser(url.toString());
}

void CrvC_DataCollectionDialog::onContentsAnchorClicked(const QUrl &url)
{
    // Only an exact match opens anything; every other link in the page is ignored.
    if (url.toString() == QLatin1String(BrowseContentsUrl))
        browseContents();
}
