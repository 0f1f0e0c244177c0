/*
 * Checks bitmap reading and writing, bitmap editing, glyph splitting and image lists against
 * expected pixels, bytes and error messages. Input images come from two sources: files laid out
 * byte by byte by hand, so that decoding is judged without the writer, and generated in-memory
 * patterns for round trips. The table of hand-made files serves both the decoding test and the
 * damage test, so a layout added to it is also truncated and corrupted. Tests that touch the disk
 * write into a temporary folder of their own, and the failure tests also check that a refused call
 * leaves the target as it was.
 */
#include "tests/support/TempFolder.h"
#include <tavik/platform/containers/StringList.h>
#include <tavik/platform/graphics/Graphics.h>
#include <tavik/platform/graphics/ImgList.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace Tavik;

namespace {

using Bytes = std::vector<std::uint8_t>;

// BMP fields are little-endian, so the low byte goes first and bits above the sixteenth are
// dropped. The buffer must already reach at + 1, since nothing here grows or checks it.
void Put16(Bytes& b, std::size_t at, std::uint32_t v) {
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
// Byte i takes bits 8 * i to 8 * i + 7: 0x00FF8001 is stored as 01 80 FF 00. The caller sizes the
// buffer beforehand.
void Put32(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}
// The top byte is widened before its shift because a uint8_t promotes to a signed int, where 0x80
// << 24 would not fit.
std::uint32_t Get32(const Bytes& b, std::size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

/// Writes BMP files field by field, independently of the class under test. `Rows` are the
/// pixel rows as the file stores them, padding included.
struct BmpFile {
    // Picks the layout in Build: 12 is the old core header with 16-bit sizes, 40 the version 1
    // header, and larger values are later headers that begin with the same fields as version 1.
    std::uint32_t HeaderSize = 40;
    std::int32_t Width = 1;
    // A negative value marks rows stored from the top down; Build writes it unchanged.
    std::int32_t Height = 1;
    std::uint16_t BitCount = 24;
    std::uint32_t Compression = 0;
    std::vector<std::uint32_t> Palette; ///< 0x00RRGGBB
    // 0 leaves the count to the depth, so an 8-bit file then claims 256 entries. Build does not
    // derive this from Palette, which lets a case make the two disagree. The core header has no
    // such field.
    std::uint32_t ColorsUsed = 0;
    std::vector<std::uint32_t> Masks; ///< in the header (52+) or behind it (40)
    Bytes Rows;

    // Computes the pixel offset first, because the buffer size and two header fields depend on it.
    // A plain 24-bit file has its pixels at 14 + 40 = 54, the 5-6-5 case at 14 + 40 + 3 * 4 = 66,
    // and the core header case with 256 colours at 14 + 12 + 256 * 3 = 794.
    Bytes Build() const {
        // Core header palettes pack blue, green and red into 3 bytes; later ones add a fourth
        // byte, which stays 0 here.
        const std::size_t entry = HeaderSize == 12 ? 3 : 4;
        // Only a 40-byte header needs extra room for masks. In a longer one they fall inside
        // HeaderSize, and counting them again would move the palette and the pixels.
        const std::size_t masksBehind = HeaderSize == 40 ? Masks.size() * 4 : 0;
        const std::size_t offset = 14 + HeaderSize + masksBehind + Palette.size() * entry;
        // The zero fill supplies each field that is not written below, such as the reserved words
        // and the resolution.
        Bytes b(offset + Rows.size(), 0);
        b[0] = 'B';
        b[1] = 'M';
        Put32(b, 2, static_cast<std::uint32_t>(b.size()));
        Put32(b, 10, static_cast<std::uint32_t>(offset));
        Put32(b, 14, HeaderSize);
        if (HeaderSize == 12) {
            Put16(b, 18, static_cast<std::uint32_t>(Width));
            Put16(b, 20, static_cast<std::uint32_t>(Height));
            Put16(b, 22, 1);
            Put16(b, 24, BitCount);
        } else {
            Put32(b, 18, static_cast<std::uint32_t>(Width));
            // The cast keeps the two's complement bits, so a height of -2 is stored as FE FF FF
            // FF.
            Put32(b, 22, static_cast<std::uint32_t>(Height));
            Put16(b, 26, 1);
            Put16(b, 28, BitCount);
            Put32(b, 30, Compression);
            Put32(b, 34, static_cast<std::uint32_t>(Rows.size()));
            Put32(b, 46, ColorsUsed);
            // Behind a version 1 header or inside a later one: at 54 either way.
            for (std::size_t i = 0; i < Masks.size(); ++i)
                Put32(b, 54 + i * 4, Masks[i]);
        }
        const std::size_t paletteAt = 14 + HeaderSize + masksBehind;
        for (std::size_t i = 0; i < Palette.size(); ++i) {
            // The low byte of 0x00RRGGBB is blue, which gives the file's order of blue, green,
            // red.
            b[paletteAt + i * entry] = static_cast<std::uint8_t>(Palette[i]);
            b[paletteAt + i * entry + 1] = static_cast<std::uint8_t>(Palette[i] >> 8);
            b[paletteAt + i * entry + 2] = static_cast<std::uint8_t>(Palette[i] >> 16);
        }
        std::copy(Rows.begin(), Rows.end(), b.begin() + static_cast<std::ptrdiff_t>(offset));
        return b;
    }
};

/// Every pixel of a bitmap, rows from the top.
std::vector<TColor> PixelsOf(const TBitmap& b) {
    // Pixel (x, y) lands at index y * width + x, the order in which the expected lists below are
    // written.
    std::vector<TColor> out;
    for (int y = 0; y < b.Height(); ++y)
        for (int x = 0; x < b.Width(); ++x)
            out.push_back(b.Pixels(x, y));
    return out;
}

/// A bitmap whose pixels all differ, so that swapped rows, columns or channels show.
TBitmap Pattern(int width, int height, TPixelFormat format) {
    TBitmap b(width, height, format);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Red grows with the column and green with the row, so no two pixels match while the
            // products stay below 256. Pixel (1, 1) is RGB(41, 32, 21). The largest sizes used
            // here are 6 columns and 3 rows; much larger ones would wrap round in the casts.
            b.SetPixels(x, y,
                        RGB(static_cast<std::uint8_t>(40 * x + 1), static_cast<std::uint8_t>(30 * y + 2),
                            static_cast<std::uint8_t>(7 * x + 11 * y + 3)));
            // Alpha is set only at 32 bits because SetAlpha throws on a 24-bit bitmap. The values
            // stay above 0 at the sizes used, which matters because a file whose alpha bytes are
            // all 0 reads back as 24 bits.
            if (format == pf32bit)
                b.SetAlpha(x, y, static_cast<std::uint8_t>(255 - 20 * x - y));
        }
    return b;
}

constexpr TColor Gray = RGB(0x80, 0x80, 0x80);

// Pairs a hand-made file with what reading it must give. Format is the format of the loaded
// bitmap, not the depth of the file: palette and 16-bit files are expected as pf24bit.
struct ReadCase {
    const char* Name;
    BmpFile File;
    int Width;
    int Height;
    TPixelFormat Format;
    std::vector<TColor> Pixels;           ///< rows from the top
    std::vector<std::uint8_t> Alpha = {}; ///< rows from the top; empty: all 255
};

// Each block declares its own BmpFile, so a case starts from the defaults (a 1 x 1 file of 24 bits
// with a 40-byte header) and sets just what differs.
std::vector<ReadCase> ReadCases() {
    std::vector<ReadCase> cases;
    {
        // Bottom row first: B B W then W B W; bits from the most significant down.
        BmpFile f;
        f.Width = 3;
        f.Height = 2;
        f.BitCount = 1;
        f.Palette = {0x000000, 0xFFFFFF};
        // 0x20 is 0010 0000, so its first three bits pick entries 0, 0, 1; 0xA0 is 1010 0000 and
        // picks 1, 0, 1. Each row needs 3 bits but is padded to 4 bytes.
        f.Rows = {0x20, 0, 0, 0, 0xA0, 0, 0, 0};
        cases.push_back({"1 bit", f, 3, 2, pf24bit, {clWhite, clBlack, clWhite, clBlack, clBlack, clWhite}});
    }
    {
        BmpFile f;
        f.Width = 3;
        f.BitCount = 4;
        // Fewer than the 16 entries that 4 bits can address. Without the count a reader would
        // expect all 16, and the pixels would begin inside that palette.
        f.ColorsUsed = 3;
        f.Palette = {0xFF0000, 0x00FF00, 0x0000FF};
        // The high half of a byte is the left pixel: 0x20 gives entries 2 and 0, 0x10 gives 1, and
        // its low half lies beyond the width.
        f.Rows = {0x20, 0x10, 0, 0};
        cases.push_back({"4 bit, short palette", f, 3, 1, pf24bit, {clBlue, clRed, clLime}});
    }
    {
        // A negative height stores the top row first.
        BmpFile f;
        f.Width = 2;
        f.Height = -2;
        f.BitCount = 8;
        f.ColorsUsed = 2;
        f.Palette = {0x808080, 0xFF00FF};
        f.Rows = {0, 1, 0, 0, 1, 1, 0, 0};
        cases.push_back({"8 bit, top down", f, 2, 2, pf24bit, {Gray, clFuchsia, clFuchsia, clFuchsia}});
    }
    {
        BmpFile f;
        f.HeaderSize = 12;
        f.Width = 2;
        f.BitCount = 8;
        // The core header cannot state a colour count, so the file has to carry all 256 entries.
        // Entry 7 is the only one that is not black, which shows whether the 3-byte entries are
        // stepped through correctly.
        f.Palette.assign(256, 0);
        f.Palette[7] = 0x0000FF;
        f.Rows = {7, 0, 0, 0};
        cases.push_back({"8 bit, core header", f, 2, 1, pf24bit, {clBlue, clBlack}});
    }
    {
        BmpFile f;
        f.HeaderSize = 12;
        f.Width = 1;
        f.BitCount = 24;
        f.Rows = {0x03, 0x02, 0x01, 0};
        cases.push_back({"24 bit, core header", f, 1, 1, pf24bit, {RGB(1, 2, 3)}});
    }
    {
        // Rows of 5 pixels take 15 bytes and one byte of padding.
        BmpFile f;
        f.Width = 5;
        f.Height = 2;
        // The padding byte is 0xEE rather than 0, so a reader that takes it for pixel data gives
        // wrong colours instead of passing by luck.
        f.Rows = {0,    0,    0xFF, 0, 0xFF, 0, 0xFF, 0,    0,    1, 2, 3, 4, 5, 6, 0xEE,
                  0xFF, 0xFF, 0xFF, 0, 0,    0, 0x80, 0x80, 0x80, 9, 9, 9, 7, 7, 7, 0xEE};
        cases.push_back({"24 bit, padded rows",
                         f,
                         5,
                         2,
                         pf24bit,
                         {clWhite, clBlack, Gray, RGB(9, 9, 9), RGB(7, 7, 7), clRed, clLime, clBlue,
                          RGB(3, 2, 1), RGB(6, 5, 4)}});
    }
    {
        BmpFile f;
        f.Width = 2;
        f.BitCount = 16;
        // Without masks, 16 bits mean five bits a channel with red on top: 0x7C00 is full red and
        // 0x001F full blue.
        f.Rows = {0x00, 0x7C, 0x1F, 0x00};
        cases.push_back({"16 bit 5-5-5", f, 2, 1, pf24bit, {clRed, clBlue}});
    }
    {
        BmpFile f;
        f.Width = 2;
        f.BitCount = 16;
        // Compression 3 says that the masks, not the depth, tell where the channels lie.
        f.Compression = 3;
        f.Masks = {0xF800, 0x07E0, 0x001F};
        // 0x07E0 fills the green mask. 0x8410 holds red 16, green 32 and blue 16; scaled from 31
        // and 63 steps to 255 they become 132, 130 and 132, so green must be scaled by its own
        // width.
        f.Rows = {0xE0, 0x07, 0x10, 0x84};
        cases.push_back(
            {"16 bit 5-6-5 masks behind the header", f, 2, 1, pf24bit, {clLime, RGB(132, 130, 132)}});
    }
    {
        BmpFile f;
        f.Width = 2;
        f.BitCount = 32;
        f.Rows = {0x30, 0x20, 0x10, 0x80, 0x01, 0x02, 0x03, 0xFF};
        cases.push_back(
            {"32 bit with alpha", f, 2, 1, pf32bit, {RGB(0x10, 0x20, 0x30), RGB(3, 2, 1)}, {0x80, 0xFF}});
    }
    {
        BmpFile f;
        f.Width = 2;
        f.BitCount = 32;
        // The fourth byte is often left unused at 0. Taken as alpha it would make the whole image
        // invisible, so the image is expected to be opaque and 24-bit.
        f.Rows = {0x30, 0x20, 0x10, 0, 0x01, 0x02, 0x03, 0};
        cases.push_back(
            {"32 bit, alpha bytes all 0", f, 2, 1, pf24bit, {RGB(0x10, 0x20, 0x30), RGB(3, 2, 1)}});
    }
    {
        // Masks inside a version 5 header, the channels in an unusual order.
        BmpFile f;
        f.HeaderSize = 124;
        f.Width = 1;
        f.BitCount = 32;
        f.Compression = 3;
        f.Masks = {0x000000FF, 0x0000FF00, 0xFF000000, 0x00FF0000};
        // The pixel reads as 0x33402211: the masks take red 0x11 from the low byte, green 0x22
        // from the next, alpha 0x40 from the third and blue 0x33 from the top.
        f.Rows = {0x11, 0x22, 0x40, 0x33};
        cases.push_back(
            {"32 bit masks in a version 5 header", f, 1, 1, pf32bit, {RGB(0x11, 0x22, 0x33)}, {0x40}});
    }
    return cases;
}

// Writes each case to disk and loads it into a fresh bitmap, so nothing carries over from the case
// before.
TEST(BitmapRead, DecodesEveryDepthAndLayout) {
    const TavikTest::TTempFolder temp;
    for (const ReadCase& c : ReadCases()) {
        SCOPED_TRACE(c.Name);
        temp.Write("case.bmp", c.File.Build());
        TBitmap b;
        ASSERT_NO_THROW(b.LoadFromFile(temp.File("case.bmp")));
        EXPECT_EQ(b.Width(), c.Width);
        EXPECT_EQ(b.Height(), c.Height);
        EXPECT_EQ(b.PixelFormat(), c.Format);
        EXPECT_EQ(PixelsOf(b), c.Pixels);
        // Index i is column i % Width of row i / Width. A case without an alpha list expects 255
        // throughout, which also covers the 24-bit results.
        for (int i = 0; i < c.Width * c.Height; ++i)
            EXPECT_EQ(b.Alpha(i % c.Width, i / c.Width),
                      c.Alpha.empty() ? 255 : c.Alpha[static_cast<std::size_t>(i)])
                << "pixel " << i;
    }
}

TEST(BitmapWrite, RoundTripsThroughFilesAtEveryDepth) {
    struct Case {
        TPixelFormat Format;
        int Bits;
        TPixelFormat ReadBack;
    };
    // 0 bits lets the bitmap's own format choose the depth. Saving 32-bit pixels at 24 drops the
    // alpha, while saving 24-bit ones at 32 reads back as pf32bit. The 8-bit case works because
    // the largest pattern, 5 x 3, has just 15 colours.
    const Case cases[] = {{pf24bit, 0, pf24bit},  {pf24bit, 24, pf24bit}, {pf32bit, 0, pf32bit},
                          {pf32bit, 32, pf32bit}, {pf32bit, 24, pf24bit}, {pf24bit, 8, pf24bit},
                          {pf24bit, 32, pf32bit}};
    const TavikTest::TTempFolder temp;
    // Widths 1 to 5 meet every amount of row padding at 8 and 24 bits.
    for (int width = 1; width <= 5; ++width) {
        for (const Case& c : cases) {
            SCOPED_TRACE("width " + std::to_string(width) + ", bits " + std::to_string(c.Bits));
            const TBitmap original = Pattern(width, 3, c.Format);
            original.SaveToFile(temp.File("out.bmp"), c.Bits);
            TBitmap back;
            back.LoadFromFile(temp.File("out.bmp"));
            EXPECT_EQ(back.PixelFormat(), c.ReadBack);
            EXPECT_EQ(PixelsOf(back), PixelsOf(original));
            // Equality is asked for only where alpha exists before and after; the other cases are
            // compared by colour alone.
            if (c.ReadBack == pf32bit && c.Format == pf32bit) {
                EXPECT_TRUE(back.Equals(original)) << "alpha kept";
            }
            const std::string text = temp.Read("out.bmp");
            const Bytes file(text.begin(), text.end());
            EXPECT_EQ(Get32(file, 2), file.size()) << "the file size field";
        }
    }
}

TEST(BitmapWrite, WritesTheExactBytesOfA24BitFile) {
    TBitmap b(2, 2);
    b.SetPixels(0, 0, clRed);
    b.SetPixels(1, 0, clLime);
    b.SetPixels(0, 1, clBlue);
    b.SetPixels(1, 1, RGB(1, 2, 3));
    // A row holds 2 * 3 = 6 bytes and is padded to 8, so the two rows take the 16 bytes given as
    // the image size.
    const Bytes expected = {
        'B',  'M', 70,   0, 0,    0, 0, 0, 0, 0, 54, 0, 0, 0, // file header: size 70, pixels at 54
        40,   0,   0,    0, 2,    0, 0, 0, 2, 0, 0,  0, 1, 0, 24, 0,
        0,    0,   0,    0, 16,   0, 0, 0,                           // size, planes, depth, image size
        0,    0,   0,    0, 0,    0, 0, 0, 0, 0, 0,  0, 0, 0, 0,  0, // resolution, colours used and important
        0xFF, 0,   0,    3, 2,    1, 0, 0,                           // bottom row: blue, (1,2,3), padding
        0,    0,   0xFF, 0, 0xFF, 0, 0, 0,                           // top row: red, lime, padding
    };
    EXPECT_EQ(b.SaveToStream(24), expected);
}

TEST(BitmapWrite, WritesPalettesInTheOrderColoursFirstAppear) {
    TBitmap b(3, 1);
    b.SetPixels(0, 0, clLime);
    b.SetPixels(1, 0, clRed);
    b.SetPixels(2, 0, clLime);
    const Bytes file = b.SaveToStream(8);
    // 54 bytes of headers, two entries of 4 bytes, and one row of 3 indices padded to 4. The table
    // holds the colours in use, not all 256.
    ASSERT_EQ(file.size(), 54u + 2 * 4 + 4);
    EXPECT_EQ(Get32(file, 10), 62u) << "pixels behind two palette entries";
    EXPECT_EQ(file[28], 8);
    EXPECT_EQ(Get32(file, 46), 2u) << "colours used";
    EXPECT_EQ(Get32(file, 54), 0x00FF00u);
    EXPECT_EQ(Get32(file, 58), 0xFF0000u);
    // Lime comes first and so gets index 0, red gets 1, and the second lime reuses 0; the last
    // byte is padding.
    EXPECT_EQ(Bytes(file.begin() + 62, file.end()), (Bytes{0, 1, 0, 0}));
}

// A bitmap record holds a bitmap file or its data without the file header; either reads back
// as the same image, whatever the depth and its colour table or masks.
TEST(BitmapRead, RecordsWithAndWithoutTheFileHeaderGiveTheSameImage) {
    TBitmap b(3, 2, pf32bit);
    b.SetPixels(0, 0, clLime);
    b.SetPixels(1, 0, clRed);
    b.SetPixels(2, 1, clFuchsia);
    b.SetAlpha(1, 1, 128);
    for (const int bits : {8, 24, 32}) {
        SCOPED_TRACE(bits);
        TBitmap source = b;
        // Depths 8 and 24 cannot carry the alpha of 128 set above, so the source is made opaque
        // first. Otherwise the comparison would fail on lost alpha rather than on a fault in the
        // record.
        if (bits != 32)
            source.SetPixelFormat(pf24bit);
        TBmpLayout layout;
        layout.BitsPerPixel = bits;
        for (const bool header : {true, false}) {
            layout.FileHeader = header;
            const Bytes data = source.SaveToStream(layout);
            TBitmap back;
            // The same call takes both forms. Without the file header there is no stored pixel
            // offset, so the start of the pixels has to follow from the information header and the
            // colour table.
            back.LoadFromRecord(data, "record");
            EXPECT_TRUE(back.Equals(source)) << (header ? "with" : "without") << " the file header";
        }
    }

    // Starts like a 40-byte information header with width 3 but ends before the height. The name
    // passed in is the only hint to its origin, so the message must repeat it.
    const Bytes cut{40, 0, 0, 0, 3, 0, 0, 0};
    TBitmap back;
    try {
        back.LoadFromRecord(cut, "x.bpl (record ICON)");
        FAIL() << "a cut-off record was read";
    } catch (const EInvalidGraphic& e) {
        EXPECT_NE(e.Message.find("x.bpl (record ICON)"), std::string::npos) << e.Message;
    }
    const Bytes png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R', 0, 0, 0, 1};
    EXPECT_THROW(back.LoadFromRecord(png, "icon.png"), EInvalidGraphic);
    EXPECT_TRUE(back.Empty()) << "a failed read leaves the bitmap as it was";
}

// Resource records hold bitmaps without the file header, with a fixed colour table; the
// build writes them, and the dialog's glyphs, through this layout.
TEST(BitmapWrite, LaysOutResourcesWithAGivenColourTableAndResolution) {
    TBitmap b(3, 1);
    b.SetPixels(0, 0, clLime);
    b.SetPixels(1, 0, clRed);
    b.SetPixels(2, 0, clLime);
    TBmpLayout layout;
    layout.BitsPerPixel = 8;
    // Red appears twice, at 1 and 3, to show that the first match is used and that the unused and
    // repeated entries are still written.
    layout.ColourTable = {clBlack, clRed, clLime, clRed};
    layout.PixelsPerMetre = 3780;
    layout.FileHeader = false;
    const Bytes dib = b.SaveToStream(layout);
    ASSERT_EQ(dib.size(), 40u + 4 * 4 + 4);
    EXPECT_EQ(Get32(dib, 0), 40u) << "the information header comes first";
    // Offsets are 14 lower than in a file: the two resolutions are at 24 and 28 instead of 38 and
    // 42, and the colour count at 32 instead of 46.
    EXPECT_EQ(Get32(dib, 24), 3780u);
    EXPECT_EQ(Get32(dib, 28), 3780u);
    EXPECT_EQ(Get32(dib, 32), 4u) << "every entry of the table is written";
    EXPECT_EQ(Get32(dib, 40 + 4), 0xFF0000u) << "red as the file holds it";
    // The table ends at 40 + 4 * 4 = 56, where the row for lime, red, lime begins.
    EXPECT_EQ(Bytes(dib.begin() + 56, dib.end()), (Bytes{2, 1, 2, 0})) << "the first entry of each colour";

    layout.FileHeader = true;
    const Bytes file = b.SaveToStream(layout);
    // The file header is a plain 14-byte prefix; turning it on must not change a byte behind it.
    EXPECT_EQ(Bytes(file.begin() + 14, file.end()), dib);
    EXPECT_EQ(Get32(file, 10), 14u + 40 + 16);
    TBitmap back;
    back.LoadFromStream(file);
    EXPECT_TRUE(back.Equals(b));

    // Red is now absent, and its one pixel is at (1, 0), the place that the message has to name.
    layout.ColourTable = {clBlack, clLime};
    try {
        b.SaveToStream(layout);
        FAIL() << "a pixel outside the table was written";
    } catch (const EInvalidGraphicOperation& e) {
        EXPECT_EQ(e.Message,
                  "Cannot write the 3 x 1 bitmap with its colour table: the colour of pixel (1, 0) "
                  "is not in it");
    }
    layout.ColourTable.assign(257, clLime);
    EXPECT_THROW(b.SaveToStream(layout), EInvalidGraphicOperation);
}

TEST(BitmapWrite, RefusesWhatItCannotWrite) {
    const TavikTest::TTempFolder temp;
    // One colour more than an 8-bit index can address. The column is spread over red and green, so
    // column 256 becomes RGB(0, 1, 0) and does not repeat the black of column 0.
    TBitmap many(257, 1);
    for (int x = 0; x < 257; ++x)
        many.SetPixels(x, 0, RGB(static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(x >> 8), 0));
    EXPECT_NO_THROW(many.SaveToStream(24));
    EXPECT_THROW(many.SaveToStream(8), EInvalidGraphicOperation);
    EXPECT_THROW(TBitmap().SaveToStream(), EInvalidGraphicOperation);
    EXPECT_THROW(TBitmap(1, 1).SaveToStream(16), EInvalidGraphicOperation);
    try {
        TBitmap(1, 1).SaveToFile(temp.File("no/such/folder.bmp"));
        FAIL();
    } catch (const EInOutError& e) {
        EXPECT_NE(std::string(e.what()).find(temp.File("no/such/folder.bmp")), std::string::npos) << e.what();
    }
}

/// A valid 2 x 2 8-bit file that the damage cases below start from.
BmpFile Valid8Bit() {
    // The palette ends at 14 + 40 + 2 * 4 = 62 and two rows of 4 bytes bring the file to 70 bytes.
    // The damage cases patch fixed positions, so changing the header size here would break them.
    BmpFile f;
    f.Width = 2;
    f.Height = 2;
    f.BitCount = 8;
    f.ColorsUsed = 2;
    f.Palette = {0x000000, 0xFFFFFF};
    f.Rows = {0, 1, 0, 0, 1, 0, 0, 0};
    return f;
}

// Each case names a fragment of the expected message, not just the exception type, so a file
// refused for another reason fails the test.
TEST(BitmapRead, RefusesDamagedFilesNamingFileAndFault) {
    struct Case {
        const char* Fault;
        std::function<Bytes()> Make;
    };
    // Changes bytes of the finished file, so the other fields no longer agree with the damaged
    // one. The inner lambda captures the change by value because it runs later, in the loop.
    const auto patched = [](auto change) {
        return [change] {
            Bytes b = Valid8Bit().Build();
            change(b);
            return b;
        };
    };
    // Changes the description before the file is built, so offset and sizes are worked out afresh
    // and just the intended fault remains.
    const auto file = [](auto change) {
        return [change] {
            BmpFile f = Valid8Bit();
            change(f);
            return f.Build();
        };
    };
    const Case cases[] = {
        {"too short",
         [] {
             return Bytes{'B', 'M', 0, 0};
         }},
        {"signature \"BM\"", patched([](Bytes& b) { b[1] = 'X'; })},
        {"no known bitmap version", patched([](Bytes& b) { Put32(b, 14, 64); })},
        {"header is cut off",
         [] {
             // The header should end at 14 + 40 = 54, so 40 bytes stop inside it.
             Bytes b = Valid8Bit().Build();
             b.resize(40);
             return b;
         }},
        {"is not a size of an image", file([](BmpFile& f) { f.Width = 0; })},
        {"is not a size of an image", file([](BmpFile& f) { f.Height = 0; })},
        {"more than the", patched([](Bytes& b) { Put32(b, 22, 0x80000000u); })},
        {"more than the", patched([](Bytes& b) {
             // 100000 x 100000 is 10,000,000,000 pixels, a product that does not fit in 32 bits
             // although each side does.
             Put32(b, 18, 100000);
             Put32(b, 22, 100000);
         })},
        {"bits per pixel are not a bitmap depth", patched([](Bytes& b) { Put16(b, 28, 7); })},
        {"compressed (RLE8)", patched([](Bytes& b) { Put32(b, 30, 1); })},
        {"compressed (PNG)", patched([](Bytes& b) { Put32(b, 30, 5); })},
        {"colour masks come with 8 bits", patched([](Bytes& b) { Put32(b, 30, 3); })},
        {"more than 256", patched([](Bytes& b) { Put32(b, 46, 257); })},
        {"palette is cut off", file([](BmpFile& f) {
             // 0 claims all 256 entries, up to 54 + 1024 = 1078, but the file holds two and,
             // without rows, ends at 62.
             f.ColorsUsed = 0;
             f.Rows.clear();
         })},
        {"pixel rows need 8 bytes", file([](BmpFile& f) { f.Rows.resize(7); })},
        {"inside its headers", patched([](Bytes& b) { Put32(b, 10, 20); })},
        {"pixel rows need", patched([](Bytes& b) { Put32(b, 10, 0xFFFFFFF0u); })},
        {"uses palette colour 5", file([](BmpFile& f) { f.Rows[1] = 5; })},
        {"not one run of bits", file([](BmpFile& f) {
             f.BitCount = 32;
             f.Compression = 3;
             f.ColorsUsed = 0;
             f.Palette.clear();
             // The first mask has two separate groups of eight bits, which describe no single
             // channel value.
             f.Masks = {0x00FF00FF, 0x0000FF00, 0x000000FF};
             f.Rows.assign(16, 0);
         })},
        {"leave a colour out", file([](BmpFile& f) {
             f.BitCount = 16;
             f.Compression = 3;
             f.ColorsUsed = 0;
             f.Palette.clear();
             // The green mask is empty while red and blue are usable.
             f.Masks = {0xF800, 0, 0x001F};
             f.Rows.assign(8, 0);
         })},
    };
    const TavikTest::TTempFolder temp;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Fault);
        temp.Write("bad.bmp", c.Make());
        // Starts from an image with contents, so a read that fails halfway and has already changed
        // size or pixels is noticed.
        TBitmap b = Pattern(3, 3, pf24bit);
        const TBitmap before = b;
        try {
            b.LoadFromFile(temp.File("bad.bmp"));
            ADD_FAILURE() << "read without complaint";
        } catch (const EInvalidGraphic& e) {
            const std::string message = e.what();
            EXPECT_NE(message.find("\"" + temp.File("bad.bmp") + "\""), std::string::npos) << message;
            EXPECT_NE(message.find(c.Fault), std::string::npos) << message;
        }
        EXPECT_TRUE(b.Equals(before)) << "a failed read changes nothing";
    }
}

