#pragma once

// The packages of a folder, found without loading any: each file's records, or why it
// cannot be loaded. A cache file keeps the records of files already read, so that listing
// a folder again reads only the files that changed.

#include <tavik/platform/base/Export.h>
#include <tavik/platform/packagefiles/PackageRecords.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Tavik {

/// What a file of a folder listing is.
enum TDiscoveredKind : std::uint8_t {
    dkPackage,        ///< a package this library can load
    dkOtherInterface, ///< a package built for another interface version: it would be refused
    dkNotPackage,     ///< a file that cannot be read as a package
};

/// One file of a folder listing.
struct TAVIK_API TDiscoveredPackage {
    /// The folder (with its trailing separator) followed by the file's name.
    std::string FileName;
    /// Whether it is a package this library can load, one of another interface version, or
    /// no package at all.
    TDiscoveredKind Kind = dkNotPackage;
    /// Why it cannot be loaded; empty for dkPackage.
    std::string Reason;
    /// Its records (description, metadata with the activation, units, declarations, ...) for
    /// dkPackage and dkOtherInterface; for dkNotPackage only FileName and FileId are set.
    TPackageInfo Info;
};

/// Lists the files of `folder` whose names end in ".bpl" (ASCII letter case ignored) and
/// that are regular files (symbolic links followed), sorted by name, with what each holds,
/// read without loading any. With a `cacheFile`, a file whose path, device, inode, size and
/// modification time equal those of its entry there is not read again; the cache is
/// rewritten (atomically, keeping the entries of other folders) when anything of this folder
/// changed. A cache file that is missing, damaged or of another format is ignored and
/// rewritten; one that cannot be written is left as it is. `filesRead`, when given, receives
/// the number of files read rather than taken from the cache.
/// @throws EInOutError naming the folder when it cannot be listed.
TAVIK_API std::vector<TDiscoveredPackage> ListPackageFolder(const std::string& folder,
                                                            const std::string& cacheFile = {},
                                                            std::size_t* filesRead = nullptr);

} // namespace Tavik
