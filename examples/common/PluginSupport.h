#pragma once

// What the example plug-ins share: their glyphs come from their own package file, the
// one the plug-in was loaded from.

#include <tavik/core/AppObject.h>
#include <tavik/core/BPLBase.h>
#include <tavik/platform/graphics/Graphics.h>
#include <tavik/platform/packages/ModuleResource.h>
#include <tavik/platform/packages/PackageLoader.h>

#include <cstdint>
#include <span>
#include <string>

namespace Tavik::Demo {

/// Gives `object` the bitmap resource `resource` of the package that `client` belongs to
/// as its glyph. Leaves the glyph alone when the client has no package (no server loaded
/// it) or the file lacks the resource: an icon is no reason to fail a load.
inline void LoadGlyph(Tavik::TDynBPLBase& client, const std::string& resource, Tavik::TAppObject& object) {
    const Tavik::PPackageRec record = client.GetClientPackage(&client);
    if (record == nullptr)
        return;
    try {
        // Read from the loaded module: its file name may name another file by now.
        const std::string bytes = Tavik::ReadModuleResource(Tavik::Detail::ThisModuleAddress(), resource);
        Tavik::TBitmap glyph;
        glyph.LoadFromStream(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()),
                             record->FileName + " (" + resource + ")");
        object.SetGlyph(&glyph);
    } catch (const Tavik::Exception&) {
    }
}

} // namespace Tavik::Demo
