#include <tavik/dialog/BitBtn_p.h>

#include <tavik/platform/graphics/Graphics.h>

#include <QBitmap>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QStyleOptionButton>

#include <optional>
#include <utility>

namespace Tavik {

TBitBtn::TBitBtn(QWidget* parent) : QPushButton(parent) {
    // Buttons of one row share its height, whatever each one's own content needs.
    setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
}

bool TBitBtn::LoadGlyph(const QString& resource) {
    const QImage glyph(resource);
    const std::optional<TGlyphHalves> halves = GlyphHalves(glyph.width(), glyph.height());
    if (glyph.isNull() || !halves)
        return false;
    QIcon icon;
    const std::pair<TRect, QIcon::Mode> parts[] = {{halves->Normal, QIcon::Normal},
                                                   {halves->Disabled, QIcon::Disabled}};
    for (const auto& [rect, mode] : parts) {
        QPixmap image = QPixmap::fromImage(glyph.copy(rect.Left, rect.Top, rect.Width(), rect.Height()));
        image.setMask(image.createMaskFromColor(QColor(255, 0, 255), Qt::MaskInColor));
        icon.addPixmap(image, mode);
    }
    setIcon(icon);
    setIconSize(QSize(halves->Normal.Width(), halves->Normal.Height()));
    return true;
}

QSize TBitBtn::sizeHint() const {
    QStyleOptionButton option;
    initStyleOption(&option);
    if (text().isEmpty())
        // A glyph alone: a small frame around it, so that the designed square is the size.
        return option.iconSize + QSize(8, 8);
    int width = 0;
    int height = 0;
    if (!icon().isNull()) {
        width += option.iconSize.width() + 4;
        height = option.iconSize.height();
    }
    const QSize caption = fontMetrics().size(Qt::TextShowMnemonic, text());
    width += caption.width();
    height = qMax(height, caption.height());
    // Styles pad a captioned button to a minimum width of their own, wider than the
    // designed one; asked without the caption they add only their margins.
    option.text.clear();
    option.rect.setSize(QSize(width, height));
    return style()->sizeFromContents(QStyle::CT_PushButton, &option, QSize(width, height), this);
}

QSize TBitBtn::minimumSizeHint() const {
    return sizeHint();
}

} // namespace Tavik
