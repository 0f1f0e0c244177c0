#pragma once

// Who may change a file: the owners the process trusts (root and the user it runs as), and
// the text that names a user in a message.

#include <tavik/platform/base/Export.h>

#include <sys/stat.h>
#include <sys/types.h>

#include <string>

namespace Tavik {

/// Whether `uid` is root or the user the process runs as (its effective user): the only
/// owners whose files and links the process takes as its own.
bool TrustedOwner(uid_t uid) noexcept;

/// Why a symbolic link with the status `link` (its lstat) must not be followed by a write:
/// it belongs to a user other than root and the user the process runs as, who could make
/// it point anywhere. Empty for a link of root or of that user and for anything that is no
/// link. The reason names the owner: "it is a symbolic link of user mallory (uid 1001)".
/// Raises std::bad_alloc only.
std::string WhyLinkNotFollowed(const struct stat& link);

/// "user <name> (uid N)", or "uid N" for a user the system does not know. Raises
/// std::bad_alloc only.
TAVIK_API std::string UserText(uid_t uid);

} // namespace Tavik
