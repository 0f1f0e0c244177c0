#include <tavik/platform/base/FileOwners_i.h>
#include <tavik/platform/trust/FileTrust_i.h>

#include <fcntl.h>
#include <grp.h>
#include <pthread.h>
#include <pwd.h>
#include <sys/epoll.h>
#include <sys/inotify.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>
#include <string_view>
#include <system_error>
#include <unordered_map>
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

// Whether `path` is absolute and names each folder once, directly: no empty part, no "."
// or "..", no separator at the end.
bool IsPlainAbsolutePath(const std::string& path) {
    if (path.size() < 2 || path.front() != '/' || path.back() == '/')
        return false;
    for (std::size_t start = 1; start <= path.size();) {
        const std::size_t end = std::min(path.find('/', start), path.size());
        const std::string_view part(path.data() + start, end - start);
        if (part.empty() || part == "." || part == "..")
            return false;
        start = end + 1;
    }
    return true;
}

std::string ParentOf(const std::string& path) {
    const std::size_t cut = path.rfind('/');
    return cut == 0 || cut == std::string::npos ? "/" : path.substr(0, cut);
}

// Why an entry owned by `owner` in the folder `folder` (verdict `parent`) cannot be trusted
// to stay what it is; empty when it can.
std::string WhyEntryUntrusted(const char* kind, const std::string& path, uid_t owner,
                              const std::string& folder, const TFileTrustCache::TFolder& parent) {
    if (!parent.Shared || TrustedOwner(owner))
        return {};
    return std::string("the ") + kind + " " + path + " belongs to " + UserText(owner) + " and lies in " +
           folder + ", which other users can write (mode " + ModeText(parent.Mode) + ")";
}

// The passing verdicts on folders that hold from one check to the next, for as long as the
// system reports no change that could alter them: each such folder is watched (inotify)
// for a change of its own mode, owner or access list, for being moved or removed, and for
// its entry of the next folder down being replaced; a change of the mount table (which can
// put another folder under a path without touching the folders) drops them all as well.
// A change of a folder's mode or owners is heard from the watch of the folder above, which
// reports it of its entry, unless the folder is a mount's root (whose changes reach no
// folder above): so the innermost folders, where packages lie, are not watched for such
// changes of their own, which would have every open, read and close of a file in them
// reported to the watch.
// Only a folder whose folder above is kept too is kept, so that replacing its entry is
// seen; and only when its verdict rests on nothing that is not watched: not on the user
// and group lists (g+w on a private group), not on the process's effective user (an entry
// of another owner than root in a shared folder). A verdict that fails is never kept: it
// is checked again each time.
class TWatchedFolders {
public:
    static TWatchedFolders& Instance() {
        // Never destroyed: a check may run from another static object's destructor.
        static auto* const folders = new TWatchedFolders;
        return *folders;
    }

    // Drops every verdict when anything they rest on may have changed since the last call.
    void Refresh() {
        const std::lock_guard lock(FLock);
        if (ForkedChild.exchange(false)) {
            // The descriptors are shared with the parent: reading them would take its
            // events away. The child starts afresh.
            Clear();
            return;
        }
        if (FNotify < 0)
            return;
        // One look at both: the descriptors wait in one epoll set.
        epoll_event ready[2];
        const int count = ::epoll_wait(FReady, ready, 2, 0);
        if (count == 0)
            return;
        bool mountsChanged = count < 0;
        for (int i = 0; i < count; ++i)
            if (ready[i].data.fd == FMounts && (ready[i].events & (EPOLLPRI | EPOLLERR)) != 0)
                mountsChanged = true;
        if (mountsChanged || !ReadEvents())
            Clear();
    }

    bool Find(const std::string& folder, TFileTrustCache::TFolder& verdict) {
        const std::lock_guard lock(FLock);
        const auto found = FFolders.find(folder);
        if (found == FFolders.end())
            return false;
        verdict = found->second;
        return true;
    }

