#include <tavik/platform/base/FileUtils.h>

#include <tavik/platform/base/FileNames.h>
#include <tavik/platform/base/FileOwners_i.h>
#include <tavik/platform/base/SysUtils.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <random>
#include <system_error>
#include <utility>

namespace Tavik {

namespace {

std::string ErrorText(int err) {
    return std::generic_category().message(err);
}

[[noreturn]] void WriteError(const std::string& fileName, const std::string& step, int err) {
    std::string message = "Cannot write \"" + fileName + "\": ";
    if (!step.empty())
        message += step + ": ";
    throw EInOutError(message + ErrorText(err));
}

// Closes the descriptor and removes the temporary file unless the write got
// through to the rename. The file's lock (see RemoveDeadTemporaries) lasts until
// the object goes: Close keeps a second descriptor of the same open file for it.
class TempFile {
public:
    TempFile(std::string path, int fd) : FPath(std::move(path)), FFd(fd) {}
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    ~TempFile() {
        if (!FPath.empty())
            ::unlink(FPath.c_str());
        if (FFd >= 0)
            ::close(FFd);
        if (FLockFd >= 0)
            ::close(FLockFd);
    }
    const std::string& Path() const { return FPath; }
    // Closes the descriptor; returns its error, 0 when it closed cleanly.
    int Close() {
        FLockFd = ::fcntl(FFd, F_DUPFD_CLOEXEC, 0);
        const int dupError = FLockFd < 0 ? errno : 0;
        const int rc = ::close(FFd);
        FFd = -1;
        return rc != 0 ? errno : dupError;
    }
    void Keep() { FPath.clear(); }
    // The descriptor that holds the lock, from now on the caller's to close.
    int TakeLock() { return std::exchange(FLockFd, -1); }

private:
    std::string FPath;
    int FFd;
    int FLockFd = -1;
};

constexpr std::size_t SuffixLength = 8;

std::string RandomSuffix() {
    thread_local std::mt19937_64 rng{std::random_device{}()};
    static constexpr char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string out(SuffixLength, '0');
    for (char& c : out)
        c = digits[rng() % (sizeof(digits) - 1)];
    return out;
}

// The file that a write really replaces: the target of a symbolic link (the
// link itself stays a link), or the name itself. A link that another user could point
// elsewhere is refused (FileOwners_i.h).
std::string ResolveTarget(const std::string& fileName) {
    struct stat st {};
    if (::lstat(fileName.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
        return fileName;
    if (const std::string why = WhyLinkNotFollowed(st); !why.empty())
        throw EInOutError("Cannot write \"" + fileName + "\": " + why);
    char* resolved = ::realpath(fileName.c_str(), nullptr);
    if (resolved == nullptr)
        return fileName; // a dangling link is replaced by the file
    std::string out(resolved);
    std::free(resolved);
    return out;
}

// What a file of mode `mode` is, for a message that says why it is not read.
std::string FileKindText(mode_t mode) {
    if (S_ISFIFO(mode))
        return "a FIFO";
    if (S_ISCHR(mode))
        return "a character device";
    if (S_ISBLK(mode))
        return "a block device";
    if (S_ISDIR(mode))
        return "a folder";
    if (S_ISSOCK(mode))
        return "a socket";
    return "of an unknown kind";
}

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Removes the temporary files that saves of the same file left when they were killed.
// A save holds a lock on its temporary file from its creation to its rename, so a file
// that can be locked has no living writer; the lock is held while the name is checked
// and removed, so a writer that has just created the file either finds its name gone
// (and starts again) or has the lock first (and the file stays).
void RemoveDeadTemporaries(const std::string& folder, const std::string& prefixName) {
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (dir == nullptr)
        return;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.size() != prefixName.size() + SuffixLength ||
            name.compare(0, prefixName.size(), prefixName) != 0)
            continue;
        const std::string path = folder + name;
        const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat held {
        }, named{};
        if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            ::lstat(path.c_str(), &named) == 0 && SameFile(held, named))
            ::unlink(path.c_str());
        ::close(fd);
    }
    ::closedir(dir);
}

} // namespace

int OpenRegularFile(const std::string& fileName, struct stat& status, std::string& why) {
    const auto refuse = [&](mode_t mode) {
        why = "it is " + FileKindText(mode) + ", not a regular file";
        errno = S_ISDIR(mode) ? EISDIR : EINVAL;
        return -1;
    };
    // The name is looked at first, so that a device is not even opened; the open itself
    // cannot block either, should the name meanwhile be another file.
    if (::stat(fileName.c_str(), &status) != 0) {
        why = ErrorText(errno);
        return -1;
    }
    if (!S_ISREG(status.st_mode))
        return refuse(status.st_mode);
    const int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        why = ErrorText(errno);
        return -1;
    }
    if (::fstat(fd, &status) != 0) {
        const int err = errno;
        ::close(fd);
        why = ErrorText(err);
        errno = err;
        return -1;
    }
    if (!S_ISREG(status.st_mode)) {
        ::close(fd);
        return refuse(status.st_mode);
    }
    // O_NONBLOCK stays: it changes nothing for a regular file, whose reads and writes never
    // wait, and clearing it would cost two more system calls on every package load.
    return fd;
}

