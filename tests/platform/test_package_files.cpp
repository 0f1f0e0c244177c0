// Reading package files without loading them: the records, the dynamic section, and
// every way a file can fail to be a package.

#include <tavik/platform/packagefiles/PackageFolder.h>
#include <tavik/platform/packages/PackageLoader.h>

#include "fixtures/platform/trace/FixtureTrace.h"
#include "fuzz/records/RecordsImage.h"
#include "tests/support/CaseNames.h"
#include "tests/support/ChildWithin.h"
#include "tests/support/PackageTestSupport.h"

#include <gtest/gtest.h>

#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <stdexcept>
#include <utility>
#include <vector>

using namespace Tavik;
using TavikTest::FixturePath;
using TavikTest::ReadFile;
using TavikTest::TTempFolder;
using TavikTest::WriteFile;

namespace {

using TavikTest::PrintTo;

// The damaged variants below are made from copies of this package in temporary folders, so the
// fixture itself stays intact for the tests that read or load it.
const std::string TwoUnits = FixturePath("platform_two_units.bpl");
const std::string Resources = FixturePath("platform_resources.bpl");

// Checks an undamaged package field by field. The damage tests further down rely on the table
// order shown here: entry 0 is DESCRIPTION and entry 1 is UNITS.
TEST(PackageFile, ReadsTheRecordsOfAPackageWithUnits) {
    const TPackageInfo info = ReadPackageInfo(TwoUnits);
    EXPECT_EQ(info.FileName, TwoUnits);
    EXPECT_EQ(info.Description, "Two units that record their order");
    EXPECT_EQ(info.InterfaceVersion, LibraryInterfaceVersion());
    EXPECT_EQ(info.Units, (std::vector<std::string>{"First", "Second"}));
    ASSERT_EQ(info.Resources.size(), 2u);
    EXPECT_EQ(info.Resources[0].Name, "DESCRIPTION");
    EXPECT_EQ(info.Resources[0].Kind, TResourceKind::rkText);
    EXPECT_EQ(info.Resources[0].Size, info.Description.size());
    EXPECT_EQ(info.Resources[1].Name, "UNITS");
    EXPECT_EQ(info.Resources[1].Kind, TResourceKind::rkUnits);
    // The unit list stores each name with a NUL byte after it: 5 + 1 for First and 6 + 1 for
    // Second make 13. The length is passed explicitly because a string built from the literal
    // alone would end at the first NUL.
    EXPECT_EQ(info.Resources[1].Size, std::string("First\0Second\0", 13).size());
    EXPECT_EQ(GetPackageDescription(TwoUnits), info.Description);
}

// The dynamic section as the binary tools see it is the oracle.
std::vector<std::string> ReadelfDynamic(const std::string& file, const std::string& tag) {
    std::vector<std::string> values;
    FILE* pipe = ::popen(("readelf -d '" + file + "' 2>/dev/null").c_str(), "r");
    if (pipe == nullptr)
        return values;
    char line[4096];
    while (std::fgets(line, sizeof line, pipe) != nullptr) {
        const std::string text = line;
        // The tag is matched with its parentheses, so the same word inside a path or a library
        // name does not count.
        if (text.find("(" + tag + ")") == std::string::npos)
            continue;
        const std::size_t open = text.find('[');
        // Searching from the end keeps a value whole that itself contains a closing bracket.
        const std::size_t close = text.rfind(']');
        if (open != std::string::npos && close != std::string::npos)
            values.push_back(text.substr(open + 1, close - open - 1));
    }
    ::pclose(pipe);
    return values;
}

TEST(PackageFile, ReadsRequiredLibrariesAndRunPathInOrder) {
    const std::string file = FixturePath("platform_missing_library.bpl");
    const TPackageInfo info = ReadPackageInfo(file);
    const std::vector<std::string> needed = ReadelfDynamic(file, "NEEDED");
    if (needed.empty())
        GTEST_SKIP() << "readelf is not installed";
    EXPECT_EQ(info.RequiredLibraries, needed);
    // The project's libraries in link order; the toolchain's (and the sanitizers') vary.
    std::vector<std::string> own;
    // Only names that begin with libtavik are kept, which leaves out the C and C++ runtime
    // libraries whose number and order depend on the toolchain.
    for (const std::string& library : info.RequiredLibraries)
        if (library.rfind("libtavik", 0) == 0)
            own.push_back(library);
    EXPECT_EQ(own, (std::vector<std::string>{"libtavik-fixture-absent.so.1", "libtavik_fixture_trace.so",
                                             TAVIK_LIBRARY_SONAME}));
    // Two entries are required and more are allowed, as a toolchain may add its own directories
    // after these.
    ASSERT_GE(info.RunPath.size(), 2u);
    // $ORIGIN is given as the file stores it. Replacing it by the package's folder is the dynamic
    // loader's business at load time.
    EXPECT_EQ(info.RunPath[0], "$ORIGIN/platform_missing_library.deps");
    EXPECT_EQ(info.RunPath[1], std::string(TAVIK_BINARY_DIR) + "/lib");
    EXPECT_TRUE(info.RPath.empty());
}

TEST(PackageFile, ResourcesComeBackByteForByte) {
    const std::string dir = std::string(TAVIK_SOURCE_DIR) + "/tests/fixtures/platform/resources/";
    // Name is the spelling that the table has to return and Lookup the one used to ask for it.
    // They differ in case for three of the four entries, which proves that resources are found
    // without regard to case. Source is the file whose bytes were packed.
    struct Case {
        const char* Name;
        const char* Lookup;
        TResourceKind Kind;
        const char* Source;
    };
    const Case cases[] = {
        {"FOLDER", "folder", TResourceKind::rkBitmap, "folder.dib"},
        {"SampleForm", "SAMPLEFORM", TResourceKind::rkForm, "sample.ui"},
        {"NOTES", "Notes", TResourceKind::rkText, "notes.txt"},
        {"EMPTY", "EMPTY", TResourceKind::rkData, "empty.bin"},
    };
    const TPackageInfo info = ReadPackageInfo(Resources);
    EXPECT_EQ(info.Description, "Résumé of every record kind — “quoted” \\ text");
    EXPECT_TRUE(info.Units.empty());
    // Two other entries stand ahead of the cases, so case i is found at index 2 + i: FOLDER at 2
    // and EMPTY at 5. The size is asserted first because the loop indexes by it.
    ASSERT_EQ(info.Resources.size(), 2 + std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.Name);
        const std::string expected = ReadFile(dir + c.Source);
        EXPECT_EQ(info.Resources[2 + i].Name, c.Name);
        EXPECT_EQ(info.Resources[2 + i].Kind, c.Kind);
        EXPECT_EQ(info.Resources[2 + i].Size, expected.size());
        EXPECT_EQ(ReadPackageResource(Resources, c.Lookup), expected);
    }
    EXPECT_EQ(ReadPackageResource(Resources, "description"), info.Description);
    try {
        // A missing name is an error and not an empty result, since an empty resource such as
        // EMPTY is valid and has to be told apart from it.
        ReadPackageResource(Resources, "TDYNBPLSERVER");
        FAIL() << "a missing resource was found";
    } catch (const EPackageError& e) {
        EXPECT_EQ(e.Message, "Cannot read package " + Resources + ": it has no resource TDYNBPLSERVER");
    }
}

