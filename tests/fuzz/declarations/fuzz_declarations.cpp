// The reader of declarations on any bytes, read both as a form record and as a DECLARATIONS
// record: each is read or refused with a message naming a line, a refused record adds
// nothing, and what is declared is well formed (app objects numbered in order, each
// property named once).

#include "fuzz/FuzzCheck.h"

#include <tavik/platform/packagefiles/PackageDeclarations_i.h>

#include <cstdint>
#include <set>
#include <string>
#include <string_view>

using namespace Tavik;

namespace {

using TavikFuzz::Check;

void CheckRead(const std::string& why, const TPackageDeclarations& before,
               const TPackageDeclarations& after) {
    if (!why.empty()) {
        Check(why.rfind("line ", 0) == 0 || why.find("larger than") != std::string::npos,
              "a refusal names a line");
        Check(after == before, "a refused record declares nothing");
        return;
    }
    Check(after.Clients.size() >= before.Clients.size(), "a record adds to what is declared");
    for (const TDeclaredClient& client : after.Clients)
        for (std::size_t i = 0; i < client.AppObjects.size(); ++i) {
            const TDeclaredAppObject& object = client.AppObjects[i];
            Check(object.Index == static_cast<int>(i), "app objects are numbered in order");
            Check(object.ClassName == "TAppObject", "an app object is of its class");
            std::set<std::string> names;
            for (const auto& [name, value] : object.Properties)
                names.insert(name);
            Check(names.size() == object.Properties.size(), "a property is declared once");
        }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    TPackageDeclarations declarations;
    const TPackageDeclarations none;
    CheckRead(PackageFile::AddFormDeclarations(text, declarations), none, declarations);
    const TPackageDeclarations forms = declarations;
    const auto isBitmap = [](std::string_view name) { return name == "NOTE"; };
    CheckRead(PackageFile::AddDeclarationRecord(text, isBitmap, declarations), forms, declarations);
    return 0;
}
