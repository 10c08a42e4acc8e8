#pragma once

#include "ProxyDeadline.h"
#include "ProxyRoute.h"

#include <QObject>
#include <QString>

class CrvC_ProxySource;
class QThread;
class QTimer;

// Finds the proxy for the transfers to the maker's server: the user's stored
// choice in the host's "WebUpdate" settings first, then the system's proxy
// settings. The answer is a route (CrvC_ProxyRoute): the proxies to try in
// order with their login, or none.
//
// The system's settings may mean child processes, DNS and downloads, so an
// object of this class asks them on a worker thread: start() returns at once
// and finished() follows on the object's thread within LimitMs, with an empty
// answer (a direct connection) when the discovery has not ended by then.
// Deleting the object, or stopAll() (run when the library is unloaded or the
// process ends), ends a discovery under way at once: its child processes are
// killed and finished() does not come. The static functions do the same work
// synchronously, for tools and tests.
class CrvC_ProxyDiscovery : public QObject
{
    Q_OBJECT
public:
    // The whole discovery; each system step has a shorter limit of its own
    // (CrvC_SystemProxySource).
    static const int LimitMs = 10000;

    // `source` is asked on the worker thread instead of the system's
    // settings (tests); not owned, it must outlive this object.
    explicit CrvC_ProxyDiscovery(QObject *parent = nullptr, CrvC_ProxySource *source = nullptr);
    ~CrvC_ProxyDiscovery() override;

    // Reads the stored choice on this thread and, when the system is to be
    // asked, starts the worker. Call once; `limitMs` replaces LimitMs.
    void start(int limitMs = LimitMs);
    // Ends a discovery under way and waits for its worker; no finished().
    void stop();
    // stop() for every object of this class.
    static void stopAll();

    // Never fails; a direct route means no proxy. Asks the running system.
    static CrvC_ProxyRoute findRoute();
    // The same with an explicit source for the system's settings.
    static CrvC_ProxyRoute findRoute(CrvC_ProxySource &source);
    // findRoute()'s value for vancurl's --proxy (CrvC_ProxyRoute::argument).
    static QString findProxy();

    // The user's stored choice: true when it decides (no proxy, or the stored
    // host and port, with a login written into the host, in `route`); false
    // when the system is to be asked.
    static bool storedChoice(CrvC_ProxyRoute *route);

    // The system steps in order; the first non-empty answer wins.
    static CrvC_ProxyRoute detectSystemProxy(CrvC_ProxySource &source);

    // "http://user@h:3128/" gives "h:3128"; text that is not a URL is
    // returned trimmed.
    static QString hostAndPort(const QString &text);

    // The route found, once finished() has come.
    CrvC_ProxyRoute route() const { return m_route; }

Q_SIGNALS:
    // The value for vancurl's --proxy (route().argument()), empty for a
    // direct connection.
    void finished(const QString &proxy);

private:
    void finish(const CrvC_ProxyRoute &route, bool gaveUp);

    CrvC_ProxySource *m_source = nullptr;
    CrvC_ProxyRoute m_route;
    CrvC_ProxyDeadline m_deadline;
    QThread *m_worker = nullptr;
    QTimer *m_limit = nullptr;
    bool m_started = false;
    bool m_ended = false;
};
