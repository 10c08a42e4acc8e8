#pragma once

#include "report/ReportBuilder.h"
#include "transmit/SendDispatcher.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class CrvC_BackgroundBuild;
class QTimer;

// One usage report from its build to its outcome, without widgets. The
// countdown, the review dialog and the send method dialog are views of a
// session: they show its state and forward what the user does to it. The
// plug-in makes one session per opened usage file; a session is never used
// for a second report.
//
//   Preparing --start()--> Building --build ends--> Built
//   Built/Building --consent()--> Consented --page written--> Sending
//   Sending --the send is started--> Handed --send ends--> Sent | Failed
//   any state before Sending --decline()/cancel()/switched off--> NotSent
//
// The report's consent is the collection switch (the user's, or the
// installation's corvidsettings) together with this report not having been
// declined or cancelled. It is asked again while the report waits for the
// user (once a second; a switch turned off ends the report there) and the
// moment the page is handed to vancurl or the mail program, so a report
// that lost its consent never leaves.
//
// Every way a report ends unsent (declined, cancelled, switched off, no page
// written) says so on the host's status line. Call from the GUI thread.
class CrvC_ReportSession : public QObject
{
    Q_OBJECT
public:
    enum class State { Preparing, Building, Built, Consented, Sending, Handed, Sent, Failed, NotSent };
    // Why a report ended unsent.
    enum class Reason { None, Declined, Cancelled, SwitchedOff, NotWritten, NoMethod };

    // What the session asks of the user through its views. Unset functions
    // answer with their cancel choice.
    struct Views
    {
        // Asks for a design name; false when cancelled.
        std::function<bool(QString &designName)> askDesignName;
        // Sends `reportFile` with the remembered method or asks for one
        // first (the send method dialog); false when nothing was started.
        std::function<bool(const QString &reportFile, const CrvC_SendDispatcher::Context &context)> send;
        // Tells the user something went wrong that they should know of
        // (also each send's failure, and offers the e-mail method then).
        CrvC_UserNotice notice;
        // Starts the chosen method in place of the real ones (tests).
        CrvC_SendDispatcher::Starter starter;
        // Runs on the build thread before the build (tests that hold it).
        std::function<void()> beforeBuild;
    };

    // What tests put in place of the real send and build through the
    // dialogs that make a session; empty in the product.
    struct Doubles
    {
        Doubles(CrvC_SendDispatcher::Starter starter = {}) : starter(std::move(starter)) {}
        CrvC_SendDispatcher::Starter starter;
        std::function<void()> beforeBuild;
    };

    // How often the consent is asked while the report waits, in ms.
    static const int ConsentPollMs;

    explicit CrvC_ReportSession(Views views, QObject *parent = nullptr);
    ~CrvC_ReportSession() override;

    // Prepares the build here (design-name prompt, the host's values,
    // absolute input paths; `folder` as CrvC_ReportBuilder::prepare takes
    // it) and writes the page on a build thread. False
    // when nothing is built (prompt cancelled, no folder for the report's
    // page): the session has then ended as NotSent. Call once.
    bool start(const QString &projectFile, const QString &designName, const QString &targetFamily,
               const QString &folder = QString());

    // The same build on this thread, for tools and tests; false as for
    // start(), and when no page was written.
    bool buildHere(const QString &projectFile, const QString &designName, const QString &targetFamily,
                   const QString &folder = QString());

    // The countdown ran out or the user pressed Send: the page is sent once
    // it is written (at once when it is).
    void consent();
    // The user declined (Decline, Escape, closing the review dialog).
    void decline();
    // A dialog was cancelled, or answered for nobody there.
    void cancel();

    State state() const { return m_state; }
    Reason reason() const { return m_reason; }
    // True once the report can change no more: sent, handed on, failed or
    // not sent.
    bool settled() const;
    // True when the build has ended (page written or not).
    bool built() const;
    // Whether this report may still leave: the collection switch now, and
    // not declined or ended.
    bool consentHolds() const;

    // The report's builder; a running build owns it until built().
    CrvC_ReportBuilder &builder() { return *m_builder; }
    const CrvC_ReportBuilder &builder() const { return *m_builder; }

    // The status line of a report that ended unsent for `reason`.
    static QString notSentText(Reason reason);

Q_SIGNALS:
    // The build has ended; the page is written or not (builder().written()).
    void buildFinished();
    // The state changed; after NotSent, reason() says why.
    void stateChanged(CrvC_ReportSession::State state);

private:
    void setState(State state);
    bool prepare(const QString &projectFile, const QString &designName, const QString &targetFamily,
                 const QString &folder);
    void onBuildFinished();
    void pollConsent();
    void sendPage();
    // Ends the report unsent; the page's own copy goes.
    void endUnsent(Reason reason);

    Views m_views;
    std::shared_ptr<CrvC_ReportBuilder> m_builder;
    CrvC_BackgroundBuild *m_build = nullptr;
    QTimer *m_consentPoll = nullptr;
    State m_state = State::Preparing;
    Reason m_reason = Reason::None;
    bool m_built = false;
    bool m_consented = false;
    bool m_pageHandedOver = false;
};
