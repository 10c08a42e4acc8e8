/*
 * Re-sends a stored page of the send history as a new attempt of its entry. retry checks the
 * collection setting, then queues a job on the send recorder's worker. That job claims the retry,
 * and prepare writes the page into a private temporary folder and builds a non-interactive ticket
 * that already carries the entry and attempt ids. Back on the GUI thread the ticket gets the proxy
 * logins and goes to a new CrvC_SendUsingSSL. The folder lives until that sender's onEnd runs.
 */
#include "SendRetry.h"

#include "transmit/SendRecorder.h"
#include "transmit/SendUsingSSL.h"

#include "host/MsgManData.h"
#include "project/CorvidSettings.h"

#include <QCoreApplication>
#include <QFile>
#include <QList>
#include <QTemporaryDir>

#include <memory>

using State = CrvC_SendHistory::State;

namespace {

// A stored page written out for vancurl, under the name it was sent with,
// in a private folder removed when the try has ended.
struct Prepared
{
    CrvC_SendRecorder::Ticket ticket;
    std::shared_ptr<QTemporaryDir> dir;
};

QString tr(const char *text)
{
    return QCoreApplication::translate("CrvC_SendRetry", text);
}

// On the worker: the page of entry `id` into a private file for attempt
// `attemptId`; a page that cannot be had ends the attempt as failed.
bool prepare(CrvC_SendHistory &history, qint64 id, qint64 attemptId, Prepared *prepared, QString *error)
{
    CrvC_SendHistory::Entry entry;
    QByteArray page;
    // Shared, because the folder must outlive this worker job: the ticket's onEnd releases it on
    // the GUI thread once the send has ended.
    auto dir = std::make_shared<QTemporaryDir>();
    const QString file = dir->path() + QLatin1String("/device_usage_statistics.html");
    QFile out(file);
    // A missing entry or page takes the history's own error text; a folder or file that cannot be
    // written takes the file error text. Both paths end the claimed attempt as failed below.
    if (!history.entry(id, &entry) || !history.page(id, &page)) {
        *error = history.error();
    } else if (!dir->isValid() || !out.open(QIODevice::WriteOnly) || out.write(page) != page.size()
               || !out.flush()) {
        *error = tr("cannot write the page for the upload: %1").arg(out.errorString());
    } else {
        // Closed before the sender reads the file, so every byte written is in the file when the
        // upload starts.
        out.close();
        auto ticket = std::make_shared<CrvC_SendRecorder::Attempt>();
        ticket->reportFile = file;
        ticket->destination = entry.destination;
        ticket->bytes = page.size();
        // The ids are already set, so the sender does not record a new entry. Because the ticket
        // is non-interactive, a failure is only recorded and shown on the status line, with no
        // warning or e-mail offer.
        ticket->interactive = false;
        ticket->entryId = id;
        ticket->attemptId = attemptId;
        *prepared = {ticket, dir};
        return true;
    }
    // Claimed attempts that never get a page are still ended, so the attempt does not stay in the
    // Sending state.
    history.finishAttempt(attemptId, State::Failed, *error);
    return false;
}

void send(const Prepared &prepared, CrvC_SendRetry::Done done)
{
    std::shared_ptr<QTemporaryDir> dir = prepared.dir;
    // Dropping the last reference removes the temporary folder and its page, and only then is the
    // caller's done called.
    prepared.ticket->onEnd = [dir, done](bool sent, const QString &text) mutable {
        dir.reset();
        if (done)
            done(sent, text);
    };
    // Created without a parent; the sender schedules its own deletion when it ends.
    auto *sender = new CrvC_SendUsingSSL();
    sender->setTicket(prepared.ticket);
    sender->SendFile(prepared.ticket->reportFile);
}

} // namespace

void CrvC_SendRetry::retry(qint64 id, bool again, Done done, std::shared_ptr<CrvC_ProxyLogins> logins)
{
    // Checked before any history work, so with collection off no retry is claimed and no attempt
    // is recorded.
    if (!CrvC_Settings::isCollectionEnabled()) {
        done(false, tr("collection is switched off (Edit > Preferences > Corvid); nothing was sent"));
        return;
    }
    auto prepared = std::make_shared<Prepared>();
    auto error = std::make_shared<QString>();
    CrvC_SendRecorder::run(
        [id, again, prepared, error](CrvC_SendHistory &history) {
            // claimRetry gives 0 when this retry may not go (for example, another retry already
            // holds the entry), and its error text becomes the message.
            if (const qint64 attemptId = history.claimRetry(id, again))
                prepare(history, id, attemptId, prepared.get(), error.get());
            else
                *error = history.error();
        },
        nullptr,
        [prepared, error, done, logins] {
            // A ticket is set only when prepare succeeded; otherwise the error from the claim or
            // from prepare goes to done with sent false.
            if (prepared->ticket) {
                prepared->ticket->notice.proxyLogins = logins;
                send(*prepared, done);
            } else {
                done(false, *error);
            }
        });
}
