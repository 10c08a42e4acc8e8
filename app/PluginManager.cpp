/*
 * Finds plug-in libraries in the plug-in directories, loads each with QPluginLoader and keeps the
 * loaders whose instance is a host plug-in. Once every directory has been scanned, each kept
 * plug-in is configured in load order. unloadAll, also run by the destructor, unloads them in
 * reverse order. loaded reads each kept loader's metadata into Info records.
 */
#include "PluginManager.h"

#include "host/Plugin.h"
#include "host/VantorPath.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonObject>
#include <QLibrary>
#include <QPluginLoader>

#include <cstdio>

PluginManager::PluginManager() = default;

PluginManager::~PluginManager()
{
    unloadAll();
}

QStringList PluginManager::pluginDirectories()
{
    QStringList dirs;
    // SkipEmptyParts drops the empty parts of "a::b" or a trailing colon; these directories are
    // scanned before the installation's.
    for (const QString &dir :
         qEnvironmentVariable("ORB_PLUGIN_PATH").split(QLatin1Char(':'), Qt::SkipEmptyParts))
        dirs << dir;
    dirs << QString::fromStdString(Port::VantorPath::installationPluginDirectory());
    return dirs;
}

int PluginManager::loadAll()
{
    int loaded = 0;
    for (const QString &dirName : pluginDirectories()) {
        const QDir dir(dirName);
        // Sorting by name makes the load order, and so the configure order, the same from run to
        // run.
        for (const QString &entry : dir.entryList(QDir::Files, QDir::Name)) {
            const QString path = dir.absoluteFilePath(entry);
            if (!QLibrary::isLibrary(path))
                continue;
            auto *loader = new QPluginLoader(path);
            QObject *instance = loader->instance();
            // A library that failed to load has a null instance, which fails this cast too.
            if (!qobject_cast<Gui::Clip::CPlugin *>(instance)) {
                std::fprintf(stderr, "orb: %s is not a plug-in of this host: %s\n", qUtf8Printable(path),
                             qUtf8Printable(loader->errorString()));
                loader->unload();
                delete loader;
                continue;
            }
            m_loaders << loader;
            ++loaded;
        }
    }
    // configure runs only after every library has loaded, so each plug-in is configured with all
    // the others already present.
    for (QPluginLoader *loader : m_loaders)
        static_cast<Gui::Clip::CPlugin *>(loader->instance())->configure();
    return loaded;
}

void PluginManager::unloadAll()
{
    // Unloading deletes the plug-in object, whose destructor undoes its registrations.
    while (!m_loaders.isEmpty()) {
        // takeLast unloads the newest plug-in first, the reverse of the load order.
        QPluginLoader *loader = m_loaders.takeLast();
        loader->unload();
        delete loader;
    }
}

QStringList PluginManager::loadedFiles() const
{
    QStringList files;
    for (const QPluginLoader *loader : m_loaders)
        files << loader->fileName();
    return files;
}

QList<PluginManager::Info> PluginManager::loaded() const
{
    QList<Info> plugins;
    for (const QPluginLoader *loader : m_loaders) {
        const QJsonObject meta = loader->metaData().value(QLatin1String("MetaData")).toObject();
        Info info;
        info.file = loader->fileName();
        // Without a "Name" entry the file's base name is used: /x/libfoo.so gives "libfoo".
        info.name = meta.value(QLatin1String("Name")).toString(QFileInfo(info.file).baseName());
        info.version = meta.value(QLatin1String("Version")).toString();
        info.helpPage = meta.value(QLatin1String("Help")).toString();
        plugins << info;
    }
    return plugins;
}
