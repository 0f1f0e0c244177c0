/*
 * Reads a package's records, dynamic section and symbols from the bytes of its ELF file, without
 * loading it. The constructor opens the file, buffers its start and reads the ELF and program
 * headers, which may already tell where the records (by a note) and the dynamic section (by a
 * segment) lie. The section headers are read later, and only when one of these places is still
 * unknown or symbols are wanted. Offsets and sizes the file claims are checked against the file or
 * a limit before they are used. Read fills a TPackageInfo by parts, errors are thrown as
 * EPackageError through Fail, and the functions at the end each open a file for one call.
 */
#include <tavik/platform/packagefiles/PackageFile_i.h>

#include <tavik/platform/base/DescriptorLimit_i.h>
#include <tavik/platform/base/FileNames.h>
#include <tavik/platform/base/FileUtils.h>
#include <tavik/platform/packagefiles/PackageDeclarations_i.h>
#include <tavik/platform/packagefiles/PackageTrace_i.h>
#include <tavik/platform/packagefiles/PackageUnits.h>

#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <optional>
#include <system_error>

namespace Tavik::PackageFile {

namespace {

// How much of the records section one read fetches first: the header, the table, the
// names and the description of every real package fit.
constexpr std::size_t RecordsHeadSize = 4096;

// How much of the file before the section headers their read takes along.
constexpr std::uint64_t NameTableWindow = 1024;

// How much of the file's start the first read fetches: the ELF header, and in a small
// package the records, the dynamic section and its string table as well, which are then
// served without a read of their own.
constexpr std::size_t FileHeadSize = 16384;

// True when [offset, offset + size) lies within [0, limit), without wrapping around.
bool FitsIn(std::uint64_t offset, std::uint64_t size, std::uint64_t limit) {
    // Adding the two could wrap: offset 10 with size 2^64 - 1 sums to 9 and would seem to fit a
    // limit of 100, while comparing the size with the remaining 90 refuses it. An empty range at
    // the limit itself fits.
    return offset <= limit && size <= limit - offset;
}

std::string ErrorText(int error) {
    return std::error_code(error, std::generic_category()).message();
}

std::string Num(std::uint64_t value) {
    return std::to_string(value);
}

// Keeps empty parts: "a::b" gives "a", "" and "b", and an empty path gives one empty folder.
std::vector<std::string> SplitPath(std::string_view path) {
    std::vector<std::string> folders;
    std::size_t start = 0;
    // The comparison includes the end of the path so that the empty part after a trailing colon is
    // still added.
    while (start <= path.size()) {
        const std::size_t end = std::min(path.find(':', start), path.size());
        folders.emplace_back(path.substr(start, end - start));
        start = end + 1;
    }
    return folders;
}

// The step of a read of the file's records, for the package trace.
void TraceRead(unsigned parts, const TPackageInfo& info) {
    std::string step = "read";
    if (parts & rpRecords) {
        step += " the records: interface version " + std::to_string(info.InterfaceVersion) + ", " +
                std::to_string(info.Units.size()) + (info.Units.size() == 1 ? " unit" : " units");
        // The first unit opens the bracket and the last one closes it, so a package without units
        // gets no brackets.
        for (std::size_t i = 0; i < info.Units.size(); ++i)
            step += (i == 0 ? " (" : ", ") + info.Units[i] + (i + 1 == info.Units.size() ? ")" : "");
        step += ", description " + QuotedForMessage(info.Description);
    }
    if (parts & rpDynamic)
        step += std::string(parts & rpRecords ? ";" : "") +
                " the dynamic section: " + std::to_string(info.RequiredLibraries.size()) +
                " required libraries";
    TracePackageStep(info.FileName, step);
}

} // namespace

// openName lets the file be opened under another name, while messages and results keep showing
// fileName.
TPackageFile::TPackageFile(const std::string& fileName, const std::string& openName) : FFileName(fileName) {
    if (const std::string why = WhyNoSystemFileName(fileName); !why.empty())
        Fail(why);
    struct stat st {};
    std::string why;
    FHandle = OpenRegularFile(openName.empty() ? fileName : openName, st, why);
    // errno is taken as OpenRegularFile left it, so no other call may come in between. Running out
    // of descriptors gets an additional explanation.
    if (FHandle < 0)
        Fail(errno == EMFILE ? why + "; " + DescriptorShortageText() : why);
    // Device, inode, size and modification time together identify the file content these reads
    // belong to.
    FFileId = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
               static_cast<std::uint64_t>(st.st_size), st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
    // The status is that of the open file (OpenRegularFile's fstat).
    FStatus = st;
    // The bound for the range checks is the size at opening; a file that shrinks afterwards shows
    // up as an unexpected end in ReadAt.
    FFileSize = FFileId.Size;
    try {
        // A constructor that throws has no destructor run for its object, so the handle must be
        // closed here.
        ReadHeader();
    } catch (...) {
        ::close(FHandle);
        throw;
    }
}

TPackageFile::~TPackageFile() {
    // The handle is -1 once TakeHandle has given it away, and then it is the new owner's to close.
    if (FHandle >= 0)
        ::close(FHandle);
}

// Passes ownership of the descriptor to the caller. Do this after the last read, as everything
// beyond the buffered start of the file is read through FHandle.
int TPackageFile::TakeHandle() {
    const int handle = FHandle;
    FHandle = -1;
    return handle;
}

// ReadRecordTable cuts the text in front of the reason off again when it joins two reasons, so
// that wording must be changed in both places together.
void TPackageFile::Fail(const std::string& reason) const {
    if (PackageTracing())
        TracePackageStep(FFileName, "cannot read the records: " + reason);
    throw EPackageError("Cannot read package " + FFileName + ": " + reason);
}

void TPackageFile::ReadAt(std::uint64_t offset, void* buffer, std::size_t size) const {
    auto* p = static_cast<unsigned char*>(buffer);
    // Only a range that lies wholly in the buffered start is copied from it; one that crosses its
    // end is read from the file in full.
    if (FitsIn(offset, size, FHeadSize)) {
        std::memcpy(p, FHead.get() + offset, size);
        return;
    }
    // pread may deliver fewer bytes than asked for, so the loop advances by what came until
    // nothing is left. It is given the offset each time and does not depend on a file position.
    while (size > 0) {
        const ssize_t n = ::pread(FHandle, p, size, static_cast<off_t>(offset));
        if (n < 0) {
            // A signal interrupted the call before any byte was read; the same read is tried
            // again.
            if (errno == EINTR)
                continue;
            Fail(ErrorText(errno));
        }
        // Without this test a file that ends early would keep the loop running for ever.
        if (n == 0)
            Fail("unexpected end of file at offset " + Num(offset));
        p += n;
        offset += static_cast<std::uint64_t>(n);
        size -= static_cast<std::size_t>(n);
    }
}

// Callers have checked the range against the file's size, so what is allocated here
// exists in the file.
std::string TPackageFile::ReadBytes(std::uint64_t offset, std::uint64_t size, const char* what) const {
    if (!FitsIn(offset, size, FFileSize))
        Fail(std::string(what) + " (offset " + Num(offset) + ", size " + Num(size) +
             ") lies outside the file (" + Num(FFileSize) + " bytes)");
    std::string bytes(static_cast<std::size_t>(size), '\0');
    ReadAt(offset, bytes.data(), bytes.size());
    return bytes;
}

// Returns a view without copying when the range lies in the buffered start, and otherwise reads it
// into storage. The caller must keep storage alive and unchanged as long as it uses the view.
std::string_view TPackageFile::Bytes(std::uint64_t offset, std::uint64_t size, const char* what,
                                     std::string& storage) const {
    if (FitsIn(offset, size, FHeadSize))
        return {FHead.get() + offset, static_cast<std::size_t>(size)};
    storage = ReadBytes(offset, size, what);
    return storage;
}

// Reads a number in the file's byte order. The bytes 12 34 of a big-endian file give 0x1234 on
// every machine: a little-endian one loads 0x3412 and swaps it. FBigEndian must be set before the
// first call with more than one byte.
std::uint64_t TPackageFile::Number(const unsigned char* p, std::size_t size) const {
    switch (size) {
    case 2: {
        // Fields in the file need not be aligned for their type in memory, so the bytes are copied
        // and not read through a cast pointer.
        std::uint16_t v;
        std::memcpy(&v, p, 2);
        return FBigEndian != (std::endian::native == std::endian::big) ? __builtin_bswap16(v) : v;
    }
    case 4: {
        std::uint32_t v;
        std::memcpy(&v, p, 4);
        return FBigEndian != (std::endian::native == std::endian::big) ? __builtin_bswap32(v) : v;
    }
    case 8: {
        std::uint64_t v;
        std::memcpy(&v, p, 8);
        return FBigEndian != (std::endian::native == std::endian::big) ? __builtin_bswap64(v) : v;
    }
    default:
        return p[0];
    }
}

// Checks the header from the outside in: signature, identification bytes, then the full header,
// whose length depends on the class found in the identification. Each step makes sure that the
// bytes the next one reads are there.
void TPackageFile::ReadHeader() {
    if (FFileSize == 0)
        Fail("the file is empty");

    // One read fetches the file's start; the reads after it take what lies there from it.
    const auto headSize = static_cast<std::size_t>(std::min<std::uint64_t>(FFileSize, FileHeadSize));
    FHead = std::make_unique_for_overwrite<char[]>(headSize);
    ReadAt(0, FHead.get(), headSize);
    // Set only after the buffer is filled. While it is still zero, ReadAt goes to the file; set
    // earlier, ReadAt would copy the unfilled buffer onto itself.
    FHeadSize = headSize;
    // Sized for the larger 64-bit header; a shorter file fills only the front, and headerRead
    // tells how much of it counts.
    unsigned char header[sizeof(Elf64_Ehdr)] = {};
    const std::size_t headerRead =
        static_cast<std::size_t>(std::min<std::uint64_t>(FFileSize, sizeof header));
    ReadAt(0, header, headerRead);
    // A short file that begins with the ELF signature is called truncated further down; one
    // without it is called no ELF file, whatever its length.
    if (headerRead < SELFMAG || std::memcmp(header, ELFMAG, SELFMAG) != 0)
        Fail("not an ELF file");
    if (headerRead < EI_NIDENT)
        Fail("truncated ELF header (the file has " + Num(FFileSize) + " bytes)");
    if (header[EI_CLASS] != ELFCLASS64 && header[EI_CLASS] != ELFCLASS32)
        Fail("unsupported ELF class " + Num(header[EI_CLASS]));
    if (header[EI_DATA] != ELFDATA2LSB && header[EI_DATA] != ELFDATA2MSB)
        Fail("unsupported ELF byte order " + Num(header[EI_DATA]));
    // The macro below and Number depend on these two members, so they come before any header field
    // is read.
    FIs64 = header[EI_CLASS] == ELFCLASS64;
    FBigEndian = header[EI_DATA] == ELFDATA2MSB;
    const std::size_t headerSize = FIs64 ? sizeof(Elf64_Ehdr) : sizeof(Elf32_Ehdr);
    // A 32-bit file must have 52 bytes here, a 64-bit one 64.
    if (headerRead < headerSize)
        Fail("truncated ELF header (the file has " + Num(FFileSize) + " bytes)");

// Picks offset and width of a field by the file's class, since the 32-bit and 64-bit headers place
// the same fields differently.
#define TAVIK_EHDR(field)                                                                                    \
    (FIs64 ? Number(header + offsetof(Elf64_Ehdr, field), sizeof(Elf64_Ehdr::field))                         \
           : Number(header + offsetof(Elf32_Ehdr, field), sizeof(Elf32_Ehdr::field)))
    const std::uint64_t type = TAVIK_EHDR(e_type);
    const std::uint64_t phoff = TAVIK_EHDR(e_phoff);
    const std::uint64_t phentsize = TAVIK_EHDR(e_phentsize);
    const std::uint64_t phnum = TAVIK_EHDR(e_phnum);
    // The section fields are only stored. ReadSections checks them when it is needed, so a file
    // whose program headers tell enough can be read even if its section headers are missing.
    FSectionsOffset = TAVIK_EHDR(e_shoff);
    FSectionEntrySize = TAVIK_EHDR(e_shentsize);
    FSectionCount = TAVIK_EHDR(e_shnum);
    FSectionNamesIndex = TAVIK_EHDR(e_shstrndx);
#undef TAVIK_EHDR
    if (type != ET_DYN)
        Fail("not a shared library (ELF type " + Num(type) + ")");
    // A file without program headers (or with more than its header can count) is found out
    // by its sections alone.
    if (phnum != 0 && phnum != PN_XNUM)
        ReadProgramHeaders(phoff, phentsize, phnum);
}

// Keeps the table for later address lookups, then takes the first usable records note and the
// first dynamic segment from it.
void TPackageFile::ReadProgramHeaders(std::uint64_t offset, std::uint64_t entrySize, std::uint64_t count) {
    const std::size_t minEntry = FIs64 ? sizeof(Elf64_Phdr) : sizeof(Elf32_Phdr);
    // Entries may be larger than the known structure, as the table is walked by entrySize. The
    // upper bound also keeps count * entrySize small, since count comes from a 16-bit field.
    if (entrySize < minEntry || entrySize > 4 * minEntry)
        Fail("program headers of " + Num(entrySize) + " bytes are not ELF program headers");
    if (!FitsIn(offset, count * entrySize, FFileSize))
        Fail("the program header table (offset " + Num(offset) + ", " + Num(count) + " entries of " +
             Num(entrySize) + " bytes) lies outside the file (" + Num(FFileSize) + " bytes)");
    // The view points into FHead or FSegmentsStorage, both members, because FileOffsetOf still
    // needs the table after this method has returned.
    FSegments = Bytes(offset, count * entrySize, "the program header table", FSegmentsStorage);
    FSegmentEntrySize = static_cast<std::size_t>(entrySize);
    // The members above must be complete before this loop: ReadRecordsNote calls FileOffsetOf,
    // which searches the whole table, including loaded segments that stand after the note.
    for (std::size_t i = 0; i < count; ++i) {
        const TSegment segment = Segment(i);
        if (segment.Type == PT_NOTE && !FHaveRecords) {
            ReadRecordsNote(segment);
        } else if (segment.Type == PT_DYNAMIC && !FHaveDynamic) {
            FHaveDynamic = true;
            // Tells DynamicStrings to find the string table by its address; there is no section
            // link for a dynamic section found this way.
            FDynamicBySegment = true;
            FDynamic = {segment.Offset, segment.FileSize};
        }
    }
}

// Decodes the entry anew on each call and does not check the index, so callers have to stay within
// the table.
TPackageFile::TSegment TPackageFile::Segment(std::size_t i) const {
    const auto* p = reinterpret_cast<const unsigned char*>(FSegments.data()) + i * FSegmentEntrySize;
#define TAVIK_PHDR(field)                                                                                    \
    (FIs64 ? Number(p + offsetof(Elf64_Phdr, field), sizeof(Elf64_Phdr::field))                              \
           : Number(p + offsetof(Elf32_Phdr, field), sizeof(Elf32_Phdr::field)))
    TSegment segment;
    segment.Type = static_cast<std::uint32_t>(TAVIK_PHDR(p_type));
    segment.Offset = TAVIK_PHDR(p_offset);
    segment.Address = TAVIK_PHDR(p_vaddr);
    segment.FileSize = TAVIK_PHDR(p_filesz);
    segment.Align = TAVIK_PHDR(p_align);
#undef TAVIK_PHDR
    return segment;
}

// Translates an address of the loaded library into a place in the file. With a segment at address
// 0x2000 stored at offset 0x1000, address 0x2010 gives offset 0x1010. The result is not compared
// with the file's size here; that is left to whoever reads there.
bool TPackageFile::FileOffsetOf(std::uint64_t address, std::uint64_t size, std::uint64_t& offset) const {
    // The entry size is zero when no program headers were read; testing it first avoids a division
    // by zero.
    for (std::size_t i = 0; FSegmentEntrySize != 0 && i < FSegments.size() / FSegmentEntrySize; ++i) {
        const TSegment segment = Segment(i);
        // The range must lie in the part of the segment that is stored in the file; memory beyond
        // FileSize is zero-filled at loading and has no bytes to read.
        if (segment.Type == PT_LOAD && address >= segment.Address &&
            FitsIn(address - segment.Address, size, segment.FileSize)) {
            offset = segment.Offset + (address - segment.Address);
            return offset >= segment.Offset; // a segment claiming to end past 2^64 holds nothing
        }
    }
    return false;
}

// The notes of one segment, walked by the ELF rules: each is a name size, a description
// size and a type (32 bits each), then the name, then the description at the next multiple
// of the segment's alignment (4, or 8 as for .note.gnu.property), then the next note at the
// next such multiple. What the walk cannot vouch for (a note that does not fit, another
// alignment, a records note that names no loaded bytes) leaves the records to the section
// headers; the reason is kept for the message when they do not find them either.
void TPackageFile::ReadRecordsNote(const TSegment& notes) {
    // Keeps the first reason only, also across several note segments, as this method is called for
    // each of them until the records are found.
    const auto doubt = [&](const std::string& why) {
        if (FNoteDoubt.empty())
            FNoteDoubt = why;
    };
    const std::string where = "the notes at offset " + Num(notes.Offset);
    if (notes.FileSize > MaxNotesSize)
        return doubt(where + " claim " + Num(notes.FileSize) + " bytes (at most " + Num(MaxNotesSize) + ")");
    if (!FitsIn(notes.Offset, notes.FileSize, FFileSize))
        return doubt(where + " (" + Num(notes.FileSize) + " bytes) lie outside the file (" + Num(FFileSize) +
                     " bytes)");
    // An alignment of 0 to 4 is walked in steps of 4 and one of 8 in steps of 8; 5 to 7 and
    // anything above 8 are left to the section headers.
    if (notes.Align > 8 || (notes.Align > 4 && notes.Align < 8))
        return doubt(where + " are aligned to " + Num(notes.Align) + " bytes, not to 4 or 8");
    std::string storage;
    const std::string_view bytes = Bytes(notes.Offset, notes.FileSize, "the notes", storage);
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::uint64_t align = notes.Align == 8 ? 8 : 4;
    // Sizes are 32-bit, so nothing here wraps around.
    const auto padded = [align](std::uint64_t at) { return (at + align - 1) / align * align; };
    // Twelve bytes are the three numbers in front of each note; a shorter rest at the end of the
    // segment is ignored.
    for (std::uint64_t at = 0; at + 12 <= bytes.size();) {
        const std::uint64_t nameSize = Number(p + at, 4);
        const std::uint64_t descSize = Number(p + at + 4, 4);
        const std::uint64_t type = Number(p + at + 8, 4);
        // Positions are rounded up counting from the start of the segment: with an alignment of 4,
        // a name of 5 bytes in the first note ends at 17 and the description starts at 20.
        const std::uint64_t descAt = padded(at + 12 + nameSize);
        // descAt is compared first so that the subtraction cannot wrap. As the name ends at or
        // before descAt, this also covers the name compared below.
        if (descAt > bytes.size() || descSize > bytes.size() - descAt)
            return doubt("the note at offset " + Num(notes.Offset + at) + " does not fit in its segment");
        if (type == RecordsNoteType && nameSize == sizeof RecordsNoteOwner &&
            std::memcmp(p + at + 12, RecordsNoteOwner, sizeof RecordsNoteOwner) == 0) {
            // Only the first 8 bytes are used, the distance and the size; a longer description is
            // accepted and its rest ignored.
            if (descSize < 8)
                return doubt("the records note holds " + Num(descSize) +
                             " bytes, not the 8 of the records' place");
            // The distance is signed, counted from the address of the description itself, so the
            // records may lie before or after the note.
            const auto distance =
                static_cast<std::int32_t>(static_cast<std::uint32_t>(Number(p + descAt, 4)));
            const std::uint64_t size = Number(p + descAt + 4, 4);
            // Widening with the sign makes the unsigned sum come out right for negative distances:
            // address 0x300, descAt 0x18 and a stored 0xFFFFFFF0, which is -16, give 0x308.
            const std::uint64_t address =
                notes.Address + descAt + static_cast<std::uint64_t>(static_cast<std::int64_t>(distance));
            std::uint64_t offset = 0;
            if (!FileOffsetOf(address, size, offset))
                return doubt("the records note names " + Num(size) + " bytes at address " + Num(address) +
                             ", which no loaded segment of the file holds");
            FHaveRecords = true;
            // Decides later how messages name the records and that no section type has to be
            // checked for them.
            FRecordsByNote = true;
            FRecords = {offset, size};
            return;
        }
        at = padded(descAt + descSize);
    }
}

// Runs when first needed and fills in only what the program headers left open. The done mark is
// set at the very end, so after a failure the next call starts over with an empty list.
void TPackageFile::ReadSections() {
    if (FSectionsRead)
        return;
    FSections.clear();
    const std::uint64_t shoff = FSectionsOffset;
    const std::uint64_t shentsize = FSectionEntrySize;
    // These two are local copies because the first section header may have to supply the real
    // values.
    std::uint64_t shnum = FSectionCount;
    std::uint64_t shstrndx = FSectionNamesIndex;
    if (shoff == 0)
        Fail("the file has no section headers");
    const std::size_t minEntry = FIs64 ? sizeof(Elf64_Shdr) : sizeof(Elf32_Shdr);
    // The lower bound lets parse read a whole structure from each entry; larger entries are
    // stepped over by shentsize.
    if (shentsize < minEntry || shentsize > 4 * minEntry)
        Fail("section headers of " + Num(shentsize) + " bytes are not ELF section headers");

    const auto parse = [&](const unsigned char* p) {
        TSection s;
#define TAVIK_SHDR(field)                                                                                    \
    (FIs64 ? Number(p + offsetof(Elf64_Shdr, field), sizeof(Elf64_Shdr::field))                              \
           : Number(p + offsetof(Elf32_Shdr, field), sizeof(Elf32_Shdr::field)))
        s.Name = static_cast<std::uint32_t>(TAVIK_SHDR(sh_name));
        s.Type = static_cast<std::uint32_t>(TAVIK_SHDR(sh_type));
        s.Offset = TAVIK_SHDR(sh_offset);
        s.Size = TAVIK_SHDR(sh_size);
        s.Link = static_cast<std::uint32_t>(TAVIK_SHDR(sh_link));
#undef TAVIK_SHDR
        return s;
    };

    // More than 0xff00 sections, or a name table beyond that index: the first section
    // header holds the real numbers.
    if (shnum == 0 || shstrndx == SHN_XINDEX) {
        // The number of entries is not yet known here, so only the first one is checked and read.
        if (!FitsIn(shoff, shentsize, FFileSize))
            Fail("the section header table (offset " + Num(shoff) + ") lies outside the file (" +
                 Num(FFileSize) + " bytes)");
        std::string first = ReadBytes(shoff, shentsize, "the first section header");
        const TSection zero = parse(reinterpret_cast<const unsigned char*>(first.data()));
        // Each value is replaced only if the ELF header itself leaves it to this entry; the other
        // one stays as it was.
        if (shnum == 0)
            shnum = zero.Size;
        if (shstrndx == SHN_XINDEX)
            shstrndx = zero.Link;
    }
    if (shnum == 0)
        Fail("the file has no section headers");
    // The count may be a 64-bit number from the first section header, so it is limited before it
    // is multiplied and before memory is reserved for it.
    if (shnum > MaxSections)
        Fail("the file claims " + Num(shnum) + " sections (at most " + Num(MaxSections) + ")");
    if (!FitsIn(shoff, shnum * shentsize, FFileSize))
        Fail("the section header table (offset " + Num(shoff) + ", " + Num(shnum) + " entries of " +
             Num(shentsize) + " bytes) lies outside the file (" + Num(FFileSize) + " bytes)");
    // Linkers put the section name table right before the section headers: one read
    // usually fetches both.
    const std::uint64_t before = std::min<std::uint64_t>(shoff, NameTableWindow);
    std::string windowStorage;
    const std::string_view window =
        Bytes(shoff - before, before + shnum * shentsize, "the section header table", windowStorage);
    // The window begins `before` bytes ahead of the headers. Near the start of the file that is
    // less than NameTableWindow: with shoff 600 the window starts at 0 and the table 600 bytes
    // into it.
    const auto* table = reinterpret_cast<const unsigned char*>(window.data()) + before;
    FSections.reserve(static_cast<std::size_t>(shnum));
    for (std::uint64_t i = 0; i < shnum; ++i)
        FSections.push_back(parse(table + i * shentsize));

    if (shstrndx >= shnum)
        Fail("the section name table's index " + Num(shstrndx) + " is out of range (" + Num(shnum) +
             " sections)");
    const TSection& namesSection = FSections[static_cast<std::size_t>(shstrndx)];
    // A section of type SHT_NOBITS occupies no bytes in the file, so there would be no names to
    // read.
    if (namesSection.Type == SHT_NOBITS || namesSection.Size > MaxStringTableSize)
        Fail("the section name table (" + Num(namesSection.Size) + " bytes) is not readable");
    std::string namesStorage;
    // Uses the window if the names lie wholly in the part before the headers. With shoff 50000 the
    // window starts at 48976, so names at 49500 of 400 bytes are taken from position 524; names
    // elsewhere are read separately.
    const std::string_view names =
        namesSection.Offset >= shoff - before && namesSection.Offset <= shoff &&
                namesSection.Size <= shoff - namesSection.Offset
            ? window.substr(static_cast<std::size_t>(namesSection.Offset - (shoff - before)),
                            static_cast<std::size_t>(namesSection.Size))
            : Bytes(namesSection.Offset, namesSection.Size, "the section name table", namesStorage);

    // What the program headers told is kept; the sections tell the rest.
    const std::string_view wanted(RecordsSection, sizeof RecordsSection); // with its NUL
    // The first match counts for both searches.
    for (const TSection& s : FSections) {
        if (s.Type == SHT_DYNAMIC && !FHaveDynamic) {
            FHaveDynamic = true;
            FDynamic = {s.Offset, s.Size};
            // Needed only for a dynamic section found here, whose strings are then reached through
            // this section index.
            FDynamicLink = s.Link;
        }
        // The test of s.Name must come first, because substr throws for a start beyond the end.
        // Comparing the NUL as well keeps a longer name with the same beginning from matching.
        if (!FHaveRecords && s.Name < names.size() && names.substr(s.Name, wanted.size()) == wanted) {
            FHaveRecords = true;
            FRecords = {s.Offset, s.Size};
            FRecordsType = s.Type;
        }
    }
    FSectionsRead = true;
}

// Offsets count from the start of the records, not of the file. The view points into FRecordsHead
// or into storage, so storage must outlive it.
std::string_view TPackageFile::RecordBytes(std::uint64_t offset, std::uint64_t size,
                                           std::string& storage) const {
    // The caller has checked the range against the section, and the section against the file.
    if (offset + size <= FRecordsHead.size())
        return FRecordsHead.substr(static_cast<std::size_t>(offset), static_cast<std::size_t>(size));
    storage = ReadBytes(FRecords.Offset + offset, size, "a package record");
    return storage;
}

// Locates the records, checks their header and fills FEntries, once per object. It checks the name
// and data range of each entry, on which the later reads of single records rely.
void TPackageFile::ReadRecordTable() {
    if (FRecordsRead)
        return;
    const std::string section = RecordsSection;
    // Without a doubtful note the section headers are the only remaining way, so their own error
    // message is the right one to let through.
    if (!FHaveRecords && FNoteDoubt.empty()) {
        ReadSections();
    } else if (!FHaveRecords) {
        // The notes could not be trusted to give the place: the sections may still give it.
        try {
            ReadSections();
        } catch (const EPackageError& e) {
            // The caught message already begins with this text; it is removed so that the joined
            // message carries it once.
            const std::string prefix = "Cannot read package " + FFileName + ": ";
            Fail(FNoteDoubt + ", and the section headers do not help: " +
                 (e.Message.rfind(prefix, 0) == 0 ? e.Message.substr(prefix.size()) : e.Message));
        }
    }
    if (!FHaveRecords && !FNoteDoubt.empty())
        Fail(FNoteDoubt + ", and the file has no section " + section);
    if (!FHaveRecords)
        Fail("no package records (the file has no section " + section + ")");
    // A place given by a note was already matched against the stored part of a segment, so only a
    // section needs this test.
    if (!FRecordsByNote && FRecordsType == SHT_NOBITS)
        Fail("the section " + section + " holds no data");
    // Named as the file names them: by the section, or by the note that gives their place.
    const std::string where = FRecordsByNote ? "the records its note names" : "the section " + section;
    const char* const lie = FRecordsByNote ? ") lie" : ") lies";
    const std::uint64_t size = FRecords.Size;
    if (!FitsIn(FRecords.Offset, size, FFileSize))
        Fail(where + " (offset " + Num(FRecords.Offset) + ", size " + Num(size) + lie +
             " outside the file (" + Num(FFileSize) + " bytes)");
    if (size > MaxRecordsSize)
        Fail(where + " (" + Num(size) + " bytes" + (FRecordsByNote ? ") are" : ") is") +
             " larger than package records can be (" + Num(MaxRecordsSize) + " bytes)");
    // MinHeaderSize has to cover the fixed fields read below, which end at byte 28, or they would
    // be read past the end of a short record block.
    if (size < MinHeaderSize)
        Fail("the package records are truncated (" + Num(size) + " bytes)");
    // Kept in members, so later calls of RecordBytes can serve small records from it without
    // another read.
    FRecordsHead = Bytes(FRecords.Offset, std::min<std::uint64_t>(size, RecordsHeadSize), "package records",
                         FRecordsStorage);

    const auto* head = reinterpret_cast<const unsigned char*>(FRecordsHead.data());
    if (std::memcmp(head, RecordsMagic, sizeof RecordsMagic) != 0)
        Fail("the package records have an unknown signature");
    // Five 32-bit numbers follow at bytes 8 to 27 in the file's byte order: format version, header
    // size, interface version, entry count and entry size.
    const std::uint64_t formatVersion = Number(head + 8, 4);
    const std::uint64_t headerSize = Number(head + 12, 4);
    // The interface version is only stored here; no comparison with the library's own is made in
    // this method.
    FInterfaceVersion = static_cast<std::uint32_t>(Number(head + 16, 4));
    const std::uint64_t count = Number(head + 20, 4);
    const std::uint64_t entrySize = Number(head + 24, 4);
    if (formatVersion != RecordsFormatVersion)
        Fail("the package records are in format version " + Num(formatVersion) +
             ", this library reads version " + Num(RecordsFormatVersion));
    // The table starts where headerSize says, so a header longer than the known fields is stepped
    // over.
    if (headerSize < MinHeaderSize || headerSize > size)
        Fail("the package records' header size " + Num(headerSize) + " is out of range");
    if (entrySize < MinEntrySize || entrySize > 1024)
        Fail("the package records' entry size " + Num(entrySize) + " is out of range");
    // Checked before the product below is formed and before memory is reserved for the entries.
    if (count > MaxEntries)
        Fail("the package records list " + Num(count) + " entries (at most " + Num(MaxEntries) + ")");
    if (!FitsIn(headerSize, count * entrySize, size))
        Fail("the table of " + Num(count) + " package records lies outside the records (" + Num(size) +
             " bytes)");

    std::string tableStorage;
    const std::string_view table = RecordBytes(headerSize, count * entrySize, tableStorage);
    FEntries.reserve(static_cast<std::size_t>(count));
    for (std::uint64_t i = 0; i < count; ++i) {
        // An entry starts with four 32-bit numbers: kind, name offset, data offset and data size.
        // Further bytes up to entrySize are skipped.
        const auto* e = reinterpret_cast<const unsigned char*>(table.data()) + i * entrySize;
        TEntry entry;
        entry.Kind = static_cast<std::uint32_t>(Number(e, 4));
        const std::uint64_t nameOffset = Number(e + 4, 4);
        entry.DataOffset = static_cast<std::uint32_t>(Number(e + 8, 4));
        entry.DataSize = static_cast<std::uint32_t>(Number(e + 12, 4));
        const auto which = [i] { return "package record " + Num(i); };
        // Also keeps size - nameOffset below from wrapping around.
        if (nameOffset >= size)
            Fail("the name of " + which() + " lies outside the records");
        std::string nameStorage;
        // One byte more than the longest name is fetched, so that a name of exactly MaxNameLength
        // bytes still shows its closing NUL.
        const std::string_view nameBytes = RecordBytes(
            nameOffset, std::min<std::uint64_t>(MaxNameLength + 1, size - nameOffset), nameStorage);
        const std::size_t end = nameBytes.find('\0');
        if (end == std::string_view::npos)
            Fail("the name of " + which() +
                 (nameBytes.size() > MaxNameLength ? " is not ended within " + Num(MaxNameLength) + " bytes"
                                                   : std::string(" is not ended within the records")));
        if (end == 0)
            Fail(which() + " has an empty name");
        entry.Name = nameBytes.substr(0, end);
        // RecordBytes and ReadResource use these offsets later without comparing them with the
        // records again.
        if (!FitsIn(entry.DataOffset, entry.DataSize, size))
            Fail("the data of " + which() + " (" + entry.Name + ", offset " + Num(entry.DataOffset) +
                 ", size " + Num(entry.DataSize) + ") lies outside the records (" + Num(size) + " bytes)");
        FEntries.push_back(std::move(entry));
    }
    FRecordsRead = true;
}

// Overwrites only the parts asked for and leaves the others in info as they were. rpDeclarations
// has an effect only together with rpRecords; without it, reading the records empties the
// declarations.
void TPackageFile::Read(unsigned parts, TPackageInfo& info) {
    info.FileName = FFileName;
    info.FileId = FFileId;
    if (parts & rpRecords) {
        ReadRecordTable();
        info.InterfaceVersion = FInterfaceVersion;
        info.Resources.clear();
        info.Resources.reserve(FEntries.size());
        // These flags make the first record of the right kind and name count; a later duplicate is
        // still listed among the resources but not read.
        bool haveDescription = false;
        bool haveUnits = false;
        bool haveMetadata = false;
        for (const TEntry& e : FEntries) {
            // The kind is passed on as the number in the file, even when it is none of the known
            // kinds; ResourceKindName has a text for that case.
            info.Resources.push_back({e.Name, static_cast<TResourceKind>(e.Kind), e.DataSize});
            std::string storage;
            if (!haveDescription && e.Kind == static_cast<std::uint32_t>(TResourceKind::rkText) &&
                e.Name == DescriptionName) {
                haveDescription = true;
                info.Description = std::string(RecordBytes(e.DataOffset, e.DataSize, storage));
            } else if (!haveUnits && e.Kind == static_cast<std::uint32_t>(TResourceKind::rkUnits) &&
                       e.Name == UnitsName) {
                haveUnits = true;
                const std::string_view list = RecordBytes(e.DataOffset, e.DataSize, storage);
                // This makes sure that the search in the loop below always finds an end. An empty
                // list is accepted and gives no units.
                if (!list.empty() && list.back() != '\0')
                    Fail("the unit list is not ended by a NUL byte");
                info.Units.clear();
                // The bytes "A", NUL, "B", NUL give end 1 and then 3, so the units A and B, and
                // the loop stops at start 4.
                for (std::size_t start = 0; start < list.size();) {
                    const std::size_t end = list.find('\0', start);
                    if (end == start)
                        Fail("the unit list holds an empty unit name");
                    info.Units.emplace_back(list.substr(start, end - start));
                    start = end + 1;
                }
            } else if (!haveMetadata && e.Kind == static_cast<std::uint32_t>(TResourceKind::rkMetadata) &&
                       e.Name == MetadataName) {
                haveMetadata = true;
                // An empty return value means that the metadata was read.
                if (const std::string why =
                        ParsePackageMetadata(RecordBytes(e.DataOffset, e.DataSize, storage), info.Metadata);
                    !why.empty())
                    Fail(why);
            }
        }
        // Clearing what the package does not have keeps a reused info from showing values of a
        // file read before.
        if (!haveDescription)
            info.Description.clear();
        if (!haveUnits)
            info.Units.clear();
        if (!haveMetadata)
            info.Metadata = {};
        // ReadDeclarations appends to this list, so it has to start empty.
        info.Declarations = {};
        if (parts & rpDeclarations)
            ReadDeclarations(info);
    }
    if (parts & rpDynamic)
        ReadDynamic(info);
    // Stands at the end so that the trace reports only a read that succeeded in full; a failed one
    // is traced by Fail.
    if (PackageTracing())
        TraceRead(parts, info);
}

// Reads form records as they come and sets the DECLARATIONS record aside until the loop is done,
// wherever it stands in the table. One unreadable form makes the whole read fail.
void TPackageFile::ReadDeclarations(TPackageInfo& info) {
    // Compares letter case loosely and looks at bitmap records only, so a text record of the same
    // name does not count.
    const auto isBitmap = [this](std::string_view name) {
        for (const TEntry& e : FEntries)
            if (e.Kind == static_cast<std::uint32_t>(TResourceKind::rkBitmap) && AnsiSameText(e.Name, name))
                return true;
        return false;
    };
    // Points into FEntries, which does not change during this method.
    const TEntry* declarations = nullptr;
    for (const TEntry& e : FEntries) {
        if (e.Kind == static_cast<std::uint32_t>(TResourceKind::rkDeclarations) &&
            e.Name == DeclarationsName) {
            if (declarations == nullptr)
                declarations = &e;
        } else if (e.Kind == static_cast<std::uint32_t>(TResourceKind::rkForm)) {
            std::string storage;
            if (const std::string why =
                    AddFormDeclarations(RecordBytes(e.DataOffset, e.DataSize, storage), info.Declarations);
                !why.empty())
                Fail("the declarations of its form record " + e.Name + " cannot be read: " + why);
        }
    }
    // The clients built in code come after those of the forms, which they must not repeat.
    if (declarations != nullptr) {
        std::string storage;
        if (const std::string why =
                AddDeclarationRecord(RecordBytes(declarations->DataOffset, declarations->DataSize, storage),
                                     isBitmap, info.Declarations);
            !why.empty())
            Fail("its declarations (the record " + std::string(DeclarationsName) + ") are damaged: " + why);
    }
}

// Returns the first record of that name, ignoring letter case and whatever its kind. It reads
// directly into the string it returns.
std::string TPackageFile::ReadResource(const std::string& name) {
    ReadRecordTable();
    for (const TEntry& e : FEntries)
        if (AnsiSameText(e.Name, name))
            return ReadBytes(FRecords.Offset + e.DataOffset, e.DataSize, "a package record");
    Fail("it has no resource " + name);
}

// Returns false if neither program headers nor sections show a dynamic section, and throws if the
// section headers are needed but cannot be read. The view may point into storage, so the caller
// keeps both.
bool TPackageFile::DynamicBytes(std::string_view& dynamic, std::string& storage) {
    if (!FHaveDynamic)
        ReadSections();
    if (!FHaveDynamic)
        return false;
    if (FDynamic.Size > MaxDynamicSize)
        Fail("the dynamic section of " + Num(FDynamic.Size) +
             " bytes is larger than a dynamic section can be");
    dynamic = Bytes(FDynamic.Offset, FDynamic.Size, "the dynamic section", storage);
    return true;
}

// Gives the value of the first entry with this tag, or nothing. The list ends at DT_NULL even if
// the section goes on after it.
std::optional<std::uint64_t> TPackageFile::DynamicValue(std::string_view dynamic, std::uint64_t tag) const {
    // An entry is a tag followed by a value, each 8 bytes wide in a 64-bit file and 4 in a 32-bit
    // one.
    const std::size_t half = FIs64 ? 8 : 4;
    const auto* p = reinterpret_cast<const unsigned char*>(dynamic.data());
    for (std::size_t at = 0; at + 2 * half <= dynamic.size(); at += 2 * half) {
        const std::uint64_t entry = Number(p + at, half);
        if (entry == DT_NULL)
            break;
        if (entry == tag)
            return Number(p + at + half, half);
    }
    return std::nullopt;
}

// The text must begin inside the table and end with a NUL there. An empty table therefore fails
// for every offset.
std::string_view TPackageFile::DynamicText(std::string_view table, std::uint64_t offset) const {
    const std::size_t end =
        offset < table.size() ? table.find('\0', static_cast<std::size_t>(offset)) : std::string_view::npos;
    if (end == std::string_view::npos)
        Fail("the dynamic section names a text outside its string table");
    return table.substr(static_cast<std::size_t>(offset), end - offset);
}

std::string_view TPackageFile::DynamicStrings(std::string_view dynamic, std::string& storage) {
    // A dynamic section found through the section headers implies that FSections is filled, which
    // LinkedStrings needs.
    if (!FDynamicBySegment)
        return LinkedStrings(FDynamicLink, "the dynamic section", storage);
    // The loader's own way: the table's address and size from the dynamic section.
    const std::optional<std::uint64_t> address = DynamicValue(dynamic, DT_STRTAB);
    const std::optional<std::uint64_t> tableSize = DynamicValue(dynamic, DT_STRSZ);
    // An empty table is no error yet: a dynamic section that names no text can still be read, and
    // one that does fails in DynamicText.
    if (!address || !tableSize)
        return {};
    const std::uint64_t size = *tableSize;
    if (size > MaxStringTableSize)
        Fail("the dynamic string table (" + Num(size) + " bytes) is not readable");
    std::uint64_t offset = 0;
    // The entry holds an address in the loaded library, which has to be turned into a file offset
    // before anything can be read.
    if (!FileOffsetOf(*address, size, offset))
        Fail("the dynamic string table (" + Num(size) + " bytes at address " + Num(*address) +
             ") lies in no loaded segment of the file");
    return Bytes(offset, size, "the dynamic string table", storage);
}

void TPackageFile::ReadDynamic(TPackageInfo& info) {
    // Emptied before anything else, so that a file without a dynamic section gives empty lists and
    // not those of an earlier read.
    info.RequiredLibraries.clear();
    info.RPath.clear();
    info.RunPath.clear();
    std::string dynamicStorage;
    std::string_view dynamic;
    if (!DynamicBytes(dynamic, dynamicStorage))
        return;
    std::string tableStorage;
    const std::string_view table = DynamicStrings(dynamic, tableStorage);

    const std::size_t half = FIs64 ? 8 : 4;
    const auto* p = reinterpret_cast<const unsigned char*>(dynamic.data());
    // Walks the entries itself, because DT_NEEDED may occur many times and DynamicValue gives only
    // the first. Libraries keep their order; a repeated search path replaces the one before.
    for (std::size_t at = 0; at + 2 * half <= dynamic.size(); at += 2 * half) {
        const std::uint64_t tag = Number(p + at, half);
        const std::uint64_t value = Number(p + at + half, half);
        if (tag == DT_NULL)
            break;
        if (tag == DT_NEEDED)
            info.RequiredLibraries.emplace_back(DynamicText(table, value));
        else if (tag == DT_RPATH)
            info.RPath = SplitPath(DynamicText(table, value));
        else if (tag == DT_RUNPATH)
            info.RunPath = SplitPath(DynamicText(table, value));
    }
}

// Needs ReadSections to have run: with FSections still empty, every index would be out of range.
std::string_view TPackageFile::LinkedStrings(std::uint32_t link, const char* what,
                                             std::string& storage) const {
    if (link >= FSections.size())
        Fail(std::string(what) + "'s string table index " + Num(link) + " is out of range");
    const TSection& strings = FSections[link];
    if (strings.Type == SHT_NOBITS || strings.Size > MaxStringTableSize)
        Fail(std::string(what) + "'s string table (" + Num(strings.Size) + " bytes) is not readable");
    return Bytes(strings.Offset, strings.Size, "a string table", storage);
}

// Collects the symbols of all sections of the given type, in file order. It needs the section
// headers even when the program headers were enough for everything else, and throws if there are
// none.
std::vector<TPackageFile::TSymbol> TPackageFile::ReadSymbols(std::uint32_t type) {
    ReadSections();
    std::vector<TSymbol> symbols;
    const std::size_t entrySize = FIs64 ? sizeof(Elf64_Sym) : sizeof(Elf32_Sym);
    for (const TSection& section : FSections) {
        if (section.Type != type)
            continue;
        if (section.Size > MaxSymbolTableSize)
            Fail("the symbol table of " + Num(section.Size) + " bytes is larger than this reader takes");
        const std::string table = ReadBytes(section.Offset, section.Size, "a symbol table");
        std::string namesStorage;
        const std::string_view names = LinkedStrings(section.Link, "a symbol table", namesStorage);
        // Names are taken below as C strings from a position in this table; a NUL as its last byte
        // keeps each of them from running past the end.
        if (!names.empty() && names.back() != '\0')
            Fail("a symbol table's string table is not ended by a NUL byte");
        const auto* p = reinterpret_cast<const unsigned char*>(table.data());
        // An incomplete entry at the end of the table is ignored.
        for (std::size_t at = 0; at + entrySize <= table.size(); at += entrySize) {
#define TAVIK_SYM(field)                                                                                     \
    (FIs64 ? Number(p + at + offsetof(Elf64_Sym, field), sizeof(Elf64_Sym::field))                           \
           : Number(p + at + offsetof(Elf32_Sym, field), sizeof(Elf32_Sym::field)))
            const std::uint64_t name = TAVIK_SYM(st_name);
            const auto info = static_cast<unsigned>(TAVIK_SYM(st_info));
            const std::uint64_t index = TAVIK_SYM(st_shndx);
#undef TAVIK_SYM
            TSymbol symbol;
            // A name position outside the table leaves the symbol without a name and is not
            // treated as an error.
            if (name < names.size())
                symbol.Name = names.data() + name;
            // One byte holds both values: 0x12 splits into binding 1 and type 2, a global
            // function.
            symbol.Binding = info >> 4;
            symbol.Type = info & 0xf;
            // An undefined section index marks a symbol that the library uses but expects from
            // elsewhere.
            symbol.Defined = index != SHN_UNDEF;
            symbols.push_back(std::move(symbol));
        }
    }
    return symbols;
}

// Returns 0 alike for a missing dynamic section, a missing tag and a stored 0, so callers cannot
// tell these apart.
std::uint64_t TPackageFile::ReadDynamicValue(std::uint64_t tag) {
    std::string storage;
    std::string_view dynamic;
    return DynamicBytes(dynamic, storage) ? DynamicValue(dynamic, tag).value_or(0) : 0;
}

std::string TPackageFile::ReadDynamicText(std::uint64_t tag) {
    std::string storage;
    std::string_view dynamic;
    if (!DynamicBytes(dynamic, storage))
        return {};
    const std::uint64_t offset = DynamicValue(dynamic, tag).value_or(0);
    // Offset 0 in an ELF string table is the empty string, so a missing tag and an empty text give
    // the same result, and the table need not be read.
    if (offset == 0)
        return {};
    std::string tableStorage;
    // Copied, because the view may point into tableStorage, which ends with this function.
    return std::string(DynamicText(DynamicStrings(dynamic, tableStorage), offset));
}

} // namespace Tavik::PackageFile

