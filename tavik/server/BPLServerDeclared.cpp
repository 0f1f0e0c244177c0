// Packages that load on first use: their declared clients stand in for them in walks until
// an execute of a declared app object or a service call that needs them loads them.
#include <tavik/server/BPLServer.h>

#include <tavik/core/AppObject.h>
#include <tavik/core/StandIns_i.h>
#include <tavik/platform/base/FileNames.h>
#include <tavik/platform/base/SysUtils.h>
#include <tavik/platform/dialogs/Dialogs.h>
#include <tavik/platform/graphics/Graphics.h>
#include <tavik/platform/packagefiles/PackageTrace_i.h>
#include <tavik/platform/packages/PackageLoad_i.h>
#include <tavik/server/StartupJournal_i.h>

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <new>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace Tavik::Detail {

/// The server's stand-ins and what its activated packages were declared as.
struct TDeclaredState {
    /// The stand-in clients of one declared package, in its declared order; owned. A
    /// package that declares no client has one without app objects, which keeps its place.
    struct TSet {
        std::vector<TDynBPLBase*> Clients;
        /// Its activation failed: the set's objects are disabled and the package is one of
        /// NotLoadedPackages.
        bool Failed = false;
    };
    std::unordered_map<std::string, TSet, TFoldedHash, TFoldedEqual> Sets;
    /// Stand-ins out of the walks, freed once no handler runs (one of them may be executing).
    std::vector<TDynBPLBase*> Withdrawn;
    /// The records of activated packages with their entries, to return to at their unload.
    std::unordered_map<PPackageRec, TDeclaredPackage> Activated;
    /// Service texts that no declared service matches, so that a call repeated does not
    /// match every declaration again; emptied by every declaration (an entry that leaves
    /// DeclaredPackages cannot make a text match).
    std::unordered_set<std::string> Unmatched;
    /// Set while a start declares: the declared objects wait in Unannounced until it ends.
    bool Batching = false;
    std::vector<TAppObject*> Unannounced;
};

} // namespace Tavik::Detail

namespace Tavik {

namespace {

using Detail::TDeclaredState;

const std::pair<const char*, TAppObjectType> ObjectTypes[] = {
    {"otCommand", otCommand},
    {"otConfig", otConfig},
    {"otCustom", otCustom},
    {"otDockedForm", otDockedForm},
    {"otEmbeddedForm", otEmbeddedForm},
    {"otMainObject", otMainObject},
    {"otManager", otManager},
    {"otMenu", otMenu},
    {"otView", otView},
    {"otPath", otPath},
};

bool TruthOf(const std::string& value) {
    return AnsiSameText(value, "True");
}

// The identifier the real object composes: the package file's bare name, the client's name
// and the index.
std::string DeclaredID(const std::string& fileName, const TDeclaredClient& client,
                       const TDeclaredAppObject& object) {
    return ChangeFileExt(ExtractFileName(fileName), "") + "_" + client.Name + "_Obj" + IntToStr(object.Index);
}

// The bytes a declared Glyph.Data holds in hexadecimal; what follows a character that is no
// hexadecimal digit is dropped, so that a damaged text gives a stream the bitmap refuses.
std::vector<std::uint8_t> GlyphBytes(const std::string& hex) {
    const auto digit = [](char c) {
        return c >= '0' && c <= '9'   ? c - '0'
               : c >= 'A' && c <= 'F' ? c - 'A' + 10
               : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                      : -1;
    };
    std::vector<std::uint8_t> bytes;
    bytes.reserve(hex.size() / 2);
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        const int high = digit(hex[i]);
        const int low = digit(hex[i + 1]);
        if (high < 0 || low < 0)
            break;
        bytes.push_back(static_cast<std::uint8_t>(high * 16 + low));
    }
    return bytes;
}

// Gives `object` the declared properties; names it does not know are passed over, and a glyph
// that cannot be read leaves it without one.
void ApplyProperties(TAppObject& object, const std::string& fileName, const TDeclaredAppObject& declared) {
    for (const auto& [name, value] : declared.Properties) {
        if (name == "ObjectType") {
            for (const auto& [text, type] : ObjectTypes)
                if (value == text)
                    object.SetAppObjectType(type);
        } else if (name == "Caption") {
            object.SetCaption(value);
        } else if (name == "MenuPath") {
            object.SetMenuPath(value);
        } else if (name == "Text") {
            object.SetText(value);
        } else if (name == "Category") {
            object.SetCategory(value);
        } else if (name == "CustomType") {
            object.SetCustomType(value);
        } else if (name == "ImageIndex") {
            std::int32_t index = -1;
            std::from_chars(value.data(), value.data() + value.size(), index);
            object.SetImageIndex(index);
        } else if (name == "Enabled") {
            object.SetEnabled(TruthOf(value));
        } else if (name == "Visible") {
            object.SetVisible(TruthOf(value));
        } else if (name == "Checked") {
            object.SetChecked(TruthOf(value));
        } else if (name == "Glyph.Data") {
            // A form's glyph: the BMP file in hexadecimal, as the form holds it.
            try {
                TBitmap glyph;
                glyph.LoadFromStream(GlyphBytes(value), fileName + " (declared glyph)");
                object.SetGlyph(&glyph);
            } catch (const std::exception&) {
                if (PackageTracing())
                    TracePackageStep(fileName, "declared glyph data cannot be read");
            }
        } else if (name == "Glyph" && !value.empty()) {
            try {
                const std::string bytes = ReadPackageResource(fileName, value);
                TBitmap glyph;
                glyph.LoadFromRecord(
                    std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()),
                    fileName + " (record " + value + ")");
                object.SetGlyph(&glyph);
            } catch (const std::exception&) {
                if (PackageTracing())
                    TracePackageStep(fileName, "declared glyph " + value + " cannot be read");
            }
        }
    }
}

