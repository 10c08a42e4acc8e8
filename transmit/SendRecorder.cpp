/*
 * Records each send attempt in the send history and reports its outcome on the host's status line.
 * The GUI-thread calls (begin, again, uploadStarted, finish) queue their history writes on a
 * single-thread pool through run(). That pool runs them in call order, so a later job can read the
 * ids that an earlier job stored in the shared ticket. Each job opens its own CrvC_SendHistory,
 * and an optional done callback is posted back to the application object's thread afterwards.
 * noteOrigin keeps a short list that begin uses to attach a project and design to a report file.
 */
#include "SendRecorder.h"

#include "project/CorvidSettings.h"

#include "host/StatusLine.h"
#include "report/CorvidLogging.h"

#include <QCoreApplication>
#include <QEventLoopLocker>
#include <QFileInfo>
#include <QList>
#include <QPointer>
#include <QThread>
#include <QThreadPool>
#include <QUrl>

using Method = CrvC_SendHistory::Method;
using State = CrvC_SendHistory::State;

namespace {

// What noteOrigin remembers of one page, matched later by report file path in begin.
struct Origin
{
    QString reportFile;
    QString projectFile;
    QString design;
};

// The pages of the last few cycles; a cycle's send begins soon after its
// page was built.
QList<Origin> &origins()
{
    // A function-local static, so the list exists on first use. Only the calling thread reads or
    // changes it; the worker gets copies inside the queued entries.
    static QList<Origin> list;
    return list;
}

QThreadPool &worker();

void drainWorker()
{
    // Blocks until every queued history job has run, so no write is cut off while the application
    // object shuts down.
    worker().waitForDone();
}

bool &drainRegistered()
{
    static bool registered = false;
    return registered;
}

QThreadPool &worker()
{
    // One thread: the history's changes are made in the order of the calls.
    static QThreadPool pool;
    // The flag makes the single-thread limit and the post routine apply once. Because shutdown()
    // clears the flag, a later use registers them again.
    if (!drainRegistered()) {
        pool.setMaxThreadCount(1);
        // The last writes end before the application object goes: they
        // answer through it, and the database driver belongs to it.
        qAddPostRoutine(drainWorker);
        drainRegistered() = true;
    }
    return pool;
}

void logFailure(const CrvC_SendHistory &history)
{
    // A history write that fails is only logged. The send itself goes on, and the ticket keeps a
    // zero id, so later jobs for it skip their writes.
    CRVC_LOG(corvidHistory, "Corvid ERROR: the send is not recorded: %s\n", qUtf8Printable(history.error()));
}

QString tr(const char *text)
{
    return QCoreApplication::translate("CrvC_SendRecorder", text);
}

} // namespace

void CrvC_SendRecorder::noteOrigin(const QString &reportFile, const QString &projectFile,
                                   const QString &design)
{
    QList<Origin> &list = origins();
    // Walks backwards so removeAt does not shift entries still to be checked. Any earlier note for
    // the same file goes, so each file has at most one origin.
    for (qsizetype i = list.size() - 1; i >= 0; --i) {
        if (list.at(i).reportFile == reportFile)
            list.removeAt(i);
    }
    list.append({reportFile, projectFile, design});
    // At most 16 origins are kept, dropping the oldest first: noting a 17th file removes the one
    // noted longest ago.
    while (list.size() > 16)
        list.removeFirst();
}

CrvC_SendRecorder::Ticket CrvC_SendRecorder::begin(Method method, const QString &reportFile,
                                                   const QString &destination)
{
    // GUI thread only, checked in debug builds. With no application object there is no GUI thread
    // to compare against, so the check passes.
    Q_ASSERT_X(!QCoreApplication::instance()
                   || QThread::currentThread() == QCoreApplication::instance()->thread(),
               "CrvC_SendRecorder::begin", "GUI thread");
    auto ticket = std::make_shared<Attempt>();
    ticket->method = method;
    ticket->reportFile = reportFile;
    ticket->destination = destination;
    // The size is read now, before anything is sent. A missing file gives 0, which sizeText shows
    // as "1 KB".
    ticket->bytes = QFileInfo(reportFile).size();
    CrvC_SendHistory::Entry entry;
    entry.time = QDateTime::currentDateTimeUtc();
    entry.method = method;
    entry.destination = destination;
    // The whole list is scanned, but noteOrigin keeps one origin per file, so at most one entry
    // matches.
    for (const Origin &origin : origins()) {
        if (origin.reportFile == reportFile) {
            entry.project = origin.projectFile;
            entry.design = origin.design;
        }
    }
    // No context and no done callback: only the history write runs, and nothing comes back to the
    // GUI thread.
    run(
        [ticket, entry](CrvC_SendHistory &history) {
            ticket->entryId = history.addEntry(entry, ticket->reportFile, &ticket->attemptId);
            if (!ticket->entryId)
                logFailure(history);
        },
        nullptr, nullptr);
    return ticket;
}

CrvC_SendRecorder::Ticket CrvC_SendRecorder::again(const Ticket &previous, Method method)
{
    Q_ASSERT(previous);
    // The copy carries over the report file, size, interactive flag, onEnd, consent and notice.
    // Only the method changes, and the ids are cleared until the worker sets them.
    auto ticket = std::make_shared<Attempt>(*previous);
    ticket->method = method;
    ticket->entryId = 0;
    ticket->attemptId = 0;
    run(
        [ticket, previous](CrvC_SendHistory &history) {
            // The worker has recorded the previous attempt by now.
            ticket->entryId = previous->entryId;
            // With one worker thread, the job that begin queued for the previous ticket has
            // already stored its entry id. An entry that was never recorded (id 0) gets no
            // attempt, so finish later writes nothing for it.
            ticket->attemptId = ticket->entryId ? history.addAttempt(ticket->entryId, false) : 0;
            if (ticket->entryId && !ticket->attemptId)
                logFailure(history);
        },
        nullptr, nullptr);
    return ticket;
}

