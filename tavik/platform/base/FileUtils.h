#pragma once

/// \file
/// Files on disk: replacing a file's content atomically, opening and reading regular files.

#include <tavik/platform/base/Export.h>

#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace Tavik {

/// Replaces the content of `fileName` with `content` so that, whatever happens
/// (an error, a crash, a power cut), the file afterwards holds either its whole
/// old content or the whole new one.
///
/// The content goes to a new temporary file in the same folder (created
/// exclusively, with the permissions of the file it replaces, or 0644 less the
/// umask for a new file), is flushed to the disk, and the temporary file is then
/// renamed over `fileName`, whose folder is flushed too. A symbolic link is
/// followed: the file it points to is replaced, the link stays; a link that belongs to
/// another user than root and the process's own is refused, never followed
/// (WhyLinkNotFollowed).
///
/// The temporary file (".<name>.tmp-" and 8 letters or digits) is locked (flock) by
/// the save from its creation to the rename; a save first removes the temporary
/// files of `fileName` that no one holds locked, which killed saves left, and leaves
/// those of saves still running alone.
/// @throws EInOutError naming the file and the reason (the system's error text, or the
///         link's owner) when any step fails; the temporary file is removed and the old
///         file is left as it was.
TAVIK_API void WriteFileAtomically(const std::string& fileName, std::string_view content);

/// Replaces the content of `fileName` with `content` as WriteFileAtomically does (the same
/// locked temporary file renamed over it, the same clean-up, a link followed or refused
/// alike), but without flushing to the disk: afterwards the file holds the old or the new
/// content whatever becomes of the process, not after a power cut. For a small file that
/// says what a process is doing while it does it: a new file is made readable and writable
/// by its owner alone (0600), since anyone who can open it could hold its lock. Returns a descriptor
/// (close-on-exec) of the new file that holds its lock (flock) until it is closed, at the latest when the
/// process dies: a process that can lock the file knows its writer is gone.
/// @throws EInOutError as WriteFileAtomically does; nothing is then held.
TAVIK_API int ReplaceFileLocked(const std::string& fileName, std::string_view content);

/// Opens `fileName` for reading, refusing anything but a regular file before anything can
/// block: a FIFO without a writer, a terminal or another device, a folder, a socket is
/// never read, and opening it neither waits nor makes it the controlling terminal.
/// Returns the descriptor (close-on-exec; opened O_NONBLOCK, which a regular file ignores) with `status`
/// filled by fstat, or -1 with `why` saying what failed: the system's error text (errno kept: ENOENT for a
/// missing file) or what the file is instead ("it is a FIFO, not a regular file"; errno EISDIR for a folder,
/// EINVAL for the rest).
TAVIK_API int OpenRegularFile(const std::string& fileName, struct stat& status, std::string& why);

/// Reads the whole of `fileName` into `content`. Returns false, with `content`
/// empty, when there is no such file (the empty name included).
/// Only a regular file is read (OpenRegularFile), and at most `maxSize` bytes of it.
/// @throws EInOutError naming the file and the reason when the file exists but
///         cannot be read (a folder, a FIFO or a device, no permission, an I/O error),
///         or holds more than `maxSize` bytes (then nothing beyond them is read).
TAVIK_API bool ReadWholeFile(const std::string& fileName, std::string& content,
                             std::uint64_t maxSize = UINT64_MAX);

} // namespace Tavik