// The message of an error being handled (inside a catch block).
std::string CurrentMessage() {
    try {
        throw;
    } catch (const Exception& error) {
        return error.Message;
    } catch (const std::exception& error) {
        return error.what();
    } catch (...) {
        return "it raised an error of unknown type";
    }
}

// The declared objects of the package being activated, by identifier; nullptr outside an
// activation.
const std::unordered_map<std::string, TAppObject*>* TakingOver = nullptr;

TAppObject* TakeOverFor(const TAppObject& object) {
    if (TakingOver == nullptr)
        return nullptr;
    const auto found = TakingOver->find(object.ObjectID());
    return found == TakingOver->end() ? nullptr : found->second;
}

// The take-over of the declared objects of one package for the length of its load.
class TTakeOverScope {
public:
    explicit TTakeOverScope(const std::vector<TDynBPLBase*>& standIns) : FPrevious(TakingOver) {
        for (const TDynBPLBase* client : standIns)
            for (int i = 0; i < client->AppObjects()->Count(); ++i) {
                TAppObject* object = client->AppObjects()->GetObject(i);
                FObjects.emplace(object->ObjectID(), object);
            }
        TakingOver = &FObjects;
        FPreviousHook = Detail::SetTakeOverFor(&TakeOverFor);
    }
    ~TTakeOverScope() {
        TakingOver = FPrevious;
        Detail::SetTakeOverFor(FPreviousHook);
    }
    TTakeOverScope(const TTakeOverScope&) = delete;
    TTakeOverScope& operator=(const TTakeOverScope&) = delete;

private:
    std::unordered_map<std::string, TAppObject*> FObjects;
    const std::unordered_map<std::string, TAppObject*>* FPrevious;
    Detail::TTakeOverHook FPreviousHook;
};

std::size_t FindDeclared(const std::vector<TDeclaredPackage>& declared, const std::string& fileName) {
    for (std::size_t i = 0; i < declared.size(); ++i)
        if (AnsiCompareFileName(declared[i].FileName, fileName) == 0)
            return i;
    return declared.size();
}

} // namespace

void TDynBPLServer::DeclarePackage(TDeclaredPackage entry) {
    CheckRegistryThread("DeclarePackage");
    if (FDeclared == nullptr) {
        FDeclared = new TDeclaredState;
        Detail::SetActivateForCall(&TDynBPLServer::ActivateForCall);
    }
    FDeclared->Unmatched.clear();
    TDeclaredState::TSet& set = FDeclared->Sets[entry.FileName];
    // A set of an earlier declaration of the file goes first.
    for (TDynBPLBase* old : set.Clients) {
        Detail::RemoveStandIn(old);
        FDeclared->Withdrawn.push_back(old);
    }
    set = {};
    const TPackageRec* after = Packages != nullptr && Packages->Count() > 0
                                   ? Packages->Items<TPackageRec>(Packages->Count() - 1)
                                   : nullptr;
    const std::vector<TDeclaredClient> none(1);
    const std::vector<TDeclaredClient>& clients =
        entry.Declarations.Clients.empty() ? none : entry.Declarations.Clients;
    std::vector<TAppObject*> objects;
    for (const TDeclaredClient& client : clients) {
        auto* standIn = new TDynBPLBase(nullptr);
        set.Clients.push_back(standIn);
        // A name the component refuses leaves the stand-in unnamed; the identifiers are set
        // below all the same.
        try {
            standIn->SetName(client.Name);
        } catch (const std::exception&) {
        }
        Detail::AddStandIn(standIn, after);
        for (const TDeclaredAppObject& declared : client.AppObjects) {
            TAppObject* object = standIn->AppObjects()->Add();
            ApplyProperties(*object, entry.FileName, declared);
            const std::string id = DeclaredID(entry.FileName, client, declared);
            Detail::TAppObjectAccess::SetObjectID(*object, id);
            object->OnExecute = [this, file = entry.FileName, id](TObject*) { ExecuteDeclared(file, id); };
            objects.push_back(object);
        }
    }
    DeclaredPackages.push_back(std::move(entry));
    // A start announces them together, once every stand-in stands in the walk: a walk order
    // made anew for each declared object would cost a start the square of their number.
    if (FDeclared->Batching) {
        FDeclared->Unannounced.insert(FDeclared->Unannounced.end(), objects.begin(), objects.end());
        return;
    }
    for (TAppObject* object : objects)
        object->RegisterObject();
}

