#include <tavik/platform/packages/PackageLoader.h>

#include <tavik/platform/base/DescriptorLimit_i.h>
#include <tavik/platform/base/FileNames.h>
#include <tavik/platform/base/FileUtils.h>
#include <tavik/platform/packagefiles/PackageFile_i.h>
#include <tavik/platform/packagefiles/PackageTrace_i.h>
#include <tavik/platform/packagefiles/PackageUnits.h>
#include <tavik/platform/packagefiles/PackageUnits_i.h>
#include <tavik/platform/packages/ModuleLeftovers_i.h>
#include <tavik/platform/packages/PackageLoad_i.h>
#include <tavik/platform/packages/PackageLoader_p.h>
#include <tavik/platform/packages/PackageTranslations_i.h>
#include <tavik/platform/trust/FileTrust_i.h>
#include <tavik/platform/trust/PackageTrust.h>

#include <cxxabi.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <mutex>
#include <optional>
#include <string_view>
#include <system_error>
#include <typeinfo>
#include <unordered_map>

namespace Tavik {

namespace {

// A package the loader opened: while it loads, Handle is 0; the descriptor is the open
// file the library was mapped from, kept while the package is loaded so that its loader
// name stays its own and its records can be read from the very file.
struct TLoadedPackage {
    HMODULE Handle;
    std::string FileName;
    std::string LoaderName; ///< "/proc/self/fd/N", the dynamic loader's name of the package
    int Fd;
    void (*Finalize)();
    unsigned Loads;
};

// Packages that LoadPackage opened, by descriptor (each has its own while it is loaded),
// and the descriptor of each loaded one by handle: a load and an unload find their entry
// without a walk over every package. The lock guards the lists only, never a package's
// own code, which may load and unload packages itself.
std::mutex LoadedLock;

struct TLoadedPackages {
    std::unordered_map<int, TLoadedPackage> ByFd;
    std::unordered_map<HMODULE, int> FdOfHandle;

