#pragma once

// The "Module List" dialog's texts that can be longer than their room: they end in "…"
// instead of being cut, and the full text stays in the tool tip. The list's rows are drawn
// so by their delegate (ModuleRows_p.h).

#include <QLabel>
#include <QStatusBar>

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

/// A one-line label whose text, when wider than the label, is drawn cut with "…"; text() and
/// the tool tip keep the whole text. It asks for no more width than a few letters.
class TElidingLabel : public QLabel {
public:
    explicit TElidingLabel(QWidget* parent = nullptr);

    /// Sets the text and the tool tip that holds it whole.
    void SetFullText(const QString& text);

    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace Tavik

using Tavik::TElidingLabel;
using Tavik::TElidingStatusBar;
