#pragma once

// Reading a package file's records without loading it.
//
// The records live in the package's own ELF section, RecordsSection, which
// tavik_add_package (cmake/TavikPackage.cmake) lays out in assembly. All numbers are
// 32-bit in the file's byte order; offsets count from the start of the section:
//
//   header   char Magic[8] = "TAVIKPKG"
//            u32  FormatVersion   1; a reader refuses a version it does not know
//            u32  HeaderSize      32 in version 1; later versions may append fields
//            u32  InterfaceVersion  TAVIK_INTERFACE_VERSION of the package's build
//            u32  EntryCount
//            u32  EntrySize       16 in version 1; later versions may append fields
//            u32  Reserved        0
//   entries  EntryCount entries of EntrySize bytes, starting at HeaderSize:
//            u32  Kind            a TResourceKind
//            u32  NameOffset      a NUL-ended ASCII name
//            u32  DataOffset
//            u32  DataSize
//   then the names and the data, in any order.
//
// tavik_add_package writes DESCRIPTION (kind text) first, UNITS (kind units) second,
// then METADATA (kind metadata) when the package declares any, then the author's
// RESOURCES; the reader looks each up by name and kind. A package without METADATA (all
// built before it existed) declares nothing; a reader that does not know the kind lists
// it like any record, so the format version stays 1.
//
// The reader trusts nothing in the file: every offset and size is checked against the
// file's size and the section's before anything is read or allocated, and nothing is
// allocated beyond what the file really holds.

#include <tavik/platform/packages/PackageRecords.h>

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Tavik::PackageFile {

inline constexpr char RecordsSection[] = ".tavik.package";
inline constexpr char RecordsMagic[8] = {'T', 'A', 'V', 'I', 'K', 'P', 'K', 'G'};
inline constexpr std::uint32_t RecordsFormatVersion = 1;
inline constexpr std::uint32_t MinHeaderSize = 32;
inline constexpr std::uint32_t MinEntrySize = 16;
inline constexpr char DescriptionName[] = "DESCRIPTION";
inline constexpr char UnitsName[] = "UNITS";
inline constexpr char MetadataName[] = "METADATA";

// Limits that keep damaged files from costing more than real packages ever need.
inline constexpr std::uint64_t MaxRecordsSize = 256u << 20;
inline constexpr std::uint32_t MaxEntries = 65536;
inline constexpr std::size_t MaxNameLength = 255;
inline constexpr std::uint64_t MaxSections = 65536;
inline constexpr std::uint64_t MaxStringTableSize = 16u << 20;
inline constexpr std::uint64_t MaxDynamicSize = 1u << 20;
inline constexpr std::uint64_t MaxSymbolTableSize = 64u << 20;

/// What to read of a package file.
enum TReadParts : unsigned {
    rpRecords = 1u << 0, ///< description, interface version, units, the resource table
    rpDynamic = 1u << 1, ///< required libraries, RPATH, RUNPATH
};

/// An open package file whose ELF header and section headers are read and checked.
/// Every failure raises EPackageError "Cannot read package <file>: <reason>".
class TPackageFile {
public:
    /// Opens `fileName` (OpenRegularFile: nothing that is no regular file is opened for
    /// good); `openName`, when given, is opened instead and `fileName` only names it in
    /// messages (a loaded package's /proc/self/fd name).
    explicit TPackageFile(const std::string& fileName, const std::string& openName = {});
    ~TPackageFile();

    /// The open descriptor, which from now on is the caller's to close.
    int TakeHandle();
    /// The identity of the open file.
    const TPackageFileId& FileId() const { return FFileId; }
    /// The status of the open file, as its open took it (fstat).
    const struct stat& Status() const { return FStatus; }
    TPackageFile(const TPackageFile&) = delete;
    TPackageFile& operator=(const TPackageFile&) = delete;

    /// Fills the parts of `info` that `parts` names.
    void Read(unsigned parts, TPackageInfo& info);
    /// The bytes of the record `name` (ASCII letter case ignored).
    std::string ReadResource(const std::string& name);

    /// One entry of a symbol table.
    struct TSymbol {
        std::string Name;
        unsigned Binding = 0; ///< STB_*
        unsigned Type = 0;    ///< STT_*
        bool Defined = false; ///< defined in the file (st_shndx is not SHN_UNDEF)
    };
    /// The entries of every section of ELF type `type` (SHT_DYNSYM or SHT_SYMTAB), in order;
    /// none when the file has no such section.
    std::vector<TSymbol> ReadSymbols(std::uint32_t type);
    /// The value of the first entry `tag` of the dynamic section (DT_FLAGS_1, ...), or 0.
    std::uint64_t ReadDynamicValue(std::uint64_t tag);
    /// The text the dynamic entry `tag` names (DT_SONAME), or "" when there is none.
    std::string ReadDynamicText(std::uint64_t tag);

private:
    struct TSection {
        std::uint32_t Name = 0;
        std::uint32_t Type = 0;
        std::uint64_t Offset = 0;
        std::uint64_t Size = 0;
        std::uint32_t Link = 0;
    };
    struct TEntry {
        std::uint32_t Kind = 0;
        std::string Name;
        std::uint32_t DataOffset = 0;
        std::uint32_t DataSize = 0;
    };

    [[noreturn]] void Fail(const std::string& reason) const;
    void ReadAt(std::uint64_t offset, void* buffer, std::size_t size) const;
    std::string ReadBytes(std::uint64_t offset, std::uint64_t size, const char* what) const;
    /// The bytes [offset, offset + size): a view into the file's start when they lie there,
    /// else read into `storage`.
    std::string_view Bytes(std::uint64_t offset, std::uint64_t size, const char* what,
                           std::string& storage) const;
    void ReadHeaderAndSections();
    std::uint64_t Number(const unsigned char* p, std::size_t size) const;
    void ReadRecordTable();
    std::string_view RecordBytes(std::uint64_t offset, std::uint64_t size, std::string& storage) const;
    void ReadDynamic(TPackageInfo& info);
    std::string ReadLinkedStrings(const TSection& section, const char* what) const;

    std::string FFileName;
    int FHandle = -1;
    TPackageFileId FFileId;
    struct stat FStatus {};
    std::uint64_t FFileSize = 0;
    // The first bytes of the file, read once into a buffer that the thread's next file
    // reuses: no allocation and no clearing of it for each package read.
    std::unique_ptr<char[]> FHead;
    std::size_t FHeadSize = 0;
    bool FIs64 = true;
    bool FBigEndian = false;
    std::vector<TSection> FSections;
    const TSection* FRecords = nullptr;
    const TSection* FDynamic = nullptr;
    bool FRecordsRead = false;
    std::string_view FRecordsHead; // the first bytes of the records section
    std::string FRecordsStorage;   // where they are kept when they lie past the file's start
    std::uint32_t FInterfaceVersion = 0;
    std::vector<TEntry> FEntries;
};

} // namespace Tavik::PackageFile