// Stripping removes the symbol table, so the records must be found without looking up a symbol.
// The stripped copy is compared with the original it was made from.
TEST(PackageFile, RecordsSurviveStrip) {
    TTempFolder folder;
    const std::string copy = folder.File("stripped.bpl");
    // strip writes to a copy through -o and leaves the fixture alone. A failure of the command for
    // whatever reason skips the test.
    if (std::system(("strip --strip-all -o '" + copy + "' '" + TwoUnits + "' 2>/dev/null").c_str()) != 0)
        GTEST_SKIP() << "strip is not installed";
    EXPECT_EQ(ReadPackageInfo(copy).Units, ReadPackageInfo(TwoUnits).Units);
    EXPECT_EQ(GetPackageDescription(copy), GetPackageDescription(TwoUnits));
}

TEST(PackageFile, ReadingRunsNoCodeOfThePackage) {
    // The fixture's static constructor would leave a trace if the library were opened.
    const std::string file = FixturePath("platform_other_version.bpl");
    // Taking the trace empties it, so that what earlier tests left there is not mistaken for code
    // run by the reads below.
    TavikTest::TakeTrace();
    // The foreign interface version is reported and not refused. Reading has to work for such a
    // package so that a caller can say why it does not fit.
    EXPECT_EQ(ReadPackageInfo(file).InterfaceVersion, 999u);
    EXPECT_EQ(GetPackageDescription(file), "Built for another interface version");
    EXPECT_TRUE(TavikTest::TakeTrace().empty());
    EXPECT_FALSE(TavikTest::IsMapped(file));
}

