#pragma once

#include <QString>

#include <functional>
#include <memory>

class CrvC_ProxyLogins;
struct CrvC_SendAttempt;

// How the sending classes, which have no widgets, reach the user: a warning
// and the offer of the e-mail method after a failed upload, and the login of
// a proxy that asks for one (CrvC_ProxyLogins). Whoever starts a
// send gives it one (the plug-in's context gives the host's warning box and
// the send method dialog; tests give doubles); it travels with the send's
// attempt (CrvC_SendAttempt::notice). Unset functions write the warning to
// the debug output and drop the offer.
struct CrvC_UserNotice
{
    // `details` says what happened beneath the warning itself; may be empty.
    using Warning = std::function<void(const QString &text, const QString &details)>;
    // Gets the failed attempt: what the offer sends joins its history entry.
    using EmailOffer = std::function<void(const std::shared_ptr<CrvC_SendAttempt> &failed)>;

    Warning warning;
    EmailOffer emailOffer;
    // The proxy logins kept for the process and the way to ask the user for
    // one; unset: a proxy that asks for a login fails the send.
    std::shared_ptr<CrvC_ProxyLogins> proxyLogins;

    // A warning with the OK button, `details` beneath `text`; returns when it
    // is closed.
    void warn(const QString &text, const QString &details = QString()) const;
    // The send method dialog for the report of `failed` with e-mail
    // preselected; returns when it is closed.
    void offerEmail(const std::shared_ptr<CrvC_SendAttempt> &failed) const;
};
