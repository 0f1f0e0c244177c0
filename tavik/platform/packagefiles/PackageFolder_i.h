#pragma once

// The folder cache's file format, as far as the tree's own tools need it.

#include <tavik/platform/base/Export.h>

#include <cstdint>
#include <string_view>

namespace Tavik::Detail {

/// The checksum that closes a folder cache file: FNV-1a over 64-bit words, the tail byte by
/// byte, of everything before it. A file whose stored checksum differs is read as no cache.
TAVIK_API std::uint64_t FolderCacheChecksum(std::string_view bytes) noexcept;

} // namespace Tavik::Detail
