#pragma once

#include <QPushButton>

namespace Tavik {

/// A push button with a glyph, sized as the dialog designs it: its designed size
/// (the minimum size) is kept as long as the caption fits, and it grows with a
/// larger font instead of being clipped.
class TBitBtn : public QPushButton {
public:
    explicit TBitBtn(QWidget* parent = nullptr);

    /// The glyph: a bitmap twice as wide as high, the normal image on the left, the
    /// disabled one on the right, pure magenta transparent.
    /// Returns false (and leaves the icon alone) when `resource` cannot be read as such.
    bool LoadGlyph(const QString& resource);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
};

} // namespace Tavik

using Tavik::TBitBtn;