    TLoadedPackage* Find(HMODULE handle) {
        const auto fd = FdOfHandle.find(handle);
        return fd == FdOfHandle.end() ? nullptr : &ByFd.at(fd->second);
    }
};

TLoadedPackages& Loaded() {
    static TLoadedPackages list;
    return list;
}

// The Qt side's hooks of a package's translations (PackageTranslations_i.h), set as the library
// is loaded.
std::atomic<void (*)(HMODULE, const std::string&, std::vector<PackageLoading::TPackageTranslation>&)>
    TranslationsLoaded{nullptr};
std::atomic<void (*)(HMODULE)> TranslationsUnloaded{nullptr};

// The translation records of a package, read from the open file, when a hook wants them.
std::vector<PackageLoading::TPackageTranslation>
ReadTranslations(const std::string& fileName, const std::string& loaderName, const TPackageInfo& info) {
    std::vector<PackageLoading::TPackageTranslation> translations;
    if (TranslationsLoaded.load() == nullptr)
        return translations;
    std::optional<PackageFile::TPackageFile> file;
    for (const TPackageResource& resource : info.Resources) {
        if (resource.Kind != TResourceKind::rkTranslation)
            continue;
        if (!file)
            file.emplace(fileName, loaderName);
        translations.push_back({resource.Name, file->ReadResource(resource.Name)});
    }
    return translations;
}

void TranslationsGone(HMODULE module) noexcept {
    if (const auto hook = TranslationsUnloaded.load())
        hook(module);
}

// Names that the dynamic loader gave to an object it had mapped already. Asked for a package
// by its /proc/self/fd name, the loader looks for the file among its objects (the library
// itself, a package loaded before) and, when it finds it there, adds the name to that object's
// names for as long as the object stays: a later dlopen of the name gets that object, whatever
// file a descriptor of that number is by then. Such a descriptor is therefore kept open while
// the object is mapped, and a later load of the same file asks for the object by that name, so
// that the object gets no further one. Guarded by LoadedLock.
struct TAlias {
    int Fd;
    dev_t Device;
    ino_t Inode;
    const void* Inside;     ///< an address inside the object
    std::string ObjectName; ///< the object's own name, its link map's l_name
};

std::vector<TAlias>& Aliases() {
    static std::vector<TAlias> list;
    return list;
}

// Closes the descriptors of aliases whose object has left memory, and returns the name that
// an alias gives to the file `status`, "" when none does. Called under LoadedLock.
std::string AliasOf(const struct stat& status) {
    auto& list = Aliases();
    std::string name;
    for (auto it = list.begin(); it != list.end();) {
        const link_map* owner = PackageLoading::ObjectAt(it->Inside);
        if (owner == nullptr || owner->l_name == nullptr || it->ObjectName != owner->l_name) {
            ::close(it->Fd);
            it = list.erase(it);
            continue;
        }
        if (it->Device == status.st_dev && it->Inode == status.st_ino)
            name = PackageLoading::LoaderNameOf(it->Fd);
        ++it;
    }
    return name;
}

// `reason` of a failed open or mapping, with what to do about it when the process had no
// descriptor left.
std::string WithDescriptorAdvice(std::string reason, int error) {
    if (error == EMFILE || reason.find(std::generic_category().message(EMFILE)) != std::string::npos)
        reason += "; " + DescriptorShortageText();
    return reason;
}

std::string DlError() {
    const char* text = ::dlerror();
    return text ? text : "unknown error of the dynamic loader";
}

// The thrown object's header as the Itanium C++ ABI lays it out right before the
// object; only its type, its destructor and its exception class are read.
struct TUnwindHeader {
    std::uint64_t Class;
    void* Cleanup;
    std::uintptr_t Private1;
    std::uintptr_t Private2;
} __attribute__((__aligned__));

struct TExceptionHeader {
    std::type_info* Type;
    void (*Destructor)(void*);
    void* UnexpectedHandler;
    void* TerminateHandler;
    void* Next;
    int HandlerCount;
    int HandlerSwitchValue;
    const unsigned char* ActionRecord;
    const unsigned char* LanguageSpecificData;
    std::uintptr_t CatchTemp;
    void* AdjustedPointer;
    TUnwindHeader Unwind;
};

// The runtime's stack of exceptions being handled (Itanium C++ ABI); only its top is read.
struct TExceptionGlobals {
    TExceptionHeader* Caught;
    unsigned Uncaught;
};

// "GNUCC++" and a last byte that tells a thrown object (0) from a rethrown
// exception_ptr (1), whose header's first member points to the thrown object.
constexpr std::uint64_t GnuClassMask = ~std::uint64_t{0xff};
constexpr std::uint64_t GnuClass = 0x474e5543432b2b00;

// The destructor that will destroy the exception being handled, or nullptr when
// there is none or it cannot be found out.
void* CurrentExceptionDestructor(const std::type_info* type) {
    const auto* globals = reinterpret_cast<const TExceptionGlobals*>(abi::__cxa_get_globals());
    const TExceptionHeader* header = globals != nullptr ? globals->Caught : nullptr;
    if (header == nullptr || (header->Unwind.Class & GnuClassMask) != GnuClass)
        return nullptr;
    if ((header->Unwind.Class & 0xff) == 1)
        header = static_cast<const TExceptionHeader*>(*reinterpret_cast<void* const*>(header)) - 1;
    // The header's type must be the one the runtime reports, or the layout is not the
    // one assumed here.
    if (header->Type != type)
        return nullptr;
    return reinterpret_cast<void*>(header->Destructor);
}

const link_map* OwnerOf(const void* address) {
    return PackageLoading::ObjectAt(address);
}

// True when `address` lies in the package or in a library that was loaded with it or
// after it: the package and its new dependencies are appended to the link map, and
// such code may be gone once the package is closed.
bool LivesWithPackage(const void* address, link_map* package) {
    const link_map* owner = OwnerOf(address);
    if (owner == nullptr)
        return false;
    for (link_map* m = package; m != nullptr; m = m->l_next)
        if (m == owner)
            return true;
    return false;
}

std::string ClassName(const std::type_info& type) {
    const char* name = type.name();
    if (*name == '*')
        ++name;
    int status = 0;
    char* readable = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    std::string result = (status == 0 && readable) ? readable : name;
    std::free(readable);
    return result;
}

// `error`, raised while code of the package at `handle` ran, converted when its object
// cannot outlive the package (ConvertForeignException); the package's object is then let go.
std::exception_ptr Converted(std::exception_ptr error, HMODULE handle, const char* step,
                             const std::string& fileName) {
    std::optional<EPackageError> converted;
    try {
        std::rethrow_exception(error);
    } catch (...) {
        converted = ConvertForeignException(handle, step, fileName);
    }
    if (!converted)
        return error;
    error = nullptr;
    return std::make_exception_ptr(std::move(*converted));
}

// Runs `proc` of the package at `handle`. On failure the package's exception object is
// released before this returns (converted when it must be), so that the caller may
// close the package and then raise what is returned. A unit's failure stays one, with
// its error converted so.
std::exception_ptr RunGuarded(void (*proc)(), HMODULE handle, const char* step, const std::string& fileName) {
    try {
        proc();
        return nullptr;
    } catch (TUnitFailure& failure) {
        failure.Error = Converted(std::move(failure.Error), handle, step, fileName);
        return std::current_exception();
    } catch (...) {
        return Converted(std::current_exception(), handle, step, fileName);
    }
}

[[noreturn]] void LoadError(const std::string& fileName, const std::string& reason) {
    if (PackageTracing())
        TracePackageStep(fileName, "not loaded: " + reason);
    throw EPackageError("Cannot load package " + fileName + ": " + reason);
}

std::string EntryPointList(const std::vector<const char*>& names) {
    std::string list;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0)
            list += i + 1 == names.size() ? " and " : ", ";
        list += names[i];
    }
    return list;
}

