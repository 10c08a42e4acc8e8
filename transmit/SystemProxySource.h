#pragma once

#include "DesktopProxySettings.h"
#include "ProxySource.h"

#include <QStringList>

// The running system's proxy settings: the proxy environment variables, the
// desktop's settings (CrvC_DesktopProxySettings, read once per object),
// automatic detection over DNS (WPAD) and auto-config scripts evaluated by
// CrvC_ProxyScript for the maker's server (CrvC_MakerServer).
//
// Every step ends by the deadline given at construction; reading the
// desktop's settings and automatic detection each have a shorter limit of
// their own. A step whose time is up answers nothing.
class CrvC_SystemProxySource : public CrvC_ProxySource
{
public:
    static const int DesktopLimitMs = 3000;
    static const int AutoDetectLimitMs = 4000;

    explicit CrvC_SystemProxySource(const CrvC_ProxyDeadline &deadline = CrvC_ProxyDeadline());

    CrvC_ProxyRoute environmentProxy() override;
    int connectionFlags() override;
    CrvC_ProxyRoute autoDetectedScriptProxy() override;
    CrvC_ProxyRoute configuredScriptProxy() override;
    CrvC_ProxyRoute manualProxy() override;

    // The first of https_proxy, HTTPS_PROXY, http_proxy, HTTP_PROXY,
    // all_proxy, ALL_PROXY that is set, with its scheme and login; a direct
    // route when no_proxy (or NO_PROXY) names the maker's server. A value
    // that names no usable proxy (an unknown scheme) gives an empty route.
    static CrvC_ProxyRoute proxyFromEnvironment();
    // Whether the no_proxy list `noProxy` names `host` at `port`: its
    // comma-separated entries as for the list below.
    static bool bypassesProxy(const QString &noProxy, const QString &host, int port);
    // Whether an exception list names `host` at `port`. Each entry is "*", a
    // host name, a domain that matches itself and its sub-domains (with or
    // without a leading "." or "*."), a pattern with "*", an IP address or
    // an address range ("10.0.0.0/8", "fd00::/8"), each name optionally with
    // ":port". Names are never looked up: a range matches only an address.
    static bool bypassesProxy(const QStringList &entries, const QString &host, int port);

    // Script addresses that automatic detection tries for the machine's
    // fully qualified name: "pc.dept.corp.example" gives
    // http://wpad.dept.corp.example/wpad.dat, then
    // http://wpad.corp.example/wpad.dat; never a top-level domain alone.
    static QStringList wpadCandidates(const QString &fullyQualifiedName);
    // The machine's fully qualified DNS name (its host name when none, or when
    // the resolver has not answered by the deadline).
    static QString fullyQualifiedName(const CrvC_ProxyDeadline &deadline = CrvC_ProxyDeadline());

private:
    CrvC_ProxyRoute scriptAnswer(const QString &scriptUrl, const CrvC_ProxyDeadline &deadline) const;
    const CrvC_DesktopProxySettings &desktop();

    CrvC_ProxyDeadline m_deadline;
    bool m_desktopRead = false;
    CrvC_DesktopProxySettings m_desktop;
};
