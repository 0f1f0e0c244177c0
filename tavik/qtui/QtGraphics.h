#pragma once

/// \file
/// Bitmaps of the framework as Qt images and icons, and back.

#include <tavik/platform/base/Export.h>
#include <tavik/platform/graphics/Graphics.h>

#include <QIcon>
#include <QImage>

namespace Tavik {

class TAppObject;

/// The bitmap as an ARGB image of the same size. A pf32bit bitmap keeps its alpha bytes;
/// in a pf24bit bitmap every pixel is opaque, except, when the bitmap is Transparent,
/// those of its TransparentColor (usually magenta), which become fully transparent.
/// An empty bitmap gives a null image.
TAVIK_API QImage ImageFromBitmap(const TBitmap& bitmap);

/// The image as a pf32bit bitmap with its alpha, not Transparent. A null image gives an
/// empty bitmap. @throws EInvalidGraphicOperation for an image larger than a bitmap holds.
TAVIK_API TBitmap BitmapFromImage(const QImage& image);

/// The bitmap as an icon. A bitmap twice as wide as high holds two images side by side,
/// as button glyphs do: the left one is the normal image, the right one the image of a
/// disabled command. An empty bitmap gives a null icon.
TAVIK_API QIcon IconFromBitmap(const TBitmap& bitmap);

/// The icon of an app object: its Glyph when that is not empty, otherwise image
/// ImageIndex of its ImageList (whose images are transparent where they have their
/// TransparentColor), otherwise a null icon. Reading the glyph creates it when the
/// object has none yet, as TAppObject::GetGlyph does.
TAVIK_API QIcon AppObjectIcon(TAppObject& object);

} // namespace Tavik
