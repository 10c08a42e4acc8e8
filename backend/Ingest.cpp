/*
 * Reads received pages into the store. ingestPath() hands a single file to ingestPage(), or walks
 * a folder with ingestFolder(), which treats a folder holding upload metadata as one page and
 * otherwise searches it for .html files, each filtered by shard. ingestPage() reads the page up to
 * the size limit, hashes it, skips digests the store already has, parses it and builds a record,
 * and passes it to store(). store() groups pages into batch transactions that finish() commits;
 * settle() recounts pages the store later reports otherwise. reject() logs and may copy the page
 * beside its reason; receiverIngest() runs one upload for the receiver, keeping the store open
 * between calls.
 */
#include "Ingest.h"
#include "LogText.h"

#include "PageReader.h"
#include "ReceivedUpload.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/evp.h>

namespace {

// Folders deeper than this below the path given are not searched.
const int MaxFolderDepth = 32;

// The page's SHA-256 in hexadecimal. OpenSSL's digest runs several times as
// fast as Qt's, and a page is hashed before anything else is done with it.
QByteArray sha256Hex(const QByteArray &data)
{
    // EVP_MAX_MD_SIZE fits any digest; SHA-256 fills 32 bytes, so the hex is 64 characters. An
    // empty result means the digest failed, and ingestPage() counts that page as failed.
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!EVP_Digest(data.constData(), size_t(data.size()), digest, &length, EVP_sha256(), nullptr))
        return QByteArray();
    return QByteArray(reinterpret_cast<const char *>(digest), int(length)).toHex();
}

} // namespace

CrvB_Ingest::CrvB_Ingest(CrvB_Store &store, std::function<void(const QString &)> say)
    : m_store(store), m_say(std::move(say))
{
}

void CrvB_Ingest::setRejectedFolder(const QString &folder)
{
    m_rejectedFolder = folder;
}

void CrvB_Ingest::setCommitEvery(int pages)
{
    // The open batch is committed first, so the new size applies only to a fresh batch; zero or a
    // negative size is raised to 1.
    finish();
    m_commitEvery = qMax(1, pages);
}

void CrvB_Ingest::finish()
{
    QString error;
    if (!m_store.inBatch())
        return;
    // Settling comes before the failure accounting so that m_batchPages covers only pages still
    // counted stored. For example, with a batch of 10 where the store settled 2 as already present
    // and the commit fails, those 2 move to alreadyPresent, m_batchPages drops to 8, and 8 move
    // from ingested to failed.
    const bool committed = m_store.commitBatch(&error);
    settle(m_store.takeSettled());
    if (!committed && m_batchPages > 0) {
        m_counts.ingested -= m_batchPages;
        m_counts.failed += m_batchPages;
        m_say(QStringLiteral("failed: the last %1 pages stored were not committed: %2")
                  .arg(QString::number(m_batchPages), error));
    }
    // This is reset whether the commit worked or not, so a failed batch is never counted twice.
    m_batchPages = 0;
}

void CrvB_Ingest::setShard(int index, int count)
{
    m_shardIndex = index;
    // The index is not clamped: the modulo result lies in 0..count-1, so an index outside that
    // range matches no page.
    m_shardCount = qMax(1, count);
}

QString CrvB_Ingest::summary() const
{
    return QStringLiteral("ingested %1, already present %2, rejected %3")
        .arg(m_counts.ingested)
        .arg(m_counts.alreadyPresent)
        .arg(m_counts.rejected);
}

QString CrvB_Ingest::defaultRejectedFolder(const CrvB_DatabaseUrl &url)
{
    if (url.engine != CrvB_DatabaseUrl::Engine::SQLite)
        return QString();
    // A database file /srv/corvid.sqlite gives /srv/rejected.
    return QFileInfo(url.database).absolutePath() + QLatin1String("/rejected");
}

