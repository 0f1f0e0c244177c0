/*
 * Reads, holds, edits and writes uncompressed BMP images, with the pixels kept as 0xAARRGGBB
 * words, row after row from the top. Loading runs through TBmpReader, which takes the header, then
 * the palette, then the pixel rows, because each stage needs values the one before has set. Its
 * result reaches the bitmap after the whole read has succeeded. Saving runs the other way:
 * SaveToStream builds the complete image in memory and SaveToFile puts those bytes on disk. A
 * pf24bit bitmap keeps the alpha of its pixels at 255, and loading, resizing, changing the format
 * and setting alpha all hold to that rule, so whole words can be compared.
 */
#include <tavik/platform/graphics/Graphics.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <unordered_map>
#include <utility>

namespace Tavik {

EInvalidGraphic::~EInvalidGraphic() = default;
EInvalidGraphicOperation::~EInvalidGraphicOperation() = default;

namespace {

constexpr std::uint32_t OpaqueBlack = 0xFF000000u;
constexpr std::uint32_t AlphaMask = 0xFF000000u;

constexpr std::size_t FileHeaderSize = 14;
constexpr std::size_t InfoHeaderSize = 40;
constexpr std::size_t CoreHeaderSize = 12;

// Compression codes of the info header.
constexpr std::uint32_t BiRgb = 0;
constexpr std::uint32_t BiBitfields = 3;
constexpr std::uint32_t BiAlphaBitfields = 6;

// Files above this size are not bitmaps this class would ever hold.
constexpr std::int64_t MaxFileSize = std::int64_t{1} << 30;

// Takes 64-bit values because messages also show sizes that were refused, which may not fit an
// int.
std::string SizeText(std::int64_t width, std::int64_t height) {
    return IntToStr(width) + " x " + IntToStr(height);
}

/// One colour channel of a 16- or 32-bit pixel, given by its bit mask.
struct TChannel {
    std::uint32_t Mask = 0;
    // Shift and Bits are derived from Mask by SetChannel; Bits == 0 means the pixel has no such
    // channel.
    int Shift = 0;
    int Bits = 0;

    // Scales the channel to 0..255. Wider channels lose their low bits: 10 bits of 1023 give 1023
    // >> 2 = 255. Narrower ones are stretched with rounding, so that full intensity stays full:
    // with 5 bits, 31 gives 255 and 16 gives (16 * 255 + 15) / 31 = 132. An absent channel yields
    // 0, which also keeps max from being 0 in the division.
    std::uint8_t Extract(std::uint32_t value) const {
        if (Bits == 0)
            return 0;
        const std::uint32_t v = (value & Mask) >> Shift;
        if (Bits >= 8)
            return static_cast<std::uint8_t>(v >> (Bits - 8));
        const std::uint32_t max = (1u << Bits) - 1;
        return static_cast<std::uint8_t>((v * 255 + max / 2) / max);
    }
};

/// Everything a successful read yields; assigned to the bitmap only at the end, so that a
/// failed read leaves the bitmap as it was.
struct TDecoded {
    // Width and Height are positive after a read, and Pixels holds Width * Height words with the
    // top row first, whichever way the file stored its rows.
    int Width = 0;
    int Height = 0;
    TPixelFormat Format = pf24bit;
    std::vector<std::uint32_t> Pixels;
};

class TBmpReader {
public:
    // Neither the bytes nor the name is copied, so both must outlive the reader. The callers
    // construct it and call Read in one expression, which keeps even a temporary name alive long
    // enough.
    TBmpReader(std::span<const std::uint8_t> data, const std::string& name) : D(data), Name(name) {}
    /// For data without a file header, laid behind a blank one: the pixels follow the colour table.
    TBmpReader& PixelsAfterPalette() {
        FPixelsAfterPalette = true;
        return *this;
    }

