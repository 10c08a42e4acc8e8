/*
 * Runs queued jobs on a set of worker threads while a watchdog thread shuts down the sockets those
 * jobs register. A job calls track() with its Connection, may move its deadline with
 * setDeadline(), and calls untrack() before closing the socket. m_mutex guards the queue, the list
 * of connections, m_idle and the Connection fields set here. At least every 100 ms, the watchdog
 * cuts connections past their deadline and, while more jobs wait than workers will soon free, the
 * slowest ones below the rate. shutdown() cuts unfinished connections, lets the workers run the
 * queued jobs, then joins them and the watchdog.
 */
#include "ConnectionPool.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>

namespace {

// When the job that the calling worker runs was queued.
thread_local ConnectionPool::Clock::time_point t_queued;

bool hasInput(int socket)
{
    pollfd ready{socket, POLLIN, 0};
    // A zero timeout makes this a check, not a wait. poll also counts an error or hang-up on the
    // socket.
    return ::poll(&ready, 1, 0) > 0;
}

} // namespace

ConnectionPool::ConnectionPool(std::size_t workers, Clock::duration grace, double slowBytesPerSecond)
    : m_grace(grace), m_slowRate(slowBytesPerSecond)
{
    // At least one worker, even when workers is 0.
    for (std::size_t i = 0; i < std::max<std::size_t>(1, workers); ++i)
        m_workers.emplace_back([this] { work(); });
    m_watchdog = std::thread([this] { watch(); });
}

ConnectionPool::~ConnectionPool()
{
    shutdown();
}

// Both threads are woken: a worker to run the job, and the watchdog to compare the longer queue
// with the free workers.
void ConnectionPool::enqueue(std::function<void()> job)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_jobs.push_back({std::move(job), Clock::now()});
    }
    m_jobReady.notify_one();
    m_watchWake.notify_one();
}

void ConnectionPool::shutdown()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // A second call, such as the destructor's after an explicit shutdown(), returns at once.
        if (m_joined)
            return;
        m_joined = true;
        m_stopping = true;
        for (Connection *connection : m_connections)
            if (!connection->finishing)
                cutLocked(*connection);
    }
    m_jobReady.notify_all();
    for (std::thread &worker : m_workers)
        worker.join();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Emptying m_workers under the lock, after the joins, is what ends watch()'s loop.
        m_workers.clear();
    }
    m_watchWake.notify_all();
    m_watchdog.join();
}

bool ConnectionPool::track(Connection &connection, Clock::time_point deadline)
{
    // t_queued belongs to the job this worker runs, so this must be called from inside a job. A
    // connection whose job waited at least m_grace is refused if nothing has arrived on it yet;
    // otherwise it keeps only a quarter of the grace period before the slow-rate check.
    const bool waited = Clock::now() - t_queued >= m_grace;
    if (waited && !hasInput(connection.socket))
        return false;
    std::lock_guard<std::mutex> lock(m_mutex);
    // Once stopping has begun, nothing would cut a newly tracked connection.
    if (m_stopping)
        return false;
    connection.grace = waited ? m_grace / 4 : m_grace;
    connection.start = Clock::now();
    connection.deadline = deadline;
    // Only the pointer is kept, so the Connection must outlive its untrack().
    m_connections.push_back(&connection);
    return true;
}

void ConnectionPool::setDeadline(Connection &connection, Clock::time_point deadline, bool finishing)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    connection.deadline = deadline;
    connection.finishing = finishing;
}

void ConnectionPool::untrack(Connection &connection)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_connections.erase(std::remove(m_connections.begin(), m_connections.end(), &connection),
                        m_connections.end());
}

void ConnectionPool::work()
{
    for (;;) {
        Job job;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            ++m_idle;
            m_jobReady.wait(lock, [this] { return !m_jobs.empty() || m_stopping; });
            --m_idle;
            if (m_jobs.empty())
                return;
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
        }
        t_queued = job.queued;
        job.run();
    }
}

void ConnectionPool::watch()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // Runs until shutdown() has joined the workers (it clears m_workers).
    while (!(m_stopping && m_workers.empty())) {
        m_watchWake.wait_for(lock, std::chrono::milliseconds(100));
        const Clock::time_point now = Clock::now();
        for (Connection *connection : m_connections)
            if (!connection->finishing && now >= connection->deadline)
                cutLocked(*connection);
        cutSlowestLocked(now);
    }
}

void ConnectionPool::cutLocked(Connection &connection)
{
    if (connection.cut || connection.socket < 0)
        return;
    // The socket stays open until its worker closes it after untrack(), so
    // this never reaches a socket that has been reused for another client.
    ::shutdown(connection.socket, SHUT_RDWR);
    connection.cut = true;
}

void ConnectionPool::cutSlowestLocked(Clock::time_point now)
{
    // Idle workers plus cut connections are the workers that will soon be free. With 5 jobs
    // queued, 1 idle and 2 cut, up to 2 slow connections are cut.
    std::size_t freeing = m_idle;
    for (const Connection *connection : m_connections)
        freeing += connection->cut ? 1 : 0;
    if (m_jobs.size() <= freeing)
        return;
    std::vector<std::pair<double, Connection *>> slow;
    for (Connection *connection : m_connections) {
        const Clock::duration age = now - connection->start;
        if (connection->cut || connection->finishing || age < connection->grace)
            continue;
        // Bytes per second since tracking began: 3000 bytes in 6 s gives 500.
        const double rate = double(connection->bytes) / std::chrono::duration<double>(age).count();
        if (rate < m_slowRate)
            slow.emplace_back(rate, connection);
    }
    std::sort(slow.begin(), slow.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    const std::size_t wanted = m_jobs.size() - freeing;
    for (std::size_t i = 0; i < slow.size() && i < wanted; ++i)
        cutLocked(*slow[i].second);
}
