#include "PageStore.h"

#include "report/CorvidLogging.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

const int CrvC_PageStore::KeepDays = 7;

QString CrvC_PageStore::root()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)
           + QLatin1String("/Vantor/Corvid/pages");
}

namespace {

// A folder of the store's own: a real folder (no link), the user's, writable
// by nobody else. Anything else under the store's name is left alone.
bool ownedPrivately(const QString &path)
{
    struct stat info;
    if (lstat(QFile::encodeName(path).constData(), &info) != 0)
        return false;
    return S_ISDIR(info.st_mode) && info.st_uid == geteuid() && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// A new folder "<prefix><stamp>XXXXXX", for the owner only.
QString makeFolder(const QString &prefix, const QDateTime &now)
{
    QTemporaryDir folder(prefix + now.toString(QStringLiteral("yyyyMMdd-HHmmss-")) + QLatin1String("XXXXXX"));
    if (!folder.isValid())
        return QString();
    folder.setAutoRemove(false);
    return folder.path();
}

} // namespace

QString CrvC_PageStore::newFolder(const QDateTime &now)
{
    const QString pages = root();
    if (QDir().mkpath(pages)) {
        // Pages tell about the user's projects: theirs alone to read.
        QFile::setPermissions(pages,
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        if (ownedPrivately(pages)) {
            prune(pages, now.addDays(-KeepDays));
            const QString folder = makeFolder(pages + QLatin1Char('/'), now);
            if (!folder.isEmpty())
                return folder;
        }
    }
    // The cache cannot hold it (full, read-only, not the user's): a private
    // folder in the temporary folder, which the system cleans up.
    CRVC_LOG(corvidReport, "Corvid: no page folder under %s; using the temporary folder\n",
             qUtf8Printable(pages));
    return makeFolder(QDir::tempPath() + QLatin1String("/corvid-page-"), now);
}

void CrvC_PageStore::prune(const QString &root, const QDateTime &limit)
{
    if (!ownedPrivately(root))
        return;
    static const QRegularExpression ownName(QStringLiteral("^\\d{8}-\\d{6}-[A-Za-z0-9]{6}$"));
    const QFileInfoList entries = QDir(root).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QFileInfo &entry : entries) {
        if (ownName.match(entry.fileName()).hasMatch() && ownedPrivately(entry.absoluteFilePath())
            && entry.lastModified() < limit)
            QDir(entry.absoluteFilePath()).removeRecursively();
    }
}

void CrvC_PageStore::remove(const QString &folder)
{
    if (!folder.isEmpty() && !QFileInfo(folder).isSymLink())
        QDir(folder).removeRecursively();
}