    TDecoded Read() {
        // The four bytes after the file header hold the size of the info header, which decides how
        // the rest is laid out. They must be there before U32 fetches them, since U32 checks no
        // bounds.
        if (D.size() < FileHeaderSize + 4)
            Fail("it is " + IntToStr(static_cast<std::int64_t>(D.size())) +
                 " bytes long, too short for the headers of a bitmap");
        // A blank file header has no signature to test.
        if (!FPixelsAfterPalette && (D[0] != 'B' || D[1] != 'M'))
            Fail("it does not start with the bitmap signature \"BM\"");
        const std::uint32_t headerSize = U32(FileHeaderSize);
        ReadInfoHeader(headerSize);
        ReadPalette(headerSize);
        // Without a file header there is no stored pixel offset, so it is summed from the parts
        // before the rows. With a 40-byte header, no masks and 256 colours of 4 bytes it is 14 +
        // 40 + 0 + 1024 = 1078. ReadPalette must have run by now, as Palette.size() enters the
        // sum.
        const std::uint32_t pixelOffset =
            FPixelsAfterPalette ? static_cast<std::uint32_t>(FileHeaderSize + headerSize + MasksInFront +
                                                             Palette.size() * PaletteEntrySize)
                                : U32(10);

        TDecoded out;
        out.Width = static_cast<int>(Width);
        out.Height = static_cast<int>(Height);
        // Rows are padded to a multiple of 4 bytes: 3 pixels of 24 bits are 72 bits, (72 + 31) /
        // 32 * 4 = 12 bytes, of which 9 carry pixels.
        const std::uint64_t stride = (static_cast<std::uint64_t>(Width) * BitCount + 31) / 32 * 4;
        const std::uint64_t needed = stride * static_cast<std::uint64_t>(Height);
        if (pixelOffset < FileHeaderSize + headerSize)
            Fail("its pixel rows start at offset " + IntToStr(pixelOffset) + ", inside its headers");
        // The offset is tested first so that the unsigned subtraction cannot wrap around. Passing
        // this test means that the rows lie within the data, so DecodePixel can index them without
        // checks, and that memory for the pixels is allocated just for data that is really there.
        if (pixelOffset > D.size() || needed > D.size() - pixelOffset)
            Fail("its pixel rows need " + IntToStr(static_cast<std::int64_t>(needed)) +
                 " bytes from offset " + IntToStr(pixelOffset) + ", the data has " +
                 IntToStr(static_cast<std::int64_t>(D.size())) + " bytes");

        out.Pixels.resize(static_cast<std::size_t>(Width) * static_cast<std::size_t>(Height));
        bool anyAlpha = false;
        for (std::int64_t r = 0; r < Height; ++r) {
            const std::uint8_t* row = D.data() + pixelOffset + static_cast<std::size_t>(r) * stride;
            // Rows normally run from the bottom up: in a bitmap of height 3 the first stored row
            // becomes y = 2. A negative height in the header sets TopDown, and rows then keep
            // their order.
            const std::int64_t y = TopDown ? r : Height - 1 - r;
            std::uint32_t* dest =
                out.Pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(Width);
            for (std::int64_t x = 0; x < Width; ++x)
                dest[x] = DecodePixel(row, x, y, anyAlpha);
        }
        // A 32-bit file whose alpha bytes are all 0 says nothing about alpha: many writers
        // leave that byte empty. Its pixels are opaque.
        if (HasAlpha && anyAlpha) {
            // One pixel with a nonzero alpha is enough to take the alpha of the whole image at its
            // word, including pixels whose alpha is 0.
            out.Format = pf32bit;
        } else {
            // Palette and 24-bit pixels also pass here, because DecodePixel returns them with
            // alpha 0; this sets them to 255, as pf24bit requires.
            for (std::uint32_t& p : out.Pixels)
                p |= AlphaMask;
        }
        return out;
    }

private:
    [[noreturn]] void Fail(const std::string& why) const {
        throw EInvalidGraphic("Cannot read the bitmap " + QuotedForMessage(Name) + ": " + why);
    }

    // Written as a subtraction after the first comparison, so that a large at plus count cannot
    // overflow and pass.
    void Need(std::size_t at, std::size_t count, const char* what) const {
        if (at > D.size() || count > D.size() - at)
            Fail(std::string("its ") + what + " is cut off (needs " +
                 IntToStr(static_cast<std::int64_t>(count)) + " bytes from offset " +
                 IntToStr(static_cast<std::int64_t>(at)) + ", the data has " +
                 IntToStr(static_cast<std::int64_t>(D.size())) + " bytes)");
    }

    // BMP fields are little-endian and may be unaligned, so they are put together byte by byte.
    // Neither U16 nor U32 checks bounds: the caller makes sure of the range first, mostly through
    // Need.
    std::uint16_t U16(std::size_t at) const { return static_cast<std::uint16_t>(D[at] | (D[at + 1] << 8)); }
    std::uint32_t U32(std::size_t at) const {
        return static_cast<std::uint32_t>(D[at]) | (static_cast<std::uint32_t>(D[at + 1]) << 8) |
               (static_cast<std::uint32_t>(D[at + 2]) << 16) | (static_cast<std::uint32_t>(D[at + 3]) << 24);
    }

