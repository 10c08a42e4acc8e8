#pragma once

#include <QString>

#include <functional>
#include <memory>

class CrvC_ProxyLogins;

// Sends the stored page of an upload again, as the user asked (the send
// history's Retry, `corvid-history retry`): through the same upload as a new
// report (CrvC_SendUsingSSL: today's proxy and server), as a new attempt of
// its history entry. Nothing is ever retried without being asked. Only while
// collection is switched on, asked again when the page leaves. Call from the
// GUI thread.
class CrvC_SendRetry
{
public:
    // Gets whether the page went out, and the status line or why nothing
    // was sent.
    using Done = std::function<void(bool sent, const QString &message)>;

    // Sends the failed upload `id` again now, whatever its age and tries.
    // A report that already left (sent, or handed to a mail program) goes
    // again only with `again` (the user confirmed it). Two retries of one
    // report at once, in any processes, send it once
    // (CrvC_SendHistory::claimRetry). A proxy that asks for a login gets
    // the one `logins` keeps or remembers, or asks for through its prompt,
    // as in a send the user started.
    static void retry(qint64 id, bool again, Done done, std::shared_ptr<CrvC_ProxyLogins> logins = {});
};