bool CrvB_Ingest::inShard(const QString &name) const
{
    if (m_shardCount <= 1)
        return true;
    bool numbered = false;
    const qulonglong number = name.toULongLong(&numbered);
    // A numeric name shards by its value: "000123" with 4 workers gives 123 % 4 = 3, so only
    // worker 3 takes it. Any other name shards by qHash with a fixed seed of 0, so every worker
    // sharing the folder computes the same shard for it.
    return (numbered ? number : qHash(name, 0)) % qulonglong(m_shardCount) == qulonglong(m_shardIndex);
}

void CrvB_Ingest::ingestPath(const QString &path)
{
    const QFileInfo info(path);
    if (info.isDir()) {
        ingestFolder(path, 0);
    } else if (info.isFile()) {
        // A file given directly carries only its own path as the arrival's source; the other
        // arrival fields stay empty.
        ingestPage(path, CrvB_Store::Arrival{path, QString(), QString(), QString()});
    } else {
        m_say(QStringLiteral("skipped %1: no such file or folder").arg(path));
    }
}

void CrvB_Ingest::ingestFolder(const QString &folder, int depth)
{
    // An upload folder is one page: it is not searched further and is not bound by the depth
    // limit. Its shard is chosen by the folder's own name.
    if (!CrvB_ReceivedUpload::metadataFile(folder).isEmpty()) {
        if (!inShard(QFileInfo(folder).fileName()))
            return;
        CrvB_ReceivedUpload upload;
        QString error;
        if (upload.read(folder, &error))
            ingestPage(upload.pagePath, upload.arrival);
        else
            m_say(QStringLiteral("skipped %1").arg(error));
        return;
    }
    if (depth >= MaxFolderDepth) {
        m_say(QStringLiteral("skipped %1: deeper than %2 folders")
                  .arg(folder, QString::number(MaxFolderDepth)));
        return;
    }
    // The canonical path is empty while the rejected folder does not exist, and then no subfolder
    // is skipped. Otherwise, pages already copied there are never read back in as new pages.
    const QString rejected =
        m_rejectedFolder.isEmpty() ? QString() : QFileInfo(m_rejectedFolder).canonicalFilePath();
    // Symbolic links are not listed. Without QDir::Hidden, dot files and dot folders are left out
    // too. Sorting by name keeps the order stable from one run to the next.
    const QFileInfoList entries = QDir(folder).entryInfoList(
        QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Name);
    for (const QFileInfo &entry : entries) {
        if (entry.isDir()) {
            if (!rejected.isEmpty() && entry.canonicalFilePath() == rejected)
                continue;
            ingestFolder(entry.filePath(), depth + 1);
        } else if (entry.suffix().compare(QLatin1String("html"), Qt::CaseInsensitive) == 0
                   && inShard(entry.fileName())) {
            ingestPage(entry.filePath(),
                       CrvB_Store::Arrival{entry.filePath(), QString(), QString(), QString()});
        }
    }
}

