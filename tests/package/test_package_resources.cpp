// The records of the Tavik package: what tavik-pkginfo lists, and the format of the two
// palette images (a bitmap without the 14-byte file header, as resources hold them).

#include "tests/support/TempFolder.h"
#include "tests/support/ToolRun.h"
#include <tavik/platform/graphics/Graphics.h>
#include <tavik/platform/packages/PackageLoader.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <tuple>
#include <vector>

using namespace Tavik;

namespace {

const std::string Library = TAVIK_LIBRARY_FILE;

std::uint32_t U32(const std::string& d, std::size_t at) {
    return std::uint32_t(std::uint8_t(d[at])) | std::uint32_t(std::uint8_t(d[at + 1])) << 8 |
           std::uint32_t(std::uint8_t(d[at + 2])) << 16 | std::uint32_t(std::uint8_t(d[at + 3])) << 24;
}
std::int32_t I32(const std::string& d, std::size_t at) {
    return static_cast<std::int32_t>(U32(d, at));
}
std::uint16_t U16(const std::string& d, std::size_t at) {
    return std::uint16_t(std::uint8_t(d[at]) | std::uint8_t(d[at + 1]) << 8);
}

using TRgb = std::tuple<int, int, int>;

// The colour of the pixel at column x, row y counted from the top, through the colour table.
TRgb PixelAt(const std::string& dib, int x, int y) {
    const std::size_t row = static_cast<std::size_t>(23 - y); // rows are stored bottom-up
    const auto index = static_cast<std::uint8_t>(dib[40 + 1024 + row * 24 + static_cast<std::size_t>(x)]);
    const std::size_t entry = 40 + std::size_t{index} * 4; // blue, green, red, reserved
    return {std::uint8_t(dib[entry + 2]), std::uint8_t(dib[entry + 1]), std::uint8_t(dib[entry])};
}

TEST(TavikResources, PkgInfoListsEveryRecordWithItsKindAndSize) {
    TavikTest::TTempFolder scratch;
    const auto run = TavikTest::RunTool({TAVIK_PKGINFO, "--resources", Library}, scratch.Path());
    ASSERT_EQ(run.Status, 0) << run.Err;
    std::vector<std::string> lines;
    std::size_t from = 0;
    while (from < run.Out.size()) {
        const std::size_t end = run.Out.find('\n', from);
        const std::string line = run.Out.substr(from, end - from);
        if (line.rfind("  resources: ", 0) == 0)
            lines.push_back(line.substr(13));
        from = end + 1;
    }
    const std::string form = TavikTest::ReadFile(std::string(TAVIK_SOURCE_DIR) + "/tavik/dialog/BPLForm.ui");
    ASSERT_FALSE(form.empty());
    const std::vector<std::string> expected = {
        "DESCRIPTION text 23", // "Tavik plug-in framework"
        "UNITS units 36",      // the four names, each ended by a NUL byte
        "TDYNBPLCLIENT bitmap 1640",
        "TDYNBPLSERVER bitmap 1640",
        "TDYNBPLFORM form " + std::to_string(form.size()),
        "VERSION version 43",
    };
    EXPECT_EQ(lines, expected);
    // The form description is the dialog's own layout file, byte for byte.
    EXPECT_EQ(ReadPackageResource(Library, "TDYNBPLFORM"), form);
}

struct ImageCase {
    const char* Record;
    std::vector<TRgb> MustShow; // colours the picture is drawn with
};

void PrintTo(const ImageCase& c, std::ostream* os) {
    *os << c.Record;
}

class PaletteImage : public ::testing::TestWithParam<ImageCase> {};

TEST_P(PaletteImage, IsA24By24BitmapOf8BitsWithA256ColourTable) {
    const std::string dib = ReadPackageResource(Library, GetParam().Record);
    ASSERT_EQ(dib.size(), 1640u); // 40-byte header, 1,024-byte colour table, 576 bytes of pixels
    EXPECT_EQ(U32(dib, 0), 40u);  // a BITMAPINFOHEADER, not a file header ("BM")
    EXPECT_EQ(I32(dib, 4), 24);
    EXPECT_EQ(I32(dib, 8), 24);
    EXPECT_EQ(U16(dib, 12), 1);  // planes
    EXPECT_EQ(U16(dib, 14), 8);  // bits per pixel
    EXPECT_EQ(U32(dib, 16), 0u); // uncompressed
    EXPECT_EQ(U32(dib, 20), 576u);
    const std::uint32_t coloursUsed = U32(dib, 32);
    EXPECT_TRUE(coloursUsed == 256 || coloursUsed == 0) << coloursUsed;

    // On a magenta background: the top and bottom rows are background.
    const TRgb magenta{255, 0, 255};
    for (int x = 0; x < 24; ++x) {
        EXPECT_EQ(PixelAt(dib, x, 0), magenta) << "top, column " << x;
        EXPECT_EQ(PixelAt(dib, x, 23), magenta) << "bottom, column " << x;
    }
    std::set<TRgb> colours;
    int drawn = 0;
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 24; ++x) {
            colours.insert(PixelAt(dib, x, y));
            drawn += PixelAt(dib, x, y) != magenta;
        }
    EXPECT_GT(drawn, 24 * 24 / 3) << "the picture covers too little of the image";
    for (const TRgb& c : GetParam().MustShow)
        EXPECT_TRUE(colours.count(c)) << std::get<0>(c) << "," << std::get<1>(c) << "," << std::get<2>(c);

    // It reads as a bitmap once the file header is put in front of it.
    std::string file = "BM";
    for (const std::uint32_t v : {14u + 1640u, 0u, 14u + 40u + 1024u})
        for (int i = 0; i < 4; ++i)
            file += static_cast<char>((v >> (8 * i)) & 0xFF);
    file += dib;
    TBitmap bitmap;
    bitmap.LoadFromStream(std::span(reinterpret_cast<const std::uint8_t*>(file.data()), file.size()));
    ASSERT_EQ(bitmap.Width(), 24);
    ASSERT_EQ(bitmap.Height(), 24);
    EXPECT_EQ(bitmap.Pixels(0, 0), RGB(255, 0, 255));
    const auto [r, g, b] = PixelAt(dib, 12, 12);
    EXPECT_EQ(bitmap.Pixels(12, 12), RGB(std::uint8_t(r), std::uint8_t(g), std::uint8_t(b)));
}

INSTANTIATE_TEST_SUITE_P(Images, PaletteImage,
                         ::testing::Values(
                             // A blue and white file folder.
                             ImageCase{"TDYNBPLCLIENT", {{0, 0, 255}, {255, 255, 255}, {0, 0, 128}}},
                             // A desktop computer: a teal screen in a silver case, the unit below.
                             ImageCase{"TDYNBPLSERVER", {{0, 128, 128}, {192, 192, 192}, {0, 0, 0}}}),
                         [](const auto& info) { return std::string(info.param.Record); });

TEST(TavikResources, TheTwoImagesAreDifferentPictures) {
    EXPECT_NE(ReadPackageResource(Library, "TDYNBPLCLIENT"), ReadPackageResource(Library, "TDYNBPLSERVER"));
}

} // namespace
