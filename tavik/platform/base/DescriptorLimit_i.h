#pragma once

// The process's limit of open descriptors (RLIMIT_NOFILE), for the words of a load that ran
// short of descriptors and for the server's call that raises the limit. Internal to the tree.

#include <string>

namespace Tavik {

/// What a package load that failed for want of a descriptor (EMFILE) adds to its error: the
/// limit with its soft and hard values, that each loaded package holds a descriptor, and how
/// to raise the limit.
std::string DescriptorShortageText();

/// Raises the soft limit of open descriptors to the hard limit (to the system's ceiling,
/// fs.nr_open, when the hard limit is unlimited). Returns the soft limit in force afterwards.
/// @throws Exception naming the limit and the system's reason when it cannot be read or set.
unsigned long long RaiseDescriptorSoftLimit();

} // namespace Tavik