bool CrvC_SendRecorder::consentHolds(const Ticket &ticket)
{
    // A ticket with its own consent callback decides for itself; otherwise, and for a null ticket,
    // the collection setting decides.
    return ticket && ticket->consent ? ticket->consent() : CrvC_Settings::isCollectionEnabled();
}

void CrvC_SendRecorder::uploadStarted(const Ticket &ticket, const QString &address, const QString &domain,
                                      const QString &regid)
{
    if (!ticket)
        return;
    // Set at once on the GUI thread, so the status line in finish shows the upload host rather
    // than the server setting that begin recorded.
    ticket->destination = address;
    run(
        [ticket, address, domain, regid](CrvC_SendHistory &history) {
            if (ticket->entryId && !history.setDestination(ticket->entryId, address, domain, regid))
                logFailure(history);
        },
        nullptr, nullptr);
}

void CrvC_SendRecorder::finish(const Ticket &ticket, State state, const QString &detail, int exitStatus,
                               int httpStatus)
{
    if (!ticket)
        return;
    // The application stays up until the outcome is on disk and shown.
    auto keepAlive = QCoreApplication::instance() ? std::make_shared<QEventLoopLocker>() : nullptr;
    // keepAlive is captured only by the done callback. The locker lives until that callback has
    // run (or is dropped), so the event loop cannot quit before the outcome is written and shown.
    run(
        [ticket, state, detail, exitStatus, httpStatus](CrvC_SendHistory &history) {
            if (ticket->attemptId
                && !history.finishAttempt(ticket->attemptId, state, detail, exitStatus, httpStatus))
                logFailure(history);
        },
        nullptr,
        [ticket, state, detail, keepAlive] {
            const QString text = statusText(*ticket, state, detail);
            // Both Sent and Handed count as the report having left, for the status line outcome
            // and for onEnd's sent flag; Failed and Sending do not.
            const bool left = state == State::Sent || state == State::Handed;
            Port::StatusLine::show(text, left ? Port::StatusLine::Outcome::Done
                                              : Port::StatusLine::Outcome::NotDone);
            if (ticket->onEnd)
                ticket->onEnd(state == State::Sent || state == State::Handed, text);
        });
}

QString CrvC_SendRecorder::sizeText(qint64 bytes)
{
    // Sizes round to the nearest KB with a floor of 1: 18000 bytes give (18000+512)/1024 = 18 KB,
    // and 100 bytes give 0, raised to 1 KB. From 1048576 bytes up, one decimal in MB: 2621440
    // bytes give "2.5 MB".
    if (bytes < 1024 * 1024)
        return tr("%1 KB").arg(qMax<qint64>(1, (bytes + 512) / 1024));
    return tr("%1 MB").arg(double(bytes) / (1024 * 1024), 0, 'f', 1);
}

QString CrvC_SendRecorder::statusText(const Attempt &attempt, State state, const QString &detail)
{
    // Every success text ends by naming where the user can find the history.
    const QString where = tr("Edit > Preferences > Corvid > Sent reports");
    switch (state) {
    case State::Sent: {
        const QString host = QUrl(attempt.destination).host();
        return tr("Usage report sent to %1, %2 \u2014 %3")
            .arg(host.isEmpty() ? attempt.destination : host, sizeText(attempt.bytes), where);
    }
    case State::Handed:
        return tr("Usage report handed to %1, %2 \u2014 %3")
            .arg(QFileInfo(detail).fileName(), sizeText(attempt.bytes), where);
    case State::Failed:
    case State::Sending:
        break;
    }
    // Failed, Sending, and any state not handled above fall through to the not-sent text with
    // `detail` as the cause.
    return tr("Usage report not sent: %1").arg(detail);
}

void CrvC_SendRecorder::run(std::function<void(CrvC_SendHistory &)> work, QObject *context,
                            std::function<void()> done)
{
    // The QPointer notices if the context object is destroyed before done runs. The separate flag
    // tells "no context given" apart from "context gone", which both look null.
    QPointer<QObject> guard(context);
    const bool guarded = context != nullptr;
    worker().start([work = std::move(work), done = std::move(done), guard, guarded] {
        {
            // The inner scope closes the history before done is posted, so done runs only after
            // this job's writes are finished.
            CrvC_SendHistory history;
            work(history);
        }
        QCoreApplication *app = QCoreApplication::instance();
        // Without a done callback or an application object there is nothing to post to, so the job
        // ends here.
        if (!done || !app)
            return;
        QMetaObject::invokeMethod(
            app,
            [done, guard, guarded] {
                // Runs on the application object's thread. It is skipped only when a context was
                // given and has since been destroyed.
                if (!guarded || guard)
                    done();
            },
            Qt::QueuedConnection);
    });
}

void CrvC_SendRecorder::waitForDone()
{
    worker().waitForDone();
}

void CrvC_SendRecorder::shutdown()
{
    // Waits for the queue first. Removing the post routine then stops the application from calling
    // drainWorker after this code is unloaded.
    waitForDone();
    if (drainRegistered()) {
        qRemovePostRoutine(drainWorker);
        drainRegistered() = false;
    }
    // Delivers the done callbacks already queued to the application object as meta-calls, so they
    // run now rather than after the code is gone.
    if (QCoreApplication::instance())
        QCoreApplication::sendPostedEvents(QCoreApplication::instance(), QEvent::MetaCall);
}
