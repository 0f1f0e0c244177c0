/*
 * Sets up the demo's plug-in server, answers its two host services, writes the registry as text
 * and turns a service call into printed output and an exit code. ConfigureServer gives the server
 * its name, configuration file and handler but loads nothing; loading is left to the caller.
 * PrintRegistry and OwnEntryOnly only read the registry, the first through the server it is given,
 * the second through the globals Tavik::Server and Tavik::Packages. CallService asks OwnEntryOnly
 * for an explanation once a call has come back with no taker.
 */
#include "examples/host/DemoHost.h"

#include <tavik/core/AppObject.h>
#include <tavik/core/BPLClient.h>
#include <tavik/core/Registry.h>
#include <tavik/platform/base/FileNames.h>
#include <tavik/platform/base/SysUtils.h>
#include <tavik/server/BPLServer.h>

#include <exception>
#include <iostream>
#include <ostream>

namespace Tavik::Demo {

namespace {

void PrintComponent(std::ostream& out, const Tavik::TDynBPLBase& component, const std::string& indent) {
    out << indent << "Services:";
    if (component.Services().Count() == 0)
        out << " (none)";
    for (int i = 0; i < component.Services().Count(); ++i)
        out << (i == 0 ? " " : ", ") << component.Services()[i];
    out << "\n" << indent << "App objects:";
    const Tavik::TAppObjects& objects = *component.AppObjects();
    if (objects.Count() == 0)
        out << " (none)";
    out << "\n";
    for (int i = 0; i < objects.Count(); ++i) {
        const Tavik::TAppObject& object = *objects.GetObject(i);
        out << indent << "  " << object.ObjectID() << "  " << AppObjectTypeName(object.ObjectType()) << "  \""
            << object.Caption() << "\"";
        if (!object.MenuPath().empty())
            out << "  menu " << object.MenuPath();
        // Only departures from the usual state are written, so a line without these words is a
        // registered, enabled, visible and unchecked object.
        if (!object.Registered())
            out << "  not registered";
        if (!object.Enabled())
            out << "  disabled";
        if (!object.Visible())
            out << "  hidden";
        if (object.Checked())
            out << "  checked";
        out << "\n";
    }
}

// The first entry of `component`'s Services that a call of `service` would try, or nullptr.
const std::string* MatchingEntry(const Tavik::TDynBPLBase& component, const std::string& service) {
    // Exact names are tried over the whole list before patterns: with a matching pattern at index
    // 0 and the name itself at index 1, the result is entry 1. The pointer refers into the
    // component's own list, so it holds only while that list is unchanged.
    const Tavik::TStringList& services = component.Services();
    for (int i = 0; i < services.Count(); ++i)
        if (Tavik::AnsiSameText(services[i], service))
            return &services[i];
    for (int i = 0; i < services.Count(); ++i)
        if (Tavik::TDynBPLBase::ServiceMatches(service, services[i]))
            return &services[i];
    return nullptr;
}

} // namespace

// Works by elimination: every early return means that something other than the caller's own entry
// is to blame. It compares Services lists and runs no handler, so a component that has a matching
// entry but declined the call still counts as one that answers, and the result is empty.
std::string OwnEntryOnly(const Tavik::TDynBPLBase& caller, const std::string& service) {
    const std::string* own = MatchingEntry(caller, service);
    // A client with SelfService on is offered its own calls, so its own entry cannot explain the
    // silence.
    if (own == nullptr || (caller.IsClient() && caller.SelfService()))
        return {};
    // The components the walk offers the call to, the caller aside.
    if (caller.IsClient() && Tavik::Server != nullptr && Tavik::Server != &caller &&
        MatchingEntry(*Tavik::Server, service) != nullptr)
        return {};
    // Without a package list the loop is skipped, and the caller's entry stands as the only match.
    const int count = Tavik::Packages == nullptr ? 0 : Tavik::Packages->Count();
    for (int i = 0; i < count; ++i) {
        const Tavik::TPackageRec& record = *Tavik::Packages->Items<Tavik::TPackageRec>(i);
        const int clients = record.Clients == nullptr ? 0 : record.Clients->Count();
        for (int j = 0; j < clients; ++j)
            if (const auto* client = dynamic_cast<const Tavik::TDynBPLBase*>(record.Clients->Items(j));
                client != nullptr && client != &caller && MatchingEntry(*client, service) != nullptr)
                return {};
    }
    const std::string who = caller.Name().empty() ? std::string("the caller") : caller.Name();
    // For a server named DemoServer with the entry Host.Version, a call of "host.version" gives
    // "no other component answers host.version: the only matching entry, Host.Version, is
    // DemoServer's own, and the server's own calls never run its own handler".
    return "no other component answers " + service + ": the only matching entry, " + *own + ", is " + who +
           "'s own, and " +
           (caller.IsClient() ? who + "'s SelfService is False, so its own calls pass it by"
                              : std::string("the server's own calls never run its own handler"));
}

std::string HostVersion() {
    return "Tavik demo 1.0";
}

std::string DefaultConfigFile() {
    // The file name is joined on directly, which relies on ExtractFilePath keeping the trailing
    // separator.
    return Tavik::ExtractFilePath(Tavik::Application.ExeName()) + "tavik-demo.ini";
}

std::string PluginFolder() {
    return Tavik::ExtractFilePath(Tavik::Application.ExeName()) + "plugins/";
}

// The window calls this after LoadFromIniFile, so that the test sees a folder the configuration
// named.
void DefaultToPluginFolder(Tavik::TDynBPLServer& server) {
    // A folder the user picked packages from is kept; the default is where the plug-ins are.
    if (server.PackagePath == server.FixPath(""))
        server.PackagePath = PluginFolder();
}

// `status` moves into the server's handler and stays there, so whatever it captures has to remain
// valid as long as the server can receive calls. It may be empty.
void ConfigureServer(Tavik::TDynBPLServer& server, const std::string& iniFile,
                     std::function<void(const std::string&)> status) {
    // Each loaded package holds a descriptor open. The demo waits on none with select(), so it
    // takes what the system allows rather than the usual 1,024 (a host that uses select()
    // keeps the limit it has).
    try {
        Tavik::TDynBPLServer::RaiseDescriptorLimit();
    } catch (const Tavik::Exception& e) {
        // A limit that cannot be raised is reported, and the set-up goes on with the old one.
        std::cerr << "tavik-demo: " << e.Message << '\n';
    }
    server.SetName("DemoServer");
    server.SetCaption("Tavik demo");
    server.SetIniFileName(iniFile);
    server.SetPathSaveType(Tavik::stRelativeToIni);
    // The handler below tells the services apart by number, 0 for this one and anything else for
    // Host.Status, so the order of these two lines has to agree with it.
    server.Services().Add("Host.Version");
    server.Services().Add("Host.Status");
    server.OnServiceCall = [status = std::move(status)](Tavik::TObject*, const std::string& service,
                                                        std::int32_t number, Tavik::TObject* subject,
                                                        bool& handled) {
        auto* args = dynamic_cast<Tavik::TStringList*>(subject);
        // A call without a string list leaves `handled` as it came, so this handler does not claim
        // it.
        if (args == nullptr)
            return;
        if (number == 0) {
            args->SetValue("Result", HostVersion());
        } else if (status) {
            status(args->Values("Text"));
        }
        // Reached without a `status` callback too: Host.Status then counts as answered though no
        // text is shown.
        handled = true;
    };
}

// The table is indexed by the enum's numeric value, so its order has to follow the enum. Value 9
// gives "otPath"; 10 lies past the ten names and gives "type 10".
std::string AppObjectTypeName(Tavik::TAppObjectType type) {
    static const char* const names[] = {"otCommand",      "otConfig",     "otCustom",  "otDockedForm",
                                        "otEmbeddedForm", "otMainObject", "otManager", "otMenu",
                                        "otView",         "otPath"};
    const auto index = static_cast<std::size_t>(type);
    return index < std::size(names) ? names[index] : "type " + std::to_string(index);
}

void PrintRegistry(std::ostream& out, const Tavik::TDynBPLServer& server) {
    out << "Server " << server.Name() << " \"" << server.Caption() << "\"\n";
    out << "  Configuration: " << server.IniFileName() << "\n";
    PrintComponent(out, server, "  ");
    const Tavik::TList* packages = server.GetPackages();
    const int count = packages == nullptr ? 0 : packages->Count();
    for (int i = 0; i < count; ++i) {
        const Tavik::TPackageRec& record = *packages->Items<Tavik::TPackageRec>(i);
        out << "Package " << i + 1 << " of " << count << ": " << record.FileName << "\n";
        out << "  Group: " << record.Group << "\n";
        out << "  Description: " << record.Description << "\n";
        out << "  App group: " << record.AppGroup << "\n";
        const int clients = record.Clients == nullptr ? 0 : record.Clients->Count();
        if (clients == 0)
            out << "  Clients: (none)\n";
        for (int j = 0; j < clients; ++j) {
            const auto* client = dynamic_cast<const Tavik::TDynBPLBase*>(record.Clients->Items(j));
            // Entries that are not components are skipped silently; "(none)" appears only when the
            // list itself is empty or absent.
            if (client == nullptr)
                continue;
            out << "  Client " << client->Name() << " \"" << client->Caption() << "\"\n";
            PrintComponent(out, *client, "    ");
        }
    }
    if (count == 0)
        out << "No packages loaded.\n";
    // What the configuration lists but could not load stays in it; the listing says so.
    for (const Tavik::TNotLoadedPackage& entry : server.NotLoadedPackages) {
        // Works on a copy, turning each line break character into a space, so that an entry stays
        // on one line; "\r\n" becomes two spaces.
        std::string reason = entry.Reason;
        for (char& c : reason)
            if (c == '\r' || c == '\n')
                c = ' ';
        out << "Not loaded: " << entry.ConfiguredName << " in group " << entry.Group << ": " << reason
            << "\n";
    }
    // A package that loads on first use is in the configuration, its code not yet mapped.
    // Its declared clients stand in for its own, with the app objects the host shows.
    for (const Tavik::TDeclaredPackage& entry : server.DeclaredPackages) {
        out << "Declared: " << entry.FileName << " in group " << entry.Group << ": loads on first use\n";
        for (const Tavik::TDeclaredClient& declared : entry.Declarations.Clients) {
            out << "  Client " << declared.Name << " (declared)\n";
            const std::string first = Tavik::ChangeFileExt(Tavik::ExtractFileName(entry.FileName), "") + "_" +
                                      declared.Name + "_Obj0";
            const Tavik::TAppObject* object = server.GetAppObjectByID(first);
            if (const Tavik::TDynBPLBase* standIn = object == nullptr ? nullptr : object->GetBPLObject())
                PrintComponent(out, *standIn, "    ");
        }
    }
    // A start that its guard could not watch says so once, beside the packages.
    for (const std::string& problem : server.StartupGuardProblems)
        out << "Start-up guard: " << problem << "\n";
}

int CallService(Tavik::TDynBPLServer& server, const std::string& service,
                const std::vector<std::string>& args, bool all, std::ostream& out, std::ostream& err) {
    // One list serves the whole call: arguments go in unchecked, and with `all` each component
    // that answers gets the same list, so a later one can replace an earlier Result.
    Tavik::TStringList subject;
    for (const std::string& arg : args)
        subject.Add(arg);
    int handled = 0;
    try {
        handled = server.CallService(service, &subject, all);
    } catch (const std::exception& error) {
        // Handlers usually name the service in their message; when not, it is said here.
        const std::string message = error.what();
        // rfind from position 0 tests for a prefix. For Host.Status, the message "Host.Status: no
        // text" stays as it is, while "no text" becomes "Host.Status failed: no text".
        err << "tavik-demo: " << (message.rfind(service, 0) == 0 ? message : service + " failed: " + message)
            << "\n";
        return 1;
    }
    if (handled == 0) {
        // When the caller's own entry is the reason, that is the whole answer.
        const std::string reason = OwnEntryOnly(server, service);
        err << "tavik-demo: " << (reason.empty() ? "no loaded package answers " + service : reason) << "\n";
        return 1;
    }
    out << service << ": answered by " << handled << (handled == 1 ? " component\n" : " components\n");
    // Prints the whole list, so arguments that the handlers left in place appear beside the
    // answer.
    for (int i = 0; i < subject.Count(); ++i)
        out << subject[i] << "\n";
    return 0;
}

} // namespace Tavik::Demo
