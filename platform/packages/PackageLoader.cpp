#include "platform/packages/PackageLoader.h"

#include "platform/base/FileNames.h"

#include "platform/packages/PackageUnits.h"
#include "platform/packages/PackageRecords_p.h"

#include <cxxabi.h>
#include <dlfcn.h>
#include <link.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <optional>
#include <typeinfo>

namespace Tavik {

namespace {

struct TLoadedPackage {
    HMODULE Handle;
    std::string FileName;
    void (*Finalize)();
    unsigned Loads;
};

// Packages that LoadPackage opened. The lock guards the list only, never a package's
// own code, which may load and unload packages itself.
std::mutex LoadedLock;

std::vector<TLoadedPackage>& Loaded() {
    static std::vector<TLoadedPackage> list;
    return list;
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

link_map* OwnerOf(const void* address) {
    Dl_info info{};
    link_map* owner = nullptr;
    if (::dladdr1(address, &info, reinterpret_cast<void**>(&owner), RTLD_DL_LINKMAP) == 0)
        return nullptr;
    return owner;
}

// True when `address` lies in the package or in a library that was loaded with it or
// after it: the package and its new dependencies are appended to the link map, and
// such code may be gone once the package is closed.
bool LivesWithPackage(const void* address, link_map* package) {
    link_map* owner = OwnerOf(address);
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

// Runs `proc` of the package at `handle`. On failure the package's exception object is
// released before this returns (converted when it must be), so that the caller may
// close the package and then raise what is returned.
std::exception_ptr RunGuarded(void (*proc)(), HMODULE handle, const char* step, const std::string& fileName) {
    std::optional<EPackageError> converted;
    try {
        proc();
        return nullptr;
    } catch (...) {
        converted = ConvertForeignException(handle, step, fileName);
        if (!converted)
            return std::current_exception();
    }
    return std::make_exception_ptr(std::move(*converted));
}

[[noreturn]] void LoadError(const std::string& fileName, const std::string& reason) {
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
    if (!foreign)
        return std::nullopt;
    std::string message;
    try {
        throw;
    } catch (const std::exception& e) {
        message = e.what();
    } catch (...) {
    }
    std::string text = step + " of package " + fileName + " failed: " + ClassName(*type);
    if (!message.empty())
        text += ": " + message;
    return EPackageError(text);
}

HMODULE LoadPackage(const std::string& fileName) {
    TPackageInfo info;
    PackageFile::TPackageFile(fileName).Read(PackageFile::rpRecords, info);
    return LoadPackage(fileName, info);
}

HMODULE LoadPackage(const std::string& fileName, const TPackageInfo& info) {
    if (const std::string why = WhyNoSystemFileName(fileName); !why.empty())
        LoadError(fileName, why);
    if (info.InterfaceVersion != TAVIK_INTERFACE_VERSION)
        LoadError(fileName, "it was built for interface version " + std::to_string(info.InterfaceVersion) +
                                ", this library is version " + std::to_string(TAVIK_INTERFACE_VERSION));
    // A name without a folder would send dlopen searching the library path; the
    // records were read from the file in the current folder.
    const std::string path = fileName.find('/') == std::string::npos ? "./" + fileName : fileName;
    void* library = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr)
        LoadError(fileName, DlError());
    const auto handle = reinterpret_cast<HMODULE>(library);
    {
        std::lock_guard lock(LoadedLock);
        for (TLoadedPackage& p : Loaded())
            if (p.Handle == handle) {
                ++p.Loads; // dlopen counted it as well; each UnloadPackage gives one back
                return handle;
            }
    }

    // dlsym also searches the package's dependencies; an entry point counts only
    // when the package itself defines it.
    link_map* package = nullptr;
    if (::dlinfo(library, RTLD_DI_LINKMAP, &package) != 0)
        package = nullptr;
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
        ::dlclose(library);
        LoadError(fileName,
                  std::string(missing.size() == 1 ? "it has no entry point " : "it has no entry points ") +
                      EntryPointList(missing));
    }
    if (!TableMatches(getTable(), info)) {
        ::dlclose(library);
        LoadError(fileName, "its unit table does not match its records");
    }

    if (std::exception_ptr failure = RunGuarded(initialize, handle, "Initialization", fileName)) {
        ::dlclose(library);
        std::rethrow_exception(failure);
    }
    std::lock_guard lock(LoadedLock);
    Loaded().push_back({handle, fileName, finalize, 1});
    return handle;
}

void UnloadPackage(HMODULE module) {
    std::string fileName;
    void (*finalize)() = nullptr;
    {
        std::lock_guard lock(LoadedLock);
        auto& list = Loaded();
        const auto it = std::find_if(list.begin(), list.end(),
                                     [&](const TLoadedPackage& p) { return p.Handle == module; });
        if (it == list.end() || module == 0)
            throw EPackageError("Cannot unload package: handle " + std::to_string(module) +
                                " is not a loaded package");
        if (--it->Loads > 0) {
            ::dlclose(reinterpret_cast<void*>(module));
            return;
        }
        fileName = std::move(it->FileName);
        finalize = it->Finalize;
        list.erase(it);
    }
    std::exception_ptr failure = RunGuarded(finalize, module, "Finalization", fileName);
    if (::dlclose(reinterpret_cast<void*>(module)) != 0 && !failure)
        throw EPackageError("Cannot unload package " + fileName + ": " + DlError());
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace Tavik
