// Draws the button glyphs of the "Module List" dialog and writes them as BMP files.
//
// Each glyph is one 32 by 16 bitmap: the normal image on the left half, the image
// for a disabled button on the right half. Pure magenta is transparent. The normal
// images are pixel maps below; the disabled ones are derived from them, so the two
// halves never disagree. The output depends on nothing but this file, so the
// committed bitmaps can be checked against a fresh run.
//
//     tavik-make-glyphs <output folder>

#include <tavik/platform/graphics/Graphics.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

struct Rgb {
    std::uint8_t R, G, B;
    bool operator==(const Rgb&) const = default;
};

constexpr Rgb Transparent{255, 0, 255};

// The sixteen colours of a classic button face, as the pixel maps name them.
Rgb ColourOf(char c) {
    switch (c) {
    case 'K':
        return {0, 0, 0};
    case 'Y':
        return {255, 255, 0};
    case 'y':
        return {128, 128, 0};
    case 'G':
        return {0, 176, 0};
    case 'g':
        return {0, 96, 0};
    case 'L':
        return {96, 224, 96};
    case 'R':
        return {224, 0, 0};
    case 'r':
        return {128, 0, 0};
    case 'W':
        return {255, 255, 255};
    case 'S':
        return {192, 192, 192};
    default:
        return Transparent;
    }
}

constexpr int Size = 16;
using PixelMap = std::array<const char*, Size>;

// clang-format off
// A yellow folder with a green arrow pointing into it.
constexpr PixelMap AddMap = {
    "................",
    ".........KKKK...",
    ".........KLGK...",
    ".........KLGK...",
    ".........KLGK...",
    ".......KKKLGKKK.",
    "........KLGGGK..",
    ".KKKK....KLGK...",
    "KWYYYK....KK....",
    "KYYYYYKKKKggKK..",
    "KYYYYYYYYYYYYK..",
    "KYYYYYYYYYYYYK..",
    "KYYYYYYYYYYYYK..",
    "KYYYYYYYYYYYYK..",
    "KyyyyyyyyyyyyK..",
    "KKKKKKKKKKKKKK..",
};

// A red cross.
constexpr PixelMap RemoveMap = {
    "................",
    "................",
    "..rr.......rr...",
    ".rRRr.....rRRr..",
    ".rRRRr...rRRRr..",
    "..rRRRr.rRRRr...",
    "...rRRRrRRRr....",
    "....rRRRRRr.....",
    ".....rRRRr......",
    "....rRRRRRr.....",
    "...rRRRrRRRr....",
    "..rRRRr.rRRRr...",
    ".rRRRr...rRRRr..",
    ".rRRr.....rRRr..",
    "..rr.......rr...",
    "................",
};

// A green disc with a white arrow pointing up, lit from the top left like the others.
constexpr PixelMap UpMap = {
    ".....gggggg.....",
    "...ggLLLLGGgg...",
    "..gLLLLWWGGGGg..",
    ".gLLLLWWWWGGGGg.",
    ".gLLLWWWWWWGGGg.",
    "gLLLWWWWWWWWGGGg",
    "gLLWWWWWWWWWWGGg",
    "gLGGGGWWWWGGGGGg",
    "gGGGGGWWWWGGGGGg",
    "gGGGGGWWWWGGGGGg",
    "gGGGGGWWWWGGGGGg",
    ".gGGGGWWWWGGGGg.",
    ".gGGGGWWWWGGGGg.",
    "..gGGGGGGGGGGg..",
    "...ggGGGGGGgg...",
    ".....gggggg.....",
};

// The same disc with the arrow pointing down.
constexpr PixelMap DownMap = {
    ".....gggggg.....",
    "...ggLLLLGGgg...",
    "..gLLLLLLGGGGg..",
    ".gLLLLWWWWGGGGg.",
    ".gLLLGWWWWGGGGg.",
    "gLLGGGWWWWGGGGGg",
    "gLGGGGWWWWGGGGGg",
    "gLGGGGWWWWGGGGGg",
    "gGGGGGWWWWGGGGGg",
    "gGGWWWWWWWWWWGGg",
    "gGGGWWWWWWWWGGGg",
    ".gGGGWWWWWWGGGg.",
    ".gGGGGWWWWGGGGg.",
    "..gGGGGWWGGGGg..",
    "...ggGGGGGGgg...",
    ".....gggggg.....",
};
// clang-format on

using Image = std::vector<Rgb>; // Size * 2 * Size pixels, top row first

Rgb& At(Image& image, int x, int y) {
    return image[static_cast<std::size_t>(y) * 2 * Size + static_cast<std::size_t>(x)];
}

// The disabled image is the shape embossed in the button face's shadow colours:
// the darker half of the pixels in grey with a white highlight one pixel below and
// to the right, the lighter half left out, as a disabled button shows its glyph.
void DrawDisabled(Image& image) {
    std::array<std::array<bool, Size>, Size> dark{};
    for (int y = 0; y < Size; ++y)
        for (int x = 0; x < Size; ++x) {
            const Rgb c = At(image, x, y);
            const int luma = (299 * c.R + 587 * c.G + 114 * c.B) / 1000;
            dark[y][x] = !(c == Transparent) && luma < 160;
        }
    for (int y = 0; y < Size; ++y)
        for (int x = 0; x < Size; ++x)
            if (dark[y][x] && x + 1 < Size && y + 1 < Size)
                At(image, Size + x + 1, y + 1) = {255, 255, 255};
    for (int y = 0; y < Size; ++y)
        for (int x = 0; x < Size; ++x)
            if (dark[y][x])
                At(image, Size + x, y) = {128, 128, 128};
}

Image Glyph(const PixelMap& map) {
    Image image(static_cast<std::size_t>(2 * Size * Size), Transparent);
    for (int y = 0; y < Size; ++y)
        for (int x = 0; x < Size; ++x)
            At(image, x, y) = ColourOf(map[static_cast<std::size_t>(y)][x]);
    DrawDisabled(image);
    return image;
}

// The glyph as the library's bitmap writer writes it: 24 bits per pixel, 96 dpi.
void Save(const Image& image, const std::string& path) {
    Tavik::TBitmap bitmap(2 * Size, Size);
    for (int y = 0; y < Size; ++y)
        for (int x = 0; x < 2 * Size; ++x) {
            const Rgb c = image[(static_cast<std::size_t>(y) * 2 * Size) + static_cast<std::size_t>(x)];
            bitmap.SetPixels(x, y, Tavik::RGB(c.R, c.G, c.B));
        }
    Tavik::TBmpLayout layout;
    layout.BitsPerPixel = 24;
    layout.PixelsPerMetre = 3780;
    bitmap.SaveToFile(path, layout);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    const struct {
        const char* Name;
        const PixelMap& Map;
    } glyphs[] = {
        {"Add.bmp", AddMap},
        {"Remove.bmp", RemoveMap},
        {"Up.bmp", UpMap},
        {"Down.bmp", DownMap},
    };
    try {
        for (const auto& g : glyphs)
            Save(Glyph(g.Map), folder + "/" + g.Name);
    } catch (const Tavik::Exception& error) {
        std::fprintf(stderr, "%s: %s\n", argv[0], error.what());
        return 1;
    }
    return 0;
}