TEST(BitmapRead, SurvivesEveryTruncationAndHeaderByteDamage) {
    // Whatever the damage, a read either succeeds or raises EInvalidGraphic: under the
    // sanitizers this shows that no damaged field makes it read outside the data.
    std::vector<Bytes> originals;
    for (const ReadCase& c : ReadCases())
        originals.push_back(c.File.Build());
    for (const Bytes& original : originals) {
        // Tries each length from nothing up to one byte short of the whole, so the cut falls once
        // at each field, palette and row position.
        for (std::size_t n = 0; n < original.size(); ++n) {
            TBitmap b;
            try {
                b.LoadFromStream(std::span(original.data(), n));
            } catch (const EInvalidGraphic&) {
            }
        }
        // 70 bytes cover both headers, 14 + 40, and the 16 bytes behind them, where masks or the
        // first palette entries lie. Shorter files stop at their own end.
        for (std::size_t at = 0; at < std::min<std::size_t>(original.size(), 70); ++at) {
            // The values sit at the edges: in the top byte of a little-endian field, 0x7F makes a
            // huge positive number and 0x80 sets the sign bit.
            for (const std::uint8_t value : {0x00, 0x01, 0x7F, 0x80, 0xFF}) {
                Bytes damaged = original;
                damaged[at] = value;
                TBitmap b;
                try {
                    b.LoadFromStream(damaged);
                } catch (const EInvalidGraphic&) {
                }
            }
        }
    }
}