bool TableMatches(const TPackageInfoTable* table, const TPackageInfo& info) {
    if (table == nullptr || table->InterfaceVersion != info.InterfaceVersion ||
        table->UnitCount != info.Units.size())
        return false;
    for (std::uint32_t i = 0; i < table->UnitCount; ++i)
        if (table->Units[i] == nullptr || table->Units[i]->Name == nullptr ||
            info.Units[i] != table->Units[i]->Name)
            return false;
    return true;
}

// `text` with the loader's name of the package replaced by its file name.
std::string WithFileName(std::string text, const std::string& loaderName, const std::string& fileName) {
    for (std::size_t at = text.find(loaderName); at != std::string::npos;
         at = text.find(loaderName, at + fileName.size()))
        text.replace(at, loaderName.size(), fileName);
    return text;
}

// The folder the dynamic loader takes for $ORIGIN of a library opened under `fileName`:
// its folder, made absolute, without resolving links.
std::string OriginOf(const std::string& fileName) {
    std::string folder =
        fileName.substr(0, fileName.find_last_of('/') == std::string::npos ? 0 : fileName.find_last_of('/'));
    if (fileName.front() == '/')
        return folder.empty() ? "/" : folder;
    char cwd[4096];
    const std::string current = ::getcwd(cwd, sizeof cwd) != nullptr ? cwd : ".";
    return folder.empty() ? current : current + "/" + folder;
}

// `folder` with $ORIGIN and ${ORIGIN} replaced by `origin`; `had` tells whether it held one.
std::string ExpandOrigin(const std::string& folder, const std::string& origin, bool& had) {
    std::string out;
    had = false;
    for (std::size_t i = 0; i < folder.size();) {
        if (folder.compare(i, 9, "${ORIGIN}") == 0) {
            out += origin;
            i += 9;
            had = true;
        } else if (folder.compare(i, 7, "$ORIGIN") == 0 &&
                   (i + 7 == folder.size() ||
                    !(std::isalnum(static_cast<unsigned char>(folder[i + 7])) || folder[i + 7] == '_'))) {
            out += origin;
            i += 7;
            had = true;
        } else {
            out += folder[i++];
        }
    }
    return out;
}

std::vector<std::string> SplitFolders(const char* list) {
    std::vector<std::string> folders;
    if (list == nullptr)
        return folders;
    for (const char* p = list;; ++p) {
        const char* end = std::strchr(p, ':');
        folders.emplace_back(p, end ? end : p + std::strlen(p));
        if (end == nullptr)
            break;
        p = end;
    }
    return folders;
}