void TDynBPLServer::AnnounceDeclared(bool batching) noexcept {
    if (FDeclared == nullptr) {
        if (!batching)
            return;
        // Without the memory for it the start announces each object as it is declared.
        FDeclared = new (std::nothrow) TDeclaredState;
        if (FDeclared == nullptr)
            return;
        Detail::SetActivateForCall(&TDynBPLServer::ActivateForCall);
    }
    FDeclared->Batching = batching;
    if (batching)
        return;
    std::vector<TAppObject*> objects = std::move(FDeclared->Unannounced);
    FDeclared->Unannounced.clear();
    for (TAppObject* object : objects)
        ReportingErrors([object] { object->RegisterObject(); },
                        "Announcing a declared app object failed with an unknown error");
}

void TDynBPLServer::WithdrawStandIns(const std::string& fileName) noexcept {
    if (FDeclared == nullptr)
        return;
    const auto found = FDeclared->Sets.find(fileName);
    if (found == FDeclared->Sets.end())
        return;
    const std::vector<TDynBPLBase*> clients = std::move(found->second.Clients);
    FDeclared->Sets.erase(found);
    for (TDynBPLBase* client : clients) {
        // Not announced yet, it never will be.
        std::erase_if(FDeclared->Unannounced,
                      [client](const TAppObject* object) { return object->GetBPLObject() == client; });
        // Announced while the stand-in is still visited, as a registered object's withdrawal is.
        ReportingErrors([client] { client->AppObjects()->UnregisterObjects(); },
                        "Withdrawing a declared app object failed with an unknown error");
        Detail::RemoveStandIn(client);
        FDeclared->Withdrawn.push_back(client);
    }
}

void TDynBPLServer::FreeWithdrawn() noexcept {
    if (FDeclared == nullptr || Detail::DispatchDepth() > 0)
        return;
    std::vector<TDynBPLBase*> withdrawn = std::move(FDeclared->Withdrawn);
    FDeclared->Withdrawn.clear();
    for (TDynBPLBase* client : withdrawn)
        ReportingErrors([client] { delete client; },
                        "Freeing a declared client failed with an unknown error");
}

void TDynBPLServer::RemoveDeclaredPackage(int index) {
    CheckRegistryThread("RemoveDeclaredPackage");
    if (index < 0 || static_cast<std::size_t>(index) >= DeclaredPackages.size())
        throw EListError("List index out of bounds (" + IntToStr(index) + ")");
    const TDeclaredPackage entry = DeclaredPackages[static_cast<std::size_t>(index)];
    DeclaredPackages.erase(DeclaredPackages.begin() + index);
    // The later entries of its group move up one place, loaded or not.
    for (TDeclaredPackage& other : DeclaredPackages)
        if (other.Group == entry.Group && other.Position > entry.Position)
            --other.Position;
    for (TNotLoadedPackage& other : NotLoadedPackages)
        if (other.Group == entry.Group && other.Position > entry.Position)
            --other.Position;
    WithdrawStandIns(entry.FileName);
    FreeWithdrawn();
}

PPackageRec TDynBPLServer::ActivatePackage(const std::string& fileName) {
    CheckRegistryThread("ActivatePackage");
    const std::size_t index = FindDeclared(DeclaredPackages, fileName);
    if (index == DeclaredPackages.size())
        return nullptr;
    if (Detail::DispatchDepth() > 0) {
        if (PackageTracing())
            TracePackageStep(fileName, "not activated: asked from inside a handler");
        return nullptr;
    }
    return ActivateDeclared(index);
}

