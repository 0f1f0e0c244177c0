// tavik-bitmap IMAGE OUTPUT
//
// Turns an image that Qt reads (PNG, and SVG where Qt's SVG module is installed) into the
// data of a bitmap record: a 24-bit device-independent bitmap without the 14-byte header of
// a bitmap file. tavik_add_package runs it at build time for every bitmap resource given as
// such an image.
//
// A 24-bit bitmap has no alpha: a glyph or palette image shows transparent where its pixels
// have its transparent colour, which is the colour of its bottom-left pixel. So the
// transparent pixels of the image are all written in one colour that no visible pixel has,
// magenta unless the image uses it, and the image's bottom-left pixel must be one of them:
// were it visible, its colour would vanish wherever it appears. Such an image (a wholly
// opaque one among them) is refused, and nothing is written.
//
// A pixel whose alpha is 128 or more is drawn opaque, one below that transparent; an image
// with partly transparent pixels gets a warning that names it.
//
// Exit status: 0 when the output was written (possibly with a warning), 1 when the image
// cannot be read or expressed, 2 for a usage error. Messages go to standard error, each
// line "tavik-bitmap: <file>: ...".

#include <tavik/platform/graphics/Graphics.h>

#include <QCoreApplication>
#include <QImage>
#include <QImageReader>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace Tavik;

constexpr int AlphaThreshold = 128;

struct TConversion {
    TBitmap Bitmap;
    std::string Warning;
    std::string Error;
};

void Say(const std::string& file, const std::string& text) {
    std::fprintf(stderr, "tavik-bitmap: %s: %s\n", file.c_str(), text.c_str());
}

std::uint32_t Rgb(QRgb pixel) {
    return static_cast<std::uint32_t>(pixel) & 0xFFFFFFu;
}

TColor ColorOf(std::uint32_t rgb) {
    return RGB(static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8),
               static_cast<std::uint8_t>(rgb));
}

// The colour for the transparent pixels: magenta when no visible pixel has it, otherwise
// the first colour, counting up from black, that none has.
std::uint32_t TransparentColour(const std::set<std::uint32_t>& visible) {
    constexpr std::uint32_t Magenta = 0xFF00FFu;
    if (!visible.contains(Magenta))
        return Magenta;
    std::uint32_t colour = 0;
    while (visible.contains(colour))
        ++colour;
    return colour;
}

TConversion Convert(const QImage& read) {
    TConversion result;
    const QImage image = read.convertToFormat(QImage::Format_ARGB32);
    const int width = image.width();
    const int height = image.height();
    const auto opaque = [&image](int x, int y) { return qAlpha(image.pixel(x, y)) >= AlphaThreshold; };

    std::set<std::uint32_t> visible;
    std::int64_t transparent = 0;
    std::int64_t partly = 0;
    for (int y = 0; y < height; ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < width; ++x) {
            const int alpha = qAlpha(row[x]);
            if (alpha > 0 && alpha < 255)
                ++partly;
            if (alpha >= AlphaThreshold)
                visible.insert(Rgb(row[x]));
            else
                ++transparent;
        }
    }
    if (opaque(0, height - 1)) {
        const std::string colour = std::to_string(qRed(image.pixel(0, height - 1))) + ", " +
                                   std::to_string(qGreen(image.pixel(0, height - 1))) + ", " +
                                   std::to_string(qBlue(image.pixel(0, height - 1)));
        result.Error =
            std::string("its bottom-left pixel is opaque (") + colour +
            "); a bitmap's transparent colour is that of its bottom-left pixel, so that pixel, and "
            "every pixel of its colour, would show transparent. Make the bottom-left pixel transparent" +
            (transparent == 0 ? " (the image has no transparent pixel at all)" : "");
        return result;
    }
    if (partly > 0)
        result.Warning =
            std::to_string(partly) + " pixels are partly transparent; those with alpha " +
            std::to_string(AlphaThreshold) +
            " or more are drawn opaque, the others transparent (a glyph has no partial transparency)";

    const std::uint32_t key = TransparentColour(visible);
    result.Bitmap.SetSize(width, height);
    for (int y = 0; y < height; ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < width; ++x)
            result.Bitmap.SetPixels(x, y, ColorOf(qAlpha(row[x]) >= AlphaThreshold ? Rgb(row[x]) : key));
    }
    return result;
}

} // namespace

int main(int argc, char* argv[]) {
    // Qt finds its image format plug-ins (SVG among them) through the application object.
    const QCoreApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: tavik-bitmap IMAGE OUTPUT\n");
        return 2;
    }
    const std::string input = argv[1];
    const std::string output = argv[2];

    QImageReader reader(QString::fromLocal8Bit(argv[1]));
    const QImage image = reader.read();
    if (image.isNull()) {
        std::string why = reader.errorString().toStdString();
        if (reader.error() == QImageReader::UnsupportedFormatError && input.ends_with(".svg"))
            why += " (reading SVG images needs Qt's SVG module, which is not installed)";
        Say(input, "cannot read the image: " + why);
        return 1;
    }
    if (static_cast<std::int64_t>(image.width()) * image.height() > TBitmap::MaxPixels) {
        Say(input,
            "the image has more than the " + std::to_string(TBitmap::MaxPixels) + " pixels a bitmap holds");
        return 1;
    }
    const TConversion conversion = Convert(image);
    if (!conversion.Error.empty()) {
        Say(input, "cannot be a bitmap resource: " + conversion.Error);
        return 1;
    }
    if (!conversion.Warning.empty())
        Say(input, "warning: " + conversion.Warning);

    TBmpLayout layout;
    layout.BitsPerPixel = 24;
    layout.FileHeader = false;
    const std::vector<std::uint8_t> data = conversion.Bitmap.SaveToStream(layout);
    // Written beside the output and renamed, so that a failed write leaves no half file.
    const std::string partial = output + ".part";
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
        out.close();
        if (!out) {
            Say(output, std::string("cannot write the bitmap: ") + std::strerror(errno));
            std::remove(partial.c_str());
            return 1;
        }
    }
    if (std::rename(partial.c_str(), output.c_str()) != 0) {
        Say(output, std::string("cannot write the bitmap: ") + std::strerror(errno));
        std::remove(partial.c_str());
        return 1;
    }
    return 0;
}
