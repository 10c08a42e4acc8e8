#pragma once

#include "OrbHostExport.h"

#include <string>
#include <vector>

namespace Port {

// The ordered list of installation roots: the directories of the environment
// variable VANTOR (colon-separated, empty entries skipped), then the
// installation the host library belongs to. The list is read afresh on every
// GetInstance call.
//
// A root of VANTOR keeps its programs in <root>/bin, its data files in
// <root>/data and its component libraries in <root>/lib. The installation's
// own root is laid out like a system installation: programs in <prefix>/bin,
// the host library, component libraries and plug-ins in a folder of orb's
// own (lib/<multiarch>/orb), data files in share/orb; the build tree's stage
// has the same layout.
class ORBHOST_EXPORT VantorPath
{
public:
    using const_iterator = std::vector<std::string>::const_iterator;

    static VantorPath GetInstance();

    // The roots' top folders; "<root>/bin" holds a root's programs.
    const_iterator begin() const { return m_roots.begin(); }
    const_iterator end() const { return m_roots.end(); }
    const std::vector<std::string> &roots() const { return m_roots; }
    // Each root's data folder and component library folder, in the same order.
    const std::vector<std::string> &dataDirectories() const { return m_data; }
    const std::vector<std::string> &libraryDirectories() const { return m_libraries; }

    // The installation the host library was loaded from: its prefix (the
    // parent of bin/), its library folder (the host library's own), its
    // plug-in folder and its data folder.
    static std::string installationRoot();
    static std::string installationLibraryDirectory();
    static std::string installationPluginDirectory();
    static std::string installationDataDirectory();

private:
    std::vector<std::string> m_roots;
    std::vector<std::string> m_data;
    std::vector<std::string> m_libraries;
};

// File system queries of the host.
class ORBHOST_EXPORT File
{
public:
    // True when `path` names an existing file or directory.
    static bool exist(const char *path);
    static bool exist(const std::string &path) { return exist(path.c_str()); }
};

} // namespace Port
