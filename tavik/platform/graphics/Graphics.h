#pragma once

/// \file
/// Images held in memory, and their BMP file format.

#include <tavik/platform/base/Rect.h>
#include <tavik/platform/base/SysUtils.h>
#include <tavik/platform/components/Persistent.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace Tavik {

/// A colour as 0x00BBGGRR: red in the lowest byte. Values from clNone up are not colours.
using TColor = std::uint32_t;

/// The colour of those red, green and blue intensities (0..255 each).
constexpr TColor RGB(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    return static_cast<TColor>(red) | (static_cast<TColor>(green) << 8) | (static_cast<TColor>(blue) << 16);
}
/// The red intensity of `color`.
constexpr std::uint8_t GetRValue(TColor color) {
    return static_cast<std::uint8_t>(color);
}
/// The green intensity of `color`.
constexpr std::uint8_t GetGValue(TColor color) {
    return static_cast<std::uint8_t>(color >> 8);
}
/// The blue intensity of `color`.
constexpr std::uint8_t GetBValue(TColor color) {
    return static_cast<std::uint8_t>(color >> 16);
}

/// Black.
constexpr TColor clBlack = 0x000000;
/// White.
constexpr TColor clWhite = 0xFFFFFF;
/// Red.
constexpr TColor clRed = 0x0000FF;
/// Bright green.
constexpr TColor clLime = 0x00FF00;
/// Blue.
constexpr TColor clBlue = 0xFF0000;
/// Magenta: the usual transparent colour of glyphs.
constexpr TColor clFuchsia = 0xFF00FF;
constexpr TColor clNone = 0x1FFFFFFF;    ///< no colour at all
constexpr TColor clDefault = 0x20000000; ///< "the usual colour", whatever that is where it is used

/// How pixels are held in memory: colour only, or colour and an alpha byte.
enum TPixelFormat : std::uint8_t {
    pf24bit, ///< colour; every pixel is opaque
    pf32bit, ///< colour and alpha (0 transparent, 255 opaque)
};

/// Where a transparent bitmap's transparent colour comes from.
enum TTransparentMode : std::uint8_t {
    tmAuto,  ///< the colour of the bottom-left pixel
    tmFixed, ///< the colour set with SetTransparentColor
};

/// Image data that cannot be used: a malformed or unsupported file, or an unfit image.
class TAVIK_API EInvalidGraphic : public Exception {
public:
    using Exception::Exception;
    ~EInvalidGraphic() override;
};

/// An operation a graphic cannot carry out (a pixel outside it, a size it cannot take).
class TAVIK_API EInvalidGraphicOperation : public Exception {
public:
    using Exception::Exception;
    ~EInvalidGraphicOperation() override;
};

/// How TBitmap lays out the BMP data it writes, beyond its pixels.
struct TBmpLayout {
    /// 8 (paletted), 24, 32, or 0 for the pixel format's own (24 or 32).
    int BitsPerPixel = 0;
    /// At 8 bits, the colour table to write (at most 256 entries); each pixel is written as
    /// the first entry of its colour. Empty: the colours in the order the rows show them first.
    std::vector<TColor> ColourTable;
    /// The resolution the header states, in pixels per metre on both axes (3780 is 96 dpi);
    /// 0 states none.
    std::int32_t PixelsPerMetre = 0;
    /// False: the data as a resource record holds it, from the information header on,
    /// without the 14-byte header of a file.
    bool FileHeader = true;
};

/// An image held in memory: Width x Height pixels, rows from the top, each a colour and
/// (in pf32bit) an alpha byte. Reads uncompressed BMP files of 1, 4, 8, 16, 24 and 32 bits
/// per pixel and writes them with 8 (paletted), 24 or 32 bits.
///
/// Bitmaps are values: copying one copies its pixels.
class TAVIK_API TBitmap : public TPersistent {
public:
    /// The largest number of pixels a bitmap holds (width times height).
    static constexpr std::int64_t MaxPixels = std::int64_t{1} << 26;

    /// An empty bitmap (0 x 0, pf24bit, not transparent, tmAuto).
    TBitmap();
    /// A black, opaque bitmap of that size. @throws EInvalidGraphicOperation for a size SetSize refuses.
    TBitmap(int width, int height, TPixelFormat format = pf24bit);
    /// A copy of the pixels, pixel format and transparency settings.
    TBitmap(const TBitmap&);
    /// Replaces this bitmap by a copy of the other one, as the copy constructor.
    TBitmap& operator=(const TBitmap&);
    /// Takes the other bitmap's pixels over; the other one may then only be assigned to or
    /// destroyed (its size stays while its pixels are gone).
    TBitmap(TBitmap&&) noexcept;
    /// Takes the other bitmap's pixels over, as the move constructor does.
    TBitmap& operator=(TBitmap&&) noexcept;
    ~TBitmap() override;

    /// Copies another bitmap's image, pixel format and transparency settings; nullptr empties
    /// this bitmap (its transparency settings stay).
    /// @throws EConvertError when `source` is not a TBitmap.
    void Assign(const TPersistent* source) override;

    /// True when the bitmap has no pixels.
    bool Empty() const { return FWidth == 0 || FHeight == 0; }
    /// The width in pixels; 0 when empty.
    int Width() const { return FWidth; }
    /// The height in pixels; 0 when empty.
    int Height() const { return FHeight; }
    /// Resizes the bitmap; pixels inside both the old and the new size keep their values,
    /// new pixels are black and opaque. A width or height of 0 empties it.
    /// @throws EInvalidGraphicOperation for a negative size or more than MaxPixels pixels.
    void SetSize(int width, int height);
    /// SetSize with the height kept. @throws as SetSize.
    void SetWidth(int width) { SetSize(width, FHeight); }
    /// SetSize with the width kept. @throws as SetSize.
    void SetHeight(int height) { SetSize(FWidth, height); }

