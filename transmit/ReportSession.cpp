/*
 * Drives one usage report from building its page to its outcome, and is the only place that
 * changes the session's state. The constructor hooks the builder's design-name prompt to the views
 * and sets up a consent timer. prepare() starts that timer, then start() writes the page on a
 * background build while buildHere() writes it inline. Both paths end in onBuildFinished(), which
 * sends at once if the user has consented, or waits for consent(). sendPage() passes the page to
 * the views' send function, and endUnsent() is the single way into NotSent.
 */
#include "ReportSession.h"

#include "transmit/SendRecorder.h"

#include "project/CorvidSettings.h"
#include "project/ProjectRepositoryValues.h"
#include "report/BackgroundBuild.h"
#include "report/PageStore.h"

#include "host/StatusLine.h"
#include "report/CorvidLogging.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

const int CrvC_ReportSession::ConsentPollMs = 1000;

CrvC_ReportSession::CrvC_ReportSession(Views views, QObject *parent)
    : QObject(parent), m_views(std::move(views))
{
    Q_ASSERT_X(!QCoreApplication::instance() || thread() == QCoreApplication::instance()->thread(),
               "CrvC_ReportSession", "made on the GUI thread");
    CrvC_ReportBuilder::Environment environment;
    // An unset prompt counts as cancelled. Recording Cancelled here is what lets prepare() tell a
    // refused prompt apart from a folder that could not be made.
    environment.askDesignName = [this](QString &designName) {
        if (m_views.askDesignName && m_views.askDesignName(designName))
            return true;
        m_reason = Reason::Cancelled;
        return false;
    };
    environment.pageFolder = [] { return CrvC_PageStore::newFolder(); };
    m_builder = std::make_shared<CrvC_ReportBuilder>(environment);

    // The timer is owned by the session and runs only from prepare() until the report settles or
    // starts sending.
    m_consentPoll = new QTimer(this);
    m_consentPoll->setInterval(ConsentPollMs);
    connect(m_consentPoll, &QTimer::timeout, this, &CrvC_ReportSession::pollConsent);
}

CrvC_ReportSession::~CrvC_ReportSession()
{
    // A build still running removes its own copy when it ends.
    if (m_build && m_build->abandon())
        return;
    // A page handed to a send method is left in place, because that method still reads the file.
    if (!m_pageHandedOver)
        m_builder->discardOwnCopy();
}

bool CrvC_ReportSession::prepare(const QString &projectFile, const QString &designName,
                                 const QString &targetFamily, const QString &folder)
{
    Q_ASSERT_X(m_state == State::Preparing, "CrvC_ReportSession", "start or buildHere, once");
    m_builder->data().targetFamily = targetFamily;
    if (m_builder->prepare(projectFile, designName, folder)) {
        setState(State::Building);
        m_consentPoll->start();
        return true;
    }
    // m_reason is Cancelled only when the prompt lambda refused, so any other failure of the
    // builder's prepare is reported as having no folder.
    if (m_reason == Reason::Cancelled) {
        endUnsent(Reason::Cancelled);
    } else {
        m_views.notice.warn(notSentText(Reason::NotWritten),
                            tr("No folder for the report's own copy could be made under %1 or the temporary "
                               "folder.")
                                .arg(CrvC_PageStore::root()));
        endUnsent(Reason::NotWritten);
    }
    return false;
}

bool CrvC_ReportSession::start(const QString &projectFile, const QString &designName,
                               const QString &targetFamily, const QString &folder)
{
    if (!prepare(projectFile, designName, targetFamily, folder))
        return false;
    // The build is parented to the session, and its finished signal brings control back to
    // onBuildFinished().
    m_build = new CrvC_BackgroundBuild(m_builder, m_views.beforeBuild, this);
    connect(m_build, &CrvC_BackgroundBuild::finished, this, &CrvC_ReportSession::onBuildFinished);
    return true;
}

bool CrvC_ReportSession::buildHere(const QString &projectFile, const QString &designName,
                                   const QString &targetFamily, const QString &folder)
{
    if (!prepare(projectFile, designName, targetFamily, folder))
        return false;
    // Calling onBuildFinished() directly runs the same follow-up as a background build: a send if
    // consented, otherwise a wait for consent().
    m_builder->write();
    onBuildFinished();
    return m_builder->written();
}

bool CrvC_ReportSession::built() const
{
    return m_built;
}

bool CrvC_ReportSession::settled() const
{
    return m_state == State::Handed || m_state == State::Sent || m_state == State::Failed
           || m_state == State::NotSent;
}

bool CrvC_ReportSession::consentHolds() const
{
    return !settled() && m_reason == Reason::None && CrvC_Settings::isCollectionEnabled();
}

