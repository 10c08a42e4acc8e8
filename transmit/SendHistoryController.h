#pragma once

#include "transmit/SendHistoryModel.h"

#include <QObject>

#include <functional>
#include <memory>

class CrvC_ProxyLogins;

// What the send history offers the user, without widgets: its entries
// (model()), each entry's page as it was sent, retry, delete and clear. The
// "Sent reports" dialog binds to it. Every read and change runs on the send
// recorder's worker (CrvC_SendRecorder::run), never on the GUI thread; the
// signals follow on the GUI thread. Call from the GUI thread.
class CrvC_SendHistoryController : public QObject
{
    Q_OBJECT
public:
    // `logins` serve the retries (CrvC_SendRetry).
    explicit CrvC_SendHistoryController(QObject *parent = nullptr,
                                        std::shared_ptr<CrvC_ProxyLogins> logins = {});

    CrvC_SendHistoryModel *model() const { return m_model; }
    // The last error or note for the user; empty when there is none.
    QString message() const { return m_message; }

    // Whether a retry of `entry` goes without asking (a failed upload), only
    // once the user confirms (it left already), or not at all.
    enum class Retry { No, Yes, OnceConfirmed };
    static Retry retryOf(const CrvC_SendHistory::Entry &entry);

    // Reads the entries again; loaded() follows.
    void refresh();
    // Reads the first `maxBytes` bytes of entry `id`'s page; pageLoaded()
    // follows.
    void loadPage(qint64 id, qint64 maxBytes);
    // Writes entry `id`'s whole page to the history's view file;
    // pageFileWritten() follows with its name (empty when it failed).
    void writePageFile(qint64 id);
    // Sends entry `id` again (`confirmed`: the user said yes to a report
    // that left already); messageChanged() with the outcome, then loaded().
    void retry(qint64 id, bool confirmed);
    // Removes entry `id` and its page.
    void remove(qint64 id);
    // Removes every entry and page, and the report copies that the page store
    // keeps of reports no longer on their way (clearAll).
    void clear();
    // The same, here; false with history.error() when the history could not
    // be cleared.
    static bool clearAll(CrvC_SendHistory &history);

Q_SIGNALS:
    void loaded();
    void pageLoaded(qint64 id, const QByteArray &page, const QString &error);
    void pageFileWritten(const QString &file);
    void messageChanged(const QString &message);

private:
    void setMessage(const QString &message);
    void change(std::function<bool(CrvC_SendHistory &)> change);

    CrvC_SendHistoryModel *m_model;
    std::shared_ptr<CrvC_ProxyLogins> m_logins;
    QString m_message;
};
