#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

class QObject;

// Where secrets the user asked to have remembered are kept: the desktop's
// keyring in orb (CrvC_KeyringSecretStore), a double in the tests. Keys are
// plain names; a secret is opaque bytes. A keyring may be slow, ask the user
// to unlock it or never answer, so nothing here blocks the caller: reads
// answer later through a callback, writes and removals go on by themselves.
// Call from the GUI thread.
class CrvC_SecretStore
{
public:
    // `found` is false when there is no such secret, the store cannot be
    // reached or it did not answer in time.
    using ReadDone = std::function<void(bool found, const QByteArray &secret)>;

    virtual ~CrvC_SecretStore() = default;

    // Reads the secret under `key`. `done` follows exactly once, on the
    // thread of `context`, unless `context` is deleted first; it may come
    // before read() returns.
    virtual void read(const QString &key, QObject *context, ReadDone done) = 0;
    // Stores `secret` under `key`, replacing what was there; a failure is
    // only logged.
    virtual void write(const QString &key, const QByteArray &secret) = 0;
    // Removes the secret under `key`, if there is one.
    virtual void remove(const QString &key) = 0;
};
