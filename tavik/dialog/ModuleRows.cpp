/*
 * Supplies the state words and icons of the Module List and paints its rows. For each row the
 * style draws the background, check box and shortened text, then the delegate puts the state's
 * icon and word in a column at the right edge. sizeHint and paint both take that column's width
 * from StateWidth, so the two must keep using it together. The icons are made once, in the
 * constructor, and picked by the kind that RowKindOf reads from the item.
 */
#include <tavik/dialog/ModuleRows_p.h>

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <algorithm>

namespace Tavik {

namespace {

// The state icons' size in the list, and the room around a state.
constexpr int StateIconSize = 16;
constexpr int StateGap = 4;
constexpr int StateMargin = 6;

// A new kind has to be added here as well as to both switches: a kind left out gets no icon in the
// delegate and does not count towards the column's width.
constexpr TModuleRowKind AllKinds[] = {rkLoaded, rkNotLoaded, rkSwitchedOff, rkSkipped, rkOnDemand};

// One state icon at `side` pixels: a shape a user tells apart without its colour too.
QPixmap DrawStateIcon(TModuleRowKind kind, int side) {
    QPixmap pixmap(side, side);
    // A new pixmap holds undefined pixels; clearing it keeps the area around the shape
    // see-through.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // All shapes below are given in a square of 16 units. At side 32 the factor is 2, and pen
    // widths grow with it: the tick's 2 becomes 4 pixels.
    painter.scale(side / 16.0, side / 16.0);
    const QRectF disc(1.5, 1.5, 13, 13);
    QPen mark(Qt::white, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    switch (kind) {
    case rkLoaded: // a green disc with a tick
        painter.setPen(QPen(QColor(0x1e, 0x7b, 0x34), 1));
        painter.setBrush(QColor(0x2e, 0xa0, 0x4a));
        painter.drawEllipse(disc);
        painter.setPen(mark);
        painter.drawPolyline(QPolygonF({QPointF(4.5, 8.2), QPointF(7, 10.8), QPointF(11.5, 5.5)}));
        break;
    case rkNotLoaded: // a red disc with a cross
        painter.setPen(QPen(QColor(0xa3, 0x1f, 0x1f), 1));
        painter.setBrush(QColor(0xd2, 0x3c, 0x3c));
        painter.drawEllipse(disc);
        painter.setPen(mark);
        painter.drawLine(QPointF(5.5, 5.5), QPointF(10.5, 10.5));
        painter.drawLine(QPointF(10.5, 5.5), QPointF(5.5, 10.5));
        break;
    case rkSwitchedOff: // a grey ring with a bar: the usual sign of "off"
        painter.setPen(QPen(QColor(0x70, 0x70, 0x70), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(QRectF(2, 2, 12, 12));
        painter.drawLine(QPointF(5, 8), QPointF(11, 8));
        break;
    case rkSkipped: { // an amber triangle with an exclamation mark
        QPainterPath triangle;
        triangle.moveTo(8, 1.5);
        triangle.lineTo(15, 14.5);
        triangle.lineTo(1, 14.5);
        triangle.closeSubpath();
        painter.setPen(QPen(QColor(0x9a, 0x67, 0x00), 1));
        painter.setBrush(QColor(0xf0, 0xa8, 0x1c));
        painter.drawPath(triangle);
        painter.setPen(QPen(Qt::black, 1.8, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(8, 6), QPointF(8, 9.8));
        // The round cap turns this point into a dot as wide as the pen.
        painter.drawPoint(QPointF(8, 12.3));
        break;
    }
    case rkOnDemand: // a blue ring with a clock's hands: it waits for its time
        painter.setPen(QPen(QColor(0x1f, 0x5f, 0xaa), 1.6));
        painter.setBrush(QColor(0xe6, 0xef, 0xfa));
        painter.drawEllipse(QRectF(1.8, 1.8, 12.4, 12.4));
        painter.setPen(QPen(QColor(0x1f, 0x5f, 0xaa), 1.6, Qt::SolidLine, Qt::RoundCap));
        painter.drawPolyline(QPolygonF({QPointF(8, 4.5), QPointF(8, 8), QPointF(10.8, 9.6)}));
        break;
    }
    return pixmap;
}

} // namespace

TModuleRowKind RowKindOf(const QModelIndex& index) {
    const QVariant kind = index.data(RowKindRole);
    // The number is not compared with the enum's range, and paint uses the result as an index into
    // FIcons, so RowKindRole must be given TModuleRowKind values only.
    return kind.isValid() ? static_cast<TModuleRowKind>(kind.toInt()) : rkLoaded;
}

QString RowStateWord(TModuleRowKind kind) {
    switch (kind) {
    case rkLoaded:
        return QCoreApplication::translate("TDynBPLForm", "loaded");
    case rkNotLoaded:
        return QCoreApplication::translate("TDynBPLForm", "not loaded");
    case rkSwitchedOff:
        return QCoreApplication::translate("TDynBPLForm", "switched off");
    case rkSkipped:
        return QCoreApplication::translate("TDynBPLForm", "skipped after a crash");
    case rkOnDemand:
        return QCoreApplication::translate("TDynBPLForm", "loads on first use");
    }
    // Reached only for a value outside the enum.
    return {};
}

QIcon RowStateIcon(TModuleRowKind kind) {
    // Drawn at two sizes, so that a scaled screen gets a sharp one.
    QIcon icon;
    for (const int side : {StateIconSize, 2 * StateIconSize})
        icon.addPixmap(DrawStateIcon(kind, side));
    return icon;
}

TModuleItemDelegate::TModuleItemDelegate(QAbstractItemView* view) : QStyledItemDelegate(view), FView(view) {
    for (const TModuleRowKind kind : AllKinds)
        FIcons[kind] = RowStateIcon(kind);
}

int TModuleItemDelegate::StateWidth(const QFontMetrics& metrics) {
    // The words are translated at each call, so the width follows the language as well as the
    // font.
    int word = 0;
    for (const TModuleRowKind kind : AllKinds)
        word = std::max(word, metrics.horizontalAdvance(RowStateWord(kind)));
    // With a widest word of 120 pixels this is 6 + 16 + 4 + 120 + 6 = 152.
    return StateMargin + StateIconSize + StateGap + word + StateMargin;
}

QRect TModuleItemDelegate::StateRect(const QRect& rect, const QFontMetrics& metrics) {
    const int width = std::min(StateWidth(metrics), rect.width());
    // QRect::right() is the last pixel inside, hence the + 1. A row from 0 to 399 with a column of
    // 152 puts the state at 248 to 399. In a row narrower than the column, the state takes all of
    // it.
    return {rect.right() + 1 - width, rect.top(), width, rect.height()};
}

QSize TModuleItemDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    // Capped at the viewport's width, so that a long text does not make the view scroll sideways
    // and push the state column out of sight.
    size.setWidth(std::min(size.width() + StateWidth(option.fontMetrics), FView->viewport()->width()));
    size.setHeight(std::max(size.height(), StateIconSize + 2));
    return size;
}

void TModuleItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const {
    // The option is const and lacks the item's data; initStyleOption fills the copy with its text,
    // font and check state.
    QStyleOptionViewItem shown(option);
    initStyleOption(&shown, index);
    const int right = FView->viewport()->rect().right();
    if (shown.rect.right() > right)
        shown.rect.setRight(right);
    const QStyle* style = FView->style();
    const QRect state = StateRect(shown.rect, shown.fontMetrics);
    // The text gets what the state leaves of its room, and ends in "…" when it needs more.
    const QRect text = style->subElementRect(QStyle::SE_ItemViewItemText, &shown, FView);
    // The text stops short of the state. With text from 20 to 390 and the state at 248, the room
    // is min(390, 247) - 20 - 2 = 225. The max covers a row so narrow that nothing is left.
    const int room = std::max(0, std::min(text.right(), state.left() - 1) - text.left() - 2);
    shown.text = shown.fontMetrics.elidedText(shown.text, FView->textElideMode(), room);
    // Has to come before the icon and the word, since it paints the row's background under them.
    style->drawControl(QStyle::CE_ItemViewItem, &shown, painter, FView);

    const TModuleRowKind kind = RowKindOf(index);
    // Centred in height: in a row of 22 the icon starts 3 pixels down.
    const QRect icon(state.left() + StateMargin, state.top() + (state.height() - StateIconSize) / 2,
                     StateIconSize, StateIconSize);
    FIcons[kind].paint(painter, icon);
    const bool selected = (shown.state & QStyle::State_Selected) != 0;
    const QPalette::ColorGroup group =
        (shown.state & QStyle::State_Enabled) != 0 ? QPalette::Normal : QPalette::Disabled;
    // The view passes the same painter on to the next rows, so the font and pen set here are
    // undone afterwards.
    painter->save();
    painter->setFont(shown.font);
    painter->setPen(shown.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text));
    // Runs to the end of the state, right margin included: with the state at 248 to 399 the icon
    // ends at 269, and the word gets 274 to 399, 126 pixels. It is elided only when StateRect had
    // to narrow the column.
    const QRect word(icon.right() + 1 + StateGap, state.top(), state.right() - icon.right() - StateGap,
                     state.height());
    painter->drawText(word, Qt::AlignLeading | Qt::AlignVCenter | Qt::TextSingleLine,
                      shown.fontMetrics.elidedText(RowStateWord(kind), Qt::ElideRight, word.width()));
    painter->restore();
}

} // namespace Tavik
