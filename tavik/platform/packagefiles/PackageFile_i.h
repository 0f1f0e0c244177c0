#pragma once

// Reading a package file's records without loading it.
//
// The records live in the package's own ELF section, RecordsSection, which
// tavik_add_package (cmake/TavikPackage.cmake) lays out in assembly. A note in the
// package's notes (owner RecordsNoteOwner, type RecordsNoteType) tells where they lie: its
// 8-byte description is the distance from the description's own address to the records'
// (signed), then their size, so that the reader finds them from the program headers at the
// file's start; the section headers, at its end, are read only for a package built before
// the note existed, or one whose notes the reader cannot vouch for. All numbers are 32-bit in the file's byte
// order; offsets count from the start of the records:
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
// then METADATA (kind metadata) when the package declares any, DECLARATIONS (kind
// declarations) when it gives a declarations file, then the author's RESOURCES; the reader
// looks each up by name and kind. A package without METADATA (all
// built before it existed) declares nothing; a reader that does not know the kind lists
// it like any record, so the format version stays 1.
//
// The reader trusts nothing in the file: every offset and size is checked against the
// file's size and the section's before anything is read or allocated, and nothing is
// allocated beyond what the file really holds.

#include <tavik/platform/packagefiles/PackageRecords.h>

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Tavik::PackageFile {

inline constexpr char RecordsSection[] = ".tavik.package";
inline constexpr char RecordsNoteOwner[] = "Tavik";
inline constexpr std::uint32_t RecordsNoteType = 1;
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
inline constexpr std::uint64_t MaxNotesSize = 1u << 20;
inline constexpr std::uint64_t MaxStringTableSize = 16u << 20;
inline constexpr std::uint64_t MaxDynamicSize = 1u << 20;
inline constexpr std::uint64_t MaxSymbolTableSize = 64u << 20;

/// What to read of a package file.
enum TReadParts : unsigned {
    rpRecords = 1u << 0, ///< description, interface version, units, the resource table
    rpDynamic = 1u << 1, ///< required libraries, RPATH, RUNPATH
    /// what the package declares (with rpRecords): the clients of its form records and of
    /// its DECLARATIONS record; a load does without them
    rpDeclarations = 1u << 2,
};

/// An open package file whose ELF header and program headers are read and checked; its
/// section headers are read when a part asked for needs them.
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
    // A part of the file.
    struct TRange {
        std::uint64_t Offset = 0;
        std::uint64_t Size = 0;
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
    void ReadHeader();
    void ReadProgramHeaders(std::uint64_t offset, std::uint64_t entrySize, std::uint64_t count);
    /// The program header `i`: type, file offset, address, size in the file, alignment.
    struct TSegment {
        std::uint32_t Type = 0;
        std::uint64_t Offset = 0;
        std::uint64_t Address = 0;
        std::uint64_t FileSize = 0;
        std::uint64_t Align = 0;
    };
    TSegment Segment(std::size_t i) const;
    /// Where the loaded bytes [address, address + size) lie in the file; false when no
    /// loaded segment's file part holds all of them.
    bool FileOffsetOf(std::uint64_t address, std::uint64_t size, std::uint64_t& offset) const;
    void ReadRecordsNote(const TSegment& notes);
    void ReadSections();
    std::uint64_t Number(const unsigned char* p, std::size_t size) const;
    void ReadRecordTable();
    std::string_view RecordBytes(std::uint64_t offset, std::uint64_t size, std::string& storage) const;
    /// The dynamic section's bytes; false when the file has none.
    bool DynamicBytes(std::string_view& dynamic, std::string& storage);
    /// The value of the first entry `tag` of `dynamic`; none when it has no such entry.
    std::optional<std::uint64_t> DynamicValue(std::string_view dynamic, std::uint64_t tag) const;
    /// The NUL-ended text at `offset` of the dynamic string table `table`.
    std::string_view DynamicText(std::string_view table, std::uint64_t offset) const;
    /// The string table of `dynamic`: from its own entries when the program headers gave it,
    /// else the section it is linked to.
    std::string_view DynamicStrings(std::string_view dynamic, std::string& storage);
    void ReadDynamic(TPackageInfo& info);
    /// The declarations of the form records and the DECLARATIONS record, into `info`.
    void ReadDeclarations(TPackageInfo& info);
    /// The string table of the section `link` names.
    std::string_view LinkedStrings(std::uint32_t link, const char* what, std::string& storage) const;

    std::string FFileName;
    TPackageFileId FFileId;
    struct stat FStatus {};
    std::uint64_t FFileSize = 0;
    // The first bytes of the file, read once; the views into them (FSegments,
    // FRecordsHead, and what Bytes returns) last as long as this object.
    std::unique_ptr<char[]> FHead;
    std::size_t FHeadSize = 0;
    // The section header table's place, from the ELF header.
    std::uint64_t FSectionsOffset = 0;
    std::uint64_t FSectionEntrySize = 0;
    std::uint64_t FSectionCount = 0;
    std::uint64_t FSectionNamesIndex = 0;
    // The program headers, as the file holds them.
    std::string_view FSegments;
    std::string FSegmentsStorage;
    std::size_t FSegmentEntrySize = 0;
    std::vector<TSection> FSections;
    // Where the records lie (found by their note, or by the section's name), and the
    // dynamic section (by its program header, or by its section).
    TRange FRecords;
    TRange FDynamic;
    std::string_view FRecordsHead; // the first bytes of the records
    std::string FRecordsStorage;   // where they are kept when they lie past the file's start
    std::vector<TEntry> FEntries;
    // Why the notes did not give the records' place, when they might have: the message
    // when the section headers do not give it either.
    std::string FNoteDoubt;
    int FHandle = -1;
    std::uint32_t FRecordsType = 0; // the records section's type (SHT_NOBITS holds nothing)
    std::uint32_t FDynamicLink = 0; // the dynamic section's string table index
    std::uint32_t FInterfaceVersion = 0;
    bool FIs64 = true;
    bool FBigEndian = false;
    bool FSectionsRead = false;
    bool FHaveRecords = false;
    bool FRecordsByNote = false;
    bool FHaveDynamic = false;
    bool FDynamicBySegment = false;
    bool FRecordsRead = false;
};

} // namespace Tavik::PackageFile