namespace {

// WriteFileAtomically, flushed to the disk when `durable`. Returns the descriptor that
// holds the new file's lock.
int ReplaceFile(const std::string& fileName, std::string_view content, bool durable) {
    if (fileName.empty())
        throw EInOutError("Cannot write a file without a name");
    const std::string target = ResolveTarget(fileName);

    struct stat old {};
    const bool exists = ::stat(target.c_str(), &old) == 0;
    if (exists && S_ISDIR(old.st_mode))
        WriteError(fileName, "", EISDIR);

    const std::string folder = ExtractFilePath(target);
    const std::string tempName = "." + ExtractFileName(target) + ".tmp-";
    RemoveDeadTemporaries(folder, tempName);
    int fd = -1;
    std::string tempPath;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        tempPath = folder + tempName + RandomSuffix();
        // An existing file's permissions are set below with fchmod, which the
        // umask does not narrow; until then nobody else may read the new content.
        // A file whose lock says that its writer lives is its owner's alone: whoever can
        // open a file can hold its lock.
        fd = ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                    exists || !durable ? 0600 : 0644);
        if (fd < 0 && errno != EEXIST)
            WriteError(fileName, "cannot create a file in its folder", errno);
        if (fd < 0)
            continue;
        // The lock marks the file as a living save's until the descriptor closes (at
        // the latest when the process dies). Another save's clean-up may have removed
        // the name before the lock was taken: then the file is not ours to use.
        struct stat held {
        }, named{};
        if (::flock(fd, LOCK_EX) != 0 || ::fstat(fd, &held) != 0) {
            const int err = errno;
            ::close(fd);
            ::unlink(tempPath.c_str());
            WriteError(fileName, "", err);
        }
        if (::lstat(tempPath.c_str(), &named) != 0 || !SameFile(held, named)) {
            ::close(fd);
            fd = -1;
        }
    }
    if (fd < 0)
        WriteError(fileName, "cannot create a file in its folder", EEXIST);
    TempFile temp(tempPath, fd);

    if (exists) {
        if (::fchmod(fd, old.st_mode & 07777) != 0)
            WriteError(fileName, "", errno);
        // Only root may give a file away; for anyone else the new file is theirs.
        if (old.st_uid != ::geteuid() || old.st_gid != ::getegid()) {
            [[maybe_unused]] const int ignored = ::fchown(fd, old.st_uid, old.st_gid);
        }
    }

    std::size_t done = 0;
    while (done < content.size()) {
        const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            WriteError(fileName, "", errno);
        }
        done += static_cast<std::size_t>(n);
    }
    if (durable && ::fsync(fd) != 0)
        WriteError(fileName, "", errno);
    if (const int err = temp.Close(); err != 0)
        WriteError(fileName, "", err);

    if (::rename(temp.Path().c_str(), target.c_str()) != 0)
        WriteError(fileName, "cannot replace it", errno);
    temp.Keep();
    if (!durable)
        return temp.TakeLock();

    // The rename is only durable once the folder that holds the new entry is on the disk.
    const int dirFd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        const int rc = ::fsync(dirFd);
        const int err = errno;
        ::close(dirFd);
        if (rc != 0 && err != EINVAL)
            WriteError(fileName, "", err);
    }
    return temp.TakeLock();
}

} // namespace

void WriteFileAtomically(const std::string& fileName, std::string_view content) {
    ::close(ReplaceFile(fileName, content, true));
}

int ReplaceFileLocked(const std::string& fileName, std::string_view content) {
    return ReplaceFile(fileName, content, false);
}

bool ReadWholeFile(const std::string& fileName, std::string& content, std::uint64_t maxSize) {
    content.clear();
    const auto fail = [&](const std::string& why) -> bool {
        content.clear();
        throw EInOutError("Cannot read \"" + fileName + "\": " + why);
    };
    const std::string limit = " the " + std::to_string(maxSize) + " bytes it may hold";
    struct stat st {};
    std::string why;
    const int fd = OpenRegularFile(fileName, st, why);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return false;
        // A folder keeps the system's own words for it.
        return fail(errno == EISDIR ? ErrorText(EISDIR) : why);
    }
    if (static_cast<std::uint64_t>(st.st_size) > maxSize) {
        ::close(fd);
        return fail("the file holds " + std::to_string(st.st_size) + " bytes, more than" + limit);
    }
    // The size the file has now is read straight into the text, in one read mostly; what
    // it grows by meanwhile comes after in blocks.
    content.resize(static_cast<std::size_t>(st.st_size));
    std::size_t at = 0;
    while (at < content.size()) {
        const ssize_t n = ::read(fd, content.data() + at, content.size() - at);
        if (n == 0)
            break;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            const int err = errno;
            ::close(fd);
            return fail(ErrorText(err));
        }
        at += static_cast<std::size_t>(n);
    }
    content.resize(at);
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof(buffer));
        if (n == 0)
            break;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            const int err = errno;
            ::close(fd);
            return fail(ErrorText(err));
        }
        // The file may grow while it is read.
        if (static_cast<std::uint64_t>(n) > maxSize - content.size()) {
            ::close(fd);
            return fail("the file grew beyond" + limit + " while it was read");
        }
        content.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return true;
}

} // namespace Tavik
