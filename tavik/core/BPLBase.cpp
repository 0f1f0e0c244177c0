#include <tavik/core/BPLBase.h>

#include <tavik/core/BPLBase_i.h>
#include <tavik/core/BPLBase_p.h>
#include <tavik/core/RegistryState_p.h>
#include <tavik/core/Requirements_p.h>
#include <tavik/platform/components/ModuleCode.h>
#include <tavik/platform/packagefiles/PackageTrace_i.h>
#include <tavik/platform/packagefiles/PackageUnits.h>
#include <tavik/platform/packagefiles/PackageUnits_i.h>
#include <tavik/platform/packages/PackageFrames_i.h>
#include <tavik/platform/packages/PackageLoader.h>

#include <sys/stat.h>

#include <chrono>
#include <exception>
#include <initializer_list>
#include <optional>
#include <utility>

namespace Tavik {

const char* const SPackageAlreadyLoaded = "Package already loaded:\r  %s\r  %s";
const char* const SPackageAlreadyLoadedAs = "Package already loaded:\r  %s\r  %s\r  (the same file as %s)";

namespace {

using Detail::Registry;

// Filled left to right, so that a "%s" inside a file name stays as it is.
std::string Filled(const char* format, std::initializer_list<const std::string*> values) {
    std::string text = format;
    std::size_t from = 0;
    for (const std::string* value : values) {
        const auto at = text.find("%s", from);
        text.replace(at, 2, *value);
        from = at + value->size();
    }
    return text;
}

std::string PackageAlreadyLoadedMessage(const TPackageRec& record) {
    return Filled(SPackageAlreadyLoaded, {&record.FileName, &record.Description});
}

std::string PackageAlreadyLoadedAsMessage(const TPackageRec& record, const std::string& fileName) {
    return Filled(SPackageAlreadyLoadedAs, {&record.FileName, &record.Description, &fileName});
}

// The file's device and inode, or 0, 0 when it cannot be read (the load reports why).
std::pair<std::uint64_t, std::uint64_t> FileIdentity(const std::string& fileName) {
    struct stat info {};
    if (fileName.find('\0') != std::string::npos || ::stat(fileName.c_str(), &info) != 0)
        return {0, 0};
    return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

// A record whose load or unload is under way cannot be unloaded (again): from an event
// handler or from package code that runs inside the operation, that would free the
// record under the operation that is still working on it.
void RefuseBusy(const TPackageRec& record) {
    if (record.State == rsLoading)
        throw EPackageError("Cannot unload package " + record.FileName + ": its load has not finished yet");
    if (record.State == rsUnloading || record.State == rsUnloaded)
        throw EPackageError("Cannot unload package " + record.FileName + ": it is being unloaded already");
}

// Whether the unload of `record` must wait, and if it may: a module whose code is on the
// stack cannot be unmapped, since that code would return into memory that is gone. When
// every frame of its code lies inside a call of the framework into handlers, the unload
// runs once the outermost such call has returned. Otherwise nothing of the framework will
// return to run it (a timer of the package's own, a thread of its own calling in), and the
// unload is refused.
bool MustDefer(const TPackageRec& record) {
    const std::uintptr_t outermost = OutermostPackageFrame(record.Handle);
    if (outermost == 0)
        return false;
    if (Registry.DispatchDepth > 0 && outermost < Registry.DispatchFrame)
        return true;
    throw EPackageError("Cannot unload package " + record.FileName +
                        ": its code is running (the unload was called from the package's own code, "
                        "outside any service call, notification, command or event the framework "
                        "could return from before unloading it)");
}

// The package trace's step of an event that is about to fire for `record`.
void TraceEvent(const TPackageRec& record, const char* event) {
    if (PackageTracing())
        TracePackageStep(record.FileName, std::string("event ") + event);
}

void RunDeferredUnload(TDynBPLBase* requester, int index) {
    requester->InternalUnloadCustomPackage(index);
}

// Loads the module of the load's file. An error of one of its units' start-up (the loader
// raises it with the unit's name) is told as the load of that file failing in that unit,
// with the handler it came from when one of the registry's handlers raised it (a listener
// of another package, say): the error alone names neither. What the close of the package
// after the failure found (handlers it left, objects that keep it) follows the error. A
// framework error keeps its class and gets the names in front of its text; another standard
// error becomes an EPackageError with them. The loader has already turned errors of the
// package's own classes, and errors that are no std::exception, into EPackageError.
HMODULE LoadModule(TRegistryLoad& load) {
    const Detail::TLoadScope loading;
    try {
        return LoadPackage(static_cast<TPackageLoad&>(load));
    } catch (const TUnitFailure& failure) {
        // Made inside the handler of the unit's error, which the registry's note is compared with.
        const auto prefix = [&] {
            return "Cannot load package " + load.FileName + ": unit " + failure.Unit + ": " +
                   Registry.TakeHandlerFailure();
        };
        const std::string report = failure.Report.empty() ? std::string() : "; " + failure.Report;
        try {
            std::rethrow_exception(failure.Error);
        } catch (Exception& e) {
            e.Message.insert(0, prefix());
            e.Message += report;
            throw;
        } catch (const std::exception& e) {
            throw EPackageError(prefix() + e.what() + report);
        }
    }
}

} // namespace

EPackageLoadError::~EPackageLoadError() = default;

TDynBPLBase::TDynBPLBase(TComponent* owner) : TComponent(owner) {
    Registry.CheckThread("The constructor of TDynBPLBase");
    FDesigning = IsDesigning();
    FAppObjects = Detail::MakeAppObjects(this);
    ++Registry.BaseInstanceCount;
    if (!FDesigning) {
        try {
            Registry.Create();
        } catch (...) {
            --Registry.BaseInstanceCount;
            Detail::FreeAppObjects(FAppObjects);
            throw;
        }
    }
}

TDynBPLBase::~TDynBPLBase() {
    Registry.CheckThreadOrAbort("The destructor of TDynBPLBase");
    Registry.DropPendingUnloads(this);
    --Registry.BaseInstanceCount;
    ++Registry.DestroyGeneration;
    // Freeing the app objects announces their withdrawal through the registry,
    // which therefore still exists here.
    TAppObjects* const objects = FAppObjects;
    FAppObjects = nullptr;
    Detail::FreeAppObjects(objects);
    FServices.Clear();
    Detail::FreePreparedServices(FPreparedServices);
    FPreparedServices = nullptr;
    FDescription.Clear();
    if (!FDesigning && Registry.BaseInstanceCount == 0)
        Registry.Free();
}

void TDynBPLBase::VisitModuleCode(TModuleCodeVisitor& visitor) {
    TComponent::VisitModuleCode(visitor);
    const auto visit = [this, &visitor](auto& handler, const char* name) {
        if (visitor.ClearInModule(handler))
            visitor.HandlerCleared(*this, name);
    };
    visit(OnServiceCall, "OnServiceCall");
    visit(OnAppObjectNotification, "OnAppObjectNotification");
    visit(OnPackageLoaded, "OnPackageLoaded");
    visit(OnPackageUnLoad, "OnPackageUnLoad");
    visit(OnPackageUnLoaded, "OnPackageUnLoaded");
    Detail::VisitAppObjectsCode(FAppObjects, *this, visitor);
}

void TDynBPLBase::SetServices(const TStringList& value) {
    FServices.Assign(value);
}

void TDynBPLBase::SetDescription(const TStringList& value) {
    FDescription.Assign(value);
}

TDynBPLBase* TDynBPLBase::GetServer() const {
    return Registry.Server;
}

void TDynBPLBase::SetServer(TDynBPLBase* value) {
    Registry.CheckThread("SetServer");
    Registry.Server = value;
}

TList* TDynBPLBase::GetPackages() const {
    return Registry.Packages;
}

std::int32_t TDynBPLBase::NewAppGroup() {
    Registry.CheckThread("NewAppGroup");
    return Registry.NewAppGroup();
}

void TDynBPLBase::FreeAppGroup(std::int32_t appGroup) {
    Registry.CheckThread("FreeAppGroup");
    Registry.FreeAppGroup(appGroup);
}

PPackageRec TDynBPLBase::InternalGetPackage(const std::string& fileName) const {
    Registry.CheckThread("InternalGetPackage");
    return Registry.FindFileName(fileName);
}

PPackageRec TDynBPLBase::InternalLoadCustomPackage(const std::string& fileName, const std::string& group) {
    TRegistryLoad load(fileName, group, ptSafeFiles, nullptr);
    return LoadPackageRecord(*this, load);
}

void Detail::TBaseAccess::SetClientID(TDynBPLBase& component, std::int32_t value) {
    component.FClientID = value;
}

PPackageRec RegisteredFile(TRegistryLoad& load) {
    if (!load.LookedUp || load.LookedUpAt != Registry.ChangeStamp) {
        load.Registered = Registry.FindFileName(load.FileName);
        load.LookedUpAt = Registry.ChangeStamp;
        load.LookedUp = true;
    }
    return load.Registered;
}

PPackageRec LoadPackageRecord(TDynBPLBase& requester, TRegistryLoad& load) {
    const std::string& fileName = load.FileName;
    Registry.CheckThread("InternalLoadCustomPackage");
    if (!Registry.Exists() || Registry.AppGroups == nullptr)
        throw EPackageError("Cannot load package " + fileName + ": no package registry exists");
    if (const PPackageRec found = RegisteredFile(load))
        throw EPackageLoadError(PackageAlreadyLoadedMessage(*found));
    // One open of the file serves its identity, its records and the load. A file that does
    // not open as a package is looked up by its name; its read below says why it fails.
    std::optional<TOpenedPackage> own;
    TOpenedPackage*& file = load.File;
    if (file == nullptr) {
        try {
            file = &own.emplace(fileName);
        } catch (const EPackageError&) {
        }
    }
    // The same file under another name (a link, "./", ".."): the dynamic loader would hand
    // out the module already loaded, and a second record would get no clients.
    const auto [device, inode] =
        file ? std::pair(file->Info().FileId.Device, file->Info().FileId.Inode) : FileIdentity(fileName);
    if (const PPackageRec found = Registry.FindFileIdentity(device, inode))
        throw EPackageLoadError(PackageAlreadyLoadedAsMessage(*found, fileName));

    Registry.NewAppGroup();
    PPackageRec record = nullptr;
    const auto release = [&record] {
        Registry.FreeAppGroup(record->AppGroup);
        Registry.RemoveRecord(record);
    };
    try {
        record = Registry.AddRecord();
    } catch (...) {
        Registry.FreeAppGroup(Registry.CurrentAppGroup);
        throw;
    }
    try {
        Registry.SetKeys(record, fileName, Registry.CurrentAppGroup);
        Registry.SetFileIdentity(record, device, inode);
        // One read of the file serves the description and the load.
        if (file == nullptr)
            file = &own.emplace(fileName);
        const TPackageInfo& info = file->Info();
        record->Description = info.Description;
        record->Metadata = info.Metadata;
        record->Group = load.Group.empty() ? "Packages" : load.Group;
        record->Handle = LoadModule(load);
        record->LoadTimes.Read = file->ReadMilliseconds();
        record->LoadTimes.Open = load.OpenMilliseconds;
        record->LoadTimes.Initialise = load.InitialiseMilliseconds;
    } catch (...) {
        release();
        throw;
    }
    if (requester.OnPackageLoaded) {
        const auto started = std::chrono::steady_clock::now();
        std::exception_ptr refusal;
        try {
            const Detail::TDispatchScope dispatch(__builtin_frame_address(0));
            TraceEvent(*record, "OnPackageLoaded");
            requester.OnPackageLoaded(&requester, record);
        } catch (...) {
            // The host's handler may have let through an error of the package's own code
            // (a service it answered), which cannot outlive the unload below, or one that is
            // no std::exception, which no host catches.
            std::optional<EPackageError> converted =
                ConvertForeignException(record->Handle, "OnPackageLoaded", record->FileName);
            refusal = converted ? std::make_exception_ptr(std::move(*converted)) : std::current_exception();
        }
        if (refusal) {
            // A load the host refused must not stay half done: the module goes again
            // (its finalisation runs while its clients can still leave the record), no
            // unload events fire for it, and the caller gets the handler's error, also
            // when the finalisation fails as well.
            try {
                UnloadPackage(record->Handle);
            } catch (...) {
            }
            release();
            std::rethrow_exception(refusal);
        }
        record->LoadTimes.Loaded =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
    }
    Registry.SetState(record, rsLoaded);
    return record;
}

void TDynBPLBase::InternalUnloadCustomPackage(int index) {
    Registry.CheckThread("InternalUnloadCustomPackage");
    if (!Registry.Exists())
        throw EListError("List index out of bounds (" + IntToStr(index) + ")");
    auto* record = Registry.Packages->Items<TPackageRec>(index);
    RefuseBusy(*record);
    Detail::RefuseNeeded(*record);
    if (MustDefer(*record)) {
        Registry.DeferUnload(this, record, RunDeferredUnload);
        return;
    }
    Registry.SetState(record, rsUnloading);
    try {
        const Detail::TDispatchScope dispatch(__builtin_frame_address(0));
        if (OnPackageUnLoad) {
            TraceEvent(*record, "OnPackageUnLoad");
            OnPackageUnLoad(this, record);
        }
    } catch (...) {
        Registry.SetState(record, rsLoaded);
        throw;
    }
    Registry.FreeAppGroup(record->AppGroup);

    // From here on the record leaves the registry whatever happens, so that no
    // one finds it with a freed client list; the first error reaches the caller.
    try {
        UnloadPackage(record->Handle);
    } catch (...) {
        Registry.SetState(record, rsUnloaded);
        Registry.RemoveRecord(record, index);
        throw;
    }
    Registry.SetState(record, rsUnloaded);
    try {
        const Detail::TDispatchScope dispatch(__builtin_frame_address(0));
        if (OnPackageUnLoaded) {
            TraceEvent(*record, "OnPackageUnLoaded");
            OnPackageUnLoaded(this, record);
        }
    } catch (...) {
        Registry.RemoveRecord(record, index);
        throw;
    }
    Registry.RemoveRecord(record, index);
}

bool TDynBPLBase::RegisterClient() {
    Registry.CheckThread("RegisterClient");
    if (Registry.Server == nullptr || FDesigning || !FIsClient)
        return false;
    FClientID = Registry.CurrentAppGroup;
    const PPackageRec record = Registry.FindAppGroup(FClientID);
    if (record == nullptr || !Detail::WalksVisit(*record))
        return false;
    Registry.AddClient(record, this);
    return true;
}

void TDynBPLBase::UnregisterClient() {
    Registry.CheckThread("UnregisterClient");
    if (FDesigning || !FIsClient)
        return;
    const PPackageRec record = Registry.FindAppGroup(FClientID);
    if (record != nullptr && Detail::WalksVisit(*record))
        Registry.RemoveClient(record, this);
}

PPackageRec TDynBPLBase::GetClientPackage(const TDynBPLBase* component) const {
    Registry.CheckThread("GetClientPackage");
    if (component == nullptr)
        return nullptr;
    return Registry.FindAppGroup(component->FClientID);
}

void TDynBPLBase::AdjustClientIDs() {
    Registry.CheckThread("AdjustClientIDs");
    if (!Registry.Exists())
        return;
    const TList& packages = *Registry.Packages;
    for (int i = 0; i < packages.Count(); ++i) {
        auto* const record = packages.Items<TPackageRec>(i);
        if (!Detail::WalksVisit(*record))
            continue;
        for (int j = 0; j < record->Clients->Count(); ++j)
            static_cast<TDynBPLBase*>(record->Clients->Items(j))->FClientID = record->AppGroup;
    }
}

std::int32_t TDynBPLBase::CountServerIn(const char* call) {
    Registry.CheckThread(call);
    return ++Registry.ServerInstanceCount;
}

void TDynBPLBase::CountServerOut() noexcept {
    --Registry.ServerInstanceCount;
}

void TDynBPLBase::EnterLiveServers() {
    Registry.EnterLiveServer(this);
}

TDynBPLBase* TDynBPLBase::LeaveLiveServers() noexcept {
    return Registry.LeaveLiveServer(this);
}

void TDynBPLBase::CheckDestructorThread(const char* call) noexcept {
    Registry.CheckThreadOrAbort(call);
}

void TDynBPLBase::CheckRegistryThread(const char* call) {
    Registry.CheckThread(call);
}

} // namespace Tavik
