// Unit CodeMenu: a menu and a command made in code, the command's icon read from the
// package's own bitmap resource ADD.

#include <tavik/core/AppObject.h>
#include <tavik/core/BPLClient.h>
#include <tavik/platform/graphics/Graphics.h>
#include <tavik/platform/packagefiles/PackageUnits.h>
#include <tavik/platform/packages/ModuleResource.h>

#include <string>

namespace {

Tavik::TComponent* Module = nullptr;
int Count = 0;

void StartCodeMenu() {
    Module = new Tavik::TComponent(nullptr);
    auto* client = new Tavik::TDynBPLClient(Module);
    client->SetName("Counter");

    Tavik::TAppObject* menu = client->AppObjects()->Add();
    menu->SetAppObjectType(Tavik::otMenu);
    menu->SetMenuPath("Edit");
    menu->SetCaption("&Edit");

    Tavik::TAppObject* command = client->AppObjects()->Add();
    command->SetAppObjectType(Tavik::otCommand);
    command->SetMenuPath("Edit");
    command->SetCaption("&Count");
    command->SetText("Counts how often it was run");
    // The bitmap resource ADD of this very package, read from the file it was loaded from.
    const Tavik::TBitmap glyph = Tavik::ReadModuleBitmap("ADD");
    command->SetGlyph(&glyph); // the object keeps a copy
    command->OnExecute = [command](Tavik::TObject*) {
        command->SetCaption("&Count (" + std::to_string(++Count) + ")");
    };

    client->AppObjects()->RegisterObjects(); // now the host hears of them
}

void StopCodeMenu() {
    delete Module; // the app objects are withdrawn with their client
    Module = nullptr;
}

} // namespace

TAVIK_UNIT(CodeMenu, StartCodeMenu, StopCodeMenu)
