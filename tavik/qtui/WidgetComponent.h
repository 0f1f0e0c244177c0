#pragma once

/// \file
/// A component that hands a QWidget from a plug-in to the host.

#include <tavik/platform/base/Export.h>
#include <tavik/platform/components/Component.h>

#include <QPointer>
#include <QWidget>

namespace Tavik {

/// Holds one QWidget for the app objects that show it: a docked or embedded form, or a
/// view, sets it as its Component, and a host that understands it (TAppObjectUi) places
/// the widget in the window.
///
/// Ownership: the component owns the widget. A host that shows it re-parents it while it
/// does and gives it back (top-level and hidden, QWidget::setParent(nullptr)) when it stops.
/// Destroying the component destroys the widget wherever it is, so a package that creates
/// its widgets in a unit's initialisation and destroys the component in its finalisation
/// leaves no object of its code behind when it is closed. Whoever else deletes the widget
/// first is noticed: Widget() is then nullptr.
class TAVIK_API TWidgetComponent : public TComponent {
public:
    /// Creates the component, owned by `owner` (none when nullptr), without a widget.
    explicit TWidgetComponent(TComponent* owner);
    /// Destroys the widget, if it still exists.
    ~TWidgetComponent() override;

    /// The widget, or nullptr when none was set or it has been deleted.
    QWidget* Widget() const { return FWidget.data(); }
    /// Takes `widget` over (nullptr: none) and destroys the widget held before. Set it
    /// before the component is assigned to an app object: hosts read it when they are
    /// told of the assignment.
    void SetWidget(QWidget* widget);

    /// Shows the leftover check the widget and every object under it: one of a package's
    /// classes keeps that package mapped while it lives.
    void VisitModuleCode(TModuleCodeVisitor& visitor) override;

private:
    QPointer<QWidget> FWidget;
};

} // namespace Tavik
