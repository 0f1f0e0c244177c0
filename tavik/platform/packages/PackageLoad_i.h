#pragma once

// One load of a package as it travels down the call: the server builds it, the registry
// and the loader read it, and the file the load opens is kept in it. Internal to the
// library; hosts and plug-in authors load through LoadPackage (PackageLoader.h) and the
// server.

#include <tavik/platform/trust/FileTrust_i.h>
#include <tavik/platform/trust/PackageTrust.h>

#include <sys/stat.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

namespace Tavik {

class TOpenedPackage;

/// What a load of one package file needs besides the file itself.
struct TPackageLoad {
    TPackageLoad(std::string fileName, TPackageTrust trust, TFileTrustCache* cache)
        : FileName(std::move(fileName)), Trust(trust), Cache(cache) {}

    /// The name the caller gave; errors and the trace name the file by it.
    std::string FileName;
    /// Which files the load accepts: under ptSafeFiles, before any of its code is mapped,
    /// a file that others than root and its owner can change (FileTrust_i.h) is refused with
    /// the reason.
    TPackageTrust Trust;
    /// The verdicts on folders of the batch the load belongs to, so that the batch checks
    /// each folder once; nullptr when the load is a batch of its own.
    TFileTrustCache* Cache;
    /// The file opened under FileName with its records read, when the caller opened it;
    /// the load takes its descriptor over. A request serves one load.
    TOpenedPackage* File = nullptr;

    /// The file the load maps, once it is open: the descriptor (-1 before) and its fstat.
    int Fd = -1;
    struct stat Status {};

    /// How long the load's steps took, in milliseconds, as far as they ran: mapping and
    /// binding the library (the dynamic loader's work), and its Initialize.
    double OpenMilliseconds = 0;
    double InitialiseMilliseconds = 0;
};

/// LoadPackage (PackageLoader.h) of the file open in `load.File`, which must be set: the
/// load follows the request's trust and batch. Raises as LoadPackage(TOpenedPackage&)
/// does, except that an initialisation that failed in a unit raises TUnitFailure
/// (PackageUnits_i.h), for the registry to name the unit.
std::uintptr_t LoadPackage(TPackageLoad& load);

/// The batch of loads that one call makes (a host's LoadFromIniFile, or one
/// LoadCustomPackage with the loads its packages make meanwhile): the outermost batch on
/// `cache` makes the cache of folder verdicts there, which its loads share, and drops it
/// when it ends; a batch inside it leaves it as it is. Raises std::bad_alloc only.
class TLoadBatch {
public:
    explicit TLoadBatch(TFileTrustCache*& cache) : FCache(cache) {
        if (FCache == nullptr) {
            FOwn = std::make_unique<TFileTrustCache>();
            FCache = FOwn.get();
        }
    }
    ~TLoadBatch() {
        if (FOwn)
            FCache = nullptr;
    }
    TLoadBatch(const TLoadBatch&) = delete;
    TLoadBatch& operator=(const TLoadBatch&) = delete;

private:
    TFileTrustCache*& FCache;
    std::unique_ptr<TFileTrustCache> FOwn;
};

} // namespace Tavik