// x86-64 toolchains built for control-flow protection put a .note.gnu.property in a note
// segment aligned to 8 before the records note's segment; its notes are walked by the rules
// for that alignment.
TEST(PackageFile, APackageWithNotesAlignedTo8IsReadListedAndLoaded) {
    const std::string file = FixturePath("platform_cet_notes.bpl");
    const std::string bytes = ReadFile(file);
    // The test inspects the program headers itself to learn whether this toolchain produced the
    // layout in question; without it the checks would pass and prove nothing.
    const auto& header = *reinterpret_cast<const Elf64_Ehdr*>(bytes.data());
    bool aligned8 = false;
    for (std::size_t i = 0; i < header.e_phnum; ++i) {
        // Entries are stepped by the size that the header states, as the ELF format requires, and
        // not by the size of the structure.
        const auto& segment =
            *reinterpret_cast<const Elf64_Phdr*>(bytes.data() + header.e_phoff + i * header.e_phentsize);
        aligned8 = aligned8 || (segment.p_type == PT_NOTE && segment.p_align == 8);
    }
    if (!aligned8)
        GTEST_SKIP() << "the toolchain adds no note segment aligned to 8";

    const TPackageInfo info = ReadPackageInfo(file);
    EXPECT_EQ(info.Description, "Built with control-flow protection");
    EXPECT_EQ(info.Units, std::vector<std::string>{"CetNotes"});
    EXPECT_FALSE(info.RequiredLibraries.empty());

    TTempFolder folder;
    // Found by the notes alone, as in a file whose section headers are gone.
    std::string withoutSections = bytes;
    auto& changed = *reinterpret_cast<Elf64_Ehdr*>(withoutSections.data());
    // Clearing the offset, the count and the name table index together makes the file one without
    // section headers, so the reader cannot fall back on them when its walk over the notes goes
    // wrong.
    changed.e_shoff = 0;
    changed.e_shnum = 0;
    changed.e_shstrndx = 0;
    // The .bin ending matters for the listing below: a file named directly is read whatever it is
    // called, but this one must not show up among the folder's packages.
    WriteFile(folder.File("NoSections.bin"), withoutSections);
    EXPECT_EQ(ReadPackageInfo(folder.File("NoSections.bin")).Units, info.Units);

    std::filesystem::copy_file(file, folder.File("Cet.bpl"));
    const std::vector<TDiscoveredPackage> listing = ListPackageFolder(folder.Path());
    // The folder holds two readable files, and only the one ending in .bpl is listed.
    ASSERT_EQ(listing.size(), 1u);
    EXPECT_EQ(listing[0].Kind, dkPackage) << listing[0].Reason;
    EXPECT_EQ(listing[0].Info.Description, info.Description);

    // Empties the trace so that the next check sees exactly what this load runs: the
    // initialization of the one unit.
    TavikTest::TakeTrace();
    const HMODULE module = LoadPackage(file);
    EXPECT_EQ(TavikTest::TakeTrace(), std::vector<std::string>{"CetNotes.init"});
    UnloadPackage(module);
    EXPECT_FALSE(TavikTest::IsMapped(file));
}

// The records note in a segment of either alignment, alone or after a GNU property note, in a
// file that has no section headers to fall back on.
TEST(PackageFile, TheRecordsNoteIsFoundInNotesOfEitherAlignment) {
    const struct {
        const char* Name;
        std::size_t Align;
        bool Gnu;
    } cases[] = {{"aligned to 4", 4, false},
                 {"aligned to 8", 8, false},
                 {"aligned to 8, after a GNU property note", 8, true},
                 {"aligned to 4, after a GNU property note", 4, true}};
    // One folder serves all cases, and each case writes notes.bpl anew over the previous one.
    TTempFolder folder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // The image is built in memory from the alignment and the GNU note flag, so all four
        // layouts are tested whatever the local toolchain produces.
        WriteFile(folder.File("notes.bpl"), TavikFuzz::RecordsImage(TavikFuzz::RecordsInput(c.Align, c.Gnu)));
        const TPackageInfo info = ReadPackageInfo(folder.File("notes.bpl"));
        EXPECT_EQ(info.Description, "Seed of the records fuzzer");
        EXPECT_EQ(info.Units, (std::vector<std::string>{"SeedFirst", "SeedSecond"}));
    }
}

// ---- damaged and foreign files -------------------------------------------------------

// A copy of a real package and the places in it that the cases damage.
struct TImage {
    std::string Bytes;

