#include "platform/base/FileUtils.h"

#include "platform/base/FileNames.h"
#include "platform/base/SysUtils.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <random>
#include <system_error>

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
// through to the rename.
class TempFile {
public:
    TempFile(std::string path, int fd) : FPath(std::move(path)), FFd(fd) {}
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    ~TempFile() {
        if (FFd >= 0)
            ::close(FFd);
        if (!FPath.empty())
            ::unlink(FPath.c_str());
    }
    const std::string& Path() const { return FPath; }
    // Closes the descriptor; returns its error, 0 when it closed cleanly.
    int Close() {
        const int rc = ::close(FFd);
        FFd = -1;
        return rc == 0 ? 0 : errno;
    }
    void Keep() { FPath.clear(); }

private:
    std::string FPath;
    int FFd;
};

std::string RandomSuffix() {
    thread_local std::mt19937_64 rng{std::random_device{}()};
    static constexpr char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string out(8, '0');
    for (char& c : out)
        c = digits[rng() % (sizeof(digits) - 1)];
    return out;
}

// The file that a write really replaces: the target of a symbolic link (the
// link itself stays a link), or the name itself.
std::string ResolveTarget(const std::string& fileName) {
    struct stat st {};
    if (::lstat(fileName.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
        return fileName;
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
    // Reads of a regular file never wait anyway; the flag goes so that the descriptor is
    // an ordinary one for whoever else uses it.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

void WriteFileAtomically(const std::string& fileName, std::string_view content) {
    if (fileName.empty())
        throw EInOutError("Cannot write a file without a name");
    const std::string target = ResolveTarget(fileName);

    struct stat old {};
    const bool exists = ::stat(target.c_str(), &old) == 0;
    if (exists && S_ISDIR(old.st_mode))
        WriteError(fileName, "", EISDIR);

    const std::string folder = ExtractFilePath(target);
    const std::string tempPrefix = folder + "." + ExtractFileName(target) + ".tmp-";
    int fd = -1;
    std::string tempPath;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        tempPath = tempPrefix + RandomSuffix();
        // An existing file's permissions are set below with fchmod, which the
        // umask does not narrow; until then nobody else may read the new content.
        fd = ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, exists ? 0600 : 0644);
        if (fd < 0 && errno != EEXIST)
            WriteError(fileName, "cannot create a file in its folder", errno);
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
    if (::fsync(fd) != 0)
        WriteError(fileName, "", errno);
    if (const int err = temp.Close(); err != 0)
        WriteError(fileName, "", err);

    if (::rename(temp.Path().c_str(), target.c_str()) != 0)
        WriteError(fileName, "cannot replace it", errno);
    temp.Keep();

    // The rename is only durable once the folder that holds the new entry is on the disk.
    const int dirFd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        const int rc = ::fsync(dirFd);
        const int err = errno;
        ::close(dirFd);
        if (rc != 0 && err != EINVAL)
            WriteError(fileName, "", err);
    }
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
    content.reserve(static_cast<std::size_t>(st.st_size));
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