// The steps run in cost order: size checks, hash, presence in the store, parse, then store. A page
// whose digest the store already has is never parsed.
void CrvB_Ingest::ingestPage(const QString &pagePath, const CrvB_Store::Arrival &arrival)
{
    QFile file(pagePath);
    if (!file.open(QIODevice::ReadOnly)) {
        m_say(QStringLiteral("skipped %1: cannot read it").arg(pagePath));
        return;
    }
    // A file already over the limit is rejected without being read. With no digest, its copy is
    // named by the file name alone.
    if (file.size() > CrvB_PageReader::MaxPageBytes) {
        // Not read into memory; the digest is left out of the copy's name.
        reject(pagePath, QByteArray(),
               QStringLiteral("larger than %1 bytes").arg(CrvB_PageReader::MaxPageBytes));
        return;
    }
    // Read no more than the limit even should the file grow meanwhile.
    QByteArray page;
    try {
        // At most limit + 1 bytes are read. A file that grew past the limit since the size check
        // is then caught by the check below, instead of being cut off silently.
        page = file.read(qMin(file.size(), CrvB_PageReader::MaxPageBytes) + 1);
    } catch (const std::bad_alloc &) {
        reject(pagePath, QByteArray(), QStringLiteral("too large to read in the memory available"));
        return;
    }
    if (page.size() > CrvB_PageReader::MaxPageBytes) {
        reject(pagePath, QByteArray(),
               QStringLiteral("larger than %1 bytes").arg(CrvB_PageReader::MaxPageBytes));
        return;
    }
    file.close();
    const QByteArray sha256 = sha256Hex(page);
    QString error;
    if (sha256.isEmpty()) {
        ++m_counts.failed;
        m_say(QStringLiteral("failed %1: no SHA-256 digest").arg(pagePath));
        return;
    }
    // contains() answers false both for "absent" and for "could not ask". The error text tells the
    // two apart.
    if (m_store.contains(sha256, &error)) {
        ++m_counts.alreadyPresent;
        return;
    }
    if (!error.isEmpty()) {
        ++m_counts.failed;
        m_say(QStringLiteral("failed %1: %2").arg(pagePath, error));
        return;
    }
    CrvB_ReportRecord record;
    QString reason;
    bool readable = false;
    try {
        const CrvB_PageReader::Result read = CrvB_PageReader::read(page);
        reason = read.rejection;
        // Either the reader or the record conversion can turn the page down. Either way, reason
        // holds the first refusal.
        readable = read.ok() && CrvB_ReportRecord::fromValues(read.values, record, &reason);
    } catch (const std::bad_alloc &) {
        // The page alone is at fault: the others of the batch go on.
        record = CrvB_ReportRecord();
        reason = QStringLiteral("too large to read in the memory available");
    }
    if (!readable) {
        reject(pagePath, sha256, reason);
        return;
    }
    store(pagePath, sha256, page.size(), record, arrival);
}

void CrvB_Ingest::store(const QString &pagePath, const QByteArray &sha256, qint64 bytes,
                        const CrvB_ReportRecord &record, const CrvB_Store::Arrival &arrival)
{
    QString error;
    // A new month's partitions are made outside any batch.
    const QString arrived = CrvB_Store::arrivedAt(arrival.receivedAt, QDateTime::currentDateTimeUtc());
    if (!m_store.hasMonth(arrived)) {
        finish();
        if (!m_store.addMonth(arrived, &error)) {
            ++m_counts.failed;
            m_say(QStringLiteral("failed %1: %2").arg(pagePath, error));
            return;
        }
    }
    // A batch is opened only when more than one page goes into a transaction. With commitEvery 1,
    // each page is left to the store on its own and m_batchPages stays 0.
    if (m_commitEvery > 1 && !m_store.inBatch()) {
        if (!m_store.beginBatch(&error)) {
            ++m_counts.failed;
            m_say(QStringLiteral("failed %1: %2").arg(pagePath, error));
            return;
        }
        m_batchAge.start();
        m_batchBytes = 0;
    }
    const CrvB_Store::Outcome outcome = m_store.store(sha256, bytes, record, arrival, &error);
    // Earlier pages the store settled during this call are recounted before this page's own
    // outcome is counted.
    settle(m_store.takeSettled());
    count(outcome, pagePath, sha256, error);
    // Only pages newly stored in a batch fill it. For example, pages of 60,000 bytes reach
    // MaxBatchBytes (16,777,216) at the 280th page (16,800,000 bytes), well before 500 pages. A
    // batch open for 1000 ms or longer is committed on the next stored page.
    if (outcome == CrvB_Store::Outcome::Stored && m_store.inBatch()) {
        ++m_batchPages;
        m_batchBytes += bytes;
        if (m_batchPages >= m_commitEvery || m_batchBytes >= MaxBatchBytes || m_batchAge.elapsed() >= 1000)
            finish();
    }
}