    // Sets the size, depth, channels and palette layout that the later stages depend on. Offsets
    // such as 18 count from the start of the file, 14 bytes before the info header.
    void ReadInfoHeader(std::uint32_t headerSize) {
        std::uint32_t compression = BiRgb;
        // The 12-byte header has 16-bit unsigned sizes, so it cannot describe top-down rows. It
        // has no compression or colour count either: those stay at BiRgb and 0, and 0 makes
        // ReadPalette expect a full table, here of 3-byte entries.
        if (headerSize == CoreHeaderSize) {
            Need(FileHeaderSize, CoreHeaderSize, "header");
            Width = U16(18);
            Height = U16(20);
            BitCount = U16(24);
            PaletteEntrySize = 3;
        } else if (headerSize == 40 || headerSize == 52 || headerSize == 56 || headerSize == 108 ||
                   headerSize == 124) {
            Need(FileHeaderSize, headerSize, "header");
            Width = static_cast<std::int32_t>(U32(18));
            Height = static_cast<std::int32_t>(U32(22));
            BitCount = U16(28);
            compression = U32(30);
            ColorsUsed = U32(46);
            // Height is held in 64 bits, so even the smallest 32-bit value can be negated without
            // overflow.
            if (Height < 0) {
                TopDown = true;
                Height = -Height;
            }
        } else {
            Fail("its header of " + IntToStr(headerSize) + " bytes is of no known bitmap version");
        }
        // The message puts the minus sign back, so that it shows the height as the file gives it.
        if (Width <= 0 || Height <= 0)
            Fail("its size " + SizeText(Width, TopDown ? -Height : Height) + " is not a size of an image");
        // Both factors come from at most 32 bits, so the 64-bit product cannot overflow before it
        // is compared.
        if (Width * Height > TBitmap::MaxPixels)
            Fail(SizeText(Width, Height) + " pixels are more than the " + IntToStr(TBitmap::MaxPixels) +
                 " a bitmap holds");
        if (BitCount != 1 && BitCount != 4 && BitCount != 8 && BitCount != 16 && BitCount != 24 &&
            BitCount != 32)
            Fail(IntToStr(BitCount) + " bits per pixel are not a bitmap depth (1, 4, 8, 16, 24 or 32)");

        const bool bitfields = compression == BiBitfields || compression == BiAlphaBitfields;
        if (compression != BiRgb && !bitfields) {
            // Codes 3 and 6 have been let through above, so the table serves the remaining codes
            // below 6 and larger ones appear as a number.
            static const char* const names[] = {"RGB", "RLE8", "RLE4", "bit fields", "JPEG", "PNG"};
            const std::string name = compression < 6 ? names[compression] : "code " + IntToStr(compression);
            Fail("it is compressed (" + name + "), and only uncompressed bitmaps are read");
        }
        if (bitfields && BitCount != 16 && BitCount != 32)
            Fail("colour masks come with " + IntToStr(BitCount) + " bits per pixel, they need 16 or 32");

        // The masks start at offset 54 in both layouts. What differs is whether there is a fourth
        // one: behind a 40-byte header the compression code tells, while inside a longer header
        // the size does, as 52 bytes have room for three masks and 56 for four.
        if (bitfields) {
            // Version 1 headers carry the masks right behind them; later versions inside.
            const std::size_t at = headerSize == InfoHeaderSize ? FileHeaderSize + InfoHeaderSize : 54;
            const bool alphaPresent =
                headerSize == InfoHeaderSize ? compression == BiAlphaBitfields : headerSize >= 56;
            const std::size_t count = alphaPresent ? 4 : 3;
            Need(at, count * 4, "colour masks");
            SetChannel(Red, U32(at), "red");
            SetChannel(Green, U32(at + 4), "green");
            SetChannel(Blue, U32(at + 8), "blue");
            if (alphaPresent)
                SetChannel(AlphaChannel, U32(at + 12), "alpha");
            if (Red.Bits == 0 || Green.Bits == 0 || Blue.Bits == 0)
                Fail("its colour masks leave a colour out");
            // Masks behind a 40-byte header are not part of headerSize, so they push the palette
            // and the computed pixel offset back by 12 or 16 bytes. Masks inside a longer header
            // are already counted.
            MasksInFront = headerSize == InfoHeaderSize ? count * 4 : 0;
        } else if (BitCount == 16) {
            // Without masks a 16-bit pixel has 5 bits per colour, and its top bit is ignored.
            SetChannel(Red, 0x7C00, "red");
            SetChannel(Green, 0x03E0, "green");
            SetChannel(Blue, 0x001F, "blue");
        } else if (BitCount == 32) {
            SetChannel(Red, 0x00FF0000, "red");
            SetChannel(Green, 0x0000FF00, "green");
            SetChannel(Blue, 0x000000FF, "blue");
            // The fourth byte is read as alpha for now; whether it means anything is decided in
            // Read once the pixels have been seen.
            SetChannel(AlphaChannel, 0xFF000000, "alpha");
        }
        HasAlpha = AlphaChannel.Bits != 0;
    }