    Elf64_Ehdr& Header() { return *reinterpret_cast<Elf64_Ehdr*>(Bytes.data()); }
    // Needs intact section headers. After WithoutSectionHeaders the offset is 0 and this would
    // take the ELF header itself for a section header.
    Elf64_Shdr& Section(std::size_t i) {
        return *reinterpret_cast<Elf64_Shdr*>(Bytes.data() + Header().e_shoff + i * Header().e_shentsize);
    }
    // Finds a section by comparing its name in the section name table, and throws when there is
    // none, so that a fixture that lacks the part fails loudly instead of being left undamaged.
    Elf64_Shdr& Section(const std::string& name) {
        const char* names = Bytes.data() + Section(Header().e_shstrndx).sh_offset;
        for (std::size_t i = 0; i < Header().e_shnum; ++i)
            if (name == names + Section(i).sh_name)
                return Section(i);
        throw std::runtime_error("no section " + name);
    }
    // Counts in 32-bit words from the start of the records. The records are located through their
    // section header, so this works only while the section headers are in place.
    std::uint32_t* Records(std::size_t wordIndex) {
        return reinterpret_cast<std::uint32_t*>(Bytes.data() + Section(".tavik.package").sh_offset) +
               wordIndex;
    }
    // Returns the first segment of the type. It needs the program headers, so it finds nothing
    // after WithoutProgramHeaders has set their count to 0.
    Elf64_Phdr& Segment(std::uint32_t type) {
        for (std::size_t i = 0; i < Header().e_phnum; ++i) {
            auto& segment =
                *reinterpret_cast<Elf64_Phdr*>(Bytes.data() + Header().e_phoff + i * Header().e_phentsize);
            if (segment.p_type == type)
                return segment;
        }
        throw std::runtime_error("no segment of type " + std::to_string(type));
    }
    // The records note's words: name size, description size, type, the name "Tavik" in two
    // words, then the description: the distance to the records and their size.
    std::uint32_t* Note() {
        const Elf64_Phdr& notes = Segment(PT_NOTE);
        // The step is made inside the loop, as it depends on the sizes stated in each note.
        for (std::size_t at = 0; at < notes.p_filesz;) {
            auto* note = reinterpret_cast<std::uint32_t*>(Bytes.data() + notes.p_offset + at);
            // The six bytes include the NUL that ends the name, so a longer name beginning with
            // Tavik does not match. The type is not looked at, which is why the note can still be
            // found after WithoutNote has changed it.
            if (std::memcmp(note + 3, "Tavik", 6) == 0)
                return note;
            // A note is three words of 4 bytes, then the name and the description, each rounded up
            // to 4. A name of 4 bytes with a description of 20 takes 12 + 4 + 20 = 36 bytes; the
            // records note, with 6 and 8, takes 12 + 8 + 8 = 28.
            at += 12 + (note[0] + 3) / 4 * 4 + (note[1] + 3) / 4 * 4;
        }
        throw std::runtime_error("no records note");
    }
    static constexpr std::size_t NoteDescSize = 1, NoteType = 2, NoteDistance = 5, NoteSize = 6;
    // As a package built before the note existed: its type is one the reader does not know.
    void WithoutNote() { Note()[NoteType] = 0; }
    // Neither the note nor the dynamic segment: what there is to find, the sections tell.
    void WithoutProgramHeaders() { Header().e_phnum = 0; }
    void WithoutSectionHeaders() {
        Header().e_shoff = 0;
        Header().e_shnum = 0;
        Header().e_shstrndx = 0;
    }
    // Returns the first entry with the tag. The walk ends at DT_NULL, which closes the dynamic
    // section of an undamaged library, so it has to run before that section is damaged.
    Elf64_Dyn& Dynamic(std::int64_t tag) {
        const Elf64_Phdr& dynamic = Segment(PT_DYNAMIC);
        auto* entry = reinterpret_cast<Elf64_Dyn*>(Bytes.data() + dynamic.p_offset);
        for (; entry->d_tag != DT_NULL; ++entry)
            if (entry->d_tag == tag)
                return *entry;
        throw std::runtime_error("no dynamic entry " + std::to_string(tag));
    }
};

// Words of the records: header fields 2..7, then four per entry from word 8.
constexpr std::size_t FormatWord = 2, CountWord = 5, EntryWord = 8;

// The readers that look at the damaged part.
enum TReaders : unsigned {
    rdInfo = 1u << 0,        ///< ReadPackageInfo: the records and the dynamic section
    rdDescription = 1u << 1, ///< GetPackageDescription and LoadPackage: the records
    rdResource = 1u << 2,    ///< ReadPackageResource: the record table only
    rdAll = rdInfo | rdDescription | rdResource,
};

// One way to spoil a file. Make receives the path to create, in a new temporary folder, and
// Failing names the readers that have to notice. The readers left out must still succeed, which
// shows that each looks no further than it needs.
struct TBadFile {
    const char* Name;
    std::function<void(const std::string& path)> Make;
    const char* Reason; ///< what the message says after "Cannot read package <file>: "
    unsigned Failing = rdAll;
};

// Loads the intact package into memory, lets damage change it and writes the result to path. An
// exception from an accessor of TImage passes through, so no file is written when the place to
// damage is not there.
void FromImage(const std::string& path, const std::function<void(TImage&)>& damage) {
    TImage image{ReadFile(TwoUnits)};
    damage(image);
    WriteFile(path, image.Bytes);
}

// A package of an older kind (`older`: built before the records note, or without program
// headers) damaged by `damage`.
std::function<void(const std::string&)> Older(void (TImage::*older)(), std::function<void(TImage&)> damage) {
    // The returned function outlives this call and therefore captures by value. The age is applied
    // first, so damage may use only what is left: Note and Segment after WithoutSectionHeaders,
    // Section after WithoutProgramHeaders.
    return [older, damage](const std::string& path) {
        FromImage(path, [&](TImage& i) {
            (i.*older)();
            damage(i);
        });
    };
}

// The seed is fixed and the sequence of mt19937 is laid down by the standard, so the same bytes
// come out on every run and a failure can be repeated. Each call of the generator supplies one
// byte, its lowest.
std::string RandomBytes(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes)
        c = static_cast<char>(random());
    return bytes;
}

