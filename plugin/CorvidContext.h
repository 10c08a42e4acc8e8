#pragma once

#include "plugin/CollectionCycle.h"

#include <memory>

class CrvC_ProxyLogins;

// What the plug-in owns while it is loaded: the collection cycle with the
// windows it starts (the countdown over the host's main window, or a report
// sent at once without one), each report a CrvC_ReportSession whose views
// are the dialogs and whose failures reach the user through the host's
// warning box and the send method dialog. It keeps the proxy logins the
// user typed for as long as it lives (asked with CrvC_ProxyLoginDialog,
// remembered in the desktop's keyring on request), and every report's send
// and every retry from the preference page uses them. Made by the plug-in object and
// destroyed with it; the destructor lets the send history write what it
// holds before the plug-in's code is unloaded. GUI thread only.
class CrvC_CorvidContext
{
public:
    CrvC_CorvidContext();
    ~CrvC_CorvidContext();
    CrvC_CorvidContext(const CrvC_CorvidContext &) = delete;
    CrvC_CorvidContext &operator=(const CrvC_CorvidContext &) = delete;

    const CrvC_CollectionCycle &cycle() const { return m_cycle; }
    const std::shared_ptr<CrvC_ProxyLogins> &proxyLogins() const { return m_proxyLogins; }

    // The collection cycle's windows as orb shows them, their sends using
    // `logins`.
    static CrvC_CollectionCycle::Dialogs standardDialogs(std::shared_ptr<CrvC_ProxyLogins> logins = {});

private:
    std::shared_ptr<CrvC_ProxyLogins> m_proxyLogins;
    CrvC_CollectionCycle m_cycle;
};
