#include "ProxyDiscovery.h"

#include "ProxySource.h"
#include "SystemProxySource.h"

#include "report/CorvidLogging.h"

#include "host/MsgManData.h"
#include "host/Settings.h"

#include <QCoreApplication>
#include <QSet>
#include <QThread>
#include <QTimer>
#include <QUrl>

namespace {

// The discovery objects alive, all on one thread (the host's GUI thread).
// When the library is unloaded or the process ends, the workers are ended
// before the code they run goes away.
struct LiveDiscoveries
{
    QSet<CrvC_ProxyDiscovery *> objects;
    ~LiveDiscoveries() { CrvC_ProxyDiscovery::stopAll(); }
};
LiveDiscoveries live;

} // namespace

CrvC_ProxyDiscovery::CrvC_ProxyDiscovery(QObject *parent, CrvC_ProxySource *source)
    : QObject(parent), m_source(source)
{
    live.objects.insert(this);
}

CrvC_ProxyDiscovery::~CrvC_ProxyDiscovery()
{
    stop();
    live.objects.remove(this);
}

void CrvC_ProxyDiscovery::start(int limitMs)
{
    if (m_started || m_ended)
        return;
    m_started = true;
    CrvC_ProxyRoute stored;
    if (storedChoice(&stored)) {
        // Always after start() has returned, as when the system is asked.
        QMetaObject::invokeMethod(
            this, [this, stored] { finish(stored, false); }, Qt::QueuedConnection);
        return;
    }

    m_deadline = CrvC_ProxyDeadline(limitMs);
    m_limit = new QTimer(this);
    m_limit->setSingleShot(true);
    m_limit->setTimerType(Qt::PreciseTimer);
    connect(m_limit, &QTimer::timeout, this, [this] { finish(CrvC_ProxyRoute(), true); });
    m_limit->start(limitMs);

    const CrvC_ProxyDeadline deadline = m_deadline;
    CrvC_ProxySource *source = m_source;
    m_worker = QThread::create([this, deadline, source] {
        CrvC_ProxyRoute route;
        if (source) {
            route = detectSystemProxy(*source);
        } else {
            CrvC_SystemProxySource system(deadline);
            route = detectSystemProxy(system);
        }
        // Once stopped, the object may be waiting for this thread: nothing
        // more is sent (a late answer is dropped by finish()).
        if (!deadline.isStopped())
            QMetaObject::invokeMethod(
                this, [this, route] { finish(route, false); }, Qt::QueuedConnection);
    });
    m_worker->start();
}

void CrvC_ProxyDiscovery::finish(const CrvC_ProxyRoute &route, bool gaveUp)
{
    if (m_ended)
        return;
    m_ended = true;
    m_route = route;
    if (m_limit)
        m_limit->stop();
    if (gaveUp) {
        // The worker ends its child processes and goes; it is waited for
        // when this object goes.
        m_deadline.stop();
        CRVC_LOG(corvidProxy, "Proxy discovery gave no answer within %d ms: no proxy\n",
                 int(m_limit->interval()));
    }
    if (!route.isDirect())
        CRVC_LOG(corvidProxy, "Proxy: %s (%s)%s\n", qUtf8Printable(route.argument()),
                 qUtf8Printable(route.originText()), route.hasLogin() ? " with a login" : "");
    emit finished(route.argument());
}

void CrvC_ProxyDiscovery::stop()
{
    // The timer is left alone: this may run after the application object has
    // gone, and a late timeout finds the discovery ended.
    m_ended = true;
    m_deadline.stop();
    if (m_worker) {
        m_worker->wait();
        delete m_worker;
        m_worker = nullptr;
    }
    // An answer already posted would otherwise outlive the library's code.
    QCoreApplication::removePostedEvents(this, QEvent::MetaCall);
}

void CrvC_ProxyDiscovery::stopAll()
{
    for (CrvC_ProxyDiscovery *discovery : std::as_const(live.objects))
        discovery->stop();
}

CrvC_ProxyRoute CrvC_ProxyDiscovery::findRoute()
{
    CrvC_SystemProxySource system{CrvC_ProxyDeadline(LimitMs)};
    return findRoute(system);
}

CrvC_ProxyRoute CrvC_ProxyDiscovery::findRoute(CrvC_ProxySource &source)
{
    CrvC_ProxyRoute route;
    if (storedChoice(&route))
        return route;
    return detectSystemProxy(source);
}

QString CrvC_ProxyDiscovery::findProxy()
{
    return findRoute().argument();
}

bool CrvC_ProxyDiscovery::storedChoice(CrvC_ProxyRoute *route)
{
    *route = CrvC_ProxyRoute();
    const Gui::Clip::Settings settings(QStringLiteral("WebUpdate"), false, false, true);
    if (!settings.contains(QStringLiteral("ProxyChoice"))) {
        CRVC_LOG(corvidProxy, "Did not get ProxyChoice entry.\n");
        return false;
    }

    bool isNumber = false;
    const int choice = settings.getValue(QStringLiteral("ProxyChoice")).toString().trimmed().toInt(&isNumber);
    // A value that is not a number is no choice of "no proxy": discover.
    if (!isNumber)
        return false;
    CRVC_LOG(corvidProxy, "ProxyChoice: %d\n", choice);

    if (choice == 0) {
        *route = CrvC_ProxyRoute::direct(CrvC_ProxyRoute::Origin::Stored);
        return true;
    }
    if (choice == 2 && settings.contains(QStringLiteral("ProxyHost"))) {
        const QString host = settings.getValue(QStringLiteral("ProxyHost")).toString();
        *route = CrvC_ProxyRoute::fromAddress(host, CrvC_ProxyRoute::Origin::Stored);
        if (settings.contains(QStringLiteral("ProxyPort")))
            route->setDefaultPort(
                settings.getValue(QStringLiteral("ProxyPort")).toString().trimmed().toInt());
        if (route->isEmpty()) {
            CRVC_LOG(corvidProxy, "Proxy Setting names no usable proxy; asking the system\n");
            return false;
        }
        // The stored host may carry a login: never shown.
        CRVC_LOG(corvidProxy, "Proxy Setting: %s\n", qUtf8Printable(route->display()));
        return true;
    }
    return false;
}

CrvC_ProxyRoute CrvC_ProxyDiscovery::detectSystemProxy(CrvC_ProxySource &source)
{
    CrvC_ProxyRoute route = source.environmentProxy();
    if (route.isEmpty() && (source.connectionFlags() & CrvC_ProxySource::AutoDetect))
        route = source.autoDetectedScriptProxy();
    if (route.isEmpty() && (source.connectionFlags() & CrvC_ProxySource::ScriptAddress))
        route = source.configuredScriptProxy();
    if (route.isEmpty() && (source.connectionFlags() & CrvC_ProxySource::ManualProxy))
        route = source.manualProxy();
    return route;
}

QString CrvC_ProxyDiscovery::hostAndPort(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (!trimmed.contains(QLatin1String("://")))
        return trimmed;
    const QUrl url(trimmed);
    if (!url.isValid() || url.host().isEmpty())
        return QString();
    QString host = url.host();
    if (host.contains(QLatin1Char(':')))
        host = QLatin1Char('[') + host + QLatin1Char(']'); // IPv6 literal
    if (url.port() > 0)
        host += QLatin1Char(':') + QString::number(url.port());
    return host;
}
