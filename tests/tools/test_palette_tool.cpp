// tavik-palette, the development environment stand-in: its listing (golden files), the PNG
// images it writes, and how it reports packages that do not install.

#include "tests/support/CaseNames.h"
#include "tests/support/PackageTestSupport.h"
#include "tests/support/TempFolder.h"
#include "tests/support/ToolRun.h"
#include <tavik/platform/packages/PackageLoader.h>

#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using TavikTest::PrintTo;

using TavikTest::FixturePath;
using TavikTest::ReadFile;
using TavikTest::RunTool;
using TavikTest::TTempFolder;

// Runs the palette tool as a child process with RunTool and compares its exit status, standard
// error and listing with tables of cases, one table per parameterized suite. File paths differ
// from build to build, so texts are mapped before they are compared: WithPlaceholders turns real
// paths in the output into placeholders for the golden files, while Expand turns placeholders in a
// case into real paths. Each test makes a scratch folder first, because RunTool puts the two
// output files there and the folder has to outlive the run. The written images are checked pixel
// by pixel against the bitmap records read straight from the library.
const std::string Library = TAVIK_LIBRARY_FILE;

// ReadFile gives an empty text for a missing file, so a misspelt golden name shows as a listing
// compared with nothing rather than as an error of its own.
std::string Golden(const std::string& name) {
    return ReadFile(std::string(TAVIK_SOURCE_DIR) + "/tests/tools/golden/" + name);
}

// The listing names the files as given; the golden files hold placeholders for them.
std::string WithPlaceholders(std::string text,
                             const std::vector<std::pair<std::string, std::string>>& files) {
    // The pairs are applied one after the other over the whole text. Each search resumes behind
    // the placeholder just put in, so a placeholder that held the file name would not be replaced
    // again without end.
    for (const auto& [file, placeholder] : files)
        for (std::size_t at = text.find(file); at != std::string::npos;
             at = text.find(file, at + placeholder.size()))
            text.replace(at, file.size(), placeholder);
    return text;
}

struct GoldenCase {
    const char* Name;
    std::vector<std::string> Packages; // "tavik" or a fixture file name
    const char* GoldenFile;
};

class PaletteListing : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(PaletteListing, ShowsEachPageWithItsClassesImagesAndProperties) {
    TTempFolder scratch;
    std::vector<std::string> args = {TAVIK_PALETTE};
    std::vector<std::pair<std::string, std::string>> placeholders;
    for (const std::string& p : GetParam().Packages) {
        // The case's own word becomes the placeholder: "tavik" stands for the library and shows as
        // <tavik>, while package_greeter.bpl is looked up as a fixture and shows as
        // <package_greeter.bpl>.
        const std::string file = p == "tavik" ? Library : FixturePath(p);
        args.push_back(file);
        placeholders.emplace_back(file, "<" + p + ">");
    }
    const auto run = RunTool(args, scratch.Path());
    // These are expectations, not assertions, so that a run with a wrong status still shows how
    // its listing differs.
    EXPECT_EQ(run.Status, 0) << run.Err;
    EXPECT_EQ(run.Err, "");
    EXPECT_EQ(WithPlaceholders(run.Out, placeholders), Golden(GetParam().GoldenFile));
}

INSTANTIATE_TEST_SUITE_P(
    Goldens, PaletteListing,
    ::testing::Values(
        // Exactly TDynBPLClient and TDynBPLServer on "zet".
        GoldenCase{"Tavik", {"tavik"}, "palette_tavik.txt"},
        // A plug-in's page comes after "zet"; registering TDynBPLClient again leaves it once.
        GoldenCase{"TavikAndAPlugin", {"tavik", "package_greeter.bpl"}, "palette_tavik_greeter.txt"},
        // Only a package's own Register procedures are called, not the library's of the same unit name.
        GoldenCase{"PluginWithoutRegister", {"package_shadow.bpl"}, "palette_shadow.txt"}),
    TavikTest::CaseName());

