/*
 * Holds one widget, deleting it on replacement or destruction.
 */
#include <tavik/qtui/WidgetComponent.h>

namespace Tavik {

TWidgetComponent::TWidgetComponent(TComponent* owner) : TComponent(owner) {}

TWidgetComponent::~TWidgetComponent() {
    delete FWidget.data();
}

void TWidgetComponent::SetWidget(QWidget* widget) {
    if (widget == FWidget.data())
        return;
    QWidget* old = FWidget.data();
    // The new widget is in place before the old one's destructor runs.
    FWidget = widget;
    delete old;
}

} // namespace Tavik