// The package is loaded by its /proc/self/fd name, for which the dynamic loader's $ORIGIN
// is /proc/self/fd. The required libraries that the loader would find in a folder of the
// package's own search path that names $ORIGIN are therefore opened first, from the
// package's real folder; the package's load then finds them by their names. Returns
// their handles, to be closed once the package holds them.
std::vector<void*> OpenOriginLibraries(const std::string& fileName, const TPackageInfo& dynamic) {
    std::vector<void*> opened;
    const auto namesOrigin = [](const std::vector<std::string>& folders) {
        return std::any_of(folders.begin(), folders.end(),
                           [](const std::string& f) { return f.find("ORIGIN") != std::string::npos; });
    };
    if (!namesOrigin(dynamic.RPath) && !namesOrigin(dynamic.RunPath))
        return opened;
    // The loader's order: RPATH when there is no RUNPATH; else LD_LIBRARY_PATH, then RUNPATH.
    std::vector<std::string> search = dynamic.RPath;
    if (!dynamic.RunPath.empty()) {
        search = SplitFolders(std::getenv("LD_LIBRARY_PATH"));
        search.insert(search.end(), dynamic.RunPath.begin(), dynamic.RunPath.end());
    }
    const std::string origin = OriginOf(fileName);
    for (const std::string& needed : dynamic.RequiredLibraries) {
        if (needed.find('/') != std::string::npos)
            continue;
        if (void* loaded = ::dlopen(needed.c_str(), RTLD_NOW | RTLD_NOLOAD)) {
            ::dlclose(loaded);
            continue;
        }
        for (const std::string& folder : search) {
            bool fromOrigin = false;
            const std::string expanded = ExpandOrigin(folder, origin, fromOrigin);
            const std::string candidate = (expanded.empty() ? "." : expanded) + "/" + needed;
            if (::access(candidate.c_str(), F_OK) != 0)
                continue;
            // Elsewhere the package's load finds it as well; a library that fails to open
            // is left to that load, which reports it.
            if (fromOrigin)
                if (void* library = ::dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL))
                    opened.push_back(library);
            break;
        }
    }
    return opened;
}

// True when the object the dynamic loader mapped for `map` is the file open at `fd`, which
// it was asked for as `loaderName`. No object of that name existed before the load (the
// descriptor number of every object that has such a name stays in use), so an object
// that has the name was mapped from that very path, the open file itself. Any other
// object is one the loader found to be the same file as one it holds already; that is
// confirmed by the device and inode of the mapping that holds its dynamic section.
bool MappedFromFd(const link_map* map, int fd, const std::string& loaderName) {
    if (map == nullptr)
        return false;
    if (map->l_name != nullptr && loaderName == map->l_name)
        return true;
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return false;
    const auto address = reinterpret_cast<std::uintptr_t>(map->l_ld);
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        unsigned long long start = 0, end = 0, offset = 0, inode = 0;
        unsigned major = 0, minor = 0;
        if (std::sscanf(line.c_str(), "%llx-%llx %*s %llx %x:%x %llu", &start, &end, &offset, &major, &minor,
                        &inode) != 6)
            continue;
        if (address >= start && address < end)
            return major == ::major(st.st_dev) && minor == ::minor(st.st_dev) && inode == st.st_ino;
    }
    return false;
}

double MillisecondsOf(std::chrono::steady_clock::duration duration) {
    return std::chrono::duration<double, std::milli>(duration).count();
}