    // Keeps the passing verdict on `folder`, found from its status `checked`, when the
    // folder can be watched and is still what was checked once it is.
    void Keep(const std::string& folder, const struct stat& checked,
              const TFileTrustCache::TFolder& verdict) {
        const std::lock_guard lock(FLock);
        const std::string parent = ParentOf(folder);
        const auto above = FFolders.find(parent);
        if (folder != "/" && above == FFolders.end())
            return;
        if (FNotify < 0 && !Start())
            return;
        const auto parentEntry = folder == "/" ? FWatches.end() : WatchOf(parent);
        if (folder != "/" && parentEntry == FWatches.end())
            return;
        TWatch* const parentWatch = parentEntry == FWatches.end() ? nullptr : &parentEntry->second;
        // The folder's own changes of mode and owners are heard from the watch above, as
        // changes of its entry, unless the folder is a mount's root.
        const std::uint64_t mount = MountIdOf(folder);
        const bool ownChanges =
            parentWatch == nullptr || mount == 0 || parentWatch->Mount == 0 || mount != parentWatch->Mount;
        const int watch = Watch(folder, ownChanges);
        if (watch < 0)
            return;
        // The folder above reports its entries' changes from now on; a name that leads to
        // another folder now keeps nothing (and the change is reported by the watch above it).
        if (parentWatch != nullptr && !parentWatch->EntryChanges) {
            const int upgraded = Watch(parent, true);
            if (upgraded != parentEntry->first) {
                Unwatch(upgraded);
                Unwatch(watch);
                return;
            }
            parentWatch->EntryChanges = true;
        }
        // Watched from now on; what was checked before must be what is watched.
        struct stat now {};
        if (::lstat(folder.c_str(), &now) != 0 || now.st_dev != checked.st_dev ||
            now.st_ino != checked.st_ino || now.st_mode != checked.st_mode || now.st_uid != checked.st_uid ||
            now.st_gid != checked.st_gid) {
            Unwatch(watch);
            return;
        }
        TWatch& kept = FWatches[watch];
        kept.Folder = folder;
        kept.Mount = mount;
        kept.EntryChanges = kept.EntryChanges || ownChanges;
        if (parentWatch != nullptr)
            parentWatch->Entries.insert(folder.substr(parent == "/" ? 1 : parent.size() + 1));
        FFolders.insert_or_assign(folder, verdict);
    }

private:
    struct TWatch {
        std::string Folder;
        std::set<std::string> Entries; // the names in it of kept folders
        std::uint64_t Mount = 0;       // the folder's mount, 0 when the system does not tell
        bool EntryChanges = false;     // whether changes of its entries' mode and owners are reported
    };

    // The watch of the kept folder `folder` (its number and what it watches), or the end.
    std::unordered_map<int, TWatch>::iterator WatchOf(const std::string& folder) {
        return std::find_if(FWatches.begin(), FWatches.end(),
                            [&folder](const auto& watched) { return watched.second.Folder == folder; });
    }

    // Watches `folder` for its entries being made, removed or moved and for its own move
    // or removal; with `attributes`, for a change of its own or an entry's mode, owners or
    // access list as well. What a watch of the folder was told before stays told.
    int Watch(const std::string& folder, bool attributes) const {
        return ::inotify_add_watch(FNotify, folder.c_str(),
                                   (attributes ? IN_ATTRIB : 0U) | IN_MOVE_SELF | IN_DELETE_SELF | IN_CREATE |
                                       IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DONT_FOLLOW | IN_ONLYDIR |
                                       IN_MASK_ADD);
    }

    // Removes the watch `number` unless it is one of a kept folder.
    void Unwatch(int number) const {
        if (number >= 0 && FWatches.count(number) == 0)
            ::inotify_rm_watch(FNotify, number);
    }