namespace Tavik {

std::string ResourceKindName(TResourceKind kind) {
    switch (kind) {
    case TResourceKind::rkText:
        return "text";
    case TResourceKind::rkUnits:
        return "units";
    case TResourceKind::rkBitmap:
        return "bitmap";
    case TResourceKind::rkForm:
        return "form";
    case TResourceKind::rkVersion:
        return "version";
    case TResourceKind::rkData:
        return "data";
    case TResourceKind::rkMetadata:
        return "metadata";
    case TResourceKind::rkDeclarations:
        return "declarations";
    }
    // Reached for numbers that are no known kind, which Read passes on unchanged; 42 gives "kind
    // 42".
    return "kind " + std::to_string(static_cast<std::uint32_t>(kind));
}

bool ResourceKindFromName(const std::string& name, TResourceKind& kind) {
    // Tries each known kind's text, so the two functions cannot drift apart. The loop ends at
    // rkDeclarations: a kind added after it has to become the new end. Letter case counts, and
    // kind is left alone when nothing matches.
    for (std::uint32_t k = 1; k <= static_cast<std::uint32_t>(TResourceKind::rkDeclarations); ++k)
        if (ResourceKindName(static_cast<TResourceKind>(k)) == name) {
            kind = static_cast<TResourceKind>(k);
            return true;
        }
    return false;
}

// As this is compiled into the library, a caller gets the version the library was built with, not
// the one in the headers the caller was built with.
std::uint32_t LibraryInterfaceVersion() {
    return TAVIK_INTERFACE_VERSION;
}

TPackageInfo ReadPackageInfo(const std::string& fileName) {
    TPackageInfo info;
    // The temporary closes the file at the end of this statement.
    PackageFile::TPackageFile(fileName).Read(
        PackageFile::rpRecords | PackageFile::rpDeclarations | PackageFile::rpDynamic, info);
    return info;
}

std::string GetPackageDescription(const std::string& fileName) {
    TPackageInfo info;
    // Asks for the records alone, so damaged declarations or a damaged dynamic section do not stop
    // the description from being read.
    PackageFile::TPackageFile(fileName).Read(PackageFile::rpRecords, info);
    // The move is needed because a member of a local object is not moved by a plain return.
    return std::move(info.Description);
}

std::string ReadPackageResource(const std::string& fileName, const std::string& name) {
    return PackageFile::TPackageFile(fileName).ReadResource(name);
}

// Does not look for package records, so it also works on shared libraries that are no packages.
TLibraryLinks ReadLibraryLinks(const std::string& fileName) {
    // One object serves both reads, so the file is opened once and its headers are shared.
    PackageFile::TPackageFile file(fileName);
    TPackageInfo info;
    file.Read(PackageFile::rpDynamic, info);
    TLibraryLinks links;
    links.RequiredLibraries = std::move(info.RequiredLibraries);
    links.RPath = std::move(info.RPath);
    links.RunPath = std::move(info.RunPath);
    // The reference is not const so that the names can be moved out. Symbols without a name are
    // skipped, among them the empty entry with which an ELF symbol table begins.
    for (PackageFile::TPackageFile::TSymbol& s : file.ReadSymbols(SHT_DYNSYM))
        if (!s.Name.empty())
            links.Symbols.push_back(
                {std::move(s.Name), s.Defined, s.Binding == STB_WEAK, s.Binding == STB_LOCAL});
    return links;
}

} // namespace Tavik
