#pragma once

/// \file
/// A list of images of one size.

#include <tavik/platform/components/Component.h>
#include <tavik/platform/graphics/Graphics.h>

#include <vector>

namespace Tavik {

/// A component holding images of one size, addressed by their 0-based index.
class TAVIK_API TImageList : public TComponent {
public:
    /// An empty list of 16 x 16 images.
    explicit TImageList(TComponent* owner);
    ~TImageList() override;

    /// The width of every image, in pixels.
    int Width() const { return FWidth; }
    /// The height of every image, in pixels.
    int Height() const { return FHeight; }
    /// Changes the image size; a new size removes every image.
    /// @throws EInvalidGraphicOperation for a size below 1 or above TBitmap::MaxPixels pixels.
    void SetSize(int width, int height);
    /// SetSize with the height kept. @throws as SetSize.
    void SetWidth(int width) { SetSize(width, FHeight); }
    /// SetSize with the width kept. @throws as SetSize.
    void SetHeight(int height) { SetSize(FWidth, height); }

    /// The number of images.
    int Count() const { return static_cast<int>(FImages.size()); }
    /// Appends the images of `image`, cut from left to right into pieces of Width(); returns
    /// the index of the first. The list keeps copies.
    /// @throws EInvalidGraphicOperation for nullptr, or an image whose height is not Height()
    /// or whose width is not a multiple of Width(); the list is unchanged then.
    int Add(const TBitmap* image);
    /// Removes the image at `index`; the images behind it move up by one.
    /// @throws EListError for an index outside 0..Count()-1.
    void Delete(int index);
    /// Removes every image.
    void Clear() { FImages.clear(); }
    /// Copies the image at `index` into `image` and returns true; returns false and leaves
    /// `image` as it is for an index outside 0..Count()-1 (such as an ImageIndex of -1).
    bool GetBitmap(int index, TBitmap& image) const;

private:
    int FWidth = 16;
    int FHeight = 16;
    std::vector<TBitmap> FImages;
};

} // namespace Tavik