// The cases go from files that are no ELF at all, through damaged headers, notes and sections, to
// damaged records and the dynamic section. For damage to the note the section headers are removed
// too, as the reader would otherwise recover through them; for damage to the sections the note is
// disabled, as it would otherwise be used first.
const TBadFile BadFiles[] = {
    {"missing", [](const std::string&) {}, "No such file or directory"},
    {"folder", [](const std::string& p) { std::filesystem::create_directory(p); }, "not a regular file"},
    {"empty", [](const std::string& p) { WriteFile(p, ""); }, "the file is empty"},
    {"text", [](const std::string& p) { WriteFile(p, "[Packages]\nfirst=a.bpl\n"); }, "not an ELF file"},
    {"random", [](const std::string& p) { WriteFile(p, RandomBytes(65536, 7)); }, "not an ELF file"},
    {"magic only",
     [](const std::string& p) {
         // The literal is split because E is a hexadecimal digit: written in one piece, the escape
         // would take it in as part of the number.
         WriteFile(p, "\x7f"
                      "ELF");
     },
     "truncated ELF header"},
    {"truncated header", [](const std::string& p) { WriteFile(p, ReadFile(TwoUnits).substr(0, 40)); },
     "truncated ELF header (the file has 40 bytes)"},
    {"header only", [](const std::string& p) { WriteFile(p, ReadFile(TwoUnits).substr(0, 64)); },
     "the program header table (offset 64, "},
    {"cut inside its records",
     [](const std::string& p) {
         // Keeps just the first 16 bytes of the records. The offset is computed before the resize
         // cuts the file, and the note, which lies ahead of the cut, still points to the full
         // records.
         FromImage(p, [](TImage& i) { i.Bytes.resize(i.Section(".tavik.package").sh_offset + 16); });
     },
     "the records its note names (offset "},
    {"random after the header",
     [](const std::string& p) { WriteFile(p, ReadFile(TwoUnits).substr(0, 64) + RandomBytes(65536, 11)); },
     ""},
    {"not a shared library",
     [](const std::string& p) { FromImage(p, [](TImage& i) { i.Header().e_type = ET_EXEC; }); },
     "not a shared library (ELF type 2)"},
    {"unknown class",
     [](const std::string& p) { FromImage(p, [](TImage& i) { i.Header().e_ident[EI_CLASS] = 9; }); },
     "unsupported ELF class 9"},
    {"tiny program headers",
     [](const std::string& p) { FromImage(p, [](TImage& i) { i.Header().e_phentsize = 10; }); },
     "program headers of 10 bytes are not ELF program headers"},
    {"program header table far away",
     [](const std::string& p) {
         // The offset is 16 below 2 to the power of 64, so adding the table's size wraps round to
         // a small number. A bounds check that simply added the two would accept it.
         FromImage(p, [](TImage& i) { i.Header().e_phoff = 0xfffffffffffffff0ull; });
     },
     "the program header table (offset 18446744073709551600, "},
    // Notes the reader cannot vouch for leave the records to the section headers; without
    // them the note's fault is the reason.
    {"a note that does not fit",
     Older(&TImage::WithoutSectionHeaders, [](TImage& i) { i.Note()[0] = 0xfffffff0; }),
     "does not fit in its segment, and the section headers do not help: the file has no section headers"},
    {"records note too short",
     Older(&TImage::WithoutSectionHeaders, [](TImage& i) { i.Note()[TImage::NoteDescSize] = 4; }),
     "the records note holds 4 bytes, not the 8 of the records' place"},
    {"records note points past its segments",
     Older(&TImage::WithoutSectionHeaders, [](TImage& i) { i.Note()[TImage::NoteDistance] = 0x7ffffff0; }),
     "which no loaded segment of the file holds"},
    {"records note claims a huge size",
     Older(&TImage::WithoutSectionHeaders, [](TImage& i) { i.Note()[TImage::NoteSize] = 0xffffffff; }),
     "the records note names 4294967295 bytes at address "},
    {"notes of another alignment",
     Older(&TImage::WithoutSectionHeaders, [](TImage& i) { i.Segment(PT_NOTE).p_align = 16; }),
     "are aligned to 16 bytes, not to 4 or 8"},
    {"notes far away",
     Older(&TImage::WithoutSectionHeaders, [](TImage& i) { i.Segment(PT_NOTE).p_offset = 1ull << 40; }),
     "lie outside the file"},
    {"a bad note and no records section",
     Older(&TImage::WithoutNote,
           [](TImage& i) {
               // The note is still found here although WithoutNote has set its type to 0, because
               // Note() goes by the name. Its huge name size now reaches far beyond the segment.
               i.Note()[0] = 0xfffffff0;
               // Offset 0 of a section name table is the empty name, so no section is called
               // .tavik.package any more and the fallback fails as well.
               i.Section(".tavik.package").sh_name = 0;
           }),
     "does not fit in its segment, and the file has no section .tavik.package"},
    // A package built before the records note: its section headers are read.
    {"no note, tiny section headers",
     Older(&TImage::WithoutNote, [](TImage& i) { i.Header().e_shentsize = 10; }),
     "section headers of 10 bytes are not ELF section headers"},
    {"no note, no section headers", Older(&TImage::WithoutNote, [](TImage& i) { i.WithoutSectionHeaders(); }),
     "the file has no section headers"},
    {"no note, too many sections",
     Older(&TImage::WithoutNote, [](TImage& i) { i.Header().e_shnum = 0xff00; }), "the section header table"},
    {"no note, section header table far away",
     Older(&TImage::WithoutNote, [](TImage& i) { i.Header().e_shoff = 0xfffffffffffffff0ull; }),
     "lies outside the file"},
    {"no note, name table index out of range",
     Older(&TImage::WithoutNote, [](TImage& i) { i.Header().e_shstrndx = 0xfe00; }),
     "the section name table's index 65024 is out of range"},
    {"no records",
     [](const std::string& p) { std::filesystem::copy_file(FixturePath("platform_no_entry_points.bpl"), p); },
     "no package records (the file has no section .tavik.package)"},
    {"no note, records claim a huge size",
     Older(&TImage::WithoutNote, [](TImage& i) { i.Section(".tavik.package").sh_size = 1ull << 62; }),
     "the section .tavik.package (offset"},
    {"no note, records lie beyond the end",
     Older(&TImage::WithoutNote,
           [](TImage& i) { i.Section(".tavik.package").sh_offset = i.Bytes.size() - 8; }),
     "lies outside the file"},
    {"no note, records are larger than records can be",
     // A sparse file of 300 MiB holds a section of 257 MiB without using the disk.
     [](const std::string& p) {
         FromImage(p, [](TImage& i) {
             // With its note in place the records would be found at their true size, and the
             // section's size would not be looked at.
             i.WithoutNote();
             i.Section(".tavik.package").sh_size = 257ull << 20;
         });
         // The file is grown to 300 MiB so that the section of 257 MiB lies inside it. Otherwise
         // the reason would be that it lies outside the file, and the limit on the size of records
         // would go untested.
         ASSERT_EQ(::truncate(p.c_str(), 300 << 20), 0);
     },
     "is larger than package records can be"},
    {"records are a few bytes",
     [](const std::string& p) { FromImage(p, [](TImage& i) { i.Note()[TImage::NoteSize] = 12; }); },
     "the package records are truncated (12 bytes)"},
    {"records signature",
     [](const std::string& p) { FromImage(p, [](TImage& i) { *i.Records(0) ^= 0x20; }); },
     "the package records have an unknown signature"},
    {"records format",
     [](const std::string& p) { FromImage(p, [](TImage& i) { *i.Records(FormatWord) = 2; }); },
     "the package records are in format version 2, this library reads version 1"},
    {"records list huge",
     [](const std::string& p) { FromImage(p, [](TImage& i) { *i.Records(CountWord) = 0x7fffffff; }); },
     "the package records list 2147483647 entries (at most 65536)"},
    {"records table beyond the records",
     [](const std::string& p) { FromImage(p, [](TImage& i) { *i.Records(CountWord) = 1000; }); },
     "the table of 1000 package records lies outside the records"},
    {"record name outside",
     [](const std::string& p) { FromImage(p, [](TImage& i) { *i.Records(EntryWord + 1) = 0xffffffff; }); },
     "the name of package record 0 lies outside the records"},
    {"record name not ended",
     [](const std::string& p) {
         // The second word of an entry is the offset of its name from the start of the records.
         // Ending the records 5 bytes after it leaves DESCR of DESCRIPTION, with no NUL byte to
         // end it.
         FromImage(p, [](TImage& i) {
             // The records end five bytes into the first name.
             i.Note()[TImage::NoteSize] = *i.Records(EntryWord + 1) + 5;
         });
     },
     "the name of package record 0 is not ended within the records"},
    {"record data outside",
     [](const std::string& p) { FromImage(p, [](TImage& i) { *i.Records(EntryWord + 3) = 0xfffffff0; }); },
     "the data of package record 0 (DESCRIPTION, offset"},
    {"unit list not ended",
     [](const std::string& p) { FromImage(p, [](TImage& i) { --*i.Records(EntryWord + 4 + 3); }); },
     "the unit list is not ended by a NUL byte", rdInfo | rdDescription},
    {"dynamic segment huge",
     [](const std::string& p) {
         // 2 to the power of 40 is the 1099511627776 of the message. The records are untouched, so
         // only the reader of the dynamic section fails and the others still answer.
         FromImage(p, [](TImage& i) { i.Segment(PT_DYNAMIC).p_filesz = 1ull << 40; });
     },
     "the dynamic section of 1099511627776 bytes", rdInfo},
    {"dynamic string table in no segment",
     [](const std::string& p) {
         // The string table is given by its address in memory, which has to be turned into a file
         // offset through the loaded segments. No segment covers this address.
         FromImage(p, [](TImage& i) { i.Dynamic(DT_STRTAB).d_un.d_ptr = 1ull << 40; });
     },
     "the dynamic string table (", rdInfo},
    {"no program headers, dynamic string table index",
     Older(&TImage::WithoutProgramHeaders, [](TImage& i) { i.Section(".dynamic").sh_link = 999; }),
     "the dynamic section's string table index 999 is out of range", rdInfo},
    {"no program headers, dynamic section huge",
     Older(&TImage::WithoutProgramHeaders, [](TImage& i) { i.Section(".dynamic").sh_size = 1ull << 40; }),
     "the dynamic section of 1099511627776 bytes", rdInfo},
};

