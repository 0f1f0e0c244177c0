// A plug-in that docks a notes pad in the host's window.

#include <tavik/core/AppObject.h>
#include <tavik/core/BPLClient.h>
#include <tavik/platform/packagefiles/PackageUnits.h>
#include <tavik/qtui/WidgetComponent.h>

#include <QPlainTextEdit>

namespace {

Tavik::TComponent* Module = nullptr;

void StartNotes() {
    Module = new Tavik::TComponent(nullptr);
    // Made before the client, so destroyed after it (an owner destroys the last made first):
    // the host hands the widget back before the component destroys it.
    auto* pad = new Tavik::TWidgetComponent(Module);
    auto* editor = new QPlainTextEdit;
    editor->setPlaceholderText(QStringLiteral("Notes"));
    pad->SetWidget(editor); // the component owns the widget now

    auto* client = new Tavik::TDynBPLClient(Module);
    Tavik::TAppObject* dock = client->AppObjects()->Add();
    dock->SetAppObjectType(Tavik::otDockedForm);
    dock->SetCaption("Notes");
    dock->SetMenuPath("View"); // the dock's toggle action goes into the menu View
    dock->SetCategory("Left"); // the dock area
    dock->SetComponent(pad);
    client->AppObjects()->RegisterObjects();
}

void StopNotes() {
    delete Module; // the client first (the dock goes), then the component and its widget
    Module = nullptr;
}

} // namespace

TAVIK_UNIT(Notes, StartNotes, StopNotes)