    // Derives the position and width of a channel: 0x7C00 has 10 zeros below 5 set bits, so Shift
    // = 10 and Bits = 5. A mask of 0 leaves the channel absent; the caller decides whether that is
    // allowed.
    void SetChannel(TChannel& channel, std::uint32_t mask, const char* name) {
        // A 16-bit pixel has no upper half, so mask bits up there could not select anything.
        if (BitCount == 16)
            mask &= 0xFFFF;
        channel.Mask = mask;
        if (mask == 0)
            return;
        channel.Shift = std::countr_zero(mask);
        channel.Bits = std::popcount(mask);
        // In one run of bits nothing is left above Shift + Bits: 0x5 has Shift 0 and Bits 2, and
        // 0x5 >> 2 = 1 shows the gap. The test against 32 comes first because shifting a 32-bit
        // value by 32 is undefined; a mask that reaches 32 that way has no gap.
        if (channel.Shift + channel.Bits < 32 && (mask >> (channel.Shift + channel.Bits)) != 0)
            Fail(std::string("its ") + name + " mask " + IntToStr(mask) + " is not one run of bits");
    }

    void ReadPalette(std::uint32_t headerSize) {
        // Deeper pixels carry their colour themselves. Palette stays empty for them and adds
        // nothing to a computed pixel offset.
        if (BitCount > 8)
            return;
        const std::uint32_t most = 1u << BitCount;
        if (ColorsUsed > most)
            Fail("it declares " + IntToStr(ColorsUsed) + " palette colours, more than " + IntToStr(most) +
                 " at " + IntToStr(BitCount) + " bits per pixel");
        // A count of 0 stands for the full table of the depth: 2, 16 or 256 colours.
        const std::uint32_t count = ColorsUsed == 0 ? most : ColorsUsed;
        const std::size_t at = FileHeaderSize + headerSize + MasksInFront;
        Need(at, static_cast<std::size_t>(count) * PaletteEntrySize, "palette");
        Palette.resize(count);
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::uint8_t* e = D.data() + at + static_cast<std::size_t>(i) * PaletteEntrySize;
            // Entries are stored blue, green, red; the fourth byte of a 4-byte entry is skipped.
            Palette[i] =
                (static_cast<std::uint32_t>(e[2]) << 16) | (static_cast<std::uint32_t>(e[1]) << 8) | e[0];
        }
    }

    // Turns one pixel of a stored row into a 0xAARRGGBB word. x picks the bits, y serves the error
    // message alone, and anyAlpha is raised but not cleared, so that it gathers over the whole
    // image.
    std::uint32_t DecodePixel(const std::uint8_t* row, std::int64_t x, std::int64_t y, bool& anyAlpha) const {
        switch (BitCount) {
        case 1:
        case 4:
        case 8: {
            const std::int64_t bit = x * BitCount;
            // The leftmost pixel sits in the highest bits of a byte. With 4 bits and x = 5, bit is
            // 20, so the pixel lies in byte 2 with shift 8 - 4 - 4 = 0, the low half.
            const auto shift = static_cast<unsigned>(8 - BitCount - bit % 8);
            const unsigned index = (row[bit / 8] >> shift) & ((1u << BitCount) - 1);
            // A palette may be shorter than the depth allows, so an index that fits the bits can
            // still point past its end.
            if (index >= Palette.size())
                Fail("pixel (" + IntToStr(x) + ", " + IntToStr(y) + ") uses palette colour " +
                     IntToStr(index) + ", the palette has " +
                     IntToStr(static_cast<std::int64_t>(Palette.size())));
            return Palette[index];
        }
        case 24: {
            const std::uint8_t* p = row + x * 3;
            return (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[1]) << 8) | p[0];
        }
        default: {
            std::uint32_t v;
            if (BitCount == 16) {
                v = U16Raw(row + x * 2);
            } else {
                const std::uint8_t* p = row + x * 4;
                v = static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
                    (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
            }
            const std::uint32_t alpha = AlphaChannel.Extract(v);
            if (alpha != 0)
                anyAlpha = true;
            return (alpha << 24) | (static_cast<std::uint32_t>(Red.Extract(v)) << 16) |
                   (static_cast<std::uint32_t>(Green.Extract(v)) << 8) | Blue.Extract(v);
        }
        }
    }

    static std::uint32_t U16Raw(const std::uint8_t* p) {
        return static_cast<std::uint32_t>(p[0] | (p[1] << 8));
    }

