// tavik-bitmap, which makes the bitmap records of PNG and SVG images: the bitmap it writes is
// transparent exactly where the image is, under the bitmap's rule that the colour of its
// bottom-left pixel is transparent; what that rule cannot express is refused, naming the file.

#include "tests/support/CaseNames.h"
#include "tests/support/PackageTestSupport.h"
#include "tests/support/TempFolder.h"
#include "tests/support/ToolRun.h"
#include <tavik/platform/graphics/Graphics.h>
#include <tavik/platform/packages/PackageLoader.h>

#include <gtest/gtest.h>

#include <QImage>
#include <QImageReader>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace Tavik;
using TavikTest::PrintTo;
using TavikTest::ReadFile;
using TavikTest::RunTool;
using TavikTest::TTempFolder;

constexpr QRgb Clear = 0x00000000u;
constexpr QRgb Magenta = 0xFFFF00FFu;

struct ImageCase {
    const char* Name;
    int Width, Height;
    std::function<QRgb(int x, int y)> Pixel; ///< the PNG's pixels, non-premultiplied ARGB
    int Status;                              ///< 0: written; 1: refused
    std::vector<std::string> Says;           ///< in its messages, beside the file's name
};

// An opaque red square with a border of 2 transparent pixels.
QRgb Framed(int x, int y, int size, QRgb inside) {
    return x < 2 || y < 2 || x >= size - 2 || y >= size - 2 ? Clear : inside;
}

// As a glyph reads the record's data: drawn with the bottom-left pixel's colour left out,
// which must be where the image is transparent and nowhere else.
void ExpectTransparentWhereTheImageIs(const std::string& data, const QImage& read) {
    const QImage image = read.convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(data.substr(0, 4), std::string("\x28\0\0\0", 4)) << "an information header, no file header";
    TBitmap bitmap;
    bitmap.LoadFromRecord(std::span(reinterpret_cast<const std::uint8_t*>(data.data()), data.size()),
                          "record");
    ASSERT_EQ(bitmap.Width(), image.width());
    ASSERT_EQ(bitmap.Height(), image.height());
    EXPECT_EQ(bitmap.PixelFormat(), pf24bit);
    const TColor transparent = bitmap.TransparentColor();
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb source = image.pixel(x, y);
            if (qAlpha(source) < 128) {
                EXPECT_EQ(bitmap.Pixels(x, y), transparent) << x << "," << y;
            } else {
                EXPECT_EQ(bitmap.Pixels(x, y), RGB(qRed(source), qGreen(source), qBlue(source)))
                    << x << "," << y;
                EXPECT_NE(bitmap.Pixels(x, y), transparent) << x << "," << y;
            }
        }
}

class BitmapTool : public ::testing::TestWithParam<ImageCase> {};

TEST_P(BitmapTool, WritesABitmapTransparentWhereTheImageIsOrRefusesIt) {
    const ImageCase& c = GetParam();
    TTempFolder scratch;
    QImage image(c.Width, c.Height, QImage::Format_ARGB32);
    for (int y = 0; y < c.Height; ++y)
        for (int x = 0; x < c.Width; ++x)
            image.setPixel(x, y, c.Pixel(x, y));
    const std::string png = scratch.File("icon.png");
    const std::string output = scratch.File("ICON.dib");
    ASSERT_TRUE(image.save(QString::fromStdString(png)));

    const auto run = RunTool({TAVIK_BITMAP, png, output}, scratch.Path());
    ASSERT_EQ(run.Status, c.Status) << run.Out << run.Err;
    if (c.Says.empty()) {
        EXPECT_EQ(run.Err, "");
    } else {
        EXPECT_TRUE(run.Err.starts_with("tavik-bitmap: " + png + ": ")) << run.Err;
    }
    for (const std::string& text : c.Says)
        EXPECT_NE(run.Err.find(text), std::string::npos) << text << "\n" << run.Err;
    if (c.Status != 0) {
        EXPECT_FALSE(std::filesystem::exists(output));
        return;
    }

    ExpectTransparentWhereTheImageIs(ReadFile(output), image);
}

