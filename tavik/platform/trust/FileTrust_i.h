#pragma once

/// \file
/// Whether a file can be changed by someone else than the user the process runs as and root:
/// code loaded from such a file, or a save that follows such a link, would hand the process
/// to that someone.
///
/// The rule, applied to a file and to every folder of its real path (symbolic links
/// resolved) up to the root:
///
/// - Every item belongs to root or to the user the process runs as (effective user). The
///   owner of an item can change its mode at any time, and the owner of a folder can
///   replace what it holds, whatever the modes say now.
/// - No item is writable by others, that is its mode lets every user write it (o+w), or
///   lets its group write it (g+w) and that group is not its owner's private group. A private
///   group is the owner's primary group, named as the owner, with no other member: no
///   other user listed in it and no other user whose primary group it is. An item with an
///   access control list counts its group bits as the list's mask, so g+w on it always
///   counts.
///   Except a folder writable by others with the sticky bit (/tmp): the others may add
///   entries to it but not rename or remove entries of someone else, and its entry on the
///   path is held to the first rule like every item.

#include <tavik/platform/base/Export.h>

#include <sys/stat.h>
#include <sys/types.h>

#include <map>
#include <string>
#include <utility>

namespace Tavik {

/// The verdicts on folders and groups that checks have found, reused by the checks that
/// are given the same cache: a batch of loads checks each folder once. A cache is for one
/// batch; a folder changed meanwhile is not seen until the next one.
class TAVIK_API TFileTrustCache {
public:
    TFileTrustCache();
    ~TFileTrustCache();
    TFileTrustCache(const TFileTrustCache&) = delete;
    TFileTrustCache& operator=(const TFileTrustCache&) = delete;

    /// What the rule found about a folder of a real path, with every folder above it.
    struct TFolder {
        std::string Why; ///< why it or a folder above it fails; empty when they pass
    };
    /// The folder's verdict, checked now when the cache does not hold it. `folder` is an
    /// absolute path without symbolic links, without a trailing separator ("/" for the
    /// root).
    const TFolder& Folder(const std::string& folder);
    /// Whether `gid` is the private group of `uid` (see the rule above).
    bool PrivateGroup(uid_t uid, gid_t gid);

private:
    std::map<std::string, TFolder> FFolders;
    std::map<std::pair<uid_t, gid_t>, bool> FPrivateGroups;
};

/// Why the regular file open at `fd` (`status` its fstat) can be changed by others than
/// root and the user the process runs as by the rule above, or empty when it cannot. The file is judged by
/// its descriptor, its folders by the real path the system gives for it
/// (/proc/self/fd), so the verdict is on the very file that is open, wherever the name it
/// was opened by leads. The reason names the file or the folder and its owner or its mode:
/// "the folder /srv/x belongs to user bob (uid 1001), and only what root or the user the
/// process runs as owns is trusted", "the folder /tmp/x can be written by other users
/// (mode 0777)". Every folder's verdict is kept in
/// `cache`. Raises std::bad_alloc only.
std::string WhyWritableByOthers(int fd, const struct stat& status, TFileTrustCache& cache);

} // namespace Tavik