    std::span<const std::uint8_t> D;
    const std::string& Name;
    // 64 bits wide, so that negating the height and multiplying both need no overflow checks.
    std::int64_t Width = 0;
    std::int64_t Height = 0;
    unsigned BitCount = 0;
    bool TopDown = false;
    std::uint32_t ColorsUsed = 0;
    std::size_t PaletteEntrySize = 4;
    std::size_t MasksInFront = 0;
    bool FPixelsAfterPalette = false;
    TChannel Red, Green, Blue, AlphaChannel;
    bool HasAlpha = false;
    std::vector<std::uint32_t> Palette;
};

// Put16 and Put32 store little-endian whatever the byte order of the machine. They overwrite
// bytes, so out must already reach past the field.
void Put16(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v) {
    out[at] = static_cast<std::uint8_t>(v);
    out[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

void Put32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}

std::string ErrnoText(int error) {
    return std::strerror(error);
}

// Reads up to the size found by fstat. The descriptor is closed on both ways out: the catch block
// covers errors from fail as well as a failed allocation. An open that fails is reported before
// the try, when there is nothing to close.
std::vector<std::uint8_t> ReadWholeFile(const std::string& fileName) {
    const auto fail = [&fileName](const std::string& why) -> void {
        throw EInOutError("Cannot read the bitmap file " + QuotedForMessage(fileName) + ": " + why);
    };
    const int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        fail(ErrnoText(errno));
    std::vector<std::uint8_t> data;
    try {
        struct stat st {};
        if (::fstat(fd, &st) != 0)
            fail(ErrnoText(errno));
        if (!S_ISREG(st.st_mode))
            fail("it is not a regular file");
        // Checked before the buffer is allocated; a file of exactly MaxFileSize still passes.
        if (st.st_size > MaxFileSize)
            fail("it is " + IntToStr(st.st_size) + " bytes long, more than a bitmap file may be");
        data.resize(static_cast<std::size_t>(st.st_size));
        std::size_t done = 0;
        while (done < data.size()) {
            const ssize_t n = ::read(fd, data.data() + done, data.size() - done);
            // A signal interrupted the call before it read anything, so it is simply repeated.
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                fail(ErrnoText(errno));
            // The file became shorter after fstat. The buffer is cut to what was read, and the
            // reader judges whether that is enough.
            if (n == 0)
                break;
            done += static_cast<std::size_t>(n);
        }
        data.resize(done);
    } catch (...) {
        ::close(fd);
        throw;
    }
    ::close(fd);
    return data;
}

} // namespace

TBitmap::TBitmap() = default;

TBitmap::TBitmap(int width, int height, TPixelFormat format) : FPixelFormat(format) {
    SetSize(width, height);
}

TBitmap::TBitmap(const TBitmap&) = default;
TBitmap& TBitmap::operator=(const TBitmap&) = default;
TBitmap::TBitmap(TBitmap&&) noexcept = default;
TBitmap& TBitmap::operator=(TBitmap&&) noexcept = default;
TBitmap::~TBitmap() = default;

void TBitmap::Assign(const TPersistent* source) {
    // Assigning nothing empties the image but keeps the pixel format and the transparency
    // settings.
    if (source == nullptr) {
        FWidth = 0;
        FHeight = 0;
        FPixels.clear();
        return;
    }
    if (const auto* bitmap = dynamic_cast<const TBitmap*>(source)) {
        if (bitmap != this)
            *this = *bitmap;
        return;
    }
    TPersistent::Assign(source);
}

// Keeps the top left part that fits both sizes and fills the rest with opaque black: going from 4
// x 2 to 3 x 3 keeps 3 pixels of 2 rows and adds a black third row. The new pixels are complete
// before they are swapped in, so a refused size or a failed allocation leaves the bitmap as it
// was.
void TBitmap::SetSize(int width, int height) {
    if (width < 0 || height < 0)
        throw EInvalidGraphicOperation("Cannot give a bitmap the size " + SizeText(width, height) +
                                       ": a size is not negative");
    // One factor is widened first, as the product of two ints could overflow before the
    // comparison.
    if (static_cast<std::int64_t>(width) * height > MaxPixels)
        throw EInvalidGraphicOperation("Cannot give a bitmap the size " + SizeText(width, height) +
                                       ": that is more than the " + IntToStr(MaxPixels) +
                                       " pixels a bitmap holds");
    if (width == FWidth && height == FHeight)
        return;
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height),
                                      OpaqueBlack);
    const int keepW = std::min(width, FWidth);
    const int keepH = std::min(height, FHeight);
    // Copied row by row, because a row starts at a different index once the width changes.
    for (int y = 0; y < keepH; ++y)
        std::copy_n(FPixels.begin() + static_cast<std::ptrdiff_t>(y) * FWidth, keepW,
                    pixels.begin() + static_cast<std::ptrdiff_t>(y) * width);
    FPixels.swap(pixels);
    FWidth = width;
    FHeight = height;
}