TEST(PaletteImages, AreWrittenAsPngFilesOfThePaletteImages) {
    TTempFolder scratch;
    // The images need a folder apart from scratch: RunTool leaves .tool-out and .tool-err in
    // scratch, and Entries below would list them beside the images.
    TTempFolder images;
    const auto run = RunTool({TAVIK_PALETTE, "--images", images.Path(), Library}, scratch.Path());
    ASSERT_EQ(run.Status, 0) << run.Err;
    // Entries is sorted and compared whole, so a further file in the folder fails the test as much
    // as a missing one.
    EXPECT_EQ(images.Entries(), (std::vector<std::string>{"TDynBPLClient.png", "TDynBPLServer.png"}));
    for (const auto& [png, record] :
         {std::pair{"TDynBPLClient.png", "TDYNBPLCLIENT"}, std::pair{"TDynBPLServer.png", "TDYNBPLSERVER"}}) {
        SCOPED_TRACE(png);
        QImage image;
        // The size must hold before the loops run, since they read 24 x 24 pixels and compute
        // offsets into the record from that width and height.
        ASSERT_TRUE(image.load(QString::fromStdString(images.File(png)), "PNG"));
        ASSERT_EQ(image.width(), 24);
        ASSERT_EQ(image.height(), 24);
        // Every pixel is the record's, through its colour table; rows are stored bottom-up.
        const std::string dib = Tavik::ReadPackageResource(Library, record);
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 24; ++x) {
                // The pixels follow a 40-byte header and 256 colours of 4 bytes, one byte per
                // pixel; a row of 24 bytes needs no padding to a multiple of 4. Pixel (0, 0) is
                // thus at 40 + 1024 + 23 * 24 = 1616. The cast keeps an index above 127 from
                // turning negative where char is signed.
                const auto index = static_cast<std::uint8_t>(dib[40 + 1024 + (23 - y) * 24 + x]);
                const std::size_t entry = 40 + std::size_t{index} * 4;
                // A colour entry is stored blue, green, red, so red is at entry + 2. Index 5, for
                // example, has its entry at 40 + 5 * 4 = 60 and its red at 62.
                const QRgb expected = qRgb(std::uint8_t(dib[entry + 2]), std::uint8_t(dib[entry + 1]),
                                           std::uint8_t(dib[entry]));
                // The mask leaves alpha out, because qRgb gives an opaque colour while a
                // transparent pixel has alpha 0. A transparent pixel must therefore still carry
                // the magenta of the record.
                ASSERT_EQ(image.pixel(x, y) & 0xFFFFFF, expected & 0xFFFFFF) << x << "," << y;
                // The bitmap's magenta is its transparent colour; everything else is opaque.
                const int alpha = (expected & 0xFFFFFF) == (qRgb(255, 0, 255) & 0xFFFFFF) ? 0 : 255;
                ASSERT_EQ(qAlpha(image.pixel(x, y)), alpha) << x << "," << y;
            }
        // A magenta corner makes sure that the loop above has met at least one transparent pixel.
        EXPECT_EQ(image.pixel(0, 0) & 0xFFFFFF, qRgb(255, 0, 255) & 0xFFFFFF);
        EXPECT_TRUE(image.hasAlphaChannel());
    }
}

// --images makes its folder when it is missing; one it cannot make, or cannot write into, is
// said on standard error, and the listing goes on.
struct ImageFolderCase {
    const char* Name;
    const char* Folder;   ///< inside the scratch folder
    const char* InTheWay; ///< made first: "file:<path>" a file there, "pngs" folders named as the images
    std::vector<std::string> ErrLines; ///< "<dir>" stands for the image folder
    std::vector<std::string> Written;  ///< files in the image folder afterwards
};

class PaletteImageFolder : public ::testing::TestWithParam<ImageFolderCase> {};

TEST_P(PaletteImageFolder, IsMadeWhenMissingOrTheReasonIsSaid) {
    const ImageFolderCase& c = GetParam();
    TTempFolder scratch;
    const std::string folder = scratch.File(c.Folder);
    const std::string inTheWay = c.InTheWay;
    // A folder under an image's name cannot be opened for writing, whatever the user's rights are.
    // Making these two also makes the image folder itself, so only the writing fails.
    if (inTheWay == "pngs")
        for (const char* png : {"TDynBPLClient.png", "TDynBPLServer.png"})
            std::filesystem::create_directories(folder + "/" + png);
    // Searching backwards from position 0 matches a prefix only. The 5 characters of "file:" are
    // cut off, so "file:parent" puts a file named parent into the scratch folder.
    if (inTheWay.rfind("file:", 0) == 0)
        TavikTest::WriteFile(scratch.File(inTheWay.substr(5)), "in the way");
    const auto run = RunTool({TAVIK_PALETTE, "--images", folder, Library}, scratch.Path());
    std::string expected;
    for (std::string line : c.ErrLines) {
        // One replacement a line is enough, as no line of the cases holds <dir> twice; line is a
        // copy, so the table stays as it is.
        if (const std::size_t at = line.find("<dir>"); at != std::string::npos)
            line.replace(at, 5, folder);
        expected += line + "\n";
    }
    EXPECT_EQ(run.Err, expected);
    // An image that cannot be written makes the status 1 although the listing is complete.
    EXPECT_EQ(run.Status, c.ErrLines.empty() ? 0 : 1) << run.Err;
    // The server's image is the second of the two, so finding it shows that the listing went past
    // the first failure. Its 1640 bytes are 40 of header, 1024 of colours and 24 * 24 pixels.
    EXPECT_NE(run.Out.find("    image: TDYNBPLSERVER, 24 x 24, 8 bits per pixel, 1640 bytes\n"),
              std::string::npos)
        << "the listing goes on:\n"
        << run.Out;
    std::vector<std::string> written;
    // With an error code the iterator of a folder that does not exist is simply at its end and
    // written stays empty; without one it would throw.
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        if (entry.is_regular_file())
            written.push_back(entry.path().filename().string());
    // A directory is read in no particular order, while the cases list their files sorted.
    std::sort(written.begin(), written.end());
    EXPECT_EQ(written, c.Written);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PaletteImageFolder,
    ::testing::Values(
        ImageFolderCase{
            "MissingFolderIsMade", "new/images", "", {}, {"TDynBPLClient.png", "TDynBPLServer.png"}},
        ImageFolderCase{"AFileInThePlaceOfAParent",
                        "parent/images",
                        "file:parent",
                        {"tavik-palette: cannot create the image folder <dir>: Not a directory"},
                        {}},
        ImageFolderCase{
            "AFileInThePlaceOfTheFolder",
            "images",
            "file:images",
            {"tavik-palette: cannot create the image folder <dir>: a file of that name is in the way"},
            {}},
        ImageFolderCase{"UnwritableImages",
                        "images",
                        "pngs",
                        {"tavik-palette: cannot write <dir>/TDynBPLClient.png",
                         "tavik-palette: cannot write <dir>/TDynBPLServer.png"},
                        {}}),
    TavikTest::CaseName());

