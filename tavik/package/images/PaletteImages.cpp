// Draws the two palette images of the Tavik package and writes them as the records carry
// them: a device-independent bitmap of 24 x 24 pixels at 8 bits per pixel, that is the
// 40-byte information header, the 256-entry colour table and the 576 bytes of pixels,
// 1,640 bytes in all, without the 14-byte header of a bitmap file.
//
//     tavik-palette-images <folder>   writes <folder>/TDYNBPLCLIENT.dib and TDYNBPLSERVER.dib

#include <tavik/platform/graphics/Graphics.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr int Size = 24;
using TPicture = std::array<const char*, Size>;

struct TColour {
    std::uint8_t Red, Green, Blue;
};

// 16 classic colours, a 6 x 6 x 6 cube and 24 greys: every entry of the table is a colour a
// designer may pick, and index 13 is the magenta that palettes leave out.
std::array<TColour, 256> ColourTable() {
    std::array<TColour, 256> table{};
    const TColour classic[16] = {{0, 0, 0},       {128, 0, 0},   {0, 128, 0},   {128, 128, 0},
                                 {0, 0, 128},     {128, 0, 128}, {0, 128, 128}, {192, 192, 192},
                                 {128, 128, 128}, {255, 0, 0},   {0, 255, 0},   {255, 255, 0},
                                 {0, 0, 255},     {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};
    for (int i = 0; i < 16; ++i)
        table[i] = classic[i];
    for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 6; ++g)
            for (int b = 0; b < 6; ++b)
                table[16 + r * 36 + g * 6 + b] = {std::uint8_t(r * 51), std::uint8_t(g * 51),
                                                  std::uint8_t(b * 51)};
    for (int i = 0; i < 24; ++i)
        table[232 + i] = {std::uint8_t(8 + i * 10), std::uint8_t(8 + i * 10), std::uint8_t(8 + i * 10)};
    return table;
}

// The letters of the pictures and the table entries they stand for.
struct TLetter {
    char Letter;
    int Index;
};
constexpr TLetter Letters[] = {
    {'.', 13},  // magenta background (255, 0, 255)
    {'k', 0},   // black outline
    {'n', 4},   // navy
    {'b', 12},  // blue
    {'l', 111}, // light blue (102, 153, 255)
    {'w', 15},  // white
    {'s', 7},   // silver
    {'g', 8},   // grey
    {'d', 238}, // dark grey (68, 68, 68)
    {'c', 6},   // teal screen
    {'a', 14},  // aqua glare
    {'G', 10},  // green power light
};

int IndexOf(char letter) {
    for (const TLetter& l : Letters)
        if (l.Letter == letter)
            return l.Index;
    return -1;
}

// clang-format off
// A blue and white file folder with a sheet of paper in it.
const TPicture Folder = {
    "........................",
    "........................",
    "........................",
    "..nnnnnnn...............",
    ".nlllllllnnnnnnnnnnnnn..",
    ".nlbbbbbbllllllllllllbn.",
    ".nlbbkkkkkkkkkkkkkkkbbn.",
    ".nlbbkwwwwwwwwwwwwwkbbn.",
    ".nlbbkwgggggggggggwkbbn.",
    ".nlbbkwwwwwwwwwwwwwkbbn.",
    ".nlbbkwgggggggggwwwkbbn.",
    ".nlbbkwwwwwwwwwwwwwkbbn.",
    "nnnnnnnnnnnnnnnnnnnnnnn.",
    "nwwwwwwwwwwwwwwwwwwwwwn.",
    "nwllllllllllllllllllllnk",
    "nwlbbbbbbbbbbbbbbbbbbbnk",
    "nwlbbbbbbbbbbbbbbbbbbbnk",
    "nwlbbbbbbbbbbbbbbbbbbbnk",
    "nwlbbbbbbbbbbbbbbbbbbbnk",
    "nwlbbbbbbbbbbbbbbbbbbbnk",
    "nnnnnnnnnnnnnnnnnnnnnnnk",
    ".kkkkkkkkkkkkkkkkkkkkkkk",
    "........................",
    "........................",
};

// A desktop computer: the screen on its stand over the system unit, with a drive and a power light.
const TPicture Computer = {
    "........................",
    "........................",
    "....kkkkkkkkkkkkkkkk....",
    "....kwwwwwwwwwwwwwgk....",
    "....kwssssssssssssgk....",
    "....kwsddddddddddsgk....",
    "....kwsdaaacccccwsgk....",
    "....kwsdacccccccwsgk....",
    "....kwsdccccccccwsgk....",
    "....kwsdccccccccwsgk....",
    "....kwsdccccccccwsgk....",
    "....kwswwwwwwwwwwsgk....",
    "....kwssssssssssssgk....",
    "....kggggggggggggggk....",
    "....kkkkkkkkkkkkkkkk....",
    "..........kgdk..........",
    "..kkkkkkkkkkkkkkkkkkkk..",
    "..kwwwwwwwwwwwwwwwwwgk..",
    "..kwssssssssssssssssgk..",
    "..kwskkkkkkksssssGssgk..",
    "..kwssssssssssssssssgk..",
    "..kggggggggggggggggggk..",
    "..kkkkkkkkkkkkkkkkkkkk..",
    "........................",
};
// clang-format on

bool Write(const std::string& folder, const char* name, const TPicture& picture) {
    const std::array<TColour, 256> table = ColourTable();
    Tavik::TBitmap bitmap(Size, Size);
    for (int row = 0; row < Size; ++row) {
        if (std::strlen(picture[row]) != Size) {
            std::fprintf(stderr, "tavik-palette-images: row %d of %s is not %d pixels wide\n", row, name,
                         Size);
            return false;
        }
        for (int col = 0; col < Size; ++col) {
            const int index = IndexOf(picture[row][col]);
            if (index < 0) {
                std::fprintf(stderr, "tavik-palette-images: row %d of %s has the unknown colour '%c'\n", row,
                             name, picture[row][col]);
                return false;
            }
            const TColour& c = table[static_cast<std::size_t>(index)];
            bitmap.SetPixels(col, row, Tavik::RGB(c.Red, c.Green, c.Blue));
        }
    }
    // Each letter's entry is the first of its colour in the table, so the writer, which
    // names a pixel by the first entry of its colour, writes the letter's index.
    Tavik::TBmpLayout layout;
    layout.BitsPerPixel = 8;
    for (const TColour& c : table)
        layout.ColourTable.push_back(Tavik::RGB(c.Red, c.Green, c.Blue));
    layout.FileHeader = false;
    const std::string path = folder + "/" + name + ".dib";
    try {
        bitmap.SaveToFile(path, layout);
    } catch (const Tavik::Exception& error) {
        std::fprintf(stderr, "tavik-palette-images: %s\n", error.what());
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: tavik-palette-images FOLDER\n");
        return 2;
    }
    const bool ok = Write(argv[1], "TDYNBPLCLIENT", Folder) && Write(argv[1], "TDYNBPLSERVER", Computer);
    return ok ? 0 : 1;
}