std::string MillisecondsSince(std::chrono::steady_clock::time_point start) {
    return TraceMilliseconds(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
}

// The steps of the trace before the package is mapped: its version was accepted, and the
// name it is opened under stands for the file that the name the caller gave resolves to.
void TraceOpening(const std::string& fileName, const TPackageInfo& info, const std::string& loaderName) {
    TracePackageStep(fileName,
                     "interface version " + std::to_string(info.InterfaceVersion) + " is the library's");
    char target[4096];
    const ssize_t n = ::readlink(loaderName.c_str(), target, sizeof target - 1);
    const std::string resolved = n > 0 ? std::string(target, static_cast<std::size_t>(n)) : fileName;
    TracePackageStep(fileName, "opening " + loaderName + ", the file " + resolved);
}

// The step of the trace after dlclose: whether the module left the process's memory.
void TraceClosed(const std::string& fileName, bool closed, const std::string& error, bool unmapped) {
    TracePackageStep(fileName, closed ? "closed (dlclose)" : "dlclose failed: " + error);
    TracePackageStep(fileName, unmapped
                                   ? "unmap check: the module left the process's memory"
                                   : "unmap check: the module stays mapped (a unique symbol, NODELETE or "
                                     "a library loaded with it holds it)");
}

// Closes the load's file and refuses the package while an earlier load of the same file is
// still in memory: the dynamic loader would hand out that old mapping again.
void RefuseLingering(const TPackageLoad& load) {
    if (const std::string lingers = PackageLoading::WhyStillInMemory(load.Status.st_dev, load.Status.st_ino);
        !lingers.empty()) {
        ::close(load.Fd);
        LoadError(load.FileName, lingers);
    }
}

// Closes the load's file and refuses the package when the load's trust does not let it be
// loaded: under ptSafeFiles, a file that others can change. The folders are judged with the
// verdicts of the load's batch, or on their own for a load outside any.
void RefuseUntrusted(const TPackageLoad& load) {
    if (load.Trust == ptAllFiles)
        return;
    std::optional<TFileTrustCache> once;
    TFileTrustCache& cache = load.Cache != nullptr ? *load.Cache : once.emplace();
    if (const std::string why = WhyWritableByOthers(load.Fd, load.Status, cache); !why.empty()) {
        ::close(load.Fd);
        LoadError(load.FileName, why);
    }
}

// Drops the entry of a package that is still loading and closes its descriptor.
void Forget(int fd) {
    {
        std::lock_guard lock(LoadedLock);
        auto& list = Loaded().ByFd;
        if (const auto it = list.find(fd); it != list.end() && it->second.Handle == 0)
            list.erase(it);
    }
    ::close(fd);
}

[[noreturn]] void RefuseOpened(void* library, int fd, const std::string& fileName,
                               const std::string& reason) {
    if (library != nullptr)
        ::dlclose(library);
    Forget(fd);
    LoadError(fileName, reason);
}

// Closes a package whose load failed after the dynamic loader mapped it afresh, through the
// same check as an unload: handlers whose code lies in it are cleared, objects of its classes
// keep it mapped. Takes the descriptor over; returns what the check reports, "" for nothing.
std::string CloseFailedLoad(void* library, const std::string& fileName, int fd) {
    {
        std::lock_guard lock(LoadedLock);
        auto& list = Loaded().ByFd;
        if (const auto it = list.find(fd); it != list.end() && it->second.Handle == 0)
            list.erase(it);
    }
    PackageLoading::TModuleClose close(reinterpret_cast<HMODULE>(library), fileName, fd);
    if (close.MayClose()) {
        const bool closed = ::dlclose(library) == 0;
        const std::string error = closed ? std::string() : DlError();
        const bool unmapped = close.Closed(closed);
        if (PackageTracing())
            TraceClosed(fileName, closed, error, unmapped);
    } else if (PackageTracing()) {
        TracePackageStep(fileName, "not closed: " + close.Report());
    }
    return close.Report();
}

// `error` with the report of the close after it: added to the unit's failure for the registry
// to tell, or to the message of a framework error; other errors keep their text (the trace
// has the report).
std::exception_ptr WithReport(std::exception_ptr error, const std::string& report) {
    if (report.empty())
        return error;
    try {
        std::rethrow_exception(error);
    } catch (TUnitFailure& failure) {
        failure.Report = report;
    } catch (Exception& e) {
        e.Message += "; " + report;
    } catch (...) {
    }
    return error;
}

// Refuses a package the dynamic loader mapped. One mapped afresh ran code already (its
// constructors): it is closed through the unload's check, whose report the error carries. An
// object mapped before stays as it was.
[[noreturn]] void RefuseMapped(void* library, bool mappedBefore, int fd, const std::string& fileName,
                               const std::string& reason) {
    if (mappedBefore)
        RefuseOpened(library, fd, fileName, reason);
    const std::string report = CloseFailedLoad(library, fileName, fd);
    LoadError(fileName, report.empty() ? reason : reason + "; " + report);
}

// Loads the package open at the load's descriptor (which this takes over) with its records
// `info`; the times of its steps go into `load`.
HMODULE LoadOpenPackage(TPackageLoad& load, const TPackageInfo& info, const TPackageInfo& dynamic) {
    const std::string& fileName = load.FileName;
    int fd = load.Fd;
    // The name is free: a descriptor number is in use while a package loaded under it is,
    // while it stays in memory (UnloadPackage), and while it is an alias of another object.
    const std::string loaderName = PackageLoading::LoaderNameOf(fd);
    std::string openName;
    {
        std::lock_guard lock(LoadedLock);
        Loaded().ByFd.insert_or_assign(fd, TLoadedPackage{0, fileName, loaderName, fd, nullptr, 0});
        openName = AliasOf(load.Status);
    }
    if (openName.empty())
        openName = loaderName;

    if (PackageTracing())
        TraceOpening(fileName, info, loaderName);
    std::vector<PackageLoading::TPackageTranslation> translations;
    try {
        translations = ReadTranslations(fileName, loaderName, info);
    } catch (...) {
        Forget(fd);
        throw;
    }
    const auto opening = std::chrono::steady_clock::now();
    const std::vector<void*> dependencies = OpenOriginLibraries(fileName, dynamic);
    void* library = ::dlopen(openName.c_str(), RTLD_NOW | RTLD_LOCAL);
    const std::string error = library == nullptr ? DlError() : std::string();
    load.OpenMilliseconds = MillisecondsOf(std::chrono::steady_clock::now() - opening);
    for (void* dependency : dependencies)
        ::dlclose(dependency);
    if (library == nullptr)
        RefuseOpened(nullptr, fd, fileName, WithDescriptorAdvice(WithFileName(error, openName, fileName), 0));

    link_map* package = nullptr;
    if (::dlinfo(library, RTLD_DI_LINKMAP, &package) != 0)
        package = nullptr;
    if (!MappedFromFd(package, fd, openName))
        RefuseOpened(library, fd, fileName,
                     "the library the dynamic loader mapped is not the file that was opened");
    if (PackageTracing())
        TracePackageStep(fileName,
                         "mapped: the object the dynamic loader mapped is the file that was opened");
    // An object the dynamic loader had mapped before (it found the file among its objects) is
    // not the load's to close.
    const bool mappedBefore = package->l_name == nullptr || loaderName != package->l_name;
    // Such an object answers to the name from now on (TAlias): the descriptor stays with the
    // alias, the load goes on with a copy.
    if (mappedBefore && openName == loaderName) {
        const int own = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
        const int dupError = errno;
        {
            std::lock_guard lock(LoadedLock);
            auto& list = Loaded().ByFd;
            list.erase(fd);
            Aliases().push_back({fd, load.Status.st_dev, load.Status.st_ino, package->l_ld,
                                 package->l_name != nullptr ? package->l_name : ""});
            if (own >= 0)
                list.insert_or_assign(
                    own, TLoadedPackage{0, fileName, PackageLoading::LoaderNameOf(own), own, nullptr, 0});
        }
        if (own < 0) {
            ::dlclose(library);
            LoadError(fileName, WithDescriptorAdvice("cannot keep a descriptor of it: " +
                                                         std::generic_category().message(dupError),
                                                     dupError));
        }
        fd = own;
    }
    const auto handle = reinterpret_cast<HMODULE>(library);
    bool found = false;
    {
        std::lock_guard lock(LoadedLock);
        if (TLoadedPackage* p = Loaded().Find(handle)) {
            ++p->Loads; // dlopen counted it as well; each UnloadPackage gives one back
            found = true;
        }
    }
    if (found) {
        if (PackageTracing())
            TracePackageStep(fileName, "loaded already: the load is counted, nothing runs");
        Forget(fd); // the first load's descriptor stays the package's
        return handle;
    }

    const auto refuse = [&](const std::string& reason) {
        RefuseMapped(library, mappedBefore, fd, fileName, reason);
    };
    // dlsym also searches the package's dependencies; an entry point counts only
    // when the package itself defines it.
    const auto own = [&](const char* name) {
        void* symbol = ::dlsym(library, name);
        return symbol != nullptr && OwnerOf(symbol) == package ? symbol : nullptr;
    };
    const auto initialize = reinterpret_cast<void (*)()>(own("Initialize"));
    const auto finalize = reinterpret_cast<void (*)()>(own("Finalize"));
    const auto getTable = reinterpret_cast<const TPackageInfoTable* (*)()>(own("GetPackageInfoTable"));
    if (initialize == nullptr || finalize == nullptr || getTable == nullptr) {
        std::vector<const char*> missing;
        if (initialize == nullptr)
            missing.push_back("Initialize");
        if (finalize == nullptr)
            missing.push_back("Finalize");
        if (getTable == nullptr)
            missing.push_back("GetPackageInfoTable");
        refuse(std::string(missing.size() == 1 ? "it has no entry point " : "it has no entry points ") +
               EntryPointList(missing));
    }
    if (!TableMatches(getTable(), info))
        refuse("its unit table does not match its records");

    const TTracedPackageScope traced(fileName);
    // Its texts are translated from the start: its units may show some as they initialise.
    if (const auto hook = TranslationsLoaded.load(); hook != nullptr && !translations.empty())
        hook(handle, fileName, translations);
    const auto started = std::chrono::steady_clock::now();
    std::exception_ptr failure = RunGuarded(initialize, handle, "Initialization", fileName);
    load.InitialiseMilliseconds = MillisecondsOf(std::chrono::steady_clock::now() - started);
    if (failure) {
        if (PackageTracing())
            TracePackageStep(fileName, "Initialize raised an error after " + MillisecondsSince(started) +
                                           "; the package is closed again");
        TranslationsGone(handle);
        std::string report;
        if (mappedBefore) {
            ::dlclose(library);
            Forget(fd);
        } else {
            report = CloseFailedLoad(library, fileName, fd);
        }
        std::rethrow_exception(WithReport(std::move(failure), report));
    }
    if (PackageTracing())
        TracePackageStep(fileName, "Initialize done in " + MillisecondsSince(started));
    std::lock_guard lock(LoadedLock);
    auto& list = Loaded();
    if (const auto it = list.ByFd.find(fd); it != list.ByFd.end() && it->second.Handle == 0) {
        it->second.Handle = handle;
        it->second.Finalize = finalize;
        it->second.Loads = 1;
        list.FdOfHandle[handle] = fd;
    }
    return handle;
}

} // namespace

