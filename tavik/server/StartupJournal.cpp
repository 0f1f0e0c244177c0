#include <tavik/server/StartupJournal_i.h>

#include <tavik/platform/base/FileUtils.h>
#include <tavik/platform/base/SysUtils.h>
#include <tavik/platform/packagefiles/PackageTrace_i.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

namespace Tavik {

namespace {

const char* const JournalHead = "Tavik loading journal 1\n";
const char* const GroupTag = "group=";
const char* const KeyTag = "key=";
constexpr std::size_t MaxJournalSize = 65536;

// The value of the line of `text` at `at` that begins with `tag`, and `at` moved past the
// line; false when no such complete line is there.
bool TakeLine(std::string_view text, std::size_t& at, std::string_view tag, std::string& value) {
    if (text.compare(at, tag.size(), tag) != 0)
        return false;
    const std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos)
        return false;
    value.assign(text.substr(at + tag.size(), end - at - tag.size()));
    at = end + 1;
    return true;
}

} // namespace

std::string StoppedWhileLoadingMessage(const std::string& fileName) {
    return fileName + " was not loaded: the host stopped while loading it last time";
}

std::string StillSkippedMessage(const std::string& fileName) {
    return fileName +
           " was not loaded: the host stopped while loading it at an earlier start; it is skipped until "
           "it is loaded again";
}

std::string TStartupJournal::FileNameFor(const std::string& configuration) {
    return configuration + ".loading";
}

TStartupJournal::TStartupJournal(const std::string& configuration) {
    if (configuration.empty())
        return;
    const std::string name = FileNameFor(configuration);
    const int fd = ::open(name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT)
            FFileName = name;
        return;
    }
    struct stat held {
    }, named{};
    if (::fstat(fd, &held) != 0 || !S_ISREG(held.st_mode) || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Its writer lives: another process loads this configuration now.
        ::close(fd);
        return;
    }
    std::string text;
    char buffer[4096];
    for (ssize_t n; text.size() <= MaxJournalSize && (n = ::read(fd, buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    std::size_t at = std::char_traits<char>::length(JournalHead);
    std::string group, key;
    // A shorter entry written over a longer one is padded with line feeds.
    if (text.compare(0, at, JournalHead) == 0 && TakeLine(text, at, GroupTag, group) &&
        TakeLine(text, at, KeyTag, key) && text.find_first_not_of('\n', at) == std::string::npos &&
        !key.empty()) {
        FSkippedGroup = std::move(group);
        FSkippedKey = std::move(key);
    }
    // Removed while locked, and only when the name still is the file that was read.
    if (::lstat(name.c_str(), &named) == 0 && named.st_dev == held.st_dev && named.st_ino == held.st_ino)
        ::unlink(name.c_str());
    ::close(fd);
    FFileName = name;
}

TStartupJournal::~TStartupJournal() {
    if (FLock < 0)
        return;
    ::unlink(FFileName.c_str());
    ::close(FLock);
}

bool TStartupJournal::Skipped(const std::string& group, const std::string& key) const {
    return !FSkippedKey.empty() && group == FSkippedGroup && AnsiSameText(key, FSkippedKey);
}

void TStartupJournal::Enter(const std::string& group, const std::string& key) {
    if (FFileName.empty())
        return;
    std::string text = JournalHead;
    text += GroupTag;
    text += group;
    text += '\n';
    text += KeyTag;
    text += key;
    text += '\n';
    try {
        if (FLock < 0) {
            FLock = ReplaceFileLocked(FFileName, text);
            FSize = text.size();
            return;
        }
        // The journal is rewritten in place by one write, which the process's death cannot
        // cut in two; a rename for each package would cost more than many a package's load.
        if (text.size() < FSize)
            text.append(FSize - text.size(), '\n');
        if (::pwrite(FLock, text.data(), text.size(), 0) != static_cast<ssize_t>(text.size()))
            throw EInOutError("Cannot write \"" + FFileName + "\": " + std::strerror(errno));
        FSize = text.size();
    } catch (const std::exception& e) {
        // The load goes on unguarded: a folder that cannot take the journal is no reason to
        // load nothing.
        if (PackageTracing())
            TracePackageStep(key, std::string("the start-up journal cannot be written: ") + e.what());
        if (FLock >= 0) {
            ::unlink(FFileName.c_str());
            ::close(FLock);
            FLock = -1;
        }
        FFileName.clear();
    }
}

} // namespace Tavik