void CrvB_Ingest::count(CrvB_Store::Outcome outcome, const QString &pagePath, const QByteArray &sha256,
                        const QString &error)
{
    switch (outcome) {
    case CrvB_Store::Outcome::Stored:
        ++m_counts.ingested;
        break;
    case CrvB_Store::Outcome::AlreadyPresent:
        ++m_counts.alreadyPresent;
        break;
    case CrvB_Store::Outcome::Failed:
        ++m_counts.failed;
        m_say(QStringLiteral("failed %1: %2").arg(pagePath, error));
        break;
    case CrvB_Store::Outcome::TooLarge:
        // The store's lack of memory is blamed on the page, so the page is rejected with its
        // digest instead of counted as failed.
        reject(pagePath, sha256, QStringLiteral("too large to store in the memory available"));
        break;
    }
}

void CrvB_Ingest::settle(const QVector<CrvB_Store::Settled> &pages)
{
    // Counted as stored when they were handed over.
    for (const CrvB_Store::Settled &page : pages) {
        // Each settled page was counted as ingested and added to the batch when it was handed
        // over; both are undone before its real outcome is counted.
        --m_counts.ingested;
        --m_batchPages;
        count(page.outcome, page.source, page.sha256, page.error);
    }
}

namespace {

// The rejected folder, made when missing, if it is fit to hold copies of
// pages from anywhere: a real folder of this user that nobody else can write
// to, in a parent nobody else can write to (not the system's temporary
// folder). Empty with `why` otherwise.
bool privateFolder(const QString &folder, QString *why)
{
    struct stat parent;
    const QByteArray parentPath = QFile::encodeName(QFileInfo(folder).absolutePath());
    // The parent is checked first, so nothing is created inside a parent others could write to. A
    // parent that cannot be examined is refused the same way.
    if (lstat(parentPath.constData(), &parent) != 0 || (parent.st_mode & (S_IWGRP | S_IWOTH))) {
        *why = QStringLiteral("its parent folder is writable by others");
        return false;
    }
    const QByteArray path = QFile::encodeName(folder);
    // An existing folder is accepted here only because the lstat() check below then decides
    // whether it is fit.
    if (mkdir(path.constData(), 0700) != 0 && errno != EEXIST) {
        *why = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    struct stat info;
    // lstat() does not follow links, so a symbolic link in place of the folder fails S_ISDIR. The
    // folder must belong to the effective user and be closed to group and others.
    if (lstat(path.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != geteuid()
        || (info.st_mode & (S_IWGRP | S_IWOTH))) {
        *why = QStringLiteral("it is not a folder of this user's alone");
        return false;
    }
    return true;
}

// Writes `text` to a new file `path`; a link or file already there is
// replaced, never written through.
bool writeNew(const QString &path, const QByteArray &text)
{
    const QByteArray name = QFile::encodeName(path);
    // Unlinking first, then O_EXCL with O_NOFOLLOW, means a link planted at the path is removed,
    // never followed. The new file is created with mode 0600.
    unlink(name.constData());
    const int fd = open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    // A short write counts as failure, but the descriptor is still closed.
    const bool written = write(fd, text.constData(), size_t(text.size())) == text.size();
    return close(fd) == 0 && written;
}

} // namespace

void CrvB_Ingest::reject(const QString &pagePath, const QByteArray &sha256, const QString &reason)
{
    ++m_counts.rejected;
    // The reason quotes the page: escaped, it cannot forge log lines.
    const QString logged = CrvB_LogText::escaped(reason);
    m_say(QStringLiteral("rejected %1: %2").arg(CrvB_LogText::escaped(pagePath), logged));
    if (m_rejectedFolder.isEmpty())
        return;
    QString why;
    if (!privateFolder(m_rejectedFolder, &why)) {
        m_say(QStringLiteral("no copy in %1: %2").arg(m_rejectedFolder, why));
        return;
    }
    // Named by digest, so that a page rejected again replaces its own copy.
    const QString name =
        (sha256.isEmpty() ? QString() : QString::fromLatin1(sha256.left(16)) + QLatin1Char('-'))
        + QFileInfo(pagePath).fileName();
    const QString copy = m_rejectedFolder + QLatin1Char('/') + name;
    // Ingesting the rejected folder itself would make the copy the page. Returning here keeps the
    // page from being deleted by the remove below.
    if (QFileInfo(copy).canonicalFilePath() == QFileInfo(pagePath).canonicalFilePath())
        return;
    // QFile::copy() does not overwrite, so an older copy is removed first.
    QFile::remove(copy);
    // A page over the size limit is not copied: it could be of any size.
    const bool keep = QFileInfo(pagePath).size() <= CrvB_PageReader::MaxPageBytes;
    // The .reason file is written even when the page itself is not copied. A failure in either one
    // is logged.
    if ((keep && !QFile::copy(pagePath, copy))
        || !writeNew(copy + QLatin1String(".reason"), pagePath.toUtf8() + ": " + logged.toUtf8() + '\n'))
        m_say(QStringLiteral("cannot copy %1 to %2").arg(CrvB_LogText::escaped(pagePath), m_rejectedFolder));
}

std::string CrvB_Ingest::receiverIngest(std::unique_ptr<CrvB_Store> &store, const std::string &url,
                                        const std::string &dataDir, unsigned number, bool *retry)
{
    try {
        return receiverIngestLine(store, url, dataDir, number, retry);
    } catch (const std::bad_alloc &) {
        // The upload is stored already: the sender is answered as for any
        // page the database did not take. Not tried again: the page would
        // most likely run out of memory again.
        *retry = false;
        // Dropping the store frees what it holds, and the next call opens a fresh connection.
        store.reset();
        char line[64];
        // "%06u" matches the name built in receiverIngestLine(), and 64 bytes holds the whole line
        // for any unsigned value.
        std::snprintf(line, sizeof line, "ingest %06u: failed: out of memory", number);
        return line;
    }
}

std::string CrvB_Ingest::receiverIngestLine(std::unique_ptr<CrvB_Store> &store, const std::string &url,
                                            const std::string &dataDir, unsigned number, bool *retry)
{
    // Upload 42 becomes "000042"; numbers above 999999 simply take more digits.
    const QString name = QStringLiteral("%1").arg(number, 6, 10, QLatin1Char('0'));
    QStringList lines;
    QString error;
    *retry = false;
    // The store is opened on the first call and kept for later calls. A failure to open leaves it
    // null and asks for a retry.
    if (!store) {
        store.reset(new CrvB_Store);
        if (!store->open(QString::fromStdString(url), false, &error)) {
            store.reset();
            *retry = true;
            lines.append(QStringLiteral("failed: ") + error);
        }
    }
    if (store) {
        CrvB_Ingest ingest(*store, [&lines](const QString &line) { lines.append(line); });
        ingest.setRejectedFolder(defaultRejectedFolder(store->url()));
        // Each upload is committed before its line is answered, so the line reports a committed
        // outcome.
        ingest.setCommitEvery(1);
        ingest.ingestPath(QString::fromStdString(dataDir) + QLatin1Char('/') + name);
        lines.append(ingest.summary());
        // Only database failures ask for a retry; a rejected page does not.
        if (ingest.counts().failed > 0) {
            *retry = true;
            store.reset(); // the connection may be what failed: a new one next time
        }
    }
    // For example, "ingest 000042: ingested 1, already present 0, rejected 0". Any lines for
    // failures or rejections come before the summary, separated by "; ".
    const QString line =
        QStringLiteral("ingest ") + name + QLatin1String(": ") + lines.join(QLatin1String("; "));
    return line.toStdString();
}
