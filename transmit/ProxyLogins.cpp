/*
 * Keeps the logins typed for proxies in a map keyed by the proxy's "host:port" and falls back to
 * the secret store, where each login is saved as compact JSON with "user" and "password". find()
 * answers from the map at once, or reads the store asynchronously and keeps a non-empty result.
 * ask() hands over to the prompt, and accepted() keeps the typed login, then writes or removes its
 * stored copy. The map sits behind a shared_ptr so that a store answer arriving after this object
 * is gone still has a live map to fill.
 */
#include "ProxyLogins.h"

#include "transmit/SecretStore.h"

#include "report/CorvidLogging.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <map>

namespace {

// secretOf and loginOf are each other's inverse, so what accepted() stores is exactly what find()
// reads back.
QByteArray secretOf(const CrvC_ProxyLogin &login)
{
    return QJsonDocument(QJsonObject{{QStringLiteral("user"), login.user},
                                     {QStringLiteral("password"), login.password}})
        .toJson(QJsonDocument::Compact);
}

CrvC_ProxyLogin loginOf(const QByteArray &secret)
{
    // Malformed JSON, a non-object or missing keys all give empty strings, so the login counts as
    // empty and is not kept.
    const QJsonObject object = QJsonDocument::fromJson(secret).object();
    return {object.value(QLatin1String("user")).toString(),
            object.value(QLatin1String("password")).toString()};
}

} // namespace

CrvC_ProxyLogins::CrvC_ProxyLogins(std::unique_ptr<CrvC_SecretStore> store, Prompt prompt)
    : m_store(std::move(store))
    , m_prompt(std::move(prompt))
    , m_kept(std::make_shared<std::map<QString, CrvC_ProxyLogin>>())
{
}

CrvC_ProxyLogins::~CrvC_ProxyLogins() = default;

QString CrvC_ProxyLogins::storeKey(const QString &proxy)
{
    return QLatin1String("proxy ") + proxy;
}

void CrvC_ProxyLogins::find(const QString &proxy, QObject *context,
                            std::function<void(const CrvC_ProxyLogin &login)> done)
{
    const auto kept = m_kept->find(proxy);
    // With no store, an unknown proxy gets an empty login at once.
    if (kept != m_kept->end() || !m_store) {
        if (kept != m_kept->end())
            CRVC_LOG(corvidProxy, "Proxy %s: the login typed earlier\n", qUtf8Printable(proxy));
        done(kept != m_kept->end() ? kept->second : CrvC_ProxyLogin());
        return;
    }
    // The map outlives this object if the store answers after it has gone.
    m_store->read(storeKey(proxy), context,
                  [proxy, done, keptLogins = m_kept](bool found, const QByteArray &secret) {
                      const CrvC_ProxyLogin login = found ? loginOf(secret) : CrvC_ProxyLogin();
                      // Only non-empty logins are kept, so a proxy with nothing in the store is
                      // looked up again on the next find().
                      if (!login.isEmpty())
                          keptLogins->emplace(proxy, login);
                      CRVC_LOG(corvidProxy, "Proxy %s: %s\n", qUtf8Printable(proxy),
                               login.isEmpty() ? "no login in the keyring" : "the login from the keyring");
                      done(login);
                  });
}

bool CrvC_ProxyLogins::ask(const Request &request, Answer *answer) const
{
    Q_ASSERT(answer);
    // An answer with a password but no user name counts as cancelled.
    return m_prompt && m_prompt(request, answer) && !answer->login.isEmpty();
}

void CrvC_ProxyLogins::accepted(const QString &proxy, const Answer &answer)
{
    (*m_kept)[proxy] = answer.login;
    if (!m_store)
        return;
    // Without remember the stored copy is removed, so clearing the choice also forgets a login
    // saved before.
    if (answer.remember)
        m_store->write(storeKey(proxy), secretOf(answer.login));
    else
        m_store->remove(storeKey(proxy));
}
