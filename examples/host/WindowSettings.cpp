/*
 * Keeps the window's place in one section of the ini file. A rectangle without a usable size is
 * treated like a missing one, so the caller gets either a complete geometry or nothing.
 */
#include "examples/host/WindowSettings.h"

#include <tavik/platform/ini/IniFiles.h>

namespace Tavik::Demo {

namespace {

// Beside the server's "Tavik ..." sections; no group section can take this name.
constexpr const char* WindowSection = "Window";

} // namespace

std::optional<TWindowGeometry> ReadWindowGeometry(const std::string& iniFile) {
    const Tavik::TMemIniFile ini(iniFile);
    if (!ini.SectionExists(WindowSection))
        return std::nullopt;
    TWindowGeometry geometry;
    geometry.Normal =
        QRect(ini.ReadInteger(WindowSection, "Left", 0), ini.ReadInteger(WindowSection, "Top", 0),
              ini.ReadInteger(WindowSection, "Width", 0), ini.ReadInteger(WindowSection, "Height", 0));
    // An absent Width or Height was read as 0 and is refused here, whereas an absent Left or Top
    // simply places the window at 0.
    if (geometry.Normal.width() <= 0 || geometry.Normal.height() <= 0)
        return std::nullopt;
    geometry.Maximized = ini.ReadBool(WindowSection, "Maximized", false);
    return geometry;
}

void WriteWindowGeometry(const std::string& iniFile, const TWindowGeometry& geometry) {
    Tavik::TMemIniFile ini(iniFile);
    ini.WriteInteger(WindowSection, "Left", geometry.Normal.left());
    ini.WriteInteger(WindowSection, "Top", geometry.Normal.top());
    ini.WriteInteger(WindowSection, "Width", geometry.Normal.width());
    ini.WriteInteger(WindowSection, "Height", geometry.Normal.height());
    ini.WriteBool(WindowSection, "Maximized", geometry.Maximized);
    // The writes above change the copy in memory; this call is what saves them to the file.
    ini.UpdateFile();
}

} // namespace Tavik::Demo
