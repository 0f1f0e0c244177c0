#pragma once

/// \file
/// File names: comparing, splitting, joining and expanding POSIX paths.

#include <tavik/platform/base/Export.h>

#include <string>
#include <string_view>

// File-name functions. Paths are POSIX paths: the separator is '/', there are
// no drives, and "absolute" means "begins with '/'". Everything here is lexical
// (no symbolic link is followed, no file needs to exist) except GetCurrentDir
// and SetCurrentDir.

namespace Tavik {

/// The path separator.
inline constexpr char PathDelim = '/';

/// Compares two file names as the framework compares them: ASCII letters
/// without regard to case, every other byte by value. Returns <0, 0 or >0.
TAVIK_API int AnsiCompareFileName(std::string_view a, std::string_view b);

/// True when AnsiCompareFileName(a, b) == 0.
TAVIK_API bool AnsiSameFileName(std::string_view a, std::string_view b);

/// Why `fileName` cannot be handed to the system to open a file: the system takes a name
/// up to its first NUL byte, so a name holding one would open the file of its first part
/// under a name that is not its own. Returns that reason ("the file name holds a NUL
/// byte") for such a name and the empty text for every other one; callers put it into
/// their own message, which names the file and the operation.
TAVIK_API std::string WhyNoSystemFileName(std::string_view fileName);

/// The absolute form of `fileName`: a relative name is taken against the current
/// directory; empty steps, "." and ".." are resolved lexically (".." above the
/// root stays at the root); a trailing separator stays. A name ending in "." or
/// ".." names that folder, without a trailing separator. The empty name gives
/// the empty name. ExpandFileName("*") is the current directory followed by "/*".
TAVIK_API std::string ExpandFileName(std::string_view fileName);

/// The leading part of `fileName` up to and including its last separator; empty
/// when it has none.
TAVIK_API std::string ExtractFilePath(std::string_view fileName);

/// The part of `fileName` after its last separator (all of it when there is none).
TAVIK_API std::string ExtractFileName(std::string_view fileName);

/// The extension of the last part of `fileName`, from its last '.' on ("a.tar.gz"
/// gives ".gz"); empty when the last part has no '.'. As on the platform, a name
/// whose only '.' is its first character (".profile"), "." and ".." have none.
TAVIK_API std::string ExtractFileExt(std::string_view fileName);

/// `fileName` with the extension that ExtractFileExt finds replaced by
/// `extension` (which brings its own '.'); the empty extension drops it. A name
/// without an extension gets `extension` appended.
TAVIK_API std::string ChangeFileExt(std::string_view fileName, std::string_view extension);

/// A path that names `fileName` when taken against the folder `baseFolder`.
/// Both are first made absolute with ExpandFileName. `baseFolder` is a folder
/// whether or not it ends in a separator. The result is one ".." step for each
/// folder of the base below the longest common leading run of folders (folder
/// names compared with AnsiSameFileName), then the remaining folders of
/// `fileName` and its last part; a trailing separator of `fileName` stays, so
/// the base folder itself, written with its separator, gives the empty path. An empty
/// `fileName` gives the empty path; an empty `baseFolder` gives `fileName` unchanged.
TAVIK_API std::string ExtractRelativePath(std::string_view baseFolder, std::string_view fileName);

/// `path` with a separator at its end (added when missing). The empty path stays empty.
TAVIK_API std::string IncludeTrailingPathDelimiter(std::string_view path);

/// The process's current directory, without a trailing separator (except for
/// the root); empty when it cannot be determined (for instance when it was removed).
TAVIK_API std::string GetCurrentDir();

/// Makes `folder` the process's current directory. Returns false, and leaves the
/// current directory as it was, when that fails (no such folder, not a folder,
/// the empty name).
TAVIK_API bool SetCurrentDir(std::string_view folder);

} // namespace Tavik
