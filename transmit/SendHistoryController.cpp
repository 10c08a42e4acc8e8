/*
 * Connects the send history to a list model and to the UI through signals. Each operation gives
 * CrvC_SendRecorder::run a work lambda that receives a CrvC_SendHistory and a follow-up lambda
 * tied to this object. Results and errors pass between the two through shared pointers that both
 * capture. Changes go through change(), which shows the error and then reloads with refresh().
 * Retries go to CrvC_SendRetry together with the shared proxy logins.
 */
#include "SendHistoryController.h"

#include "transmit/SendRecorder.h"
#include "transmit/SendRetry.h"

#include "report/PageStore.h"

#include <QFile>
#include <QPointer>

#include <memory>

namespace {

// A report copy younger than this may still be on its way (a countdown, a
// proxy being found, a mail program that has not read its attachment yet).
const int CopyInUseSecs = 600;

} // namespace

// The proxy logins are shared with every retry started from here.
CrvC_SendHistoryController::CrvC_SendHistoryController(QObject *parent,
                                                       std::shared_ptr<CrvC_ProxyLogins> logins)
    : QObject(parent), m_model(new CrvC_SendHistoryModel(this)), m_logins(std::move(logins))
{
}

CrvC_SendHistoryController::Retry CrvC_SendHistoryController::retryOf(const CrvC_SendHistory::Entry &entry)
{
    // Maps the entry's state at the current time onto the three retry choices: a failed upload
    // retries freely, and one that left needs confirmation.
    if (entry.retryable())
        return Retry::Yes;
    return entry.left() ? Retry::OnceConfirmed : Retry::No;
}

void CrvC_SendHistoryController::setMessage(const QString &message)
{
    m_message = message;
    Q_EMIT messageChanged(message);
}

void CrvC_SendHistoryController::refresh()
{
    auto entries = std::make_shared<QList<CrvC_SendHistory::Entry>>();
    auto error = std::make_shared<QString>();
    CrvC_SendRecorder::run(
        [entries, error](CrvC_SendHistory &history) {
            if (!history.entries(entries.get()))
                *error = history.error();
        },
        this,
        [this, entries, error] {
            // The model is replaced even when the read failed. On success with entries, the
            // previous message is left as it was.
            m_model->setEntries(*entries);
            if (!error->isEmpty())
                setMessage(*error);
            else if (entries->isEmpty())
                setMessage(tr("No report has been sent from this account."));
            Q_EMIT loaded();
        });
}

void CrvC_SendHistoryController::loadPage(qint64 id, qint64 maxBytes)
{
    auto page = std::make_shared<QByteArray>();
    auto error = std::make_shared<QString>();
    CrvC_SendRecorder::run(
        [id, maxBytes, page, error](CrvC_SendHistory &history) {
            if (history.page(id, page.get()))
                page->truncate(maxBytes);
            else
                *error = history.error();
        },
        this, [this, id, page, error] { Q_EMIT pageLoaded(id, *page, *error); });
}

void CrvC_SendHistoryController::writePageFile(qint64 id)
{
    auto file = std::make_shared<QString>();
    CrvC_SendRecorder::run(
        [id, file](CrvC_SendHistory &history) {
            QByteArray page;
            QFile out(history.viewFileName());
            // Every step must succeed for the name to be set, so an empty name in pageFileWritten
            // means no page was written.
            if (history.page(id, &page) && out.open(QIODevice::WriteOnly) && out.write(page) == page.size())
                *file = out.fileName();
        },
        this, [this, file] { Q_EMIT pageFileWritten(*file); });
}

void CrvC_SendHistoryController::retry(qint64 id, bool confirmed)
{
    setMessage(tr("Sending report %1 again...").arg(id));
    // QPointer lets the callback detect a controller deleted before the retry finished.
    QPointer<CrvC_SendHistoryController> self(this);
    CrvC_SendRetry::retry(
        id, confirmed,
        [self](bool, const QString &message) {
            if (!self)
                return;
            self->setMessage(message);
            self->refresh();
        },
        m_logins);
    refresh(); // shows the attempt under way
}

void CrvC_SendHistoryController::change(std::function<bool(CrvC_SendHistory &)> change)
{
    auto error = std::make_shared<QString>();
    CrvC_SendRecorder::run(
        [change, error](CrvC_SendHistory &history) {
            if (!change(history))
                *error = history.error();
        },
        this,
        [this, error] {
            // An empty error clears any earlier message.
            setMessage(*error);
            refresh();
        });
}

void CrvC_SendHistoryController::remove(qint64 id)
{
    change([id](CrvC_SendHistory &history) { return history.remove(id); });
}

void CrvC_SendHistoryController::clear()
{
    change(&CrvC_SendHistoryController::clearAll);
}

bool CrvC_SendHistoryController::clearAll(CrvC_SendHistory &history)
{
    // Prunes the page store with a cutoff CopyInUseSecs before the current local time, then clears
    // the history. The prune's result does not affect the return value.
    CrvC_PageStore::prune(CrvC_PageStore::root(), QDateTime::currentDateTime().addSecs(-CopyInUseSecs));
    return history.clear();
}