void TBitmap::SetPixelFormat(TPixelFormat format) {
    // Dropping alpha is final: going back to pf32bit finds the pixels opaque. Without this step,
    // leftover alpha would make Equals tell apart 24-bit bitmaps that look the same.
    if (format == pf24bit)
        for (std::uint32_t& p : FPixels)
            p |= AlphaMask;
    FPixelFormat = format;
}

// The bounds check shared by the pixel accessors; operation completes the message "Cannot ...
// pixel". An empty bitmap has no valid coordinates, so it throws for whatever is asked.
std::size_t TBitmap::Offset(int x, int y, const char* operation) const {
    if (x < 0 || y < 0 || x >= FWidth || y >= FHeight)
        throw EInvalidGraphicOperation(std::string("Cannot ") + operation + " pixel (" + IntToStr(x) + ", " +
                                       IntToStr(y) + "): it lies outside the " + SizeText(FWidth, FHeight) +
                                       " bitmap");
    return static_cast<std::size_t>(y) * static_cast<std::size_t>(FWidth) + static_cast<std::size_t>(x);
}

TColor TBitmap::Pixels(int x, int y) const {
    const std::uint32_t p = FPixels[Offset(x, y, "read")];
    return RGB(static_cast<std::uint8_t>(p >> 16), static_cast<std::uint8_t>(p >> 8),
               static_cast<std::uint8_t>(p));
}

void TBitmap::SetPixels(int x, int y, TColor color) {
    std::uint32_t& p = FPixels[Offset(x, y, "write")];
    // Replaces the colour and keeps the alpha the pixel had.
    p = (p & AlphaMask) | (static_cast<std::uint32_t>(GetRValue(color)) << 16) |
        (static_cast<std::uint32_t>(GetGValue(color)) << 8) | GetBValue(color);
}

std::uint8_t TBitmap::Alpha(int x, int y) const {
    return static_cast<std::uint8_t>(FPixels[Offset(x, y, "read")] >> 24);
}

void TBitmap::SetAlpha(int x, int y, std::uint8_t alpha) {
    std::uint32_t& p = FPixels[Offset(x, y, "set the alpha of")];
    if (FPixelFormat != pf32bit)
        throw EInvalidGraphicOperation("Cannot set the alpha of pixel (" + IntToStr(x) + ", " + IntToStr(y) +
                                       "): a 24-bit bitmap has no alpha");
    p = (p & ~AlphaMask) | (static_cast<std::uint32_t>(alpha) << 24);
}

TColor TBitmap::TransparentColor() const {
    if (FTransparentMode == tmFixed)
        return FTransparentColor;
    if (Empty())
        return clNone;
    // In automatic mode the bottom left pixel decides, so the answer changes when that pixel is
    // painted or the bitmap is resized.
    return Pixels(0, FHeight - 1);
}

void TBitmap::SetTransparentColor(TColor color) {
    FTransparentColor = color;
    // clDefault is the way back to automatic mode; another colour fixes the choice.
    FTransparentMode = color == clDefault ? tmAuto : tmFixed;
}

// Compares alpha too, but not the transparency settings. The sizes must be compared as well, since
// 2 x 3 and 3 x 2 bitmaps can hold the same run of words.
bool TBitmap::Equals(const TBitmap& other) const {
    return FWidth == other.FWidth && FHeight == other.FHeight && FPixelFormat == other.FPixelFormat &&
           FPixels == other.FPixels;
}

void TBitmap::LoadFromFile(const std::string& fileName) {
    const std::vector<std::uint8_t> data = ReadWholeFile(fileName);
    LoadFromStream(data, fileName);
}

void TBitmap::LoadFromStream(std::span<const std::uint8_t> data, const std::string& sourceName) {
    // Read throws before a member is touched, so a failed load keeps the old image. The
    // transparency settings survive a successful one.
    TDecoded decoded = TBmpReader(data, sourceName.empty() ? std::string("bitmap data") : sourceName).Read();
    FWidth = decoded.Width;
    FHeight = decoded.Height;
    FPixelFormat = decoded.Format;
    FPixels = std::move(decoded.Pixels);
}

