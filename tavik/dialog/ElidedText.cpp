#include <tavik/dialog/ElidedText_p.h>

#include <QPainter>
#include <QSizeGrip>

#include <algorithm>

namespace Tavik {

TElidingStatusBar::TElidingStatusBar(QWidget* parent) : QStatusBar(parent) {
    connect(this, &QStatusBar::messageChanged, this, [this](const QString& message) { setToolTip(message); });
}

QRect TElidingStatusBar::MessageRect() const {
    // Where the bar draws its message: clear of its edges and of the size grip.
    int left = 6;
    int right = width() - 12;
    for (const QSizeGrip* grip : findChildren<QSizeGrip*>(QString(), Qt::FindDirectChildrenOnly))
        if (grip->isVisible()) {
            if (layoutDirection() == Qt::RightToLeft)
                left = grip->x() + grip->width();
            else
                right = grip->x();
        }
    return QRect(left, 0, right - left, height());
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

} // namespace Tavik
