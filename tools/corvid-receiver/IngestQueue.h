#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

// Reads stored uploads into the back end's database beside the server, so
// that a slow, locked or absent database never delays an upload's answer or
// a lookup: the handler adds the upload's number and answers at once; one
// worker thread with one connection, kept open between pages, takes the
// numbers in turn. An upload that failed for a database reason is tried
// again after a pause that doubles up to MaxPause; a rejected page is not.
// What is still queued when the receiver stops stays stored for a later
// corvid-ingest run.
class IngestQueue
{
public:
    static constexpr std::chrono::seconds FirstPause{1};
    static constexpr std::chrono::seconds MaxPause{300};

    IngestQueue(std::string url, std::string dataDir);
    // Stops the worker after the page it is storing.
    ~IngestQueue();
    IngestQueue(const IngestQueue &) = delete;
    IngestQueue &operator=(const IngestQueue &) = delete;

    void add(unsigned number);

private:
    using Clock = std::chrono::steady_clock;
    struct Entry
    {
        unsigned number;
        Clock::time_point notBefore;
        Clock::duration pause; // the next pause after a failure
    };

    void run();

    const std::string m_url;
    const std::string m_dataDir;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Entry> m_entries; // by notBefore
    bool m_stopping = false;
    std::thread m_worker;
};
