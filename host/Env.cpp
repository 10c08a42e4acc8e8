/*
 * Maps relative data file names onto the installation roots' data folders, and reports the
 * platform from the pointer size.
 */
#include "Env.h"
#include "VantorPath.h"

namespace Port_Env {

Port::StringBase GetDataFileName(const char *relativePath)
{
    const std::string relative = std::string("/") + (relativePath ? relativePath : "");
    const Port::VantorPath roots = Port::VantorPath::GetInstance();
    std::string candidate;
    for (const std::string &data : roots.dataDirectories()) {
        candidate = data + relative;
        if (Port::File::exist(candidate))
            return Port::StringBase(candidate);
    }
    // No root had the file, so this is the path under the last data folder, which is the
    // installation's own.
    return Port::StringBase(candidate); // the last root's path
}

Port::StringBase GetPlatformPath()
{
    return Port::StringBase(sizeof(void *) == 8 ? "lin64" : "lin");
}

} // namespace Port_Env