std::optional<EPackageError> ConvertForeignException(HMODULE handle, const std::string& step,
                                                     const std::string& fileName) {
    const std::type_info* type = abi::__cxa_current_exception_type();
    if (type == nullptr)
        return std::nullopt;
    link_map* package = nullptr;
    if (::dlinfo(reinterpret_cast<void*>(handle), RTLD_DI_LINKMAP, &package) != 0)
        package = nullptr;
    const void* destructor = CurrentExceptionDestructor(type);
    const bool foreign = package == nullptr || LivesWithPackage(type, package) ||
                         (destructor != nullptr && LivesWithPackage(destructor, package));
    std::string message;
    bool standard = false;
    try {
        throw;
    } catch (const std::exception& e) {
        message = e.what();
        standard = true;
    } catch (...) {
    }
    // No host can catch what is no std::exception by any class it knows.
    if (!foreign && !standard)
        return EPackageError(step + " of package " + fileName + " failed: it raised an exception of type " +
                             ClassName(*type) + ", a type the framework does not know (no std::exception)");
    if (!foreign)
        return std::nullopt;
    std::string text = step + " of package " + fileName + " failed: " + ClassName(*type);
    if (!message.empty())
        text += ": " + message;
    return EPackageError(text);
}

namespace PackageLoading {

TTranslationHooks SetTranslationHooks(const TTranslationHooks& hooks) noexcept {
    TTranslationHooks previous;
    previous.Loaded = TranslationsLoaded.exchange(hooks.Loaded);
    previous.Unloaded = TranslationsUnloaded.exchange(hooks.Unloaded);
    return previous;
}

bool LoadedFileOf(const char* loaderName, std::string& fileName, std::string& openName) {
    if (loaderName == nullptr)
        return false;
    const std::string_view name(loaderName);
    const int fd = PackageLoading::FdOfLoaderName(name);
    if (fd < 0)
        return false;
    std::lock_guard lock(LoadedLock);
    const auto& list = Loaded().ByFd;
    const auto it = list.find(fd);
    if (it == list.end() || it->second.LoaderName != name)
        return false;
    fileName = it->second.FileName;
    openName = it->second.LoaderName;
    return true;
}

} // namespace PackageLoading

