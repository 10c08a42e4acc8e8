#pragma once

#include "host/gui/Dialog.h"
#include "report/ReportBuilder.h"
#include "transmit/ReportSession.h"
#include "transmit/SendDispatcher.h"

#include <QUrl>

#include <memory>

class CrvC_DataCollectionHtmlViewer;
class CrvC_DomainName;
class QLabel;
class QPushButton;
class QTabWidget;

// The review dialog: the user reads what is about to be sent (tabs
// Introduction, Contents, Help) and sends it or declines. It is a view of its
// report's session (CrvC_ReportSession, which it owns): Send gives the
// session the user's consent, Decline, Escape and closing decline it, and a
// session that ends otherwise (collection switched off meanwhile) closes the
// dialog. It supplies the session's views (the design-name prompt, the send
// method dialog, the warning box);
// the Contents tab shows the built page, and a page too large for the viewer
// only in its beginning, with a link that opens the whole page in the web
// browser. Where the view of the page would drop text, the tab shows the
// page's exact text instead. A line above the buttons says where the report
// goes and what travels with it.
//
// startReport() builds in the background: the dialog may be shown at once,
// says that the report is being built, and shows the page when it is ready;
// until then nothing can be sent.
//
// The send step sends the report's own copy of its page, so that a later
// report cannot change what this one sends; a page that is not sent loses
// its copy with the dialog. No button is the default: Enter never sends.
//
// exec() answers Accepted after "Send to Vantor" (the send step has then
// already started) and Rejected after "Decline", Escape or closing.
class CrvC_DataCollectionDialog : public Gui::Clip::Dialog
{
    Q_OBJECT
public:
    enum Tab { IntroductionTab = 0, ContentsTab = 1, HelpTab = 2 };

    // Pages longer than this (in characters) are shown cut in the Contents tab.
    static const int ContentsLimit;
    // The link of a cut page that opens the whole page (browseContents).
    static const char *const BrowseContentsUrl;

    // `doubles` stand in for the real send and build (tests); `logins` as
    // standardViews takes them.
    explicit CrvC_DataCollectionDialog(QWidget *parent = nullptr, const char *name = nullptr,
                                       bool modal = true, Qt::WindowFlags flags = Qt::WindowFlags(),
                                       CrvC_ReportSession::Doubles doubles = {},
                                       std::shared_ptr<CrvC_ProxyLogins> logins = {});
    ~CrvC_DataCollectionDialog() override;

    // Builds the report of `projectFile` and `designName` (asking the user
    // for the design name when it is empty), writes it to reportPath() and
    // shows it in the Contents tab.
    void createReport(const QString &projectFile, const QString &designName, const QString &targetFamily);
    // The same in the background: asks for the design name when it is empty
    // and the host for its values, here, then reads the files and writes
    // the page on a thread of its own; reportFinished() follows. False when
    // nothing is built (the prompt cancelled); nothing follows then.
    bool startReport(const QString &projectFile, const QString &designName, const QString &targetFamily,
                     const QString &folder = QString());
    // False while a build started by startReport() runs.
    bool reportReady() const;

    // Where the page is written: the project directory's
    // device_usage_statistics.html, fixed when the dialog was made.
    QString reportPath() const;
    // Only for a finished build: a background build owns it until then.
    CrvC_ReportBuilder &builder() { return m_session->builder(); }
    CrvC_ReportSession *session() const { return m_session; }

    // The session's views as dialogs over `parent`; where nobody can answer
    // a dialog (Gui::Clip::ApplicationBase::isInteractive), each is answered
    // with its cancel choice and that is logged. A send's failure is shown
    // with the host's warning box and the offer of the e-mail method. A
    // proxy that asks for a login is answered from `logins` (the plug-in's
    // context holds them for the process), which also asks the user; none:
    // the send fails with the proxy's cause.
    static CrvC_ReportSession::Views standardViews(QWidget *parent, CrvC_ReportSession::Doubles doubles = {},
                                                   std::shared_ptr<CrvC_ProxyLogins> logins = {});
    // Shows the page of the last build in the Contents tab (createReport
    // does this itself).
    void showContents();
    // True when the Contents tab shows only the beginning of the page.
    bool contentsCut() const { return m_contentsCut; }
    // True when the Contents tab shows the page's text rather than its view.
    bool contentsAsText() const { return m_contentsAsText; }

    // What the Contents tab shows for `page`: the page itself, or, above
    // ContentsLimit, its beginning (cut at a line end) followed by the link
    // to the whole page; `cut` tells which.
    static QString contentsText(const QString &page, bool *cut = nullptr);
    // The same as the page's exact text, for a page whose view drops text.
    static QString contentsSource(const QString &page, bool *cut = nullptr);
    // The line above the buttons for `destination`.
    static QString destinationText(const CrvC_SendDispatcher::Destination &destination);

    QTabWidget *tabWidget() const { return m_tabWidget; }
    CrvC_DataCollectionHtmlViewer *introductionViewer() const { return m_introductionViewer; }
    CrvC_DataCollectionHtmlViewer *contentsViewer() const { return m_contentsViewer; }
    CrvC_DataCollectionHtmlViewer *helpViewer() const { return m_helpViewer; }
    QPushButton *sendButton() const { return m_sendButton; }
    QPushButton *verifyButton() const { return m_verifyButton; }
    QPushButton *declineButton() const { return m_declineButton; }
    QPushButton *helpButton() const { return m_helpButton; }
    QLabel *destinationLabel() const { return m_destinationLabel; }

Q_SIGNALS:
    // The background build has ended, the page written or not.
    void reportFinished();

public Q_SLOTS:
    // The user's consent (CrvC_ReportSession::consent): the send method
    // decision for the report's own copy of its page once it is written,
    // then the project's send counter grows by one whatever the outcome.
    // Without a page nothing is sent or counted.
    void sendData();
    void verifyContents();
    // Opens this report's whole page in the web browser.
    void browseContents();
    void decline();
    // Escape and closing decline the report.
    void reject() override;
    void getHelp();
    // Opens `url` in the web browser; the page in the tab stays.
    void onAnchorClicked(const QUrl &url);

protected:
    void showEvent(QShowEvent *event) override;

private:
    // Only the link to the whole of a cut page is followed: a value of the
    // page must not open an address or a file.
    void onContentsAnchorClicked(const QUrl &url);
    void onBuildFinished();
    void onSessionState(CrvC_ReportSession::State state);
    // The destination line; once per dialog the machine's domain is looked
    // up afresh, and the line shown again when the answer differs.
    void showDestination();

    CrvC_ReportSession *m_session = nullptr;
    bool m_buildStarted = false;
    bool m_contentsShown = false;
    QTabWidget *m_tabWidget = nullptr;
    CrvC_DataCollectionHtmlViewer *m_introductionViewer = nullptr;
    CrvC_DataCollectionHtmlViewer *m_contentsViewer = nullptr;
    CrvC_DataCollectionHtmlViewer *m_helpViewer = nullptr;
    QPushButton *m_sendButton = nullptr;
    QPushButton *m_verifyButton = nullptr;
    QPushButton *m_declineButton = nullptr;
    QPushButton *m_helpButton = nullptr;
    QLabel *m_destinationLabel = nullptr;
    CrvC_DomainName *m_domainLookup = nullptr;
    QString m_shownDomain;
    bool m_contentsCut = false;
    bool m_contentsAsText = false;
};
