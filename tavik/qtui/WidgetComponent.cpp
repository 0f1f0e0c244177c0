/*
 * Owns a widget through a QPointer, which turns null when others delete the widget, so no delete
 * here runs twice.
 */
#include <tavik/qtui/WidgetComponent.h>

#include <tavik/platform/components/ModuleCode.h>

#include <typeinfo>

namespace Tavik {

TWidgetComponent::TWidgetComponent(TComponent* owner) : TComponent(owner) {}

TWidgetComponent::~TWidgetComponent() {
    delete FWidget.data();
}

void TWidgetComponent::SetWidget(QWidget* widget) {
    // Setting the held widget again must not delete it.
    if (widget == FWidget.data())
        return;
    QWidget* old = FWidget.data();
    // Stored first, so code run by the delete already sees the new widget.
    FWidget = widget;
    delete old;
}

void TWidgetComponent::VisitModuleCode(TModuleCodeVisitor& visitor) {
    TComponent::VisitModuleCode(visitor);
    QWidget* widget = FWidget.data();
    if (widget == nullptr)
        return;
    // The type and address are those of the most derived object, not its QWidget part.
    visitor.HeldObject(*this, typeid(*widget), dynamic_cast<const void*>(widget), "widget");
    for (QObject* object : widget->findChildren<QObject*>())
        visitor.HeldObject(*this, typeid(*object), dynamic_cast<const void*>(object), "object of its widget");
}

} // namespace Tavik
