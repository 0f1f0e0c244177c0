// Unit FormMenu: a client with a command, read from the form COMMANDSMODULE (Commands.tfm).

#include <tavik/core/AppObject.h>
#include <tavik/core/DataModule.h>
#include <tavik/platform/dialogs/Dialogs.h>
#include <tavik/platform/packagefiles/PackageUnits.h>

namespace {

Tavik::TDataModule* Module = nullptr;

// Bound by name to the form's "OnExecute = HelloClick".
void HelloClick(Tavik::TObject* sender) {
    auto* command = dynamic_cast<Tavik::TAppObject*>(sender);
    Tavik::ShowMessage("Hello from " + command->ObjectID());
}

void StartFormMenu() {
    // Reads the form, binds its events, then registers the clients' app objects.
    Module = Tavik::CreateDataModule<Tavik::TDataModule>(
        nullptr, "COMMANDSMODULE", Tavik::TFormHandlers().Add("HelloClick", Tavik::TNotifyEvent(HelloClick)));
}

void StopFormMenu() {
    delete Module;
    Module = nullptr;
}

} // namespace

TAVIK_UNIT(FormMenu, StartFormMenu, StopFormMenu)
