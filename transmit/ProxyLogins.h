#pragma once

#include <QString>

#include <functional>
#include <map>
#include <memory>

class CrvC_SecretStore;
class QObject;

// A user name and password for a proxy.
struct CrvC_ProxyLogin
{
    QString user;
    QString password;
    bool isEmpty() const { return user.isEmpty(); }
};

// The logins that the user typed for proxies which asked for one, kept for
// as long as this object lives (in orb the plug-in's context owns it, so for
// the orb process), keyed by the proxy's "host:port", and the way to ask the
// user for one. A login the user asks to have remembered goes to the secret
// store (the desktop's keyring), never to the settings.
//
// The send (CrvC_SendUsingSSL) uses it: before it goes through a proxy for
// which it has no login, find(); after a 407, ask() once, and accepted()
// once the proxy let the typed login pass. GUI thread only.
class CrvC_ProxyLogins
{
public:
    // What the user is asked about.
    struct Request
    {
        QString proxy;  // "host:port"
        QString origin; // where the proxy came from, one sentence
        QString user;   // the user name tried last; may be empty
    };
    // What the user answered.
    struct Answer
    {
        CrvC_ProxyLogin login;
        bool remember = false; // in the secret store
    };
    // Asks the user; false when cancelled or nobody can answer.
    using Prompt = std::function<bool(const Request &request, Answer *answer)>;

    // `store` may be null (nothing remembered), `prompt` unset (nobody asked).
    CrvC_ProxyLogins(std::unique_ptr<CrvC_SecretStore> store, Prompt prompt);
    ~CrvC_ProxyLogins();
    CrvC_ProxyLogins(const CrvC_ProxyLogins &) = delete;
    CrvC_ProxyLogins &operator=(const CrvC_ProxyLogins &) = delete;

    // The store's key of the login for `proxy`.
    static QString storeKey(const QString &proxy);

    // The login kept for `proxy`, else the store's (kept from then on), else
    // an empty one, to `done` on the thread of `context` (at once when it is
    // kept; not at all when `context` is deleted first).
    void find(const QString &proxy, QObject *context, std::function<void(const CrvC_ProxyLogin &login)> done);

    bool canAsk() const { return bool(m_prompt); }
    // Asks the user for the login of `request.proxy`; false when cancelled.
    bool ask(const Request &request, Answer *answer) const;

    // The proxy accepted the login the user typed: it is kept, and stored
    // when `answer.remember`, else any stored one is removed.
    void accepted(const QString &proxy, const Answer &answer);

private:
    std::unique_ptr<CrvC_SecretStore> m_store;
    Prompt m_prompt;
    std::shared_ptr<std::map<QString, CrvC_ProxyLogin>> m_kept;
};
