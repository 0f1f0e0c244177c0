#pragma once

/// \file
/// The journal of a configuration's load: while LoadFromIniFile loads the packages of a
/// configuration file, the file "<configuration>.loading" beside it names the package being
/// loaded. A package whose start-up kills the host (a crash, an exit, a kill) leaves the
/// journal behind; the next load finds it, skips that package and says why, so that the host
/// starts again instead of dying at every start.
///
/// Every package that killed a start stays skipped, however many there are: the file
/// "<configuration>.skipped" lists them from the start that found them until a save marks
/// them in the configuration's section "Tavik Skipped" (and removes the list), and later
/// loads skip them quietly until each is loaded again on purpose.
///
/// Both files count only when they belong to the user the process runs as and no one else
/// can write them, and the journal only while it is still the file at its name once it is
/// locked: a file that someone else planted, or that a host which finished meanwhile has just
/// removed, skips nothing. The journal is readable by its owner alone, so that no one else
/// can hold its lock. What keeps the guard from working is said, never raised.

#include <tavik/platform/base/Export.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace Tavik {

/// Why a package of the configuration was skipped: the journal named it.
std::string StoppedWhileLoadingMessage(const std::string& fileName);
/// Why a package of the configuration was skipped: it killed an earlier start, and it has
/// not been loaded on purpose since.
TAVIK_API std::string StillSkippedMessage(const std::string& fileName);
/// Why a package of the configuration is not loaded: the user switched it off
/// (TNotLoadedPackage::SwitchedOff): "switched off".
TAVIK_API extern const char* const SwitchedOffMessage;

/// What a journal file says: the packages skipped since they killed a start, and the
/// package whose load was under way (empty when none). Names are absolute file names.
struct TJournalContent {
    std::vector<std::string> Skipped;
    std::string Loading;
};

/// The text of a journal file with `content`: a head line, one "skipped=" line per skipped
/// package, then a "loading=" line when one loads. A backslash and a line feed in a name are
/// written as "\\" and "\n".
TAVIK_API std::string JournalText(const TJournalContent& content);
/// Reads the text of a journal file into `content`. Line feeds after the last line are
/// padding. False, with `content` empty, for anything that is not such a text as JournalText
/// writes (another head, an unknown or empty line, an empty name, a name cut short, a bad
/// escape, a "loading=" line that is not the last).
TAVIK_API bool ParseJournalText(std::string_view text, TJournalContent& content);

/// What reading a journal file found.
struct TJournalFile {
    enum TState {
        jfNone,    ///< nothing at the name, or a file that is gone from it meanwhile
        jfRead,    ///< read; Content holds what it says, when Valid
        jfBusy,    ///< its writer still holds its lock: another process loads now
        jfRefused, ///< not to be trusted or not readable: Problem says why
    };
    TState State = jfNone;
    bool Valid = false; ///< the text is a journal's (jfRead only)
    TJournalContent Content;
    std::string Problem;
};

/// Reads the journal file `name`, which the caller opened as `fd` (read only, without
/// following a link; the descriptor is closed here). The file counts when it is a regular
/// file of the user the process runs as that no one else can write, and, once its lock is
/// taken (when `lock`), is still the file at `name`; a file that counts is removed from the
/// name when `remove`. Raises std::bad_alloc only.
TAVIK_API TJournalFile ReadJournalFile(const std::string& name, int fd, bool lock, bool remove);

/// One load of a configuration file, journaled. Made before the first package loads; Enter
/// before each package, and the journal goes when the object does. The first Enter creates
/// the journal as a save writes a file (a locked temporary file renamed over the name), the
/// later ones rewrite it in place with one write, padded with line feeds: either way the
/// journal holds one whole entry whenever the process dies. A journal that cannot be kept
/// (a read-only folder, something else at its name, a file of another user) leaves the load
/// unguarded, says so in Problems and the trace, and changes nothing else: no operation here
/// raises.
class TAVIK_API TStartupJournal {
public:
    /// Reads the list of skipped packages and the journal of `configuration` (empty: nothing
    /// is journaled) that an earlier load left. A journal whose writer still lives (another
    /// process loading the same configuration now: it holds the journal's lock) is left alone,
    /// and this load journals nothing. A journal of a dead writer is read and removed; what it
    /// names is Stopped() and joins the list, which is written at once.
    explicit TStartupJournal(const std::string& configuration);
    /// Removes the journal that this load wrote.
    ~TStartupJournal();
    TStartupJournal(const TStartupJournal&) = delete;
    TStartupJournal& operator=(const TStartupJournal&) = delete;

    /// The package whose load the last start did not survive; empty when none.
    const std::string& Stopped() const { return FStopped; }
    /// Every package skipped since it killed a start and not yet marked in the
    /// configuration, Stopped() included.
    const std::vector<std::string>& Skipped() const { return FSkipped; }
    /// Names the package about to load.
    void Enter(const std::string& fileName);
    /// What kept the guard from working so far, one line each, naming the file and why.
    const std::vector<std::string>& Problems() const { return FProblems; }

    /// The journal's file name for `configuration`.
    static std::string FileNameFor(const std::string& configuration);
    /// The file name of the list of skipped packages for `configuration`.
    static std::string SkippedFileNameFor(const std::string& configuration);
    /// Takes `fileName` off the list of skipped packages of `configuration`: it was loaded on
    /// purpose. Returns what kept the list from being rewritten, or an empty text.
    static std::string Forget(const std::string& configuration, const std::string& fileName);
    /// Removes the list of skipped packages of `configuration`: a save has marked them in it.
    /// Returns what kept the list from going, or an empty text.
    static std::string Marked(const std::string& configuration);

private:
    void Refuse(const std::string& problem);

    std::string FFileName; ///< empty when this load journals nothing
    int FLock = -1;        ///< the journal, open and locked once this load wrote it
    std::size_t FSize = 0; ///< the bytes it holds
    std::string FStopped;
    std::vector<std::string> FSkipped;
    std::vector<std::string> FProblems;
};

} // namespace Tavik
