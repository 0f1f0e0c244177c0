#pragma once

// The "Module List" dialog's texts that can be longer than their room: they end in "…"
// instead of being cut, and the full text stays in the tool tip.

#include <QStatusBar>
#include <QStyledItemDelegate>

class QAbstractItemView;

namespace Tavik {

/// A status bar whose message, when wider than the bar, is drawn cut with "…"; currentMessage()
/// and the tool tip keep the whole text.
class TElidingStatusBar : public QStatusBar {
public:
    explicit TElidingStatusBar(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRect MessageRect() const;
};

/// Sizes and draws each item of a list in the width of the list's viewport, so that a longer
/// text ends in the view's textElideMode() instead of running out of sight. The view lays its
/// items out again when it is resized (QListView::Adjust).
class TElidingItemDelegate : public QStyledItemDelegate {
public:
    explicit TElidingItemDelegate(QAbstractItemView* view);

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

private:
    QAbstractItemView* FView;
};

} // namespace Tavik

using Tavik::TElidingStatusBar;