INSTANTIATE_TEST_SUITE_P(
    Images, BitmapTool,
    ::testing::Values(
        ImageCase{
            "TransparentBorder", 16, 16, [](int x, int y) { return Framed(x, y, 16, 0xFFC00000u); }, 0, {}},
        // Magenta is in the picture, so the transparent pixels take another colour.
        ImageCase{"MagentaIsVisible",
                  16,
                  16,
                  [](int x, int y) { return x == 8 ? Magenta : Framed(x, y, 16, 0xFF000000u); },
                  0,
                  {}},
        // A command's two images side by side, each with its own transparent border.
        ImageCase{
            "TwoHalves", 32, 16, [](int x, int y) { return Framed(x % 16, y, 16, 0xFF00A000u); }, 0, {}},
        // Partly transparent edge pixels: above the threshold drawn, below it left out.
        ImageCase{
            "PartlyTransparent",
            16,
            16,
            [](int x, int y) {
                if (x == 1)
                    return qRgba(0, 0, 255, 200);
                if (x == 14)
                    return qRgba(0, 0, 255, 60);
                return Framed(x, y, 16, 0xFF0000FFu);
            },
            0,
            {"warning: 32 pixels are partly transparent; those with alpha 128 or more are drawn opaque"}},
        // The bottom-left pixel's colour would vanish wherever it appears.
        ImageCase{
            "OpaqueBottomLeft",
            16,
            16,
            [](int x, int y) { return x == 0 && y == 15 ? 0xFFFFFFFFu : Framed(x, y, 16, 0xFFFFFFFFu); },
            1,
            {"cannot be a bitmap resource: its bottom-left pixel is opaque (255, 255, 255)"}},
        ImageCase{"WhollyOpaque",
                  8,
                  8,
                  [](int, int) { return 0xFF336699u; },
                  1,
                  {"bottom-left pixel is opaque", "(the image has no transparent pixel at all)"}}),
    TavikTest::CaseName());

TEST(BitmapToolInput, ThatIsNoImageIsRefusedNamingTheFile) {
    TTempFolder scratch;
    for (const std::string name : {"notes.png", "drawing.svg"}) {
        SCOPED_TRACE(name);
        TavikTest::WriteFile(scratch.File(name), "not an image\n");
        const std::string output = scratch.File("OUT.dib");
        const auto run = RunTool({TAVIK_BITMAP, scratch.File(name), output}, scratch.Path());
        EXPECT_EQ(run.Status, 1) << run.Out << run.Err;
        EXPECT_NE(run.Err.find("tavik-bitmap: " + scratch.File(name) + ": cannot read the image: "),
                  std::string::npos)
            << run.Err;
        EXPECT_FALSE(std::filesystem::exists(output));
    }
    const auto usage = RunTool({TAVIK_BITMAP, scratch.File("notes.png")}, scratch.Path());
    EXPECT_EQ(usage.Status, 2);
    EXPECT_NE(usage.Err.find("usage: tavik-bitmap IMAGE OUTPUT"), std::string::npos) << usage.Err;
}

// An SVG is drawn at its own size: a square with crisp edges on a transparent ground gives
// the same bitmap as the PNG of those pixels.
TEST(BitmapToolInput, AnSvgImageBecomesABitmapTransparentWhereItIs) {
    if (!QImageReader::supportedImageFormats().contains("svg"))
        GTEST_SKIP() << "Qt's SVG image plug-in is not installed, so SVG images cannot be read here";
    TTempFolder scratch;
    TavikTest::WriteFile(scratch.File("square.svg"),
                         "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"16\" height=\"16\">"
                         "<rect x=\"2\" y=\"2\" width=\"12\" height=\"12\" fill=\"#c00000\" "
                         "shape-rendering=\"crispEdges\"/></svg>\n");
    const std::string output = scratch.File("SQUARE.dib");
    const auto run = RunTool({TAVIK_BITMAP, scratch.File("square.svg"), output}, scratch.Path());
    ASSERT_EQ(run.Status, 0) << run.Out << run.Err;
    EXPECT_EQ(run.Err, "");
    QImage expected(16, 16, QImage::Format_ARGB32);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            expected.setPixel(x, y, Framed(x, y, 16, 0xFFC00000u));
    ExpectTransparentWhereTheImageIs(ReadFile(output), expected);
}

// A package built by tavik_add_package from a PNG carries the bitmap made of it.
TEST(BitmapToolInABuild, APngResourceBecomesTheBitmapRecordOfThePackage) {
    const QImage star(QString::fromStdString(std::string(TAVIK_SOURCE_DIR) +
                                             "/tests/fixtures/package/package_icons/star.png"));
    ASSERT_FALSE(star.isNull());
    ExpectTransparentWhereTheImageIs(ReadPackageResource(TavikTest::FixturePath("package_icons.bpl"), "STAR"),
                                     star);
    EXPECT_EQ(ReadPackageInfo(TavikTest::FixturePath("package_icons.bpl")).Resources.at(2).Kind,
              TResourceKind::rkBitmap);
}

} // namespace