class BadPackageFile : public ::testing::TestWithParam<TBadFile> {};

// Runs the readers named in Failing against the spoiled file and requires an EPackageError from
// each, then requires the remaining ones to work. An exception of another type is not caught here
// and fails the test.
TEST_P(BadPackageFile, GivesAnErrorNamingTheFileAndTheReason) {
    const TBadFile& c = GetParam();
    TTempFolder folder;
    const std::string path = folder.File("bad.bpl");
    c.Make(path);
    const std::string prefix = "Cannot read package " + path + ": ";
    // Checks one reader: it has to throw, the message has to begin with the file's name, and the
    // reason has to come after it.
    const auto expectError = [&](const char* operation, const std::function<void()>& read) {
        SCOPED_TRACE(operation);
        try {
            read();
            ADD_FAILURE() << "no error";
        } catch (const EPackageError& e) {
            EXPECT_EQ(e.Message.substr(0, prefix.size()), prefix);
            // The search starts behind the prefix, so words in the path cannot be taken for the
            // reason. A part of the message is enough, as offsets and sizes in it vary with the
            // build.
            EXPECT_NE(e.Message.find(c.Reason, prefix.size()), std::string::npos) << e.Message;
            // Callers can put the message on a single line of a log or a list.
            EXPECT_EQ(e.Message.find('\n'), std::string::npos) << e.Message;
        }
    };
    // Each bit is tested on its own. The unit list without its last NUL byte, for example, stops
    // the two readers that interpret the units but not ReadPackageResource, which hands over the
    // raw bytes.
    if (c.Failing & rdInfo)
        expectError("ReadPackageInfo", [&] { ReadPackageInfo(path); });
    if (c.Failing & rdResource)
        expectError("ReadPackageResource", [&] { ReadPackageResource(path, "UNITS"); });
    else
        EXPECT_NO_THROW(ReadPackageResource(path, "UNITS"));
    if (c.Failing & rdDescription) {
        expectError("GetPackageDescription", [&] { GetPackageDescription(path); });
        // LoadPackage is tried only where the records are at fault, and there it must refuse the
        // file before the dynamic loader maps it.
        expectError("LoadPackage", [&] { LoadPackage(path); });
    } else {
        EXPECT_EQ(GetPackageDescription(path), "Two units that record their order");
    }
    // Neither the reads nor a refused load may leave the file mapped in the process.
    EXPECT_FALSE(TavikTest::IsMapped(path));
}

