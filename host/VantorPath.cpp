/*
 * Builds the ordered installation roots from VANTOR, and locates the host library's own
 * installation from the file the library was loaded from.
 */
#include "VantorPath.h"

#include <QByteArray>
#include <QDir>
#include <QFileInfo>

#include <dlfcn.h>

// Set by the build from the installation layout (CMakeLists.txt).
#ifndef ORB_LIBDIR_TO_PREFIX
#define ORB_LIBDIR_TO_PREFIX "../"
#endif
#ifndef ORB_DATADIR
#define ORB_DATADIR "share/orb"
#endif

namespace Port {

namespace {

std::string cleanPath(const QString &path)
{
    return QDir::cleanPath(path).toStdString();
}

} // namespace

std::string VantorPath::installationLibraryDirectory()
{
    // The folder of the host library, found through one of its own symbols.
    Dl_info info{};
    // dladdr names the shared object that holds this function; when it fails, the current
    // directory is used instead.
    if (dladdr(reinterpret_cast<void *>(&VantorPath::installationLibraryDirectory), &info) && info.dli_fname)
        return cleanPath(QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath());
    return cleanPath(QDir::currentPath());
}

std::string VantorPath::installationRoot()
{
    // cleanPath resolves the relative suffix: with the default "../", a library folder
    // /opt/orb/lib gives the root /opt/orb.
    return cleanPath(QString::fromStdString(installationLibraryDirectory()) + QLatin1Char('/')
                     + QLatin1String(ORB_LIBDIR_TO_PREFIX));
}

std::string VantorPath::installationPluginDirectory()
{
    return installationLibraryDirectory() + "/plugins";
}

std::string VantorPath::installationDataDirectory()
{
    return installationRoot() + "/" ORB_DATADIR;
}

VantorPath VantorPath::GetInstance()
{
    VantorPath path;
    const QByteArray env = qgetenv("VANTOR");
    // For example, VANTOR "/a::/b" gives the roots /a and /b with the empty entry skipped,
    // followed by the installation's own root last.
    for (const QByteArray &dir : env.split(':')) {
        if (dir.isEmpty())
            continue;
        const std::string root = dir.toStdString();
        path.m_roots.push_back(root);
        path.m_data.push_back(root + "/data");
        path.m_libraries.push_back(root + "/lib");
    }
    path.m_roots.push_back(installationRoot());
    path.m_data.push_back(installationDataDirectory());
    path.m_libraries.push_back(installationLibraryDirectory());
    return path;
}

bool File::exist(const char *path)
{
    // A null or empty path is false without touching the file system.
    return path && *path && QFileInfo::exists(QString::fromUtf8(path));
}

} // namespace Port
