#pragma once

// The rows of the "Module List": what each item of ListBox stands for, and the delegate that
// draws a row's state, an icon and a word, beside the item's text.

#include <QIcon>
#include <QStyledItemDelegate>

#include <cstdint>

class QAbstractItemView;

namespace Tavik {

/// What a row of the list stands for.
enum TModuleRowKind : std::uint8_t {
    rkLoaded,      ///< a loaded package; the row carries its record
    rkNotLoaded,   ///< a configured package whose load failed
    rkSwitchedOff, ///< a configured package that the user switched off
    rkSkipped,     ///< a configured package skipped since the host stopped while loading it
    rkOnDemand,    ///< a package of the configuration that loads when it is first used
};

/// The item data roles of a row. RecordRole holds the record (quintptr, 0 for none),
/// NotLoadedRole the index of its entry in the form's not-loaded entries (invalid for a
/// loaded package), RowKindRole its TModuleRowKind, DeclaredRole the file name (QString) of
/// the entry of the server's DeclaredPackages it shows (invalid for the others).
enum TModuleRowRole : int {
    RecordRole = Qt::UserRole,
    NotLoadedRole = Qt::UserRole + 1,
    RowKindRole = Qt::UserRole + 2,
    DeclaredRole = Qt::UserRole + 3,
};

/// The kind a row's RowKindRole holds; rkLoaded for an item without one.
TModuleRowKind RowKindOf(const QModelIndex& index);
/// The word that names a row's state: "loaded", "not loaded", "loads on first use",
/// "switched off", "skipped after a crash".
QString RowStateWord(TModuleRowKind kind);
/// The icon drawn before the state word.
QIcon RowStateIcon(TModuleRowKind kind);
/// Whether the row stands for a package that is loaded now.
inline bool RowIsLoaded(TModuleRowKind kind) {
    return kind == rkLoaded;
}

/// Sizes and draws each row in the width of the list's viewport: the item's check box and
/// text on the left, the text ending in the view's textElideMode() where it would run into
/// the state, and the state's icon and word in a column of their own on the right, as wide
/// as the widest word, so that the states stand one under the other.
class TModuleItemDelegate : public QStyledItemDelegate {
public:
    explicit TModuleItemDelegate(QAbstractItemView* view);

    /// The width of the state column (icon, gap, widest word and margins) at `metrics`.
    static int StateWidth(const QFontMetrics& metrics);
    /// Where the state of a row drawn in `rect` goes.
    static QRect StateRect(const QRect& rect, const QFontMetrics& metrics);

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

private:
    QAbstractItemView* FView;
    QIcon FIcons[rkOnDemand + 1]; ///< RowStateIcon of each kind, drawn once per list
};

} // namespace Tavik