TOpenedPackage::TOpenedPackage(const std::string& fileName) {
    const auto started = std::chrono::steady_clock::now();
    FFile = std::make_unique<PackageFile::TPackageFile>(fileName);
    FFile->Read(PackageFile::rpRecords | PackageFile::rpDynamic, FInfo);
    FReadMilliseconds =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
}

TOpenedPackage::~TOpenedPackage() = default;

namespace {

// LoadPackage(fileName, info) of the load's file name.
HMODULE LoadNamed(TPackageLoad& load, const TPackageInfo& info) {
    const std::string& fileName = load.FileName;
    if (const std::string why = WhyNoSystemFileName(fileName); !why.empty())
        LoadError(fileName, why);
    if (info.InterfaceVersion != TAVIK_INTERFACE_VERSION)
        LoadError(fileName, "it was built for interface version " + std::to_string(info.InterfaceVersion) +
                                ", this library is version " + std::to_string(TAVIK_INTERFACE_VERSION));
    std::string why;
    load.Fd = OpenRegularFile(fileName, load.Status, why);
    if (load.Fd < 0)
        LoadError(fileName, WithDescriptorAdvice(why, errno));
    RefuseLingering(load);
    const struct stat& st = load.Status;
    const TPackageFileId opened{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
                                static_cast<std::uint64_t>(st.st_size), st.st_mtim.tv_sec,
                                st.st_mtim.tv_nsec};
    // Records read from a file speak only for that file as it was then.
    if (info.FileId != TPackageFileId{} && info.FileId != opened) {
        ::close(load.Fd);
        LoadError(fileName,
                  "the file is not the one its records were read from: it was replaced or changed since");
    }
    RefuseUntrusted(load);
    TPackageInfo dynamic;
    if (info.FileId != TPackageFileId{}) {
        dynamic = info;
    } else {
        // Records made by hand say nothing of the file's search path: it is read from the file.
        try {
            PackageFile::TPackageFile(fileName, PackageLoading::LoaderNameOf(load.Fd))
                .Read(PackageFile::rpDynamic, dynamic);
        } catch (const EPackageError&) {
        }
    }
    return LoadOpenPackage(load, info, dynamic);
}

} // namespace

