#include <tavik/platform/base/FileOwners_i.h>
#include <tavik/platform/trust/FileTrust_i.h>

#include <grp.h>
#include <pwd.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <system_error>
#include <vector>

namespace Tavik {

namespace {

const char* const AclName = "system.posix_acl_access";

std::string ModeText(mode_t mode) {
    char text[16];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

std::string GroupText(gid_t gid) {
    std::vector<char> buffer(4096);
    group entry{};
    group* found = nullptr;
    while (::getgrgid_r(gid, &entry, buffer.data(), buffer.size(), &found) == ERANGE &&
           buffer.size() < 1 << 20)
        buffer.resize(buffer.size() * 2);
    return found != nullptr ? std::string("group ") + found->gr_name : "gid " + std::to_string(gid);
}

// Whether an item whose group may write it carries an access control list, whose mask
// the group bits then are: some user or group the list names may write it.
bool HasAcl(int fd, const std::string& path) {
    const ssize_t size =
        fd >= 0 ? ::fgetxattr(fd, AclName, nullptr, 0) : ::lgetxattr(path.c_str(), AclName, nullptr, 0);
    return size >= 0 || (errno != ENODATA && errno != ENOTSUP);
}

// Why the item (open at `fd`, or named by `path` when `fd` is -1) with mode and owners in
// `st` is writable by others, as "(mode 0777)" or "(mode 0775, group staff)"; empty when it
// is not.
std::string WritableByOthers(const struct stat& st, int fd, const std::string& path, TFileTrustCache& cache) {
    if (st.st_mode & S_IWOTH)
        return "(mode " + ModeText(st.st_mode) + ")";
    if ((st.st_mode & S_IWGRP) && (!cache.PrivateGroup(st.st_uid, st.st_gid) || HasAcl(fd, path)))
        return "(mode " + ModeText(st.st_mode) + ", " + GroupText(st.st_gid) + ")";
    return {};
}

std::string ParentOf(const std::string& path) {
    const std::size_t cut = path.rfind('/');
    return cut == 0 || cut == std::string::npos ? "/" : path.substr(0, cut);
}

// Why the item `kind` `path`, owned by `owner`, is not the process's own: empty when it
// belongs to root or to the user the process runs as. Whoever owns an item can change its
// mode and its content, or, for a folder, replace what it holds.
std::string WhyOwnedByOthers(const char* kind, const std::string& path, uid_t owner) {
    if (TrustedOwner(owner))
        return {};
    return std::string("the ") + kind + " " + path + " belongs to " + UserText(owner) +
           ", and only what root or the user the process runs as owns is trusted";
}

} // namespace

TFileTrustCache::TFileTrustCache() = default;
TFileTrustCache::~TFileTrustCache() = default;

const TFileTrustCache::TFolder& TFileTrustCache::Folder(const std::string& folder) {
    if (const auto found = FFolders.find(folder); found != FFolders.end())
        return found->second;
    TFolder verdict;
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0) {
        verdict.Why =
            "the folder " + folder + " cannot be checked: " + std::generic_category().message(errno);
    } else if (!S_ISDIR(st.st_mode)) {
        // A real path holds no links: one there now was put in place since it was found.
        verdict.Why = "the folder " + folder + " was replaced while it was checked";
    } else {
        verdict.Why = WhyOwnedByOthers("folder", folder, st.st_uid);
        // A sticky folder that others can write (/tmp) passes: they may add entries but not
        // rename or remove the entries of someone else, and each entry on a real path is
        // judged by its own owner.
        if (verdict.Why.empty() && (st.st_mode & S_ISVTX) == 0)
            if (const std::string writable = WritableByOthers(st, -1, folder, *this); !writable.empty())
                verdict.Why = "the folder " + folder + " can be written by other users " + writable;
        if (verdict.Why.empty() && folder != "/")
            verdict.Why = Folder(ParentOf(folder)).Why;
    }
    return FFolders.emplace(folder, std::move(verdict)).first->second;
}

bool TFileTrustCache::PrivateGroup(uid_t uid, gid_t gid) {
    const auto [at, added] = FPrivateGroups.try_emplace({uid, gid}, false);
    if (!added)
        return at->second;
    std::vector<char> buffer(4096);
    passwd owner{};
    passwd* ownerFound = nullptr;
    while (::getpwuid_r(uid, &owner, buffer.data(), buffer.size(), &ownerFound) == ERANGE &&
           buffer.size() < 1 << 20)
        buffer.resize(buffer.size() * 2);
    if (ownerFound == nullptr || owner.pw_gid != gid)
        return false;
    const std::string ownerName = owner.pw_name;
    std::vector<char> groupBuffer(4096);
    group entry{};
    group* groupFound = nullptr;
    while (::getgrgid_r(gid, &entry, groupBuffer.data(), groupBuffer.size(), &groupFound) == ERANGE &&
           groupBuffer.size() < 1 << 20)
        groupBuffer.resize(groupBuffer.size() * 2);
    if (groupFound == nullptr || ownerName != entry.gr_name)
        return false;
    for (char** member = entry.gr_mem; member != nullptr && *member != nullptr; ++member)
        if (ownerName != *member)
            return false;
    // Users whose primary group it is are members too, though the group does not list them.
    bool alone = true;
    ::setpwent();
    for (passwd other{}, *next = nullptr;
         ::getpwent_r(&other, buffer.data(), buffer.size(), &next) == 0 && next != nullptr;)
        if (other.pw_gid == gid && other.pw_uid != uid) {
            alone = false;
            break;
        }
    ::endpwent();
    at->second = alone;
    return alone;
}

std::string WhyWritableByOthers(int fd, const struct stat& status, TFileTrustCache& cache) {
    char target[4096];
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
    if (n <= 0 || target[0] != '/')
        return "its real path cannot be found (" + link + ": " +
               std::generic_category().message(n < 0 ? errno : ENOENT) + ")";
    const std::string real(target, static_cast<std::size_t>(n));
    if (std::string why = WhyOwnedByOthers("file", real, status.st_uid); !why.empty())
        return why;
    if (const std::string writable = WritableByOthers(status, fd, real, cache); !writable.empty())
        return "the file " + real + " can be written by other users " + writable;
    return cache.Folder(ParentOf(real)).Why;
}

} // namespace Tavik
