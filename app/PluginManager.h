#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class QPluginLoader;

// Loads the host's plug-ins and unloads them again in reverse order.
class PluginManager
{
public:
    PluginManager();
    ~PluginManager();

    // The plug-in directories: those of ORB_PLUGIN_PATH (colon-separated),
    // then the installation's plug-in folder (lib/<multiarch>/orb/plugins).
    static QStringList pluginDirectories();

    // What a loaded plug-in's metadata says of it ("Name", "Version", and
    // "Help": the data file of its help page, Port_Env::GetDataFileName).
    struct Info
    {
        QString name;
        QString version;
        QString helpPage;
        QString file;
    };

    // Loads every plug-in library found; returns the number loaded. Failures
    // are written to standard error and skipped.
    int loadAll();
    void unloadAll();
    QStringList loadedFiles() const;
    QList<Info> loaded() const;

private:
    QList<QPluginLoader *> m_loaders;
};