void CrvC_ReportSession::onBuildFinished()
{
    // m_built is set before the settled check on purpose. A decline during the build skipped the
    // discard in endUnsent() because built() was still false, so the copy is removed here instead.
    m_built = true;
    // If consent() came during the build, the state stays Consented rather than falling back to
    // Built.
    if (m_state == State::Building)
        setState(State::Built);
    emit buildFinished();
    if (settled()) {
        // Declined or switched off while it was built.
        if (!m_pageHandedOver)
            m_builder->discardOwnCopy();
        return;
    }
    if (!m_builder->written()) {
        // Without consent the failure is not shown as a warning; the report ends with only the
        // status line.
        if (m_consented)
            m_views.notice.warn(notSentText(Reason::NotWritten),
                                tr("The page %1 could not be written.").arg(m_builder->reportPath()));
        endUnsent(Reason::NotWritten);
    } else if (m_consented) {
        sendPage();
    }
}

void CrvC_ReportSession::consent()
{
    // Repeat calls are ignored. Consent given before the build ends only marks the session, and
    // onBuildFinished() then sends.
    if (settled() || m_consented)
        return;
    m_consented = true;
    setState(State::Consented);
    if (built())
        sendPage();
}

void CrvC_ReportSession::decline()
{
    // Once Sending has begun, the page is already on its way and declining no longer stops it.
    if (!settled() && m_state != State::Sending)
        endUnsent(Reason::Declined);
}

void CrvC_ReportSession::cancel()
{
    if (!settled() && m_state != State::Sending)
        endUnsent(Reason::Cancelled);
}

void CrvC_ReportSession::pollConsent()
{
    // After this point consent is asked only by the send context's consent function.
    if (settled() || m_state == State::Sending) {
        m_consentPoll->stop();
        return;
    }
    if (!CrvC_Settings::isCollectionEnabled())
        endUnsent(Reason::SwitchedOff);
}

void CrvC_ReportSession::sendPage()
{
    Q_ASSERT(built() && m_consented);
    if (!m_builder->written()) {
        endUnsent(Reason::NotWritten);
        return;
    }
    if (!consentHolds()) {
        // A kept reason such as Declined wins; with no reason recorded, the switch must be off.
        endUnsent(m_reason == Reason::None ? Reason::SwitchedOff : m_reason);
        return;
    }
    setState(State::Sending);
    // The flag is set before send so that endUnsent() leaves the file alone. It is cleared again
    // if nothing was started, so the copy is then discarded.
    m_pageHandedOver = true;
    const QString page = m_builder->pagePath();
    CrvC_SendRecorder::noteOrigin(page, m_builder->data().projectFileToOpen(), m_builder->designName());

    CrvC_SendDispatcher::Context context;
    context.notice = m_views.notice;
    context.starter = m_views.starter;
    // Asked again when the page leaves: the switch may change while the
    // proxy is found and the upload address looked up.
    QPointer<CrvC_ReportSession> self(this);
    context.consent = [] { return CrvC_Settings::isCollectionEnabled(); };
    // QPointer lets onEnd arrive safely after the session is deleted; the outcome is then simply
    // dropped.
    context.onEnd = [self](bool sent, const QString &) {
        if (self)
            self->setState(sent ? State::Sent : State::Failed);
    };
    const bool started = m_views.send && m_views.send(page, context);
    if (!started) {
        m_pageHandedOver = false;
        endUnsent(Reason::NoMethod);
        return;
    }
    // The counter grows whatever the outcome: the report was made and let go.
    ProjectRepositoryValues::instance().countSend(m_builder->data().projectFileToOpen(),
                                                  m_builder->projectIteration());
    // If onEnd already ran during send(), the state is already Sent or Failed and is kept.
    if (m_state == State::Sending)
        setState(State::Handed);
}

void CrvC_ReportSession::endUnsent(Reason reason)
{
    m_reason = reason;
    m_consentPoll->stop();
    // While a build is running the builder is still in use, so the discard is left to
    // onBuildFinished().
    if (!m_pageHandedOver && built())
        m_builder->discardOwnCopy();
    CRVC_LOG(corvidSend, "Corvid: %s\n", qUtf8Printable(notSentText(reason)));
    Port::StatusLine::show(notSentText(reason), Port::StatusLine::Outcome::NotDone);
    setState(State::NotSent);
}

void CrvC_ReportSession::setState(State state)
{
    // A repeated state emits no signal.
    if (m_state == state)
        return;
    m_state = state;
    emit stateChanged(state);
}

QString CrvC_ReportSession::notSentText(Reason reason)
{
    switch (reason) {
    case Reason::Declined:
        return tr("Usage report declined; nothing was sent.");
    case Reason::Cancelled:
        return tr("Usage report cancelled; nothing was sent.");
    case Reason::SwitchedOff:
        return tr(
            "Usage statistics collection is switched off (Edit > Preferences > Corvid); the report "
            "was not sent.");
    case Reason::NotWritten:
        return tr("The usage report could not be written; nothing was sent.");
    case Reason::NoMethod:
        return tr("No send method was chosen; the usage report was not sent.");
    // None has no text and yields an empty string.
    case Reason::None:
        break;
    }
    return QString();
}