TEST(BitmapRead, FileErrorsNameTheFile) {
    const TavikTest::TTempFolder temp;
    // The second name is an existing folder, which must be reported as a file error too and not as
    // a damaged image.
    const std::string cases[] = {temp.File("missing.bmp"), temp.Path()};
    for (const std::string& name : cases) {
        TBitmap b;
        try {
            b.LoadFromFile(name);
            ADD_FAILURE() << name;
        } catch (const EInOutError& e) {
            EXPECT_NE(std::string(e.what()).find("\"" + name + "\""), std::string::npos) << e.what();
        }
    }
    TBitmap b;
    try {
        // Data without a file has no name to report, so the message uses the words "bitmap data"
        // in its place.
        b.LoadFromStream(Bytes{'B'});
        FAIL();
    } catch (const EInvalidGraphic& e) {
        EXPECT_NE(std::string(e.what()).find("\"bitmap data\""), std::string::npos) << e.what();
    }
}

TEST(Bitmap, PixelAccessIsBoundsChecked) {
    TBitmap b(2, 3);
    // Each point is just one step beyond one edge of the 2 x 3 bitmap.
    const std::pair<int, int> outside[] = {{-1, 0}, {0, -1}, {2, 0}, {0, 3}};
    for (const auto& [x, y] : outside) {
        EXPECT_THROW(b.Pixels(x, y), EInvalidGraphicOperation);
        EXPECT_THROW(b.SetPixels(x, y, clRed), EInvalidGraphicOperation);
        EXPECT_THROW(b.Alpha(x, y), EInvalidGraphicOperation);
    }
    EXPECT_THROW(b.SetAlpha(0, 0, 1), EInvalidGraphicOperation) << "a 24-bit bitmap has no alpha";
    EXPECT_THROW(TBitmap().Pixels(0, 0), EInvalidGraphicOperation);
    EXPECT_THROW(b.SetSize(-1, 2), EInvalidGraphicOperation);
    // 16384 x 8192 is 134,217,728 pixels: each side is acceptable as a number, and the area is
    // what must be refused. The checks below show that neither refused call altered the size.
    EXPECT_THROW(b.SetSize(1 << 14, 1 << 13), EInvalidGraphicOperation);
    EXPECT_EQ(b.Width(), 2);
    EXPECT_EQ(b.Height(), 3);
}

