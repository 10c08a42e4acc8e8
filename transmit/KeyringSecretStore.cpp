/*
 * Reads, stores and removes secrets in the desktop keyring through QtKeychain jobs, each made by
 * newJob() and deleting itself when it ends. read() answers its callback at most once, from
 * whichever comes first: the job's answer or a timer. write() and remove() report nothing to the
 * caller; they log failures and hold the event loop open until the job ends or WriteLimitMs
 * passes.
 */
#include "KeyringSecretStore.h"

#include "report/CorvidLogging.h"

#include <QCoreApplication>
#include <QEventLoopLocker>
#include <QTimer>

#include <qt6keychain/keychain.h>

#include <memory>

const char *const CrvC_KeyringSecretStore::Service = "Corvid";

namespace {

// A job that deletes itself when it ends and never writes a plain-text file.
template<class Job>
Job *newJob(const QString &key)
{
    auto *job = new Job(QLatin1String(CrvC_KeyringSecretStore::Service));
    // The job frees itself after finished(), so no pointer to it is used past that.
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    job->setKey(key);
    return job;
}

// Keeps the application running until `job` has ended, at most
// CrvC_KeyringSecretStore::WriteLimitMs: a login remembered just before orb
// quits still reaches the keyring, and a keyring that never answers does not
// keep orb from quitting.
void holdApplication(QKeychain::Job *job)
{
    // Without an application object there is no event loop to hold, and the job runs unheld.
    if (!QCoreApplication::instance())
        return;
    // The locker lives in a shared pointer that both releases capture, so whichever fires first
    // frees it and the second finds it empty.
    auto hold = std::make_shared<std::unique_ptr<QEventLoopLocker>>(std::make_unique<QEventLoopLocker>());
    const auto release = [hold] { hold->reset(); };
    QObject::connect(job, &QKeychain::Job::finished, release);
    // The job is the timer's context, so the timer no longer fires once the job has deleted
    // itself.
    QTimer::singleShot(CrvC_KeyringSecretStore::WriteLimitMs, job, release);
}

void logFailure(const char *what, const QString &key, QKeychain::Job *job)
{
    // Only an actual error is logged.
    if (job->error() != QKeychain::NoError)
        CRVC_LOG(corvidProxy, "Keyring: cannot %s %s: %s\n", what, qUtf8Printable(key),
                 qUtf8Printable(job->errorString()));
}

} // namespace

CrvC_KeyringSecretStore::CrvC_KeyringSecretStore(int readLimitMs) : m_readLimitMs(readLimitMs)
{
}

void CrvC_KeyringSecretStore::read(const QString &key, QObject *context, ReadDone done)
{
    Q_ASSERT(context && done);
    // Whichever comes first, the keyring's answer or the limit, answers.
    auto answer = std::make_shared<ReadDone>(std::move(done));
    // The callback is moved out and cleared before it runs, so the second of the two answers does
    // nothing.
    const auto reply = [answer](bool found, const QByteArray &secret) {
        if (!*answer)
            return;
        const ReadDone once = std::move(*answer);
        *answer = nullptr;
        once(found, secret);
    };
    auto *job = newJob<QKeychain::ReadPasswordJob>(key);
    // Bound to `context`, so the answer is dropped when `context` is destroyed first.
    QObject::connect(job, &QKeychain::Job::finished, context, [reply, key](QKeychain::Job *ended) {
        // Any error, not found included, answers "not found" with empty data; only errors other
        // than not found are logged.
        const bool found = ended->error() == QKeychain::NoError;
        if (ended->error() != QKeychain::EntryNotFound)
            logFailure("read", key, ended);
        reply(found, found ? static_cast<QKeychain::ReadPasswordJob *>(ended)->binaryData() : QByteArray());
    });
    // The job itself is not cancelled; its later answer meets the cleared callback.
    QTimer::singleShot(m_readLimitMs, context, [reply, key, limit = m_readLimitMs] {
        CRVC_LOG(corvidProxy, "Keyring: no answer for %s within %d ms\n", qUtf8Printable(key), limit);
        reply(false, QByteArray());
    });
    job->start();
}

void CrvC_KeyringSecretStore::write(const QString &key, const QByteArray &secret)
{
    auto *job = newJob<QKeychain::WritePasswordJob>(key);
    job->setBinaryData(secret);
    QObject::connect(job, &QKeychain::Job::finished,
                     [key](QKeychain::Job *ended) { logFailure("store", key, ended); });
    holdApplication(job);
    job->start();
}

void CrvC_KeyringSecretStore::remove(const QString &key)
{
    auto *job = newJob<QKeychain::DeletePasswordJob>(key);
    QObject::connect(job, &QKeychain::Job::finished, [key](QKeychain::Job *ended) {
        // Removing an entry that does not exist is not logged as a failure.
        if (ended->error() != QKeychain::EntryNotFound)
            logFailure("remove", key, ended);
    });
    holdApplication(job);
    job->start();
}
