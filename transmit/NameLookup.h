#pragma once

#include "ProxyDeadline.h"

#include <QByteArray>
#include <QString>

// One lookup of a host's canonical name through glibc's asynchronous resolver
// (getaddrinfo_a), whose own thread does the waiting: the blocking resolver
// cannot be interrupted, and a DNS server that does not answer would hold its
// caller for the resolver's full timeouts. The constructor starts the lookup
// and returns at once; isDone() never waits, wait() no longer than its
// deadline. An object that goes while the resolver still holds its lookup
// leaves the lookup to the resolver, which ends it on its own.
class CrvC_NameLookup
{
public:
    explicit CrvC_NameLookup(const QByteArray &host);
    ~CrvC_NameLookup();
    CrvC_NameLookup(const CrvC_NameLookup &) = delete;
    CrvC_NameLookup &operator=(const CrvC_NameLookup &) = delete;

    // The resolver has answered, or the lookup could not be started.
    bool isDone() const;
    // Waits until isDone() or the deadline (stopped or expired); returns isDone().
    bool wait(const CrvC_ProxyDeadline &deadline) const;
    // The canonical name the resolver gave; empty while it has not answered
    // and when it gave none.
    QString canonicalName() const;

private:
    struct Request;
    Request *m_request;
};