TEST(Bitmap, ResizingKeepsTheOverlapAndAddsOpaqueBlack) {
    TBitmap b = Pattern(3, 2, pf32bit);
    const TBitmap before = b;
    // Narrows and heightens in one call, so columns are cut while rows are added. Rows 0 and 1
    // keep their pixels at the same coordinates, although the row length in memory changes.
    b.SetSize(2, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 2; ++x) {
            EXPECT_EQ(b.Pixels(x, y), y < 2 ? before.Pixels(x, y) : clBlack);
            EXPECT_EQ(b.Alpha(x, y), y < 2 ? before.Alpha(x, y) : 255);
        }
    b.SetPixelFormat(pf24bit);
    EXPECT_EQ(b.Alpha(0, 0), 255) << "24 bits are opaque";
    b.SetWidth(0);
    EXPECT_TRUE(b.Empty());
    b.SetWidth(1);
    EXPECT_EQ(b.Height(), 4) << "an empty width keeps the height";
}

TEST(Bitmap, AssignCopiesImageAndTransparencyOrEmpties) {
    TBitmap source = Pattern(2, 2, pf32bit);
    source.SetTransparent(true);
    source.SetTransparentColor(clFuchsia);
    TBitmap dest(5, 5);
    dest.Assign(&source);
    EXPECT_TRUE(dest.Equals(source));
    EXPECT_TRUE(dest.Transparent());
    EXPECT_EQ(dest.TransparentColor(), clFuchsia);
    source.SetPixels(0, 0, clWhite);
    EXPECT_NE(dest.Pixels(0, 0), clWhite) << "the copy has its own pixels";

    // Assigning a bitmap to itself must not clear the pixels before they are copied.
    dest.Assign(&dest);
    EXPECT_EQ(dest.Width(), 2);
    // Null empties the image but leaves the transparency setting alone, as the next two checks
    // show.
    dest.Assign(nullptr);
    EXPECT_TRUE(dest.Empty());
    EXPECT_TRUE(dest.Transparent());

    TStringList notABitmap;
    EXPECT_THROW(dest.Assign(&notABitmap), EConvertError);
}