HMODULE LoadPackage(TPackageLoad& load) {
    TOpenedPackage& package = *load.File;
    const TPackageInfo& info = package.FInfo;
    if (package.FFile == nullptr)
        LoadError(load.FileName, "its open file was handed to a load before");
    if (info.InterfaceVersion != TAVIK_INTERFACE_VERSION)
        return LoadNamed(load, info); // refused before the file is opened again
    load.Fd = package.FFile->TakeHandle();
    load.Status = package.FFile->Status();
    package.FFile.reset();
    RefuseLingering(load);
    RefuseUntrusted(load);
    return LoadOpenPackage(load, info, info);
}

HMODULE LoadPackage(TOpenedPackage& package) {
    TPackageLoad load(package.Info().FileName, ptSafeFiles, nullptr);
    load.File = &package;
    try {
        return LoadPackage(load);
    } catch (const TUnitFailure& failure) {
        std::rethrow_exception(WithReport(failure.Error, failure.Report));
    }
}

HMODULE LoadPackage(const std::string& fileName) {
    TOpenedPackage package(fileName);
    return LoadPackage(package);
}

HMODULE LoadPackage(const std::string& fileName, const TPackageInfo& info) {
    TPackageLoad load(fileName, ptSafeFiles, nullptr);
    try {
        return LoadNamed(load, info);
    } catch (const TUnitFailure& failure) {
        std::rethrow_exception(WithReport(failure.Error, failure.Report));
    }
}

void UnloadPackage(HMODULE module) {
    std::string fileName;
    void (*finalize)() = nullptr;
    int fd = -1;
    {
        std::lock_guard lock(LoadedLock);
        auto& list = Loaded();
        TLoadedPackage* const p = module == 0 ? nullptr : list.Find(module);
        if (p == nullptr)
            throw EPackageError("Cannot unload package: handle " + std::to_string(module) +
                                " is not a loaded package");
        if (--p->Loads > 0) {
            if (PackageTracing())
                TracePackageStep(p->FileName, "loaded more than once: the unload is counted, nothing runs");
            ::dlclose(reinterpret_cast<void*>(module));
            return;
        }
        fileName = std::move(p->FileName);
        finalize = p->Finalize;
        fd = p->Fd;
        list.FdOfHandle.erase(module);
        list.ByFd.erase(fd);
    }
    const TTracedPackageScope traced(fileName);
    const auto started =
        PackageTracing() ? std::chrono::steady_clock::now() : std::chrono::steady_clock::time_point();
    std::exception_ptr failure = RunGuarded(finalize, module, "Finalization", fileName);
    if (PackageTracing())
        TracePackageStep(fileName,
                         std::string(failure ? "Finalize raised an error after " : "Finalize done in ") +
                             MillisecondsSince(started));
    TranslationsGone(module);
    // Objects of the package's classes that are still alive keep it mapped; handlers whose
    // code lies in it are cleared first. A package that stays in memory keeps its descriptor.
    PackageLoading::TModuleClose close(module, fileName, fd);
    if (close.MayClose()) {
        const bool closed = ::dlclose(reinterpret_cast<void*>(module)) == 0;
        const std::string error = closed ? std::string() : DlError();
        const bool unmapped = close.Closed(closed);
        if (PackageTracing())
            TraceClosed(fileName, closed, error, unmapped);
        if (!closed && !failure)
            throw EPackageError("Cannot unload package " + fileName + ": " + error);
    } else if (PackageTracing()) {
        TracePackageStep(fileName, "not closed: " + close.Report());
    }
    if (failure)
        std::rethrow_exception(failure);
    if (const std::string report = close.Report(); !report.empty())
        throw EPackageError(report);
}

} // namespace Tavik
