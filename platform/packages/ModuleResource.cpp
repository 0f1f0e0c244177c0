/*
 * Finds the loaded module that contains a given address and reads a named resource from that
 * module's file, so code can pass an address of its own to reach its own package's resources.
 */
#include "platform/packages/ModuleResource.h"

#include "platform/packages/PackageLoader.h"
#include "platform/base/SysUtils.h"

#include <dlfcn.h>
#include <link.h>

#include <cstdio>

namespace Tavik {

std::string ModuleFileNameOf(const void* address) {
    Dl_info info{};
    link_map* map = nullptr;
    // dladdr1 returns 0 when no module contains the address; map is checked too because it is
    // dereferenced below.
    if (dladdr1(address, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) == 0 || map == nullptr) {
        char text[32];
        std::snprintf(text, sizeof text, "%p", address);
        throw EPackageError(std::string("No loaded module holds the address ") + text);
    }
    // The executable's own entry in the loader's list has no name.
    if (map->l_name == nullptr || map->l_name[0] == '\0')
        return Application.ExeName();
    return map->l_name;
}

std::string ReadModuleResource(const void* address, const std::string& name) {
    return ReadPackageResource(ModuleFileNameOf(address), name);
}

} // namespace Tavik
