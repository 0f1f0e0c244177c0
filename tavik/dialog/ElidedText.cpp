/*
 * Draws texts shortened with "…" while the stored strings stay whole. Both paintEvent overrides
 * elide against the width they find at that moment, so a resize needs no bookkeeping. The tool tip
 * follows messageChanged in the bar, but only SetFullText in the label.
 */
#include <tavik/dialog/ElidedText_p.h>

#include <QPainter>
#include <QSizeGrip>

#include <algorithm>

namespace Tavik {

TElidingStatusBar::TElidingStatusBar(QWidget* parent) : QStatusBar(parent) {
    // A cleared message arrives as an empty string, which removes the tool tip as well.
    connect(this, &QStatusBar::messageChanged, this, [this](const QString& message) { setToolTip(message); });
}

QRect TElidingStatusBar::MessageRect() const {
    // Where the bar draws its message: clear of its edges, of the size grip and of the
    // widgets the bar holds at its end.
    int left = 6;
    int right = width() - 12;
    // The size grip is a direct child too. In a bar 300 wide with a visible child at x 280, right
    // becomes min(288, 274) = 274 and the message gets 268.
    for (const QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (child->isVisible()) {
            if (layoutDirection() == Qt::RightToLeft)
                left = std::max(left, child->x() + child->width() + 6);
            else
                right = std::min(right, child->x() - 6);
        }
    return QRect(left, 0, std::max(0, right - left), height());
}

void TElidingStatusBar::paintEvent(QPaintEvent* event) {
    const QString message = currentMessage();
    if (message.isEmpty()) {
        QStatusBar::paintEvent(event);
        return;
    }
    // The bar holds no items of its own; the message is all it draws.
    QPainter painter(this);
    painter.setPen(palette().windowText().color());
    const QRect room = MessageRect();
    painter.drawText(room, Qt::AlignLeading | Qt::AlignVCenter | Qt::TextSingleLine,
                     fontMetrics().elidedText(message, Qt::ElideRight, room.width()));
}

TElidingLabel::TElidingLabel(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
}

void TElidingLabel::SetFullText(const QString& text) {
    // Calling setText alone would leave the old tool tip in place.
    setText(text);
    setToolTip(text);
}

QSize TElidingLabel::minimumSizeHint() const {
    const QSize hint = QLabel::minimumSizeHint();
    // A text narrower than "MMMM…" keeps its own smaller minimum.
    return {std::min(hint.width(), fontMetrics().horizontalAdvance(QStringLiteral("MMMM…"))), hint.height()};
}

void TElidingLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(palette().color(foregroundRole()));
    const QRect room = contentsRect().marginsRemoved(QMargins(margin(), margin(), margin(), margin()));
    painter.drawText(room, Qt::AlignLeading | Qt::AlignVCenter | Qt::TextSingleLine,
                     fontMetrics().elidedText(text(), Qt::ElideRight, room.width()));
}

} // namespace Tavik
