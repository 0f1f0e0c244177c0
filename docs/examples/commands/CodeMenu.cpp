// Unit CodeMenu: a menu and a command made in code, the command's icon read from the
// package's own bitmap resource ADD.

#include <tavik/core/AppObject.h>
#include <tavik/core/BPLClient.h>
#include <tavik/platform/graphics/Graphics.h>
#include <tavik/platform/packages/ModuleResource.h>
#include <tavik/platform/packages/PackageUnits.h>

#include <cstdint>
#include <span>
#include <string>

namespace {

Tavik::TComponent* Module = nullptr;
int Count = 0;

//! [glyph]
// The bitmap resource `name` of this package, as a glyph. Any address inside the package
// names its file: here the address of a variable of its own.
Tavik::TBitmap GlyphFromResource(const std::string& name) {
    const std::string bytes = Tavik::ReadModuleResource(&Module, name);
    Tavik::TBitmap glyph;
    glyph.LoadFromStream(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), name);
    return glyph;
}
//! [glyph]

//! [code]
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
    const Tavik::TBitmap glyph = GlyphFromResource("ADD");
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
//! [code]

} // namespace

TAVIK_UNIT(CodeMenu, StartCodeMenu, StopCodeMenu)