INSTANTIATE_TEST_SUITE_P(Cases, BadPackageFile, ::testing::ValuesIn(BadFiles), TavikTest::CaseName());

// The records, the units and the dynamic section are the same however the file lets them be
// found: by the note and the program headers, or by the section headers of an older package.
struct TFinding {
    // One change that takes away or spoils a way to the records while leaving another. Unlike the
    // cases above, the package must read as if nothing had happened.
    const char* Name;
    std::function<void(TImage&)> Change;
    bool Loads; ///< whether the dynamic loader still maps it
};

// Without program headers the reader gets by with the sections, but the dynamic loader maps a
// library by its program headers, so that case alone is not loaded. In the last three the note is
// unusable and the section headers, still in place, lead to the records.
const TFinding Findings[] = {
    {"without section headers", [](TImage& i) { i.WithoutSectionHeaders(); }, true},
    {"without its records note", [](TImage& i) { i.WithoutNote(); }, true},
    {"without program headers", [](TImage& i) { i.WithoutProgramHeaders(); }, false},
    // What the notes do not vouch for, the section headers tell.
    {"with a note that does not fit", [](TImage& i) { i.Note()[0] = 0xfffffff0; }, true},
    {"with a records note that points past its segments",
     [](TImage& i) { i.Note()[TImage::NoteDistance] = 0x7ffffff0; }, true},
    {"with notes of another alignment", [](TImage& i) { i.Segment(PT_NOTE).p_align = 16; }, true},
};

class FindingTheRecords : public ::testing::TestWithParam<TFinding> {};

TEST_P(FindingTheRecords, ReadsWhatThePackageHolds) {
    TTempFolder folder;
    const std::string path = folder.File("changed.bpl");
    FromImage(path, GetParam().Change);
    // The untouched fixture is read by the same function and serves as the expected result. File
    // names are not compared, since the two paths differ.
    const TPackageInfo original = ReadPackageInfo(TwoUnits);
    const TPackageInfo info = ReadPackageInfo(path);
    EXPECT_EQ(info.Description, original.Description);
    EXPECT_EQ(info.Units, original.Units);
    EXPECT_EQ(info.InterfaceVersion, original.InterfaceVersion);
    EXPECT_EQ(info.Resources.size(), original.Resources.size());
    EXPECT_EQ(info.RequiredLibraries, original.RequiredLibraries);
    EXPECT_EQ(info.RunPath, original.RunPath);
    EXPECT_EQ(ReadPackageResource(path, "UNITS"), ReadPackageResource(TwoUnits, "UNITS"));
    // Where the loader can still map the file, loading must agree with reading: the records are
    // found the same way and the package unloads completely.
    if (GetParam().Loads) {
        const HMODULE module = LoadPackage(path);
        EXPECT_TRUE(TavikTest::IsMapped(path));
        UnloadPackage(module);
        EXPECT_FALSE(TavikTest::IsMapped(path));
    }
}

INSTANTIATE_TEST_SUITE_P(Files, FindingTheRecords, ::testing::ValuesIn(Findings), TavikTest::CaseName());