PPackageRec TDynBPLServer::ActivateDeclared(std::size_t index) {
    FreeWithdrawn();
    const TDeclaredPackage entry = DeclaredPackages[index];
    const std::string& fileName = entry.FileName;
    if (PackageTracing())
        TracePackageStep(fileName, "activating");
    TDynBPLBase* place = nullptr;
    std::vector<TDynBPLBase*> standIns;
    if (FDeclared != nullptr)
        if (const auto set = FDeclared->Sets.find(fileName); set != FDeclared->Sets.end()) {
            standIns = set->second.Clients;
            if (!standIns.empty())
                place = standIns.front();
        }
    const int first = Packages != nullptr ? Packages->Count() : 0;
    PPackageRec record = nullptr;
    try {
        // Guarded as a load at start: a host that dies here skips the package at its next start.
        TStartupJournal journal(IniFileName());
        journal.Enter(fileName);
        const TLoadBatch batch(FBatchCache);
        const TTakeOverScope takeOver(standIns);
        record = LoadWithRequirements(fileName, entry.Group);
    } catch (...) {
        std::string reason = CurrentMessage();
        if (reason.empty())
            reason = "Cannot load package " + QuotedForMessage(fileName) +
                     ": it raised an error without a message";
        if (FDeclared != nullptr)
            if (const auto set = FDeclared->Sets.find(fileName); set != FDeclared->Sets.end()) {
                set->second.Failed = true;
                for (TDynBPLBase* client : set->second.Clients)
                    for (int i = 0; i < client->AppObjects()->Count(); ++i) {
                        TAppObject* object = client->AppObjects()->GetObject(i);
                        // One that a real object took over from before the load failed is
                        // shown again.
                        ReportingErrors(
                            [object, &reason] {
                                object->SetEnabled(false);
                                object->SetText(reason);
                                if (!object->Registered())
                                    object->RegisterObject();
                            },
                            "Disabling a declared app object failed with an unknown error");
                    }
            }
        if (const std::size_t at = FindDeclared(DeclaredPackages, fileName); at < DeclaredPackages.size())
            DeclaredPackages.erase(DeclaredPackages.begin() + static_cast<std::ptrdiff_t>(at));
        NotLoadedPackages.push_back(
            {entry.ConfiguredName, fileName, entry.Group, entry.Position, reason, entry.Description, false});
        throw EPackageError("Cannot activate package " + QuotedForMessage(fileName) + ": " + reason);
    }
    // The records this load made (the package and what it required) take its place.
    if (place != nullptr && Packages != nullptr && Packages->IndexOf(record) >= first)
        Detail::PlaceRecordsAt(place, first);
    WithdrawStandIns(fileName);
    if (const std::size_t at = FindDeclared(DeclaredPackages, fileName); at < DeclaredPackages.size())
        DeclaredPackages.erase(DeclaredPackages.begin() + static_cast<std::ptrdiff_t>(at));
    if (FDeclared != nullptr)
        FDeclared->Activated[record] = entry;
    // What it declares and does not register is gone now: the difference is reported.
    std::string missing;
    for (const TDeclaredClient& client : entry.Declarations.Clients)
        for (const TDeclaredAppObject& object : client.AppObjects) {
            const std::string id = DeclaredID(fileName, client, object);
            const TAppObject* real = GetAppObjectByID(id);
            if (real == nullptr || !real->Registered())
                missing += (missing.empty() ? "" : ", ") + id;
        }
    if (!missing.empty())
        ShowException(EPackageError("Package " + QuotedForMessage(fileName) +
                                    " does not register the app objects it declares: " + missing +
                                    "; they were withdrawn"));
    if (PackageTracing())
        TracePackageStep(fileName, "activated");
    return record;
}

void TDynBPLServer::SettleDeclared(int first) noexcept {
    if (FDeclared == nullptr || Packages == nullptr)
        return;
    for (int i = first; i < Packages->Count(); ++i) {
        const auto record = Packages->Items<TPackageRec>(i);
        if (!FDeclared->Sets.contains(record->FileName))
            continue;
        WithdrawStandIns(record->FileName);
        if (const std::size_t at = FindDeclared(DeclaredPackages, record->FileName);
            at < DeclaredPackages.size()) {
            FDeclared->Activated[record] = DeclaredPackages[at];
            DeclaredPackages.erase(DeclaredPackages.begin() + static_cast<std::ptrdiff_t>(at));
        }
    }
}

