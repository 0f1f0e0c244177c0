#pragma once

/// \file
/// The journal of a configuration's load: while LoadFromIniFile loads the packages of a
/// configuration file, the file "<configuration>.loading" beside it names the package being
/// loaded. A package whose start-up kills the host (a crash, an exit, a kill) leaves the
/// journal behind; the next load finds it, skips that package and says why, so that the host
/// starts again instead of dying at every start. The next save marks the package in the
/// configuration's section "Tavik Skipped", and later loads skip it quietly until it is loaded
/// again by hand.

#include <tavik/platform/base/Export.h>

#include <cstddef>
#include <string>

namespace Tavik {

/// Why a package of the configuration was skipped: the journal named it.
std::string StoppedWhileLoadingMessage(const std::string& fileName);
/// Why a package of the configuration was skipped: the configuration marks it, since the host
/// stopped while loading it at an earlier start.
TAVIK_API std::string StillSkippedMessage(const std::string& fileName);

/// One load of a configuration file, journaled. Made before the first package loads; Enter
/// before each package, and the journal goes when the object does. The first Enter creates
/// the journal as a save writes a file (a locked temporary file renamed over the name), the
/// later ones rewrite it in place with one write, padded with line feeds: either way the
/// journal holds one whole entry whenever the process dies. A journal that cannot be
/// written (a read-only folder, say) leaves the load unguarded but changes nothing else:
/// no operation here raises.
class TAVIK_API TStartupJournal {
public:
    /// Reads the journal of `configuration` (empty: nothing is journaled) that an earlier
    /// load left. A journal whose writer still lives (another process loading the same
    /// configuration now: it holds the journal's lock) is left alone, and this load
    /// journals nothing. A journal of a dead writer is read and removed; what it names is
    /// Skipped() when its content is a journal's.
    explicit TStartupJournal(const std::string& configuration);
    /// Removes the journal that this load wrote.
    ~TStartupJournal();
    TStartupJournal(const TStartupJournal&) = delete;
    TStartupJournal& operator=(const TStartupJournal&) = delete;

    /// Whether the earlier load stopped while it loaded the key `key` of group `group`
    /// (the key as the file holds it; the file's letter case rules for keys apply).
    bool Skipped(const std::string& group, const std::string& key) const;
    /// Names the package about to load: key `key` of group `group`.
    void Enter(const std::string& group, const std::string& key);

    /// The journal's file name for `configuration`.
    static std::string FileNameFor(const std::string& configuration);

private:
    std::string FFileName; ///< empty when this load journals nothing
    int FLock = -1;        ///< the journal, open and locked once this load wrote it
    std::size_t FSize = 0; ///< the bytes it holds
    std::string FSkippedGroup;
    std::string FSkippedKey;
};

} // namespace Tavik
