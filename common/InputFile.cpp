/*
 * Opens an input only after checking, on the opened descriptor, that it is a regular file within
 * its kind's size limit. It then keeps counting bytes as they are read, so a file whose size lied
 * or that keeps growing is refused once reading passes the limit. Limits come from a per-kind
 * table that tests may override per process through atomics. Every read passes through readData(),
 * which caps each read at the limit, probes for a true end there, and hands each chunk to the
 * optional inspector. A refusal sticks: later reads fail and atEnd() is true.
 */
#include "InputFile.h"

#include "host/MsgManData.h"

#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <limits>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

constexpr qint64 KiB = 1024;
constexpr qint64 MiB = 1024 * KiB;

struct KindInfo
{
    const char *name;
    qint64 limit;
};

// Keep in step with docs/inputs.md.
const KindInfo Kinds[CrvC_InputFile::KindCount] = {
    {"synthesis report", 256 * MiB},
    {"map report", 64 * MiB},
    {"usage XML", 256 * MiB},
    {"command log", 256 * MiB},
    {"fuse log", std::numeric_limits<qint64>::max()},
    {"netlist-build report", 256 * MiB},
    {"help viewer data", 64 * MiB},
    {"sub-report page", 64 * MiB},
    {"run records", 64 * MiB},
    {"install-wide settings", 1 * MiB},
    {"project file", 64 * MiB},
};

// An out-of-range kind is treated as ProjectFile, so lookups never index outside Kinds or
// replacedLimits.
CrvC_InputFile::Kind valid(CrvC_InputFile::Kind kind)
{
    return kind >= 0 && kind < CrvC_InputFile::KindCount ? kind : CrvC_InputFile::ProjectFile;
}

const KindInfo &info(CrvC_InputFile::Kind kind)
{
    return Kinds[valid(kind)];
}

// Limits replaced by setSizeLimit(), 0 where none is.
std::atomic<qint64> replacedLimits[CrvC_InputFile::KindCount];

// Writes the refusal as "<kind name> <path>: <problem>", for example "usage XML <path>: a named
// pipe".
void report(const QString &path, CrvC_InputFile::Kind kind, const QString &problem)
{
    const QString text = QStringLiteral("%1 %2: %3").arg(QString::fromLatin1(info(kind).name), path, problem);
    Port_MsgManData::debugStub("Input refused: %s\n", text.toLocal8Bit().constData());
}

// Every failed open passes through here so that the reason and the debug report agree; the status
// is returned unchanged so callers can return it directly.
CrvC_InputFile::Status refusalOf(CrvC_InputFile::Status status, const QString &path,
                                 CrvC_InputFile::Kind kind, const QString &problem, QString *reason)
{
    // Nothing there is the ordinary case of an input a project does not have.
    if (status != CrvC_InputFile::Status::Missing)
        report(path, kind, problem);
    if (reason)
        *reason = problem;
    return status;
}

QString tooLarge(qint64 size, qint64 limit)
{
    return QStringLiteral("%1 bytes is larger than the limit of %2 bytes").arg(size).arg(limit);
}

} // namespace

// A replacement of 0 means none is in force, so the table's limit applies.
qint64 CrvC_InputFile::sizeLimit(Kind kind)
{
    const qint64 replaced = replacedLimits[valid(kind)];
    return replaced > 0 ? replaced : info(kind).limit;
}

// exchange() hands back the previous replacement so a test can restore it; a negative size becomes
// 0, which means back to the table's limit.
qint64 CrvC_InputFile::setSizeLimit(Kind kind, qint64 bytes)
{
    return replacedLimits[valid(kind)].exchange(qMax(bytes, qint64(0)));
}

const char *CrvC_InputFile::kindName(Kind kind)
{
    return info(kind).name;
}

CrvC_InputFile::CrvC_InputFile() = default;

CrvC_InputFile::~CrvC_InputFile() = default;

// An empty path is Missing without touching any member; otherwise the counters and refusal are
// reset first, so a reopened object starts counting from zero.
CrvC_InputFile::Status CrvC_InputFile::open(const QString &path, Kind kind, QString *reason)
{
    if (path.isEmpty())
        return refusalOf(Status::Missing, path, kind, QStringLiteral("no file name"), reason);
    m_path = path;
    m_kind = kind;
    m_limit = sizeLimit(kind);
    m_position = 0;
    m_pastLimit = false;
    m_refusal.clear();
#ifdef Q_OS_UNIX
    // Opened without blocking, so that a pipe with no writer or a device does
    // not hold up the caller; what was opened is then examined through the
    // descriptor itself, so that it cannot be swapped between a check and the
    // open.
    const QByteArray name = QFile::encodeName(path);
    int fd;
    do {
        // EINTR means a signal interrupted the call before anything was opened, so it is retried.
        fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        const int error = errno;
        // ENOTDIR counts as missing too: a path component that is not a directory means nothing
        // can be there.
        if (error == ENOENT || error == ENOTDIR)
            return refusalOf(Status::Missing, path, kind, QStringLiteral("no such file"), reason);
        return refusalOf(Status::Unreadable, path, kind, QString::fromLocal8Bit(std::strerror(error)),
                         reason);
    }
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        const int error = errno;
        ::close(fd);
        return refusalOf(Status::Unreadable, path, kind, QString::fromLocal8Bit(std::strerror(error)),
                         reason);
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        const char *what = S_ISDIR(st.st_mode)                          ? "a directory"
                           : S_ISFIFO(st.st_mode)                       ? "a named pipe"
                           : S_ISSOCK(st.st_mode)                       ? "a socket"
                           : S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) ? "a device"
                                                                        : "not a regular file";
        return refusalOf(Status::NotRegular, path, kind, QString::fromLatin1(what), reason);
    }
    // A file already over its limit is refused here; one within it is still counted while reading,
    // since st_size may be 0 or grow.
    if (qint64(st.st_size) > m_limit) {
        ::close(fd);
        return refusalOf(Status::TooLarge, path, kind, tooLarge(st.st_size, m_limit), reason);
    }
    // Blocking reads come back once the descriptor is known to be a regular file; if F_GETFL fails
    // the flag simply stays set.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    // The descriptor is handed to QFile with AutoCloseHandle, so close() releases it.
    if (!QFile::open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return refusalOf(Status::Unreadable, path, kind, errorString(), reason);
    }
    return Status::Opened;
