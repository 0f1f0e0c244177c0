/*
 * Holds equally sized images as separate bitmaps in one vector. Add checks a strip against the
 * current size, cuts it into pieces and appends them; GetBitmap copies one out again. An index is
 * just a position in that vector, so Delete shifts the later ones.
 */
#include <tavik/platform/graphics/ImgList.h>

#include <tavik/platform/base/SysUtils.h>

namespace Tavik {

TImageList::TImageList(TComponent* owner) : TComponent(owner) {}

TImageList::~TImageList() = default;

void TImageList::SetSize(int width, int height) {
    // Widening before the multiplication keeps a product such as 65536 x 65536 from overflowing
    // int.
    if (width < 1 || height < 1 || static_cast<std::int64_t>(width) * height > TBitmap::MaxPixels)
        throw EInvalidGraphicOperation("Cannot give the image list \"" + Name() + "\" images of " +
                                       IntToStr(width) + " x " + IntToStr(height) + " pixels");
    if (width == FWidth && height == FHeight)
        return;
    FImages.clear();
    FWidth = width;
    FHeight = height;
}

int TImageList::Add(const TBitmap* image) {
    if (image == nullptr)
        throw EInvalidGraphicOperation("Cannot add an image to the image list \"" + Name() +
                                       "\": no image given");
    // An empty image needs its own test, as a width of 0 passes the remainder test. With 16 x 16
    // images, a 48 x 16 strip gives 3 pieces and a 40 x 16 one is refused.
    if (image->Empty() || image->Height() != FHeight || image->Width() % FWidth != 0)
        throw EInvalidGraphicOperation("Cannot add an image of " + IntToStr(image->Width()) + " x " +
                                       IntToStr(image->Height()) + " pixels to the image list \"" + Name() +
                                       "\": its images are " + IntToStr(FWidth) + " x " + IntToStr(FHeight) +
                                       ", so an image must be that high and a multiple of that wide");
    const int first = Count();
    const int pieces = image->Width() / FWidth;
    // The pieces gather here first, so an exception while cutting leaves FImages as it was.
    std::vector<TBitmap> added;
    added.reserve(static_cast<std::size_t>(pieces));
    for (int n = 0; n < pieces; ++n) {
        TBitmap& piece = added.emplace_back(FWidth, FHeight, image->PixelFormat());
        for (int y = 0; y < FHeight; ++y)
            for (int x = 0; x < FWidth; ++x) {
                piece.SetPixels(x, y, image->Pixels(n * FWidth + x, y));
                if (image->PixelFormat() == pf32bit)
                    piece.SetAlpha(x, y, image->Alpha(n * FWidth + x, y));
            }
        piece.SetTransparent(image->Transparent());
        piece.SetTransparentMode(image->TransparentMode());
        // SetTransparentColor would switch the piece to a fixed colour, so under tmAuto it is
        // skipped and each piece uses its own bottom-left pixel.
        if (image->TransparentMode() == tmFixed)
            piece.SetTransparentColor(image->TransparentColor());
    }
    for (TBitmap& piece : added)
        FImages.push_back(std::move(piece));
    return first;
}

void TImageList::Delete(int index) {
    if (index < 0 || index >= Count())
        throw EListError("List index out of bounds (" + IntToStr(index) + ")");
    FImages.erase(FImages.begin() + index);
}

bool TImageList::GetBitmap(int index, TBitmap& image) const {
    if (index < 0 || index >= Count())
        return false;
    image = FImages[static_cast<std::size_t>(index)];
    return true;
}

} // namespace Tavik