void TDynBPLServer::UnloadDeclaredAware(int index) {
    const auto record = Packages->Items<TPackageRec>(index);
    if (FDeclared == nullptr || !FDeclared->Activated.contains(record)) {
        InternalUnloadCustomPackage(index);
        return;
    }
    // Where it stands: after the records before it, before the stand-ins that follow it.
    std::vector<PPackageRec> before;
    for (int i = 0; i < index; ++i)
        before.push_back(Packages->Items<TPackageRec>(i));
    const std::vector<TDynBPLBase*> following = Detail::StandInsAfter(record);
    InternalUnloadCustomPackage(index);
    // Deferred (its code is running) or refused: it stays loaded for now.
    if (Packages != nullptr && Packages->IndexOf(record) >= 0)
        return;
    TDeclaredPackage entry = std::move(FDeclared->Activated[record]);
    FDeclared->Activated.erase(record);
    const TPackageRec* after = nullptr;
    for (std::size_t i = before.size(); i-- > 0;)
        if (Packages != nullptr && Packages->IndexOf(before[i]) >= 0) {
            after = before[i];
            break;
        }
    DeclarePackage(std::move(entry));
    // DeclarePackage placed it after the last record: it goes back to where it stood.
    const TDeclaredState::TSet& set = FDeclared->Sets[DeclaredPackages.back().FileName];
    for (TDynBPLBase* client : set.Clients) {
        Detail::RemoveStandIn(client);
        if (!following.empty() && Detail::StandInAfter(following.front()) == after)
            Detail::AddStandInBefore(client, following.front());
        else
            Detail::AddStandIn(client, after);
    }
}

void TDynBPLServer::ExecuteDeclared(const std::string& fileName, const std::string& id) {
    // The execute that runs this is one call into handlers; any further one is a walk's.
    if (Detail::DispatchDepth() > 1) {
        if (PackageTracing())
            TracePackageStep(fileName, "not activated: the declared app object " + id +
                                           " was executed from inside a handler");
        return;
    }
    const std::size_t index = FindDeclared(DeclaredPackages, fileName);
    if (index == DeclaredPackages.size())
        return;
    try {
        ActivateDeclared(index);
    } catch (const std::exception& error) {
        ShowException(error);
        return;
    }
    if (TAppObject* real = GetAppObjectByID(id); real != nullptr && real->Registered())
        real->Execute();
}

void TDynBPLServer::ActivateForCall(const std::string& serviceText) {
    auto* server = dynamic_cast<TDynBPLServer*>(Tavik::Server);
    if (server == nullptr || server->DeclaredPackages.empty() || server->FDeclared == nullptr)
        return;
    std::unordered_set<std::string>& unmatched = server->FDeclared->Unmatched;
    if (unmatched.contains(serviceText))
        return;
    std::vector<std::string> matching;
    for (const TDeclaredPackage& entry : server->DeclaredPackages) {
        bool matches = false;
        for (const TDeclaredClient& client : entry.Declarations.Clients)
            for (const std::string& pattern : client.Services)
                matches = matches || ServiceMatches(serviceText, pattern);
        if (matches)
            matching.push_back(entry.FileName);
    }
    if (matching.empty()) {
        // Texts a host makes up anew for each call should not grow it without end.
        if (unmatched.size() >= 4096)
            unmatched.clear();
        unmatched.insert(serviceText);
        return;
    }
    for (const std::string& fileName : matching) {
        if (Detail::DispatchDepth() > 0) {
            if (PackageTracing())
                TracePackageStep(fileName, "not activated: the service call " + serviceText +
                                               " was made from inside a handler");
            continue;
        }
        const std::size_t index = FindDeclared(server->DeclaredPackages, fileName);
        if (index == server->DeclaredPackages.size())
            continue;
        // The call goes on without the package.
        ReportingErrors([server, index] { server->ActivateDeclared(index); },
                        "Activating a package failed with an unknown error");
    }
}

void TDynBPLServer::WithdrawAllStandIns() noexcept {
    DeclaredPackages.clear();
    if (FDeclared == nullptr)
        return;
    std::vector<std::string> files;
    for (const auto& [file, set] : FDeclared->Sets)
        files.push_back(file);
    for (const std::string& file : files)
        WithdrawStandIns(file);
    FreeWithdrawn();
}

void TDynBPLServer::FreeDeclared() noexcept {
    WithdrawAllStandIns();
    if (FDeclared == nullptr)
        return;
    std::vector<TDynBPLBase*> withdrawn = std::move(FDeclared->Withdrawn);
    for (TDynBPLBase* client : withdrawn)
        ReportingErrors([client] { delete client; },
                        "Freeing a declared client failed with an unknown error");
    if (Tavik::Server == this || Tavik::Server == nullptr)
        Detail::SetActivateForCall(nullptr);
    delete FDeclared;
    FDeclared = nullptr;
}

} // namespace Tavik
