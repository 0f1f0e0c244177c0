#include <tavik/server/StartupJournal_i.h>

#include <tavik/platform/base/FileOwners_i.h>
#include <tavik/platform/base/FileUtils.h>
#include <tavik/platform/base/SysUtils.h>
#include <tavik/platform/packagefiles/PackageTrace_i.h>
#include <tavik/platform/trust/FileTrust_i.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace Tavik {

namespace {

const char* const JournalHead = "Tavik loading journal 2\n";
constexpr std::string_view SkippedTag = "skipped=";
constexpr std::string_view LoadingTag = "loading=";
// Both tags are cut off a line by one length.
static_assert(SkippedTag.size() == LoadingTag.size());
// A list of a thousand skipped packages in deep folders fits many times over.
constexpr std::size_t MaxJournalSize = std::size_t{1} << 20;

void AppendEscaped(std::string& text, std::string_view name) {
    for (const char c : name) {
        if (c == '\\')
            text += "\\\\";
        else if (c == '\n')
            text += "\\n";
        else
            text += c;
    }
}

// The name that the escaped `line` stands for; false for a bad escape.
bool Unescaped(std::string_view line, std::string& name) {
    name.clear();
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] != '\\') {
            name += line[i];
            continue;
        }
        if (++i == line.size())
            return false;
        if (line[i] == '\\')
            name += '\\';
        else if (line[i] == 'n')
            name += '\n';
        else
            return false;
    }
    return true;
}

std::string ModeText(mode_t mode) {
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Why the file with the status `held` is no journal to trust; empty when it is one.
std::string WhyUntrusted(const struct stat& held) {
    if (!S_ISREG(held.st_mode))
        return "it is no regular file";
    if (held.st_uid != ::geteuid())
        return "it belongs to " + UserText(held.st_uid) + ", not to the user the host runs as";
    if (held.st_mode & S_IWOTH)
        return "every user can write it (mode " + ModeText(held.st_mode) + ")";
    if (held.st_mode & S_IWGRP) {
        TFileTrustCache cache;
        if (!cache.PrivateGroup(held.st_uid, held.st_gid))
            return "its group can write it (mode " + ModeText(held.st_mode) + ")";
    }
    return {};
}

// Opens a journal file for ReadJournalFile; -1 with errno set when that fails.
int OpenJournal(const std::string& name) {
    return ::open(name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
}

// What opening `name` failed with, as a journal's problem; empty when there is nothing at it.
std::string WhyNotOpened(int err) {
    if (err == ENOENT)
        return {};
    if (err == ELOOP)
        return "it is a symbolic link";
    return std::strerror(err);
}

// Reads the journal file `name` (none there: nothing is read).
TJournalFile ReadNamed(const std::string& name, bool lock, bool remove) {
    const int fd = OpenJournal(name);
    if (fd >= 0)
        return ReadJournalFile(name, fd, lock, remove);
    TJournalFile file;
    file.Problem = WhyNotOpened(errno);
    if (!file.Problem.empty())
        file.State = TJournalFile::jfRefused;
    return file;
}

// "<name> cannot be used: <why>; <consequence>".
std::string Problem(const std::string& name, const std::string& why, const char* consequence) {
    return "The start-up journal " + QuotedForMessage(name) + " cannot be used: " + why + "; " + consequence;
}

const char* const Unguarded = "this start is not guarded against packages that kill it";
const char* const NotRemembered = "the packages that killed a start are not remembered past this one";

// Writes the list `skipped` to `name`, or removes it when the list is empty; what kept it
// from that, or empty.
std::string WriteList(const std::string& name, const std::vector<std::string>& skipped) {
    struct stat named {};
    const bool exists = ::lstat(name.c_str(), &named) == 0;
    if (exists && !S_ISREG(named.st_mode))
        return Problem(name, "something else than a file holds its name", NotRemembered);
    // A list that others could have written goes, so that the new one does not keep its mode.
    if ((exists && (skipped.empty() || !WhyUntrusted(named).empty())) && ::unlink(name.c_str()) != 0)
        return Problem(name, std::string("it cannot be removed: ") + std::strerror(errno), NotRemembered);
    if (skipped.empty())
        return {};
    try {
        ::close(ReplaceFileLocked(name, JournalText({skipped, {}})));
    } catch (const std::exception& e) {
        return Problem(name, e.what(), NotRemembered);
    }
    return {};
}

void Trace(const std::string& problem) {
    if (PackageTracing())
        TracePackageStep("start-up journal", problem);
}

} // namespace

const char* const SwitchedOffMessage = "switched off";

std::string StoppedWhileLoadingMessage(const std::string& fileName) {
    return fileName + " was not loaded: the host stopped while loading it last time";
}

std::string StillSkippedMessage(const std::string& fileName) {
    return fileName +
           " was not loaded: the host stopped while loading it at an earlier start; it is skipped until "
           "it is loaded again";
}

std::string JournalText(const TJournalContent& content) {
    std::string text = JournalHead;
    for (const std::string& name : content.Skipped) {
        text += SkippedTag;
        AppendEscaped(text, name);
        text += '\n';
    }
    if (!content.Loading.empty()) {
        text += LoadingTag;
        AppendEscaped(text, content.Loading);
        text += '\n';
    }
    return text;
}

bool ParseJournalText(std::string_view text, TJournalContent& content) {
    content = {};
    const std::string_view head = JournalHead;
    if (!text.starts_with(head))
        return false;
    // A shorter journal written over a longer one is padded with line feeds.
    const std::size_t last = text.find_last_not_of('\n');
    if (last == std::string_view::npos || last < head.size())
        return true;
    if (last + 1 == text.size())
        return false; // the last line is cut short
    std::string_view rest = text.substr(head.size(), last + 2 - head.size());
    std::string name;
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        const std::string_view line = rest.substr(0, end);
        rest.remove_prefix(end + 1);
        const bool loading = line.starts_with(LoadingTag);
        if ((!loading && !line.starts_with(SkippedTag)) || !content.Loading.empty() ||
            !Unescaped(line.substr(SkippedTag.size()), name) || name.empty()) {
            content = {};
            return false;
        }
        if (loading)
            content.Loading = std::move(name);
        else
            content.Skipped.push_back(std::move(name));
    }
    return true;
}