struct FailureCase {
    const char* Name;
    std::vector<std::string> Args; // "<tavik>" and "<fixture:name>" stand for files
    int Status;
    std::vector<std::string> ErrLines; // stderr, line by line
    std::vector<std::string> OutHolds; // texts the listing holds all the same
};

class PaletteFailure : public ::testing::TestWithParam<FailureCase> {};

std::string Expand(const std::string& text) {
    std::string out = text;
    const auto replace = [&out](const std::string& from, const std::string& to) {
        for (std::size_t at = out.find(from); at != std::string::npos; at = out.find(from, at + to.size()))
            out.replace(at, from.size(), to);
    };
    replace("<tavik>", Library);
    // The search starts again from the front, as each pass removes the token it found. A token
    // needs its closing '>'.
    for (std::size_t at = out.find("<fixture:"); at != std::string::npos; at = out.find("<fixture:")) {
        const std::size_t end = out.find('>', at);
        // The name starts behind the 9 characters of "<fixture:". In "<fixture:a.bpl>" the '>' is
        // at 14, so the 5 characters from 9 on are the name and 15 characters are replaced.
        out.replace(at, end + 1 - at, FixturePath(out.substr(at + 9, end - at - 9)));
    }
    return out;
}

TEST_P(PaletteFailure, IsReportedOnStandardErrorWhileTheRestIsListed) {
    TTempFolder scratch;
    std::vector<std::string> args = {TAVIK_PALETTE};
    for (const std::string& a : GetParam().Args)
        args.push_back(Expand(a));
    const auto run = RunTool(args, scratch.Path());
    EXPECT_EQ(run.Status, GetParam().Status);
    std::string expected;
    for (const std::string& line : GetParam().ErrLines)
        expected += Expand(line) + "\n";
    // Standard error is compared whole, which fixes the order of the messages and allows no
    // further one; the listing below only has to contain its texts.
    EXPECT_EQ(run.Err, expected);
    for (const std::string& text : GetParam().OutHolds)
        EXPECT_NE(run.Out.find(Expand(text)), std::string::npos) << text << "\nin:\n" << run.Out;
}

TEST(PaletteVersion, AnswersWithItsVersion) {
    TTempFolder scratch;
    const auto run = RunTool({TAVIK_PALETTE, "--version"}, scratch.Path());
    EXPECT_EQ(run.Status, 0);
    // TAVIK_VERSION has to be a string literal, since it is joined with its neighbours when this
    // is compiled.
    EXPECT_EQ(run.Out, "tavik-palette " TAVIK_VERSION " (packages of interface version 2)\n");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PaletteFailure,
    ::testing::Values(
        FailureCase{"MissingPackage",
                    {"/nonexistent/None.bpl", "<tavik>"},
                    1,
                    {"tavik-palette: Cannot read package /nonexistent/None.bpl: No such file or directory"},
                    {"page: zet\n  class: TDynBPLClient\n", "  class: TDynBPLServer\n"}},
        FailureCase{
            "RegisterRaises",
            {"<fixture:package_badregister.bpl>"},
            1,
            {"tavik-palette: Register procedure Broken_Register of package <fixture:package_badregister.bpl> "
             "failed: Cannot register TDynBPLBase on palette page \"zet\": it is not a component class that "
             "can be created",
             "tavik-palette: no palette image for TNoImage: Cannot read package "
             "<fixture:package_badregister.bpl>: "
             "it has no resource TNOIMAGE"},
            {"  register: Broken_Register\npage: Broken\n  class: TNoImage\n    image: none\n"
             "    Name: string = \"NoImage1\"\n"}},
        FailureCase{"NoPackage",
                    {},
                    2,
                    {"usage: tavik-palette [--images FOLDER] PACKAGE...", "       tavik-palette --version"},
                    {}},
        FailureCase{"ImagesWithoutFolder",
                    {"--images"},
                    2,
                    {"tavik-palette: --images needs a folder",
                     "usage: tavik-palette [--images FOLDER] PACKAGE...", "       tavik-palette --version"},
                    {}},
        FailureCase{"UnknownOption",
                    {"--colour", "<tavik>"},
                    2,
                    {"tavik-palette: unknown option --colour",
                     "usage: tavik-palette [--images FOLDER] PACKAGE...", "       tavik-palette --version"},
                    {}}),
    TavikTest::CaseName());

} // namespace
