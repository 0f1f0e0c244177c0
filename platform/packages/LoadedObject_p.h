#pragma once

// Which loaded object holds an address: one question the loader, the package frames and the
// unload check all ask.

#include <dlfcn.h>
#include <link.h>

#include <string>

namespace Tavik::PackageLoading {

/// The loaded object whose mapping holds `address`, or nullptr. With glibc 2.35 or later
/// the answer takes no scan of every loaded object, which matters with thousands of
/// packages loaded.
inline const link_map* ObjectAt(const void* address) noexcept {
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 35))
    dl_find_object found{};
    if (::_dl_find_object(const_cast<void*>(address), &found) != 0)
        return nullptr;
    return found.dlfo_link_map;
#else
    Dl_info info{};
    link_map* owner = nullptr;
    if (::dladdr1(address, &info, reinterpret_cast<void**>(&owner), RTLD_DL_LINKMAP) == 0)
        return nullptr;
    return owner;
#endif
}

/// The name the dynamic loader knows a package by that is loaded from the descriptor `fd`.
inline std::string LoaderNameOf(int fd) {
    return "/proc/self/fd/" + std::to_string(fd);
}

} // namespace Tavik::PackageLoading
