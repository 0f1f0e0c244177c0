#pragma once

// What the window and the headless modes of the demo host share: the server's set-up,
// the listing of the registry and service calls from the command line.

#include <tavik/core/AppObject.h>

#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

namespace Tavik {
class TDynBPLBase;
class TDynBPLServer;
} // namespace Tavik

namespace Tavik::Demo {

/// The host's name and version, "Tavik demo 1.0", as Host.Version answers it.
std::string HostVersion();

/// The configuration shipped beside the executable: <folder of the executable>/tavik-demo.ini.
std::string DefaultConfigFile();

/// The folder of the example plug-ins: <folder of the executable>/plugins/.
std::string PluginFolder();

/// Points the dialog's Add at the plug-in folder when the configuration named no package
/// folder of its own (its PackagePath is the configuration's folder, the default).
void DefaultToPluginFolder(Tavik::TDynBPLServer& server);

/// Names the server, points it at `iniFile` with paths relative to that file, and lets it
/// answer the host's services: "Host.Version" (Result: the host's name and version) and
/// "Host.Status" (Text: a line for the user, handed to `status`).
void ConfigureServer(Tavik::TDynBPLServer& server, const std::string& iniFile,
                     std::function<void(const std::string&)> status);

/// "otCommand", "otMenu", ...
std::string AppObjectTypeName(Tavik::TAppObjectType type);

/// Writes the registry in walk order: the server, then each package with its clients,
/// each component with its services and app objects; then the configured packages that
/// are not loaded, with their groups and reasons.
void PrintRegistry(std::ostream& out, const Tavik::TDynBPLServer& server);

/// Why a call of `service` that `caller` made reached nobody, when the reason is the caller
/// itself: its own Services hold an entry that matches (exactly, letter case aside, or as a
/// pattern) while no other component of the walk (the server for a client caller, then every
/// registered client) holds one, and the walk passes the caller by (it is the server, or a
/// client whose SelfService is False). Empty otherwise.
std::string OwnEntryOnly(const Tavik::TDynBPLBase& caller, const std::string& service);

/// Calls `service` from the server with the "Name=Value" arguments `args` (to every
/// component that answers, with `all`) and writes what came back to `out`. Returns 0 when
/// some component handled the call, 1 when none did or a handler raised (said on `err`: OwnEntryOnly's
/// reason when there is one, else that no loaded package answers).
int CallService(Tavik::TDynBPLServer& server, const std::string& service,
                const std::vector<std::string>& args, bool all, std::ostream& out, std::ostream& err);

} // namespace Tavik::Demo