TEST(Bitmap, TransparentColorFollowsTheBottomLeftPixelUntilFixed) {
    TBitmap b = Pattern(3, 2, pf24bit);
    EXPECT_EQ(b.TransparentMode(), tmAuto);
    // With two rows, the bottom left pixel is (0, 1). In automatic mode the colour is looked up on
    // each call, so repainting that pixel changes the answer.
    EXPECT_EQ(b.TransparentColor(), b.Pixels(0, 1));
    b.SetPixels(0, 1, clLime);
    EXPECT_EQ(b.TransparentColor(), clLime);
    b.SetTransparentColor(clRed);
    EXPECT_EQ(b.TransparentMode(), tmFixed);
    EXPECT_EQ(b.TransparentColor(), clRed);
    // clDefault is not stored as a colour; it switches back to automatic mode, and the lime pixel
    // counts again.
    b.SetTransparentColor(clDefault);
    EXPECT_EQ(b.TransparentMode(), tmAuto);
    EXPECT_EQ(b.TransparentColor(), clLime);
    EXPECT_EQ(TBitmap().TransparentColor(), clNone);
}

// The dialog's buttons and the Qt icons split glyphs by this rule alone.
TEST(Bitmap, OnlyAGlyphTwiceAsWideAsHighHasADisabledHalf) {
    const auto halves = GlyphHalves(32, 16);
    ASSERT_TRUE(halves.has_value());
    EXPECT_EQ(halves->Normal, Bounds(0, 0, 16, 16));
    EXPECT_EQ(halves->Disabled, Bounds(16, 0, 16, 16));
    // 33 and 31 miss double the height by one. 0 x 0 and -2 x -1 do satisfy width = 2 * height, so
    // they show that the size must also be positive.
    for (const auto& [width, height] : {std::pair{16, 16}, {33, 16}, {31, 16}, {16, 32}, {0, 0}, {-2, -1}})
        EXPECT_FALSE(GlyphHalves(width, height).has_value()) << width << " x " << height;
}

