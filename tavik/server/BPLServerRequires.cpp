// Packages that require others: the required ones load first, a load that cannot be
// satisfied is refused before any code of the requiring package runs and leaves nothing
// behind, and unloads keep what loaded packages still need.
#include <tavik/server/BPLServer.h>

#include <tavik/core/BPLBase_i.h>
#include <tavik/core/Requirements_i.h>
#include <tavik/platform/base/FileNames.h>
#include <tavik/platform/base/SysUtils.h>
#include <tavik/platform/dialogs/Dialogs.h>
#include <tavik/platform/packages/PackageLoader.h>

#include <sys/stat.h>

#include <algorithm>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace Tavik {

namespace {

// A requirement that cannot be satisfied; its message is the chain from the package the
// caller asked for, which the outermost load puts behind "Cannot load package <file>: ".
class ERequirement : public EPackageError {
public:
    using EPackageError::EPackageError;
};

bool IsRegularFile(const std::string& fileName) {
    struct stat info {};
    return ::stat(fileName.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::string VersionOf(const TPackageRec& record) {
    return record.Metadata.HasVersion ? "is " + record.Metadata.Version.ToString() : "declares no version";
}

std::string VersionOf(const TPackageInfo& info) {
    return info.Metadata.HasVersion ? "is " + info.Metadata.Version.ToString() : "declares no version";
}

// The registered, loaded package of that name, the first in Packages; nullptr when none is.
PPackageRec LoadedPackageNamed(const std::string& name) {
    for (int i = 0; Packages != nullptr && i < Packages->Count(); ++i) {
        auto* const record = Packages->Items<TPackageRec>(i);
        if (record->State == rsLoaded && AnsiSameText(PackageNameOf(record->FileName), name))
            return record;
    }
    return nullptr;
}

// One load with its requirements, undone as a whole when any part of it fails. The loads of
// the requirements follow the trust and the batch of the load asked for, into its group.
class TRequirementLoad {
public:
    TRequirementLoad(TDynBPLServer& server, const TRegistryLoad& load,
                     std::function<std::string(const std::string&)> refused)
        : FServer(server), FLoad(load), FRefused(std::move(refused)) {}

    // Loads the requirements of the file open in `load` depth first, then the package itself.
    PPackageRec Load(TRegistryLoad& load, const std::string& requiredBy, const std::string& chain) {
        const std::string& fileName = load.FileName;
        const TPackageInfo& info = load.File->Info();
        FStack.push_back(PackageNameOf(fileName));
        std::vector<PPackageRec> needs;
        for (const TPackageRequirement& requirement : info.Metadata.Requires)
            needs.push_back(
                Require(requirement, fileName,
                        chain + ExtractFileName(fileName) + " requires " + requirement.Text + "; "));
        const PPackageRec record = LoadPackageRecord(FServer, load);
        record->RequiredBy = requiredBy;
        record->Needs = std::move(needs);
        FLoaded.push_back(record);
        FStack.pop_back();
        return record;
    }

    // Unloads what this load loaded, the last first; their own errors give way to the one
    // that made the load fail.
    void Undo() noexcept {
        for (auto it = FLoaded.rbegin(); it != FLoaded.rend(); ++it) {
            const int index = Packages != nullptr ? Packages->IndexOf(*it) : -1;
            if (index < 0)
                continue;
            (*it)->Needs.clear();
            try {
                FServer.InternalUnloadCustomPackage(index);
            } catch (...) {
            }
        }
        FLoaded.clear();
    }

private:
    PPackageRec Require(const TPackageRequirement& requirement, const std::string& requiredBy,
                        const std::string& chain) {
        for (std::size_t i = 0; i < FStack.size(); ++i)
            if (AnsiSameText(FStack[i], requirement.Name)) {
                std::string cycle;
                for (std::size_t j = i; j < FStack.size(); ++j)
                    cycle += FStack[j] + " -> ";
                throw ERequirement(cycle + requirement.Name + " (the packages require each other)");
            }
        if (const PPackageRec loaded = LoadedPackageNamed(requirement.Name)) {
            if (!requirement.SatisfiedBy(loaded->Metadata.HasVersion, loaded->Metadata.Version))
                throw ERequirement(chain + ExtractFileName(loaded->FileName) + " " + VersionOf(*loaded) +
                                   " (loaded from " + ExtractFilePath(loaded->FileName) + ")");
            return loaded;
        }
        const std::string fileName = FindFile(requirement.Name, requiredBy, chain);
        // A package that killed a start, or that the user switched off, loads again when it
        // is loaded on purpose, never through another one.
        if (const std::string why = FRefused(fileName); !why.empty())
            throw ERequirement(chain + fileName + why);
        std::optional<TOpenedPackage> package;
        try {
            package.emplace(fileName);
        } catch (const Exception& e) {
            throw ERequirement(chain + e.Message);
        }
        const TPackageInfo& info = package->Info();
        if (!requirement.SatisfiedBy(info.Metadata.HasVersion, info.Metadata.Version))
            throw ERequirement(chain + ExtractFileName(fileName) + " " + VersionOf(info) + " (" + fileName +
                               ")");
        TRegistryLoad load(fileName, FLoad.Group, FLoad.Trust, FLoad.Cache);
        load.File = &*package;
        try {
            return Load(load, requiredBy, chain);
        } catch (const ERequirement&) {
            throw;
        } catch (const Exception& e) {
            throw ERequirement(chain + "its load failed: " + e.Message);
        } catch (const std::exception& e) {
            throw ERequirement(chain + "its load failed: " + e.what());
        }
    }

    // The file of the package `name`: in the folder of `requiredBy`, then in the server's
    // PackageSearchPath, the first that holds <name>.bpl.
    std::string FindFile(const std::string& name, const std::string& requiredBy,
                         const std::string& chain) const {
        std::vector<std::string> folders{ExtractFilePath(requiredBy)};
        for (const std::string& folder : FServer.PackageSearchPath)
            if (!folder.empty())
                folders.push_back(IncludeTrailingPathDelimiter(folder));
        std::string searched;
        for (const std::string& folder : folders) {
            const std::string candidate = folder + name + ".bpl";
            if (IsRegularFile(candidate))
                return candidate;
            searched += (searched.empty() ? "" : ", ") + (folder.empty() ? std::string("./") : folder);
        }
        throw ERequirement(chain + "no " + name + ".bpl in " + searched);
    }

    TDynBPLServer& FServer;
    const TRegistryLoad& FLoad;       // the load asked for
    std::vector<std::string> FStack;  // names of the packages whose requirements are being loaded
    std::vector<PPackageRec> FLoaded; // what this load loaded, in load order
    // Why a file must not load through a requirement (" is ..."); empty when it may.
    std::function<std::string(const std::string&)> FRefused;
};

} // namespace

PPackageRec TDynBPLServer::LoadWithRequirements(const std::string& fileName, const std::string& group) {
    // Refused as the registry's load refuses it, before anything is looked at.
    CheckRegistryThread("InternalLoadCustomPackage");
    TRegistryLoad load(fileName, group, FPackageTrust, FBatchCache);
    // The registry's load below takes the answer over while nothing changed meanwhile.
    if (const PPackageRec found = RegisteredFile(load); found != nullptr) {
        if (!found->RequiredBy.empty() && found->State == rsLoaded) {
            // Loaded for another package before, chosen for its own sake now: it stays as it
            // is and is configured from now on.
            found->RequiredBy.clear();
            found->Group = group.empty() ? "Packages" : group;
            return found;
        }
        // The registry's load refuses the duplicate.
        return LoadPackageRecord(*this, load);
    }
    // The registry's load reports what is wrong with a file that cannot be read, as it
    // always has.
    std::optional<TOpenedPackage> package;
    TOpenedPackage* file = nullptr;
    if (FPreopened != nullptr && FPreopened->Info().FileName == fileName) {
        // The read of the configuration opened it and read its records already.
        file = std::exchange(FPreopened, nullptr);
    } else {
        try {
            package.emplace(fileName);
        } catch (...) {
            return LoadPackageRecord(*this, load);
        }
        file = &*package;
    }
    load.File = file;
    if (file->Info().Metadata.Requires.empty())
        return LoadPackageRecord(*this, load);
    TRequirementLoad requirements(*this, load, [this](const std::string& file) -> std::string {
        if (SkippedSinceHostStopped(file))
            return " is skipped since the host stopped while loading it at an earlier start; it loads again "
                   "when it is loaded by itself";
        if (SwitchedOffByUser(file))
            return " is switched off; it loads again when it is switched on";
        return {};
    });
    try {
        return requirements.Load(load, "", "");
    } catch (const ERequirement& e) {
        requirements.Undo();
        throw EPackageError("Cannot load package " + fileName + ": " + e.Message);
    } catch (...) {
        requirements.Undo();
        throw;
    }
}

void TDynBPLServer::UnloadRecordAt(int index) {
    const std::vector<PPackageRec> needs = Packages->Items<TPackageRec>(index)->Needs;
    UnloadDeclaredAware(index);
    // The packages loaded only for this one go with it once nothing else needs them, so
    // that what stays loaded is what was chosen and what that needs.
    for (const PPackageRec need : needs) {
        const int at = Packages != nullptr ? Packages->IndexOf(need) : -1;
        if (at >= 0 && !need->RequiredBy.empty() && need->State == rsLoaded &&
            PackageDependants(need).empty())
            UnloadRecordAt(at);
    }
}

void TDynBPLServer::UnloadCustomPackage(PPackageRec record, TDependantsPolicy dependants) {
    if (Packages == nullptr || Packages->IndexOf(record) < 0)
        return;
    if (dependants == dpUnloadFirst)
        for (const PPackageRec dependant : AllPackageDependants(record))
            if (const int at = Packages != nullptr ? Packages->IndexOf(dependant) : -1; at >= 0)
                UnloadRecordAt(at);
    if (const int at = Packages != nullptr ? Packages->IndexOf(record) : -1; at >= 0)
        UnloadRecordAt(at);
}

std::vector<TDiscoveredPackage> TDynBPLServer::ListPackages(const std::string& folder) const {
    return ListPackageFolder(folder, PackageCacheFileName());
}

std::string TDynBPLServer::PackageCacheFileName() const {
    return IniFileName().empty() ? std::string() : ChangeFileExt(IniFileName(), ".pkgcache");
}

std::vector<PPackageRec> TDynBPLServer::GetDependants(PPackageRec record) const {
    return AllPackageDependants(record);
}

void TDynBPLServer::UnloadAllInOrder(const std::function<void(int index)>& unload) {
    if (Packages == nullptr)
        return;
    bool linked = false;
    for (int i = 0; i < Packages->Count() && !linked; ++i)
        linked = !Packages->Items<TPackageRec>(i)->Needs.empty();
    if (!linked) {
        for (int i = Packages->Count() - 1; i >= 0; --i)
            if (Packages != nullptr && i < Packages->Count())
                unload(i);
        return;
    }
    // Each package goes before the packages it needs, the last loaded first otherwise.
    for (const PPackageRec record : PackageUnloadOrder())
        if (const int at = Packages != nullptr ? Packages->IndexOf(record) : -1; at >= 0)
            unload(at);
}

} // namespace Tavik