// Files that are no regular files: opening a FIFO without a writer, or reading a device,
// would block or never end. Each reader refuses them at once and says what they are.
struct TNotRegular {
    const char* Name;
    // Returns the name rather than taking one, because the device files already exist outside the
    // temporary folder.
    std::function<std::string(const TavikTest::TTempFolder&)> Make; ///< the file's name
    const char* Kind;                                               ///< "a FIFO", ...
};

const TNotRegular NotRegularFiles[] = {
    {"Fifo",
     [](const TavikTest::TTempFolder& f) {
         const std::string name = f.File("pipe.bpl");
         // Throwing keeps a failed mkfifo from turning into a test of a file that does not exist,
         // which would give a different message.
         if (::mkfifo(name.c_str(), 0600) != 0)
             throw std::runtime_error("mkfifo failed");
         return name;
     },
     "a FIFO"},
    {"DevNull", [](const TavikTest::TTempFolder&) { return std::string("/dev/null"); }, "a character device"},
    {"DevZero", [](const TavikTest::TTempFolder&) { return std::string("/dev/zero"); }, "a character device"},
    {"Folder",
     [](const TavikTest::TTempFolder& f) {
         const std::string name = f.File("folder.bpl");
         std::filesystem::create_directory(name);
         return name;
     },
     "a folder"},
};

class NotRegularPackageFile : public ::testing::TestWithParam<TNotRegular> {};

TEST_P(NotRegularPackageFile, IsRefusedByEveryReaderWithoutBlocking) {
    const TavikTest::TTempFolder folder;
    const std::string path = GetParam().Make(folder);
    const std::string expected =
        "Cannot read package " + path + ": it is " + GetParam().Kind + ", not a regular file";
    // The functions capture the path by reference and run within this test, so it outlives them.
    // LoadPackage is among them because the refusal has to come before the dynamic loader tries to
    // open the file.
    const std::vector<std::pair<const char*, std::function<void()>>> readers = {
        {"ReadPackageInfo", [&] { ReadPackageInfo(path); }},
        {"GetPackageDescription", [&] { GetPackageDescription(path); }},
        {"ReadPackageResource", [&] { ReadPackageResource(path, "UNITS"); }},
        {"LoadPackage", [&] { LoadPackage(path); }},
    };
    for (const auto& [operation, read] : readers) {
        SCOPED_TRACE(operation);
        // Each reader runs in a child process with a limit, so one that blocks on the FIFO or
        // reads /dev/zero without end fails its case instead of hanging the whole run. An
        // exception cannot cross from the child, so its message is returned as text.
        const TavikTest::ChildResult run = TavikTest::RunInChildWithin(10, [&]() -> std::string {
            try {
                read();
                // A reader that accepts the file gives this text, which then differs from the
                // expected message and fails the comparison below.
                return "no error";
            } catch (const EPackageError& e) {
                return e.Message;
            }
        });
        EXPECT_TRUE(run.Finished) << run.Output;
        EXPECT_EQ(run.Output, expected);
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, NotRegularPackageFile, ::testing::ValuesIn(NotRegularFiles),
                         TavikTest::CaseName());

TEST(PackageFileName, HoldingANulByteIsRefusedRatherThanCutShort) {
    // The system would take the name up to the NUL byte: a real package.
    TTempFolder folder;
    const std::string real = folder.File("pkg.bpl");
    // A valid package is put at the shortened name on purpose: a reader that cut the name at the
    // NUL would succeed with it, and the missing error would show.
    WriteFile(real, ReadFile(TwoUnits));
    // The length is given because the literal begins with a NUL: that byte and the six characters
    // of .other make 7.
    const std::string name = real + std::string("\0.other", 7);
    for (const auto& read : std::vector<std::function<void()>>{[&] { ReadPackageInfo(name); },
                                                               [&] { GetPackageDescription(name); },
                                                               [&] { LoadPackage(name); }}) {
        try {
            read();
            ADD_FAILURE() << "no error";
        } catch (const EPackageError& e) {
            EXPECT_NE(e.Message.find("the file name holds a NUL byte"), std::string::npos) << e.Message;
        }
    }
    // Also proves that LoadPackage did not open the real package under the shortened name.
    EXPECT_FALSE(TavikTest::IsMapped(real));
}

TEST(PackageFile, NoFileNameIsTooStrangeForTheMessage) {
    // An unreadable file in a folder whose name holds spaces and a colon.
    TTempFolder folder;
    const std::string dir = folder.File("a folder: with spaces");
    std::filesystem::create_directory(dir);
    const std::string path = dir + "/x.bpl";
    // A single byte is enough to be refused as not an ELF file; it is not empty, which would give
    // another reason.
    WriteFile(path, "x");
    try {
        GetPackageDescription(path);
        FAIL();
    } catch (const EPackageError& e) {
        // The path appears unchanged, with no quotes or escapes around its spaces and colon. Code
        // that takes such a message apart therefore cannot rely on the first colon to end the file
        // name.
        EXPECT_EQ(e.Message, "Cannot read package " + path + ": not an ELF file");
    }
}

} // namespace
