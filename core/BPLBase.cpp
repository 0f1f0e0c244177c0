#include "core/BPLBase.h"

#include "core/AppObject.h"
#include "core/BPLClient.h"
#include "core/RegistryWalk_p.h"
#include "platform/base/FileNames.h"

#include <cxxabi.h>
#include <dlfcn.h>
#include <link.h>

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <memory>
#include <typeinfo>
#include <vector>

namespace Tavik {

TDynBPLBase* Server = nullptr;
TList* Packages = nullptr;
TBits* AppGroups = nullptr;
std::int32_t CurrentAppGroup = -1;
std::int32_t BaseInstanceCount = 0;

const char* const SPackageAlreadyLoaded = "Package already loaded:\r  %s\r  %s";

namespace Detail {

std::uint64_t BaseDestroyGeneration = 0;

bool IsInRegistry(const TDynBPLBase* component) {
    if (component == nullptr)
        return false;
    if (component == Server)
        return true;
    return ForEachRegisteredClient([component](TDynBPLBase* client) { return client == component; });
}

} // namespace Detail

namespace {

std::string PackageAlreadyLoadedMessage(const TPackageRec& record) {
    // Filled left to right, so that a "%s" inside a file name stays as it is.
    std::string text = SPackageAlreadyLoaded;
    std::size_t from = 0;
    for (const std::string* value : {&record.FileName, &record.Description}) {
        const auto at = text.find("%s", from);
        text.replace(at, 2, *value);
        from = at + value->size();
    }
    return text;
}

void DestroyRecord(PPackageRec record) {
    delete record->Clients;
    delete record;
}

// Records whose load or unload is under way. Unloading one of them again, from an event
// handler or from package code that runs inside the operation, would free the record
// under the operation that is still working on it.
enum class TRecordWork { rwLoading, rwUnloading };

struct TBusyRecord {
    const TPackageRec* Record;
    TRecordWork Work;
};

std::vector<TBusyRecord> BusyRecords;

class TBusyMark {
public:
    TBusyMark(const TPackageRec* record, TRecordWork work) : FRecord(record) {
        BusyRecords.push_back({record, work});
    }
    ~TBusyMark() {
        const auto it = std::find_if(BusyRecords.begin(), BusyRecords.end(),
                                     [this](const TBusyRecord& busy) { return busy.Record == FRecord; });
        if (it != BusyRecords.end())
            BusyRecords.erase(it);
    }
    TBusyMark(const TBusyMark&) = delete;
    TBusyMark& operator=(const TBusyMark&) = delete;

private:
    const TPackageRec* FRecord;
};

void RefuseBusy(const TPackageRec& record) {
    for (const TBusyRecord& busy : BusyRecords)
        if (busy.Record == &record)
            throw EPackageError("Cannot unload package " + record.FileName +
                                (busy.Work == TRecordWork::rwLoading ? ": its load has not finished yet"
                                                                     : ": it is being unloaded already"));
}

// True when `address` lies in the package `handle` or in a library loaded with it or
// after it: those follow the package in the link map and may go when it is closed.
bool LivesWithPackage(const void* address, HMODULE handle) {
    link_map* package = nullptr;
    if (::dlinfo(reinterpret_cast<void*>(handle), RTLD_DI_LINKMAP, &package) != 0 || package == nullptr)
        return true;
    Dl_info info{};
    link_map* owner = nullptr;
    if (::dladdr1(address, &info, reinterpret_cast<void**>(&owner), RTLD_DL_LINKMAP) == 0 || owner == nullptr)
        return false;
    for (link_map* m = package; m != nullptr; m = m->l_next)
        if (m == owner)
            return true;
    return false;
}

// Called inside a handler of the exception an OnPackageLoaded handler raised. The host's
// handler may have let through an error of the package's own code (a service it
// answered); an object whose class lives in the package can be neither caught nor
// destroyed once the package is unloaded, so it is replaced by an EPackageError that
// says what it was. Everything else is passed on as it is.
std::exception_ptr UsableAfterUnload(HMODULE handle, const std::string& fileName) {
    const std::type_info* type = abi::__cxa_current_exception_type();
    if (type == nullptr || !LivesWithPackage(type, handle))
        return std::current_exception();
    std::string message;
    try {
        throw;
    } catch (const std::exception& error) {
        message = error.what();
    } catch (...) {
    }
    int status = 0;
    char* readable = abi::__cxa_demangle(type->name(), nullptr, nullptr, &status);
    std::string text = "OnPackageLoaded of package " + fileName +
                       " failed: " + (status == 0 && readable != nullptr ? readable : type->name());
    std::free(readable);
    if (!message.empty())
        text += ": " + message;
    return std::make_exception_ptr(EPackageError(text));
}

void FreeRegistry() {
    if (Packages != nullptr) {
        // Records remain when no server outside design state unloaded them, or when an
        // OnPackageUnLoad handler refused; their modules stay loaded, the bookkeeping goes
        // with the registry.
        for (int i = 0; i < Packages->Count(); ++i)
            DestroyRecord(Packages->Items<TPackageRec>(i));
        delete Packages;
        Packages = nullptr;
    }
    delete AppGroups;
    AppGroups = nullptr;
}

} // namespace

EPackageLoadError::~EPackageLoadError() = default;

TDynBPLBase::TDynBPLBase(TComponent* owner) : TComponent(owner) {
    ++BaseInstanceCount;
    FDesigning = IsDesigning();
    FAppObjects = new TAppObjects(this, ItemClassOf<TAppObject>);
    if (!FDesigning) {
        if (Packages == nullptr)
            Packages = new TList;
        if (AppGroups == nullptr)
            AppGroups = new TBits;
    }
}

TDynBPLBase::~TDynBPLBase() {
    --BaseInstanceCount;
    ++Detail::BaseDestroyGeneration;
    // Freeing the app objects announces their withdrawal through the registry,
    // which therefore still exists here.
    delete FAppObjects;
    FAppObjects = nullptr;
    FServices.Clear();
    FDescription.Clear();
    if (!FDesigning && BaseInstanceCount == 0)
        FreeRegistry();
}

void TDynBPLBase::SetServices(const TStringList& value) { FServices.Assign(value); }

void TDynBPLBase::SetDescription(const TStringList& value) { FDescription.Assign(value); }

TDynBPLBase* TDynBPLBase::GetServer() const { return Server; }

void TDynBPLBase::SetServer(TDynBPLBase* value) { Server = value; }

TList* TDynBPLBase::GetPackages() const { return Packages; }

std::int32_t TDynBPLBase::NewAppGroup() {
    if (AppGroups == nullptr)
        throw EPackageError("Cannot allocate an app-group number: no package registry exists");
    const int n = AppGroups->OpenBit();
    CurrentAppGroup = n;
    AppGroups->Set(n, true);
    return n;
}

void TDynBPLBase::FreeAppGroup(std::int32_t appGroup) {
    if (AppGroups != nullptr && appGroup >= 0 && appGroup < AppGroups->Size())
        AppGroups->Set(appGroup, false);
}

PPackageRec TDynBPLBase::InternalGetPackage(const std::string& fileName) const {
    if (Packages == nullptr)
        return nullptr;
    for (int i = 0; i < Packages->Count(); ++i) {
        PPackageRec record = Packages->Items<TPackageRec>(i);
        if (AnsiCompareFileName(record->FileName, fileName) == 0)
            return record;
    }
    return nullptr;
}

PPackageRec TDynBPLBase::InternalLoadCustomPackage(const std::string& fileName, const std::string& group) {
    if (Packages == nullptr || AppGroups == nullptr)
        throw EPackageError("Cannot load package " + fileName + ": no package registry exists");
    if (const PPackageRec found = InternalGetPackage(fileName))
        throw EPackageLoadError(PackageAlreadyLoadedMessage(*found));

    NewAppGroup();
    auto* record = new TPackageRec;
    Packages->Add(record);
    const TBusyMark busy(record, TRecordWork::rwLoading);
    const auto release = [this, record] {
        FreeAppGroup(record->AppGroup);
        if (Packages != nullptr)
            Packages->Remove(record);
        DestroyRecord(record);
    };
    try {
        record->Clients = new TComponentList;
        record->AppGroup = CurrentAppGroup;
        record->FileName = fileName;
        // One read of the file serves the description and the load.
        const TPackageInfo info = ReadPackageInfo(fileName);
        record->Description = info.Description;
        record->Handle = 0;
        record->Group = group.empty() ? "Packages" : group;
        record->Handle = LoadPackage(fileName, info);
    } catch (...) {
        release();
        throw;
    }
    if (record->Handle != 0 && OnPackageLoaded) {
        std::exception_ptr refusal;
        try {
            OnPackageLoaded(this, record);
        } catch (...) {
            refusal = UsableAfterUnload(record->Handle, record->FileName);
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
    }
    return record;
}

void TDynBPLBase::InternalUnloadCustomPackage(int index) {
    if (Packages == nullptr)
        throw EListError("List index out of bounds (" + IntToStr(index) + ")");
    PPackageRec record = Packages->Items<TPackageRec>(index);
    RefuseBusy(*record);
    const TBusyMark busy(record, TRecordWork::rwUnloading);
    if (OnPackageUnLoad)
        OnPackageUnLoad(this, record);
    FreeAppGroup(record->AppGroup);

    // From here on the record leaves the registry whatever happens, so that no
    // one finds it with a freed client list; the first error reaches the caller.
    const auto finish = [record] {
        if (Packages != nullptr)
            Packages->Remove(record);
        DestroyRecord(record);
    };
    try {
        UnloadPackage(record->Handle);
    } catch (...) {
        delete record->Clients;
        record->Clients = nullptr;
        finish();
        throw;
    }
    delete record->Clients;
    record->Clients = nullptr;
    try {
        if (OnPackageUnLoaded)
            OnPackageUnLoaded(this, record);
    } catch (...) {
        finish();
        throw;
    }
    finish();
}

bool TDynBPLBase::RegisterClient() {
    if (Server == nullptr || FDesigning || dynamic_cast<TDynBPLClient*>(this) == nullptr)
        return false;
    FClientID = CurrentAppGroup;
    const PPackageRec record = GetClientPackage(this);
    if (record == nullptr || record->Clients == nullptr)
        return false;
    record->Clients->Add(this);
    return true;
}

void TDynBPLBase::UnregisterClient() {
    if (FDesigning || dynamic_cast<TDynBPLClient*>(this) == nullptr)
        return;
    const PPackageRec record = GetClientPackage(this);
    if (record != nullptr && record->Clients != nullptr)
        record->Clients->Remove(this);
}

PPackageRec TDynBPLBase::GetClientPackage(const TDynBPLBase* component) const {
    if (Packages == nullptr || component == nullptr)
        return nullptr;
    for (int i = 0; i < Packages->Count(); ++i) {
        PPackageRec record = Packages->Items<TPackageRec>(i);
        if (record->AppGroup == component->FClientID)
            return record;
    }
    return nullptr;
}

void TDynBPLBase::AdjustClientIDs() {
    if (Packages == nullptr)
        return;
    for (int i = 0; i < Packages->Count(); ++i) {
        const PPackageRec record = Packages->Items<TPackageRec>(i);
        if (record->Clients == nullptr)
            continue;
        for (int j = 0; j < record->Clients->Count(); ++j)
            static_cast<TDynBPLBase*>(record->Clients->Items(j))->FClientID = record->AppGroup;
    }
}

} // namespace Tavik
