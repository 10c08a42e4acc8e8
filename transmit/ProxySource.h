#pragma once

#include "ProxyRoute.h"

// The four places a proxy may come from when the user has not fixed one, asked
// in a fixed order by CrvC_ProxyDiscovery: the user's proxy environment, an
// automatically detected auto-config script, a configured auto-config script
// and a manually configured proxy. The last three are governed by the
// connection flags of the desktop's proxy settings.
//
// CrvC_SystemProxySource asks the running system; tests hand in fakes.
class CrvC_ProxySource
{
public:
    enum ConnectionFlag {
        ManualProxy = 0x2,   // a manual proxy is set
        ScriptAddress = 0x4, // an auto-config script address is set
        AutoDetect = 0x8     // the script address is found by automatic detection
    };

    virtual ~CrvC_ProxySource();

    // Each step answers an empty route when it has nothing, and a direct
    // route when it decides on no proxy (an exception list names the maker's
    // server, a script answers "DIRECT").

    // Proxy of the user's environment variables, with its login.
    virtual CrvC_ProxyRoute environmentProxy() = 0;
    // The ConnectionFlag bits of the desktop's settings.
    virtual int connectionFlags() = 0;
    // Answer of the automatically detected script for the maker's server.
    virtual CrvC_ProxyRoute autoDetectedScriptProxy() = 0;
    // Answer of the configured script for the maker's server.
    virtual CrvC_ProxyRoute configuredScriptProxy() = 0;
    // The manually configured proxy.
    virtual CrvC_ProxyRoute manualProxy() = 0;
};
