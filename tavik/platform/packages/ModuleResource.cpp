#include <tavik/platform/packages/ModuleResource.h>

#include <tavik/platform/base/SysUtils.h>
#include <tavik/platform/packagefiles/PackageFile_i.h>
#include <tavik/platform/packages/PackageLoader.h>
#include <tavik/platform/packages/PackageLoader_p.h>

#include <dlfcn.h>
#include <link.h>

#include <cstdint>
#include <cstdio>
#include <span>

namespace Tavik {

namespace {

// The loaded module that holds `address`: its file name, and the name that opens exactly
// the file it was mapped from (empty when that is the file name).
void ModuleFileOf(const void* address, std::string& fileName, std::string& openName) {
    Dl_info info{};
    link_map* map = nullptr;
    if (dladdr1(address, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) == 0 || map == nullptr) {
        char text[32];
        std::snprintf(text, sizeof text, "%p", address);
        throw EPackageError(std::string("No loaded module holds the address ") + text);
    }
    openName.clear();
    // The executable's own entry in the loader's list has no name.
    if (map->l_name == nullptr || map->l_name[0] == '\0')
        fileName = Application.ExeName();
    // A package that LoadPackage loaded is known to the dynamic loader by its descriptor.
    else if (!PackageLoading::LoadedFileOf(map->l_name, fileName, openName))
        fileName = map->l_name;
}

} // namespace

std::string ModuleFileNameOf(const void* address) {
    std::string fileName, openName;
    ModuleFileOf(address, fileName, openName);
    return fileName;
}

std::string ReadModuleResource(const void* address, const std::string& name) {
    std::string fileName, openName;
    ModuleFileOf(address, fileName, openName);
    return PackageFile::TPackageFile(fileName, openName).ReadResource(name);
}

TBitmap ReadModuleBitmap(const std::string& name, const void* address) {
    std::string fileName, openName;
    ModuleFileOf(address, fileName, openName);
    const std::string bytes = PackageFile::TPackageFile(fileName, openName).ReadResource(name);
    TBitmap bitmap;
    bitmap.LoadFromRecord(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()),
                          fileName + " (record " + name + ")");
    return bitmap;
}

} // namespace Tavik
