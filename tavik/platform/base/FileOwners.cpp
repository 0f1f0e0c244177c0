/*
 * Compares a file's owner with root and the effective user, and builds the texts that explain a
 * refused link and name its owner.
 */
#include <tavik/platform/base/FileOwners_i.h>

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace Tavik {

bool TrustedOwner(uid_t uid) noexcept {
    return uid == 0 || uid == ::geteuid();
}

std::string WhyLinkNotFollowed(const struct stat& link) {
    if (!S_ISLNK(link.st_mode) || TrustedOwner(link.st_uid))
        return {};
    return "it is a symbolic link of " + UserText(link.st_uid) +
           ", and a link of another user than root and the process's own is never followed";
}

std::string UserText(uid_t uid) {
    std::vector<char> buffer(4096);
    passwd entry{};
    passwd* found = nullptr;
    // ERANGE means the entry did not fit, so the buffer doubles from 4096 bytes up to 1 MiB;
    // beyond that the bare uid is returned.
    while (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == ERANGE &&
           buffer.size() < 1 << 20)
        buffer.resize(buffer.size() * 2);
    const std::string id = "uid " + std::to_string(uid);
    return found != nullptr ? std::string("user ") + found->pw_name + " (" + id + ")" : id;
}

} // namespace Tavik
