#include <tavik/server/BPLServer.h>

#include <tavik/platform/base/DescriptorLimit_i.h>
#include <tavik/platform/base/FileNames.h>
#include <tavik/platform/dialogs/Dialogs.h>
#include <tavik/platform/packages/PackageLoad_i.h>
#include <tavik/server/StartupJournal_i.h>

#include <cstddef>

namespace Tavik {

const char* const SMoreThanOneServer =
    "More than one Instance of TDynBPLServer\r\nper Application not allowed.";

TComponent* TDynBPLServer::AdmitServer(TComponent* owner) {
    if (CountServerIn("The constructor of TDynBPLServer") > 1) {
        if (owner != nullptr && owner->IsDesigning()) {
            MessageDlg(SMoreThanOneServer, mtWarning, mbOK, 0);
        } else {
            CountServerOut();
            throw Exception(SMoreThanOneServer);
        }
    }
    return owner;
}

unsigned long long TDynBPLServer::RaiseDescriptorLimit() {
    return RaiseDescriptorSoftLimit();
}

TDynBPLServer::TDynBPLServer(TComponent* owner) : TDynBPLBase(AdmitServer(owner)) {
    SetServer(this);
    // The registry keeps the servers that were admitted and are alive, oldest first: a
    // design-state duplicate that goes must hand Server back to one that stays.
    EnterLiveServers();
}

TDynBPLServer::~TDynBPLServer() {
    CheckDestructorThread("The destructor of TDynBPLServer");
    CountServerOut();
    TDynBPLBase* const staying = LeaveLiveServers();
    if (ServerInstanceCount > 0) {
        // Another server stays: its packages and the registry are left alone, and
        // Server must not keep pointing here.
        if (Server == this)
            SetServer(staying);
        return;
    }
    // The declared objects withdraw first, while the listeners they were announced to live.
    FreeDeclared();
    if (!Designing() && Packages != nullptr) {
        UnloadAllInOrder([this](int i) {
            // A destructor cannot pass an error on: each failed unload is reported and
            // the others still run.
            ReportingErrors([this, i] { InternalUnloadCustomPackage(i); },
                            "Unloading a package failed with an unknown error");
        });
    }
    SetServer(nullptr);
}

PPackageRec TDynBPLServer::LoadCustomPackage(const std::string& fileName, const std::string& group) {
    // The loads its packages make meanwhile belong to its batch.
    const TLoadBatch batch(FBatchCache);
    // A declared package loads at its place, as its first use would load it.
    if (!DeclaredPackages.empty()) {
        for (std::size_t i = 0; i < DeclaredPackages.size(); ++i)
            if (AnsiCompareFileName(DeclaredPackages[i].FileName, fileName) == 0)
                return ActivateDeclared(i);
    }
    const int first = Packages != nullptr ? Packages->Count() : 0;
    const PPackageRec record = LoadWithRequirements(fileName, group);
    // A package that stood declared (its activation failed before, or another one required
    // it) is loaded now: its stand-ins go.
    SettleDeclared(first);
    // A file is configured once: its record stands for it now, wherever the failed entry
    // stood. The entries after it in its group move up into the place it leaves.
    bool wasSkipped = false;
    for (std::size_t i = NotLoadedPackages.size(); i-- > 0;) {
        const TNotLoadedPackage& gone = NotLoadedPackages[i];
        if (AnsiCompareFileName(gone.FileName, fileName) != 0)
            continue;
        wasSkipped |= gone.HostStopped;
        for (TNotLoadedPackage& entry : NotLoadedPackages)
            if (entry.Group == gone.Group && entry.Position > gone.Position)
                --entry.Position;
        NotLoadedPackages.erase(NotLoadedPackages.begin() + static_cast<std::ptrdiff_t>(i));
    }
    // Loaded on purpose, it is no longer skipped at the next start, saved or not.
    if (wasSkipped)
        TStartupJournal::Forget(IniFileName(), fileName);
    return record;
}

PPackageRec TDynBPLServer::GetPackage(const std::string& fileName) const {
    return InternalGetPackage(fileName);
}

void TDynBPLServer::UnloadCustomPackage(HMODULE handle) {
    // 0 is no module: only a record that is still loading has it.
    if (Packages == nullptr || handle == 0)
        return;
    for (int i = 0; i < Packages->Count(); ++i)
        if (Packages->Items<TPackageRec>(i)->Handle == handle) {
            UnloadRecordAt(i);
            return;
        }
}

void TDynBPLServer::UnloadCustomPackage(const std::string& fileName) {
    if (Packages == nullptr)
        return;
    for (int i = 0; i < Packages->Count(); ++i)
        if (AnsiCompareFileName(Packages->Items<TPackageRec>(i)->FileName, fileName) == 0) {
            UnloadRecordAt(i);
            return;
        }
}

void TDynBPLServer::UnloadCustomPackage(PPackageRec record) {
    if (Packages == nullptr)
        return;
    const int index = Packages->IndexOf(record);
    if (index >= 0)
        UnloadRecordAt(index);
}

void TDynBPLServer::UnloadAllPackages() {
    UnloadAllInOrder([this](int i) { UnloadDeclaredAware(i); });
}

} // namespace Tavik
