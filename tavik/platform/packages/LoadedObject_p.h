#pragma once

// Which loaded object holds an address: one question the loader, the package frames and the
// unload check all ask.

#include <dlfcn.h>
#include <link.h>

#include <charconv>
#include <string>
#include <string_view>
#include <system_error>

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

/// What the name the dynamic loader knows a package by begins with: the descriptor's
/// number follows.
inline constexpr std::string_view LoaderNamePrefix = "/proc/self/fd/";

/// The name the dynamic loader knows a package by that is loaded from the descriptor `fd`.
inline std::string LoaderNameOf(int fd) {
    return std::string(LoaderNamePrefix) + std::to_string(fd);
}

/// The descriptor that `name` is the loader name of, or -1 when it is no such name.
inline int FdOfLoaderName(std::string_view name) noexcept {
    if (!name.starts_with(LoaderNamePrefix))
        return -1;
    name.remove_prefix(LoaderNamePrefix.size());
    int fd = -1;
    const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), fd);
    return error == std::errc() && end == name.data() + name.size() && fd >= 0 ? fd : -1;
}

} // namespace Tavik::PackageLoading