void TBitmap::LoadFromRecord(std::span<const std::uint8_t> data, const std::string& sourceName) {
    const std::string name = sourceName.empty() ? std::string("bitmap data") : sourceName;
    // Data that has its file header after all is read as a file. The two forms cannot be confused:
    // a bare record starts with its header size, and none of the accepted sizes begins with the
    // byte 'B'.
    if (data.size() >= 2 && data[0] == 'B' && data[1] == 'M') {
        LoadFromStream(data, sourceName);
        return;
    }
    // The reader's offsets count from the start of a file: the data goes behind a blank header.
    std::vector<std::uint8_t> file(FileHeaderSize, 0);
    file.insert(file.end(), data.begin(), data.end());
    TDecoded decoded = TBmpReader(file, name).PixelsAfterPalette().Read();
    FWidth = decoded.Width;
    FHeight = decoded.Height;
    FPixelFormat = decoded.Format;
    FPixels = std::move(decoded.Pixels);
}

std::vector<std::uint8_t> TBitmap::SaveToStream(int bitsPerPixel) const {
    TBmpLayout layout;
    layout.BitsPerPixel = bitsPerPixel;
    return SaveToStream(layout);
}

std::vector<std::uint8_t> TBitmap::SaveToStream(const TBmpLayout& layout) const {
    const int bitsPerPixel = layout.BitsPerPixel;
    // 0 picks the depth from the pixel format. Writing 8 or 24 bits drops the alpha.
    const int bits = bitsPerPixel == 0 ? (FPixelFormat == pf32bit ? 32 : 24) : bitsPerPixel;
    if (bits != 8 && bits != 24 && bits != 32)
        throw EInvalidGraphicOperation("Cannot write a bitmap with " + IntToStr(bitsPerPixel) +
                                       " bits per pixel: 8, 24 and 32 are written");
    if (Empty())
        throw EInvalidGraphicOperation("Cannot write the empty bitmap (" + SizeText(FWidth, FHeight) + ")");

    std::vector<std::uint32_t> palette;
    std::vector<std::uint8_t> indices;
    // A colour table given by the caller is written whole and in its order, with unused and
    // repeated entries, and the pixels must match its colours exactly. The limit of 256 entries
    // also keeps the indices within a byte.
    if (bits == 8 && !layout.ColourTable.empty()) {
        if (layout.ColourTable.size() > 256)
            throw EInvalidGraphicOperation(
                "Cannot write the " + SizeText(FWidth, FHeight) + " bitmap with a colour table of " +
                IntToStr(static_cast<std::int64_t>(layout.ColourTable.size())) + " entries: 256 fit");
        std::unordered_map<std::uint32_t, std::uint8_t> index;
        for (const TColor c : layout.ColourTable) {
            const std::uint32_t colour = (static_cast<std::uint32_t>(GetRValue(c)) << 16) |
                                         (static_cast<std::uint32_t>(GetGValue(c)) << 8) | GetBValue(c);
            index.try_emplace(colour, static_cast<std::uint8_t>(palette.size())); // the first one names it
            palette.push_back(colour);
        }
        indices.reserve(FPixels.size());
        for (std::size_t i = 0; i < FPixels.size(); ++i) {
            const auto it = index.find(FPixels[i] & ~AlphaMask);
            if (it == index.end()) {
                const auto x = static_cast<std::int64_t>(i % static_cast<std::size_t>(FWidth));
                const auto y = static_cast<std::int64_t>(i / static_cast<std::size_t>(FWidth));
                throw EInvalidGraphicOperation("Cannot write the " + SizeText(FWidth, FHeight) +
                                               " bitmap with its colour table: the colour of pixel (" +
                                               IntToStr(x) + ", " + IntToStr(y) + ") is not in it");
            }
            indices.push_back(it->second);
        }
    } else if (bits == 8) {
        // The palette lists the colours in the order the rows show them first.
        std::unordered_map<std::uint32_t, std::uint8_t> index;
        indices.reserve(FPixels.size());
        for (const std::uint32_t p : FPixels) {
            const std::uint32_t colour = p & ~AlphaMask;
            // For a 257th colour the index would wrap to 0, but the size test below throws before
            // it is used.
            auto [it, added] = index.try_emplace(colour, static_cast<std::uint8_t>(palette.size()));
            if (added) {
                if (palette.size() == 256)
                    throw EInvalidGraphicOperation(
                        "Cannot write the " + SizeText(FWidth, FHeight) +
                        " bitmap with 8 bits per pixel: it has more than 256 colours");
                palette.push_back(colour);
            }
            indices.push_back(it->second);
        }
    }

    const auto width = static_cast<std::size_t>(FWidth);
    const std::size_t stride = (width * static_cast<std::size_t>(bits) + 31) / 32 * 4;
    // Offsets below count from the information header; a file puts its own header first.
    const std::size_t info = layout.FileHeader ? FileHeaderSize : 0;
    // The palette is empty at 24 and 32 bits, so the rows then start at 54 with a file header and
    // at 40 without. A 3 x 2 bitmap of 24 bits takes 54 + 2 * 12 = 78 bytes as a file.
    const std::size_t pixelOffset = info + InfoHeaderSize + palette.size() * 4;
    const std::size_t imageSize = stride * static_cast<std::size_t>(FHeight);
    // Zero-filled because the code below skips the reserved fields and the padding at the end of
    // the rows.
    std::vector<std::uint8_t> out(pixelOffset + imageSize, 0);

    if (layout.FileHeader) {
        out[0] = 'B';
        out[1] = 'M';
        Put32(out, 2, static_cast<std::uint32_t>(out.size()));
        Put32(out, 10, static_cast<std::uint32_t>(pixelOffset));
    }
    Put32(out, info, static_cast<std::uint32_t>(InfoHeaderSize));
    Put32(out, info + 4, static_cast<std::uint32_t>(FWidth));
    Put32(out, info + 8, static_cast<std::uint32_t>(FHeight)); // positive: rows from the bottom
    Put16(out, info + 12, 1);
    Put16(out, info + 14, static_cast<std::uint32_t>(bits));
    Put32(out, info + 16, BiRgb);
    Put32(out, info + 20, static_cast<std::uint32_t>(imageSize));
    Put32(out, info + 24, static_cast<std::uint32_t>(layout.PixelsPerMetre));
    Put32(out, info + 28, static_cast<std::uint32_t>(layout.PixelsPerMetre));
    Put32(out, info + 32, static_cast<std::uint32_t>(palette.size()));
    // The colours have had their alpha masked off, so this stores blue, green, red and a 0 byte.
    for (std::size_t i = 0; i < palette.size(); ++i)
        Put32(out, info + InfoHeaderSize + i * 4, palette[i]);

    for (int y = 0; y < FHeight; ++y) {
        // The top row goes last in the data, matching the positive height in the header.
        std::uint8_t* row = out.data() + pixelOffset + static_cast<std::size_t>(FHeight - 1 - y) * stride;
        const std::size_t first = static_cast<std::size_t>(y) * width;
        for (std::size_t x = 0; x < width; ++x) {
            const std::uint32_t p = FPixels[first + x];
            switch (bits) {
            case 8:
                row[x] = indices[first + x];
                break;
            case 24:
                row[x * 3] = static_cast<std::uint8_t>(p);
                row[x * 3 + 1] = static_cast<std::uint8_t>(p >> 8);
                row[x * 3 + 2] = static_cast<std::uint8_t>(p >> 16);
                break;
            default:
                // Little-endian order turns 0xAARRGGBB into the bytes blue, green, red, alpha,
                // which is the layout the reader assumes for 32 bits without masks.
                Put32(out, static_cast<std::size_t>(row - out.data()) + x * 4, p);
                break;
            }
        }
    }
    return out;
}

