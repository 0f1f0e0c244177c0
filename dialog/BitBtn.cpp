#include "dialog/BitBtn_p.h"

#include <QBitmap>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QStyleOptionButton>

namespace Tavik {

TBitBtn::TBitBtn(QWidget* parent) : QPushButton(parent) {
    // Buttons of one row share its height, whatever each one's own content needs.
    setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
}

bool TBitBtn::LoadGlyph(const QString& resource) {
    const QImage glyph(resource);
    if (glyph.isNull() || glyph.width() != 2 * glyph.height())
        return false;
    const int side = glyph.height();
    QIcon icon;
    const QIcon::Mode modes[] = {QIcon::Normal, QIcon::Disabled};
    for (int half = 0; half < 2; ++half) {
        QPixmap image = QPixmap::fromImage(glyph.copy(half * side, 0, side, side));
        image.setMask(image.createMaskFromColor(QColor(255, 0, 255), Qt::MaskInColor));
        icon.addPixmap(image, modes[half]);
    }
    setIcon(icon);
    setIconSize(QSize(side, side));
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
