/*
 * Converts between framework bitmaps and Qt images one pixel at a time, and builds icons from
 * bitmaps. Both routes to an icon first settle transparency in ToImage, then pass the result to
 * ToIcon, which separates the normal from the disabled picture. No state is kept between calls,
 * and empty input gives an empty result.
 */
#include <tavik/qtui/QtGraphics.h>

#include <tavik/core/AppObject.h>
#include <tavik/platform/graphics/ImgList.h>

#include <QPixmap>

#include <optional>

namespace Tavik {

namespace {

QImage ToImage(const TBitmap& bitmap, bool transparent, TColor transparentColor) {
    if (bitmap.Empty())
        return {};
    QImage image(bitmap.Width(), bitmap.Height(), QImage::Format_ARGB32);
    // The alpha bytes of a pf32bit bitmap win: transparentColor is not compared at all there, even
    // when transparent is true.
    const bool withAlpha = bitmap.PixelFormat() == pf32bit;
    for (int y = 0; y < bitmap.Height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < bitmap.Width(); ++x) {
            const TColor colour = bitmap.Pixels(x, y);
            int alpha = 255;
            if (withAlpha)
                alpha = bitmap.Alpha(x, y);
            else if (transparent && colour == transparentColor)
                alpha = 0;
            row[x] = qRgba(GetRValue(colour), GetGValue(colour), GetBValue(colour), alpha);
        }
    }
    return image;
}

QIcon ToIcon(const QImage& image) {
    if (image.isNull())
        return {};
    QIcon icon;
    if (const std::optional<TGlyphHalves> halves = GlyphHalves(image.width(), image.height())) {
        const auto part = [&image](const TRect& r) {
            return QPixmap::fromImage(image.copy(r.Left, r.Top, r.Width(), r.Height()));
        };
        icon.addPixmap(part(halves->Normal), QIcon::Normal);
        icon.addPixmap(part(halves->Disabled), QIcon::Disabled);
    } else {
        // With only a Normal pixmap, Qt derives the greyed look of a disabled command itself.
        icon.addPixmap(QPixmap::fromImage(image), QIcon::Normal);
    }
    return icon;
}

} // namespace

QImage ImageFromBitmap(const TBitmap& bitmap) {
    return ToImage(bitmap, bitmap.Transparent(), bitmap.TransparentColor());
}

TBitmap BitmapFromImage(const QImage& image) {
    if (image.isNull())
        return {};
    // The loop reads each row as QRgb, so indexed, 16-bit or premultiplied images must first
    // become plain ARGB32.
    const QImage source = image.convertToFormat(QImage::Format_ARGB32);
    TBitmap bitmap(source.width(), source.height(), pf32bit);
    for (int y = 0; y < source.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(source.constScanLine(y));
        for (int x = 0; x < source.width(); ++x) {
            const QRgb pixel = row[x];
            bitmap.SetPixels(x, y,
                             RGB(static_cast<std::uint8_t>(qRed(pixel)),
                                 static_cast<std::uint8_t>(qGreen(pixel)),
                                 static_cast<std::uint8_t>(qBlue(pixel))));
            bitmap.SetAlpha(x, y, static_cast<std::uint8_t>(qAlpha(pixel)));
        }
    }
    return bitmap;
}

QIcon IconFromBitmap(const TBitmap& bitmap) {
    return ToIcon(ImageFromBitmap(bitmap));
}

QIcon AppObjectIcon(TAppObject& object) {
    if (const TBitmap* glyph = object.GetGlyph(); glyph != nullptr && !glyph->Empty())
        return IconFromBitmap(*glyph);
    if (const TImageList* images = object.ImageList()) {
        TBitmap image;
        // Transparency is forced on here, whatever the copied bitmap's own flag says, which is why
        // ImageFromBitmap is not used. When GetBitmap returns false, the null icon below is the
        // result.
        if (images->GetBitmap(object.ImageIndex(), image))
            return ToIcon(ToImage(image, true, image.TransparentColor()));
    }
    return {};
}

} // namespace Tavik