#else
    // Without a descriptor the checks go by name before the open; the limit is still enforced
    // while reading.
    const QFileInfo fileInfo(path);
    if (!fileInfo.exists())
        return refusalOf(Status::Missing, path, kind, QStringLiteral("no such file"), reason);
    if (!fileInfo.isFile())
        return refusalOf(Status::NotRegular, path, kind, QStringLiteral("not a regular file"), reason);
    if (fileInfo.size() > m_limit)
        return refusalOf(Status::TooLarge, path, kind, tooLarge(fileInfo.size(), m_limit), reason);
    setFileName(path);
    if (!QFile::open(QIODevice::ReadOnly))
        return refusalOf(Status::Unreadable, path, kind, errorString(), reason);
    return Status::Opened;
#endif
}

void CrvC_InputFile::refuse(const QString &problem)
{
    m_refusal = problem;
    setErrorString(problem);
    report(m_path, m_kind, problem);
}

// Each read is capped at what is left below m_limit: with a limit of 100 and position 90, a
// request for 64 bytes reads at most 10.
qint64 CrvC_InputFile::readData(char *data, qint64 maxSize)
{
    if (refused())
        return -1;
    if (maxSize <= 0)
        return 0;
    if (m_position >= m_limit) {
        // At the limit: only the true end of the file is acceptable here.
        // (Some files in /proc take only whole entries of 8 bytes.)
        char probe[64];
        // The probe only tells a true end (0) from more data; any byte found there refuses the
        // file and is never handed over.
        const qint64 n = QFile::readData(probe, sizeof probe);
        if (n == 0)
            return 0;
        // Lets readAll() answer TooLarge rather than Unreadable.
        m_pastLimit = true;
        refuse(QStringLiteral("it reads past the limit of %1 bytes").arg(m_limit));
        return -1;
    }
    const qint64 n = QFile::readData(data, qMin(maxSize, m_limit - m_position));
    if (n == 0)
        return 0;
    if (n < 0) {
        // A reader would take what came before as the whole file.
        refuse(QStringLiteral("a read failed: %1").arg(errorString()));
        return -1;
    }
    // The inspector sees each chunk once, in file order, after it is counted; an objection refuses
    // the file and withholds the chunk from the caller.
    m_position += n;
    if (m_inspector) {
        const QString problem = m_inspector(data, n);
        if (!problem.isEmpty()) {
            refuse(problem);
            return -1;
        }
    }
    return n;
}

// QIODevice builds lines out of readData(), so the limit and the inspector apply to line reads
// too.
qint64 CrvC_InputFile::readLineData(char *data, qint64 maxSize)
{
    // QFile's own line reading would go to the file directly, past the count.
    return QIODevice::readLineData(data, maxSize);
}

// m_position follows the file, so the limit counts from the new offset; bytes read again after
// seeking back count again.
bool CrvC_InputFile::seek(qint64 pos)
{
    if (!QFile::seek(pos))
        return false;
    m_position = pos;
    return true;
}

bool CrvC_InputFile::atEnd() const
{
    return refused() || QFile::atEnd();
}

// The reservation uses the size the file claims, bounded by the limit, so a bogus size never
// preallocates more than that; reading goes on until a read of 0 bytes, not until that size.
bool CrvC_InputFile::readRest(QByteArray &bytes)
{
    bytes.clear();
    QByteArray data;
    data.reserve(qsizetype(qBound(qint64(0), size() - pos(), m_limit)));
    char buffer[64 * 1024];
    for (;;) {
        const qint64 n = read(buffer, sizeof buffer);
        if (n < 0)
            return false;
        if (n == 0)
            break;
        data.append(buffer, qsizetype(n));
    }
    // Assigned only once the loop has succeeded, so a failure leaves `bytes` empty.
    bytes = std::move(data);
    return true;
}

CrvC_InputFile::Status CrvC_InputFile::readAll(const QString &path, Kind kind, QByteArray &bytes,
                                               QString *reason)
{
    bytes.clear();
    CrvC_InputFile file;
    const Status status = file.open(path, kind, reason);
    if (status != Status::Opened)
        return status;
    if (file.readRest(bytes))
        return Status::Opened;
    // A failure after a successful open comes from readData(), so the refusal is the reason;
    // m_pastLimit separates the limit probe from other failures.
    if (reason)
        *reason = file.refusal();
    return file.m_pastLimit ? Status::TooLarge : Status::Unreadable;
}

// Runs the full open checks, reporting refusals as open() does; the temporary file closes when it
// goes out of scope.
bool CrvC_InputFile::isAvailable(const QString &path, Kind kind)
{
    CrvC_InputFile file;
    return file.open(path, kind) == Status::Opened;
}
