/*
 * Runs the queue's single worker thread. add() puts an upload number into m_entries, which is kept
 * in notBefore order, and wakes the worker. run() takes the front entry once it is due, stores it
 * with the mutex released, prints the result line, and on a retry puts the entry back at its new
 * time. The destructor sets m_stopping under the lock and joins the worker, so entries still
 * queued are dropped.
 */
#include "IngestQueue.h"

#include "backend/Ingest.h"
#include "backend/Store.h"

#include <algorithm>
#include <cstdio>

// Namespace-scope definitions of the static constexpr members, which code before C++17 needs when
// they are odr-used, for example when bound to a reference.
constexpr std::chrono::seconds IngestQueue::FirstPause;
constexpr std::chrono::seconds IngestQueue::MaxPause;

IngestQueue::IngestQueue(std::string url, std::string dataDir)
    : m_url(std::move(url)), m_dataDir(std::move(dataDir)), m_worker([this] { run(); })
{
}

IngestQueue::~IngestQueue()
{
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
    }
    m_changed.notify_all();
    m_worker.join();
}

void IngestQueue::add(unsigned number)
{
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        // After the last entry due now: the ones waiting to be tried again
        // do not hold up new uploads.
        const Clock::time_point now = Clock::now();
        const auto at = std::find_if(m_entries.begin(), m_entries.end(),
                                     [&](const Entry &entry) { return entry.notBefore > now; });
        // A new entry is due at once, and its first retry pause is FirstPause.
        m_entries.insert(at, Entry{number, now, FirstPause});
    }
    m_changed.notify_one();
}

void IngestQueue::run()
{
    // The connection lives on this thread only.
    std::unique_ptr<CrvB_Store> store;
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_stopping) {
        if (m_entries.empty()) {
            m_changed.wait(lock);
            continue;
        }
        if (m_entries.front().notBefore > Clock::now()) {
            // add() also wakes this wait, so the front entry is checked again every time.
            m_changed.wait_until(lock, m_entries.front().notBefore);
            continue;
        }
        Entry entry = m_entries.front();
        m_entries.pop_front();
        // The mutex is released while the database is used, so add() never waits on it.
        lock.unlock();
        bool retry = false;
        // The same store pointer is handed to every call, so whatever it holds carries over from
        // one entry to the next.
        const std::string line = CrvB_Ingest::receiverIngest(store, m_url, m_dataDir, entry.number, &retry);
        std::printf("%s%s\n", line.c_str(), retry ? "; tried again later" : "");
        std::fflush(stdout);
        lock.lock();
        if (retry) {
            entry.notBefore = Clock::now() + entry.pause;
            // Pauses run 1, 2, 4 and so on up to 256 seconds; the next doubling, 512, is capped at
            // 300.
            entry.pause = std::min<Clock::duration>(entry.pause * 2, MaxPause);
            // Goes after entries with an equal notBefore, which keeps the deque ordered.
            const auto at = std::find_if(m_entries.begin(), m_entries.end(), [&](const Entry &other) {
                return other.notBefore > entry.notBefore;
            });
            m_entries.insert(at, entry);
        }
    }
}
