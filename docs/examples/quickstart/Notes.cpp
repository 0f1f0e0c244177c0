// The quick start's plug-in: a service, Notes.Count, and a menu command that adds a note.
#include <tavik/core/DataModule.h>

// The app object's properties read best a few to a line.
// clang-format off
using namespace Tavik;

struct TNotesModule : TDataModule {
    int Count = 0;
    TNotesModule() : TDataModule(nullptr) {
        TDynBPLClient& notes = AddClient("Notes");
        notes.OnService("Notes.Count", [&](TStringList& a) { a.SetValue("Result", std::to_string(Count)); });
        notes.AppObjects()->Add({.ObjectType = otCommand, .Caption = "&Add a note", .MenuPath = "Notes",
                                 .Glyph = ReadModuleBitmap("NOTE"), .OnExecute = [&](TObject*) { ++Count; }});
    }
};

TAVIK_MODULE(Notes, TNotesModule)
// clang-format on
