#pragma once

#include "transmit/SecretStore.h"

// The desktop's keyring (the Secret Service or KWallet) through QtKeychain,
// under the service name "Corvid". Never falls back to a plain-text file:
// without a keyring nothing is remembered. A read that the keyring has not
// answered within ReadLimitMs (locked, asking the user, no service running)
// answers "not found"; its late answer is dropped. A write or removal keeps
// the application running until it has ended, at most WriteLimitMs.
class CrvC_KeyringSecretStore : public CrvC_SecretStore
{
public:
    static const char *const Service;
    static const int ReadLimitMs = 3000;
    static const int WriteLimitMs = 10000;

    explicit CrvC_KeyringSecretStore(int readLimitMs = ReadLimitMs);

    void read(const QString &key, QObject *context, ReadDone done) override;
    void write(const QString &key, const QByteArray &secret) override;
    void remove(const QString &key) override;

private:
    int m_readLimitMs;
};