    /// How the pixels are held: pf24bit (opaque) or pf32bit (with alpha).
    TPixelFormat PixelFormat() const { return FPixelFormat; }
    /// Switching to pf24bit makes every pixel opaque; switching to pf32bit keeps them opaque.
    void SetPixelFormat(TPixelFormat format);

    /// The colour of the pixel at column `x`, row `y` (0,0 is top left).
    /// @throws EInvalidGraphicOperation for a pixel outside the bitmap.
    TColor Pixels(int x, int y) const;
    /// Sets the colour of a pixel; its alpha stays. Bits from clNone up are ignored.
    /// @throws EInvalidGraphicOperation for a pixel outside the bitmap.
    void SetPixels(int x, int y, TColor color);
    /// The alpha byte of a pixel; 255 in pf24bit. @throws EInvalidGraphicOperation outside.
    std::uint8_t Alpha(int x, int y) const;
    /// Sets the alpha byte of a pixel. @throws EInvalidGraphicOperation outside the bitmap or in pf24bit.
    void SetAlpha(int x, int y, std::uint8_t alpha);

    /// Whether the bitmap is drawn with its TransparentColor left out.
    bool Transparent() const { return FTransparent; }
    /// Sets whether the TransparentColor is left out when the bitmap is drawn.
    void SetTransparent(bool value) { FTransparent = value; }
    /// tmFixed: the colour set; tmAuto: the bottom-left pixel's colour, clNone when empty.
    TColor TransparentColor() const;
    /// Fixes the transparent colour (tmFixed); clDefault returns to tmAuto.
    void SetTransparentColor(TColor color);
    /// Where TransparentColor comes from.
    TTransparentMode TransparentMode() const { return FTransparentMode; }
    /// Sets where TransparentColor comes from; with tmFixed it is the colour last set with
    /// SetTransparentColor (clDefault when none was).
    void SetTransparentMode(TTransparentMode mode) { FTransparentMode = mode; }

    /// Same size, pixel format and pixels (colour and alpha); transparency settings are not compared.
    bool Equals(const TBitmap& other) const;

    /// Replaces the image by the one in a BMP file. On failure the bitmap is unchanged.
    /// @throws EInOutError when the file cannot be read; EInvalidGraphic when it is no BMP file
    /// this class reads (the message names the file and the fault).
    void LoadFromFile(const std::string& fileName);
    /// Replaces the image by the BMP file held in `data`; `sourceName` names it in messages.
    /// @throws EInvalidGraphic as LoadFromFile.
    void LoadFromStream(std::span<const std::uint8_t> data, const std::string& sourceName = {});
    /// Replaces the image by the one a bitmap record of a package holds: a BMP file, or the
    /// file's data from its information header on, without the 14-byte file header (as palette
    /// images are stored, and as SaveToStream writes with FileHeader false); the pixels of
    /// the latter follow its colour table. `sourceName` names it in messages.
    /// @throws EInvalidGraphic as LoadFromFile.
    void LoadFromRecord(std::span<const std::uint8_t> data, const std::string& sourceName = {});
    /// Writes the image as a BMP file with `bitsPerPixel` bits per pixel: 8 (paletted), 24, 32, or
    /// 0 for the pixel format's own (24 or 32). 24 and 8 drop the alpha bytes.
    /// @throws EInOutError when the file cannot be written; EInvalidGraphicOperation for another
    /// depth, an empty bitmap, or more than 256 colours at 8 bits.
    void SaveToFile(const std::string& fileName, int bitsPerPixel = 0) const;
    /// Writes the image laid out as `layout` says.
    /// @throws EInOutError when the file cannot be written; EInvalidGraphicOperation as
    /// SaveToStream(layout).
    void SaveToFile(const std::string& fileName, const TBmpLayout& layout) const;
    /// The BMP file SaveToFile would write. @throws EInvalidGraphicOperation as SaveToFile.
    std::vector<std::uint8_t> SaveToStream(int bitsPerPixel = 0) const;
    /// The BMP data laid out as `layout` says; the one writer of the BMP format.
    /// @throws EInvalidGraphicOperation for a depth other than 0, 8, 24 and 32, an empty bitmap,
    /// more than 256 colours at 8 bits, a colour table of more than 256 entries, or a pixel
    /// whose colour the given table lacks.
    std::vector<std::uint8_t> SaveToStream(const TBmpLayout& layout) const;

private:
    std::size_t Offset(int x, int y, const char* operation) const;

    int FWidth = 0;
    int FHeight = 0;
    TPixelFormat FPixelFormat = pf24bit;
    bool FTransparent = false;
    TTransparentMode FTransparentMode = tmAuto;
    TColor FTransparentColor = clDefault;
    /// One word per pixel, rows from the top: 0xAARRGGBB, the byte order of a 32-bit BMP row.
    std::vector<std::uint32_t> FPixels;
};

/// Where the two images of a button glyph lie in it.
struct TGlyphHalves {
    TRect Normal;   ///< the left half: the image of an enabled command
    TRect Disabled; ///< the right half: the image of a disabled command
};

/// The halves of a glyph of `width` x `height` pixels. A glyph twice as wide as high
/// carries its disabled image: it holds two squares of its height side by side. Every
/// other glyph, and an empty one, is a single image: nullopt.
TAVIK_API std::optional<TGlyphHalves> GlyphHalves(int width, int height);

} // namespace Tavik