    // The identity of the mount that `folder` lies in, 0 when the system does not tell.
    static std::uint64_t MountIdOf(const std::string& folder) {
        struct statx st {};
        if (::statx(AT_FDCWD, folder.c_str(), AT_SYMLINK_NOFOLLOW, STATX_MNT_ID, &st) != 0 ||
            (st.stx_mask & STATX_MNT_ID) == 0)
            return 0;
        return st.stx_mnt_id;
    }

    TWatchedFolders() {
        // The lock is held across a fork, so that the child's copy of it is free and of one
        // piece whatever another thread was doing.
        ::pthread_atfork([] { Instance().FLock.lock(); }, [] { Instance().FLock.unlock(); },
                         [] {
                             ForkedChild = true;
                             Instance().FLock.unlock();
                         });
    }

    bool Start() {
        FNotify = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (FNotify < 0)
            return false;
        // Its readiness for POLLPRI tells of a change of the mount table since it was opened.
        FMounts = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
        FReady = ::epoll_create1(EPOLL_CLOEXEC);
        epoll_event notify{};
        notify.events = EPOLLIN;
        notify.data.fd = FNotify;
        epoll_event mounts{};
        mounts.events = EPOLLPRI;
        mounts.data.fd = FMounts;
        if (FMounts < 0 || FReady < 0 || ::epoll_ctl(FReady, EPOLL_CTL_ADD, FNotify, &notify) != 0 ||
            ::epoll_ctl(FReady, EPOLL_CTL_ADD, FMounts, &mounts) != 0) {
            Clear();
            return false;
        }
        return true;
    }

    void Clear() {
        if (FNotify >= 0)
            ::close(FNotify);
        if (FMounts >= 0)
            ::close(FMounts);
        if (FReady >= 0)
            ::close(FReady);
        FNotify = FMounts = FReady = -1;
        FFolders.clear();
        FWatches.clear();
    }

    // Reads the events waiting; false when one of them may change a kept verdict.
    bool ReadEvents() {
        alignas(inotify_event) char buffer[8192];
        for (;;) {
            const ssize_t n = ::read(FNotify, buffer, sizeof buffer);
            if (n < 0)
                return errno == EAGAIN || errno == EINTR;
            if (n == 0)
                return false;
            for (ssize_t at = 0; at < n;) {
                inotify_event event{};
                std::memcpy(&event, buffer + at, sizeof event);
                const char* name = buffer + at + sizeof event;
                at += static_cast<ssize_t>(sizeof event + event.len);
                if ((event.mask &
                     (IN_Q_OVERFLOW | IN_IGNORED | IN_UNMOUNT | IN_MOVE_SELF | IN_DELETE_SELF)) != 0)
                    return false;
                const auto watched = FWatches.find(event.wd);
                if (watched == FWatches.end())
                    return false;
                // The folder's own change, or one of an entry that is a kept folder.
                if (event.len == 0 || *name == '\0' || watched->second.Entries.count(name) != 0)
                    return false;
            }
        }
    }

    static inline std::atomic<bool> ForkedChild{false};

    std::mutex FLock;
    int FNotify = -1;
    int FMounts = -1;
    int FReady = -1; // epoll set of FNotify and FMounts
    std::unordered_map<std::string, TFileTrustCache::TFolder> FFolders;
    std::unordered_map<int, TWatch> FWatches;
};

// Whether the verdict on a folder with status `st` rests on nothing but its status and the
// folders above it: no group list is looked at for it.
bool RestsOnStatus(const struct stat& st) {
    return (st.st_mode & S_IWOTH) != 0 || (st.st_mode & S_IWGRP) == 0;
}

} // namespace

TFileTrustCache::TFileTrustCache() = default;
TFileTrustCache::~TFileTrustCache() = default;

