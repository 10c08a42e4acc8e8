/*
 * Creates host objects by identifier from one process-wide registry guarded by a mutex.
 * RegisterCreator and UnRegisterCreator edit the in-process creators, and LoadLibraryFactory
 * resolves each component library's CitP_CreateInstance once and appends it to the query order.
 * Both public create calls share one lookup: a registered creator wins, otherwise the loaded
 * libraries are asked in load order.
 */
#include "Factory.h"
#include "VantorPath.h"

#include <QFileInfo>
#include <QLibrary>
#include <QMutex>
#include <QString>

#include <map>
#include <memory>
#include <vector>

namespace CitP {
namespace {

using CreateFunction = CitI::IInterface *(*)(const Port::XUID &);

struct Registry
{
    QMutex mutex;
    std::map<Port::XUID, Factory::Creator> creators;
    std::map<QString, CreateFunction> libraries; // by library name, in load order of names
    // Entry points in the order their libraries were loaded; create asks them in this order.
    std::vector<CreateFunction> order;
    // The loaded libraries, kept (never unloaded) for the life of the process.
    std::vector<std::unique_ptr<QLibrary>> handles;
};

Registry &registry()
{
    static Registry r;
    return r;
}

QString libraryFileName(const char *name)
{
    QString file = QString::fromUtf8(name);
    if (!file.endsWith(QLatin1String(".so")))
        file += QLatin1String(".so");
    return file;
}

CitI::IInterface *create(const Port::XUID &id)
{
    Registry &r = registry();
    Factory::Creator creator;
    std::vector<CreateFunction> libraries;
    {
        QMutexLocker lock(&r.mutex);
        auto it = r.creators.find(id);
        if (it != r.creators.end())
            creator = it->second;
        // The creator and the library list are copied under the lock and called outside it, so a
        // creator may register, unregister or load libraries without deadlocking on the
        // non-recursive mutex.
        libraries = r.order;
    }
    if (creator)
        return creator();
    // The first library that answers non-null wins, since libraries return null for identifiers
    // they lack.
    for (CreateFunction f : libraries) {
        if (CitI::IInterface *object = f(id))
            return object;
    }
    return nullptr;
}

} // namespace

bool Factory::LoadLibraryFactory(const char *name)
{
    if (!name || !*name)
        return false;
    const QString file = libraryFileName(name);
    Registry &r = registry();
    QMutexLocker lock(&r.mutex);
    // The map is keyed by the suffixed file name, so "libX" and "libX.so" count as one library.
    if (r.libraries.count(file))
        return true;
    const Port::VantorPath roots = Port::VantorPath::GetInstance();
    for (const std::string &folder : roots.libraryDirectories()) {
        const QString path = QString::fromStdString(folder) + QLatin1Char('/') + file;
        if (!QFileInfo::exists(path))
            continue;
        // Component libraries stay loaded for the life of the process, like
        // the host's own; objects they created may outlive any caller.
        auto library = std::make_unique<QLibrary>(path);
        auto function = reinterpret_cast<CreateFunction>(library->resolve("CitP_CreateInstance"));
        // A file without the entry point is skipped and the next folder is tried; when no folder
        // qualifies nothing is recorded, so a later call searches again.
        if (!function)
            continue;
        r.handles.push_back(std::move(library));
        r.libraries.emplace(file, function);
        r.order.push_back(function);
        return true;
    }
    return false;
}

CitI::IInterface *Factory::CreateInstance(const Port::XUID &id)
{
    return create(id);
}

CitI::IInterface *Factory::CreateInstanceRef(const Port::XUID &id)
{
    return create(id);
}

void Factory::RegisterCreator(const Port::XUID &id, Creator creator)
{
    Registry &r = registry();
    QMutexLocker lock(&r.mutex);
    r.creators[id] = std::move(creator);
}

void Factory::UnRegisterCreator(const Port::XUID &id)
{
    Registry &r = registry();
    QMutexLocker lock(&r.mutex);
    r.creators.erase(id);
}

} // namespace CitP