TJournalFile ReadJournalFile(const std::string& name, int fd, bool lock, bool remove) {
    TJournalFile file;
    struct stat held {
    }, named{};
    if (::fstat(fd, &held) != 0) {
        file.State = TJournalFile::jfRefused;
        file.Problem = std::strerror(errno);
        ::close(fd);
        return file;
    }
    if (file.Problem = WhyUntrusted(held); !file.Problem.empty()) {
        file.State = TJournalFile::jfRefused;
        ::close(fd);
        return file;
    }
    if (lock && ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        file.State = TJournalFile::jfBusy;
        return file;
    }
    // A writer that finished removed the name while it still held the lock: a file that is
    // no longer at the name, or no longer the one opened, was someone's who is done with it.
    if (::lstat(name.c_str(), &named) != 0 || !SameFile(held, named)) {
        ::close(fd);
        return file;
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
    file.State = TJournalFile::jfRead;
    file.Valid = text.size() <= MaxJournalSize && ParseJournalText(text, file.Content);
    if (remove)
        ::unlink(name.c_str());
    ::close(fd);
    return file;
}

std::string TStartupJournal::FileNameFor(const std::string& configuration) {
    return configuration + ".loading";
}

std::string TStartupJournal::SkippedFileNameFor(const std::string& configuration) {
    return configuration + ".skipped";
}

void TStartupJournal::Refuse(const std::string& problem) {
    Trace(problem);
    FProblems.push_back(problem);
}

TStartupJournal::TStartupJournal(const std::string& configuration) {
    if (configuration.empty())
        return;
    try {
        const std::string listName = SkippedFileNameFor(configuration);
        TJournalFile list = ReadNamed(listName, false, false);
        if (list.State == TJournalFile::jfRefused)
            Refuse(Problem(listName, list.Problem, "the packages it lists are not skipped"));
        else if (list.Valid)
            FSkipped = std::move(list.Content.Skipped);

        const std::string name = FileNameFor(configuration);
        TJournalFile journal = ReadNamed(name, true, false);
        if (journal.State == TJournalFile::jfRefused) {
            Refuse(Problem(name, journal.Problem, Unguarded));
            return;
        }
        if (journal.State == TJournalFile::jfBusy) {
            Refuse(Problem(name, "another process holds it: it loads this configuration now", Unguarded));
            return;
        }
        bool added = false;
        const auto add = [this, &added](std::string fileName) {
            if (std::none_of(FSkipped.begin(), FSkipped.end(),
                             [&](const std::string& known) { return AnsiSameText(known, fileName); })) {
                FSkipped.push_back(std::move(fileName));
                added = true;
            }
        };
        if (journal.Valid) {
            for (std::string& fileName : journal.Content.Skipped)
                add(std::move(fileName));
            FStopped = journal.Content.Loading;
            if (!FStopped.empty())
                add(FStopped);
        }
        // The list holds what the journal found before the journal goes, so that a death
        // from now on loses none of it; the journal of this load carries it too.
        if (added)
            if (const std::string problem = WriteList(listName, FSkipped); !problem.empty())
                Refuse(problem);
        if (journal.State == TJournalFile::jfRead) {
            // Removed only when the name still is the file that was read.
            const int fd = OpenJournal(name);
            if (fd >= 0)
                ReadJournalFile(name, fd, true, true);
        }
        FFileName = name;
    } catch (const std::bad_alloc&) {
        FFileName.clear();
    }
}

TStartupJournal::~TStartupJournal() {
    if (FLock < 0)
        return;
    // Removed while it is still locked: whoever locks it afterwards finds it gone from its
    // name and knows it for a finished load's.
    ::unlink(FFileName.c_str());
    ::close(FLock);
}

void TStartupJournal::Enter(const std::string& fileName) {
    if (FFileName.empty())
        return;
    try {
        std::string text = JournalText({FSkipped, fileName});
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
        try {
            Refuse(Problem(FFileName, e.what(), Unguarded));
        } catch (const std::bad_alloc&) {
        }
        if (FLock >= 0) {
            ::unlink(FFileName.c_str());
            ::close(FLock);
            FLock = -1;
        }
        FFileName.clear();
    }
}

std::string TStartupJournal::Forget(const std::string& configuration, const std::string& fileName) {
    if (configuration.empty())
        return {};
    const std::string name = SkippedFileNameFor(configuration);
    TJournalFile list = ReadNamed(name, false, false);
    if (!list.Valid)
        return {};
    std::vector<std::string>& skipped = list.Content.Skipped;
    const auto gone = std::remove_if(skipped.begin(), skipped.end(),
                                     [&](const std::string& known) { return AnsiSameText(known, fileName); });
    if (gone == skipped.end())
        return {};
    skipped.erase(gone, skipped.end());
    std::string problem = WriteList(name, skipped);
    if (!problem.empty())
        Trace(problem);
    return problem;
}

std::string TStartupJournal::Marked(const std::string& configuration) {
    if (configuration.empty())
        return {};
    std::string problem = WriteList(SkippedFileNameFor(configuration), {});
    if (!problem.empty())
        Trace(problem);
    return problem;
}

} // namespace Tavik