const TFileTrustCache::TFolder& TFileTrustCache::Folder(const std::string& folder) {
    if (const auto found = FFolders.find(folder); found != FFolders.end())
        return found->second;
    TFolder verdict{{}, false, 0};
    TWatchedFolders& watched = TWatchedFolders::Instance();
    // Once for each folder asked for: the folders above it come from the same look.
    if (!FInside)
        watched.Refresh();
    if (watched.Find(folder, verdict))
        return FFolders.emplace(folder, std::move(verdict)).first->second;
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0) {
        verdict.Why =
            "the folder " + folder + " cannot be checked: " + std::generic_category().message(errno);
    } else if (!S_ISDIR(st.st_mode)) {
        // A real path holds no links: one there now was put in place since it was found.
        verdict.Why = "the folder " + folder + " was replaced while it was checked";
    } else {
        verdict.Mode = st.st_mode;
        const std::string writable = WritableByOthers(st, -1, folder, *this);
        verdict.Shared = !writable.empty() && (st.st_mode & S_ISVTX) != 0;
        if (!writable.empty() && !verdict.Shared)
            verdict.Why = "the folder " + folder + " can be written by other users " + writable;
        bool inShared = false;
        if (verdict.Why.empty() && folder != "/") {
            const std::string parentName = ParentOf(folder);
            // Restored however the look ends: a cache left inside would never refresh again.
            struct TInside {
                bool& Flag;
                bool Was;
                ~TInside() { Flag = Was; }
            } inside{FInside, FInside};
            FInside = true;
            const TFolder& parent = Folder(parentName);
            inShared = parent.Shared;
            verdict.Why = parent.Why.empty()
                              ? WhyEntryUntrusted("folder", folder, st.st_uid, parentName, parent)
                              : parent.Why;
        }
        // In a shared folder the verdict on an entry of another owner than root depends on
        // the process's effective user, which can change: such a verdict is not kept.
        if (verdict.Why.empty() && RestsOnStatus(st) && (!inShared || st.st_uid == 0))
            watched.Keep(folder, st, verdict);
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

const TFileTrustCache::TFolder* TFileTrustCache::WatchedRealFolder(const std::string& folder) {
    // A folder this batch looked at already is taken as it was then, like every verdict the
    // cache holds: its files need no look at the system each.
    if (const auto found = FFolders.find(folder); found != FFolders.end())
        return &found->second;
    TWatchedFolders& watched = TWatchedFolders::Instance();
    watched.Refresh();
    TFolder verdict{{}, false, 0};
    if (!watched.Find(folder, verdict))
        return nullptr;
    return &FFolders.emplace(folder, std::move(verdict)).first->second;
}

std::string WhyWritableByOthers(int fd, const struct stat& status, TFileTrustCache& cache,
                                const std::string& entryName) {
    // An entry opened by a plain absolute name in a watched folder lies where the name says:
    // every folder of the name is real and unchanged since it was checked.
    std::string real;
    std::string folder;
    const TFileTrustCache::TFolder* verdict = nullptr;
    if (IsPlainAbsolutePath(entryName)) {
        folder = ParentOf(entryName);
        verdict = cache.WatchedRealFolder(folder);
        if (verdict != nullptr)
            real = entryName;
    }
    if (real.empty()) {
        char target[4096];
        const std::string link = "/proc/self/fd/" + std::to_string(fd);
        const ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
        if (n <= 0 || target[0] != '/')
            return "its real path cannot be found (" + link + ": " +
                   std::generic_category().message(n < 0 ? errno : ENOENT) + ")";
        real.assign(target, static_cast<std::size_t>(n));
        folder = ParentOf(real);
    }
    if (const std::string writable = WritableByOthers(status, fd, real, cache); !writable.empty())
        return "the file " + real + " can be written by other users " + writable;
    if (verdict == nullptr)
        verdict = &cache.Folder(folder);
    if (!verdict->Why.empty())
        return verdict->Why;
    return WhyEntryUntrusted("file", real, status.st_uid, folder, *verdict);
}

} // namespace Tavik