void TBitmap::SaveToFile(const std::string& fileName, int bitsPerPixel) const {
    TBmpLayout layout;
    layout.BitsPerPixel = bitsPerPixel;
    SaveToFile(fileName, layout);
}

void TBitmap::SaveToFile(const std::string& fileName, const TBmpLayout& layout) const {
    // Encoded before the file is opened, because opening truncates it: a bitmap that cannot be
    // written leaves an existing file untouched.
    const std::vector<std::uint8_t> data = SaveToStream(layout);
    const auto fail = [&fileName](int error) {
        throw EInOutError("Cannot write the bitmap file " + QuotedForMessage(fileName) + ": " +
                          ErrnoText(error));
    };
    const int fd = ::open(fileName.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        fail(errno);
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            // Saved first, since close may overwrite errno.
            const int error = errno;
            ::close(fd);
            fail(error);
        }
        // A write may take fewer bytes than offered; the loop goes on from there.
        done += static_cast<std::size_t>(n);
    }
    // Some file systems report a failed write no earlier than at close, so its result counts too.
    if (::close(fd) != 0)
        fail(errno);
}

// Splits an image exactly twice as wide as high into two squares side by side: 32 x 16 gives one
// from x = 0 and one from x = 16, both 16 x 16. Other shapes, and heights of 0 or less, give no
// halves.
std::optional<TGlyphHalves> GlyphHalves(int width, int height) {
    if (height <= 0 || width != 2 * height)
        return std::nullopt;
    return TGlyphHalves{Bounds(0, 0, height, height), Bounds(height, 0, height, height)};
}

} // namespace Tavik