TEST(ImageList, CutsStripsIntoImagesOfItsSize) {
    auto list = std::make_unique<TImageList>(nullptr);
    list->SetName("Icons");
    list->SetSize(2, 2);
    const TBitmap strip = Pattern(6, 2, pf32bit);
    EXPECT_EQ(list->Add(&strip), 0);
    const TBitmap single = Pattern(2, 2, pf24bit);
    // Add returns the index of the first image it made. The strip 6 wide gave images 0 to 2, so
    // the next one is 3.
    EXPECT_EQ(list->Add(&single), 3);
    ASSERT_EQ(list->Count(), 4);

    TBitmap image;
    ASSERT_TRUE(list->GetBitmap(1, image));
    EXPECT_EQ(image.Width(), 2);
    EXPECT_EQ(image.PixelFormat(), pf32bit);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x) {
            // Image 1 covers columns 2 and 3 of the strip, hence the shift by 2.
            EXPECT_EQ(image.Pixels(x, y), strip.Pixels(2 + x, y));
            EXPECT_EQ(image.Alpha(x, y), strip.Alpha(2 + x, y));
        }
    ASSERT_TRUE(list->GetBitmap(3, image));
    EXPECT_TRUE(image.Equals(single));

    // An index outside the list is answered with false rather than an exception, and the caller's
    // bitmap must keep its old image.
    const TBitmap before = image;
    for (const int index : {-1, 4})
        EXPECT_FALSE(list->GetBitmap(index, image)) << index;
    EXPECT_TRUE(image.Equals(before));

    list->Delete(0);
    ASSERT_TRUE(list->GetBitmap(0, image));
    EXPECT_EQ(image.Pixels(0, 0), strip.Pixels(2, 0)) << "the images behind moved up";
    // Three images remain, at 0 to 2, so 3 is now just past the end.
    EXPECT_THROW(list->Delete(3), EListError);
    list->SetSize(4, 4);
    EXPECT_EQ(list->Count(), 0) << "a new size removes the images";
}

TEST(ImageList, RefusesImagesThatDoNotFit) {
    auto list = std::make_unique<TImageList>(nullptr);
    list->SetName("Icons");
    EXPECT_EQ(list->Width(), 16);
    EXPECT_EQ(list->Height(), 16);
    // None fits the default 16 x 16: an empty image, one a row too low, one whose 24 columns are
    // no multiple of 16, and one a column too narrow.
    const TBitmap unfit[] = {TBitmap(), TBitmap(16, 15), TBitmap(24, 16), TBitmap(15, 16)};
    for (const TBitmap& image : unfit) {
        try {
            list->Add(&image);
            ADD_FAILURE() << image.Width() << " x " << image.Height();
        } catch (const EInvalidGraphicOperation& e) {
            EXPECT_NE(std::string(e.what()).find("\"Icons\""), std::string::npos) << e.what();
        }
    }
    EXPECT_THROW(list->Add(nullptr), EInvalidGraphicOperation);
    EXPECT_EQ(list->Count(), 0);
    EXPECT_THROW(list->SetSize(0, 16), EInvalidGraphicOperation);
    EXPECT_THROW(list->SetHeight(-3), EInvalidGraphicOperation);
    EXPECT_EQ(list->Height(), 16);
}

} // namespace
