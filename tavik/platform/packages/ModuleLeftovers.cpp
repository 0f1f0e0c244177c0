#include <tavik/platform/packages/ModuleLeftovers.h>

#include <tavik/platform/components/Component.h>
#include <tavik/platform/components/ModuleCode.h>
#include <tavik/platform/packagefiles/PackageFile_i.h>
#include <tavik/platform/packages/LoadedObject_p.h>
#include <tavik/platform/packages/ModuleLeftovers_i.h>

#include <cxxabi.h>
#include <dlfcn.h>
#include <elf.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

namespace Tavik {

namespace {

std::string Demangled(const char* name) {
    if (*name == '*')
        ++name;
    int status = 0;
    char* readable = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    std::string result = (status == 0 && readable != nullptr) ? readable : name;
    std::free(readable);
    return result;
}

std::string Joined(const std::vector<std::string>& items) {
    std::string text;
    for (const std::string& item : items)
        text += (text.empty() ? "" : ", ") + item;
    return text;
}

TUnloadBlockers ReadBlockers(const std::string& fileName, const std::string& openName) {
    PackageFile::TPackageFile file(fileName, openName);
    TUnloadBlockers blockers;
    blockers.NoDelete = (file.ReadDynamicValue(DT_FLAGS_1) & DF_1_NODELETE) != 0;
    blockers.SoName = file.ReadDynamicText(DT_SONAME);
    // The dynamic symbols decide what the loader sees; the full table, when the file has
    // one, also names the hidden thread-local objects.
    for (const std::uint32_t table : {std::uint32_t{SHT_DYNSYM}, std::uint32_t{SHT_SYMTAB}}) {
        for (const PackageFile::TPackageFile::TSymbol& s : file.ReadSymbols(table)) {
            if (s.Name.empty())
                continue;
            std::vector<std::string>* list = nullptr;
            if (s.Defined && s.Binding == STB_GNU_UNIQUE)
                list = &blockers.UniqueSymbols;
            else if (s.Defined && s.Type == STT_TLS)
                list = &blockers.ThreadLocalObjects;
            else if (!s.Defined && (s.Name == "__cxa_thread_atexit" || s.Name == "__cxa_thread_atexit_impl"))
                list = &blockers.ThreadLocalDestructors;
            if (list == nullptr)
                continue;
            std::string name = list == &blockers.ThreadLocalDestructors ? s.Name : Demangled(s.Name.c_str());
            if (std::find(list->begin(), list->end(), name) == list->end())
                list->push_back(std::move(name));
        }
    }
    // In name order: the symbol tables' order differs from one build of a package to another.
    for (std::vector<std::string>* list :
         {&blockers.UniqueSymbols, &blockers.ThreadLocalObjects, &blockers.ThreadLocalDestructors})
        std::sort(list->begin(), list->end());
    return blockers;
}

// The mapped segments of one loaded object, found once for a close.
class TSegments {
public:
    explicit TSegments(const link_map* map) : FMap(map) {
        if (map == nullptr)
            return;
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 36))
        // The object's own program headers, without a walk over every loaded object
        // (RTLD_DI_PHDR is an enumerator, not a macro, so its glibc version decides).
        const ElfW(Phdr)* headers = nullptr;
        const int count = ::dlinfo(const_cast<link_map*>(map), RTLD_DI_PHDR, &headers);
        if (count > 0 && headers != nullptr) {
            FRanges.reserve(static_cast<std::size_t>(count)); // one allocation for all segments
            Add(map->l_addr, headers, count);
            return;
        }
#endif
        ::dl_iterate_phdr(&TSegments::Collect, this);
    }

    bool Holds(const void* address) const {
        const auto a = reinterpret_cast<std::uintptr_t>(address);
        // Most addresses a walk tests lie in other objects: the span of all segments
        // answers for them.
        if (a < FLow || a >= FHigh)
            return false;
        return std::any_of(
            FRanges.begin(), FRanges.end(),
            [a](const std::pair<std::uintptr_t, std::uintptr_t>& r) { return a >= r.first && a < r.second; });
    }
    bool Empty() const {
        return FRanges.empty();
    }

private:
    void Add(std::uintptr_t base, const ElfW(Phdr) * headers, int count) {
        for (int i = 0; i < count; ++i) {
            const ElfW(Phdr)& p = headers[i];
            if (p.p_type != PT_LOAD)
                continue;
            const std::uintptr_t low = base + p.p_vaddr;
            const std::uintptr_t high = low + p.p_memsz;
            FRanges.emplace_back(low, high);
            FLow = std::min(FLow, low);
            FHigh = std::max(FHigh, high);
        }
    }
    static int Collect(dl_phdr_info* info, std::size_t, void* data) {
        auto* self = static_cast<TSegments*>(data);
        if (info->dlpi_addr != self->FMap->l_addr || info->dlpi_name == nullptr ||
            self->FMap->l_name == nullptr || std::strcmp(info->dlpi_name, self->FMap->l_name) != 0)
            return 0;
        self->Add(info->dlpi_addr, info->dlpi_phdr, info->dlpi_phnum);
        return 1;
    }

    const link_map* FMap;
    std::vector<std::pair<std::uintptr_t, std::uintptr_t>> FRanges;
    std::uintptr_t FLow = UINTPTR_MAX; // the span of FRanges
    std::uintptr_t FHigh = 0;
};

const link_map* LinkMapOf(std::uintptr_t module) {
    link_map* map = nullptr;
    if (::dlinfo(reinterpret_cast<void*>(module), RTLD_DI_LINKMAP, &map) != 0)
        return nullptr;
    return map;
}

// A loaded object's name as a file: a package's /proc/self/fd name stands for the file it
// was opened from.
std::string FileNameOf(const char* loaderName) {
    if (loaderName == nullptr || *loaderName == '\0')
        return "the program";
    const std::string name = loaderName;
    if (name.rfind("/proc/self/fd/", 0) != 0)
        return name;
    char target[4096];
    const ssize_t n = ::readlink(loaderName, target, sizeof target - 1);
    return n > 0 ? "package " + std::string(target, static_cast<std::size_t>(n)) : name;
}

const void* VtableOf(const void* object) {
    const void* vtable = nullptr;
    std::memcpy(&vtable, object, sizeof vtable);
    return vtable;
}

// One walk over the live components for one package.
class TFinder final : public TModuleCodeVisitor {
public:
    explicit TFinder(const TSegments& segments) : FSegments(segments) {}

    bool InModule(const std::type_info& type, const void* code) const override {
        return FSegments.Holds(&type) || (code != nullptr && FSegments.Holds(code));
    }
    void HandlerCleared(const TComponent& holder, const std::string& name) override {
        const std::string who = holder.Name().empty() ? "an unnamed " + holder.ClassName() : holder.Name();
        Cleared.push_back(name + " of " + who + " (" + holder.ClassName() + ")");
    }
    bool HeldObject(const TComponent&, const std::type_info& type, const void* object, const char*) override {
        if (!OfModule(type, object))
            return false;
        Count(type);
        return true;
    }
    void Keep(std::shared_ptr<void> callable) override { Callables.push_back(std::move(callable)); }

    bool OfModule(const std::type_info& type, const void* object) const {
        return FSegments.Holds(&type) || FSegments.Holds(VtableOf(object));
    }
    void Count(const std::type_info& type) {
        for (auto& [known, count] : Classes)
            if (*known == type) {
                ++count;
                return;
            }
        Classes.emplace_back(&type, 1);
    }

    static void Visit(TComponent* component, void* context) {
        auto* self = static_cast<TFinder*>(context);
        // The component's own class first: its handlers and objects go with it.
        const std::type_info& type = typeid(*component);
        if (self->OfModule(type, component))
            self->Count(type);
        else
            component->VisitModuleCode(*self);
    }

    std::vector<std::pair<const std::type_info*, int>> Classes;
    std::vector<std::string> Cleared;
    std::vector<std::shared_ptr<void>> Callables;

private:
    const TSegments& FSegments;
};

std::atomic<bool> CheckOn{true};
std::atomic<PackageLoading::TLeftoverHook> Hook{nullptr};

// The hook's view of the segments.
class THookSegments final : public PackageLoading::TPackageSegments {
public:
    explicit THookSegments(const TSegments& segments) : FSegments(segments) {}
    bool Holds(const void* address) const override { return FSegments.Holds(address); }

private:
    const TSegments& FSegments;
};

// What keeps the package of `segments` mapped: the live objects of its classes `finder`
// found, then what the hook finds; "" when nothing.
std::string KeptBy(const TFinder& finder, const TSegments& segments);

// A package that did not leave memory when it was unloaded.
struct TLingering {
    std::uintptr_t Handle = 0; ///< its handle while it is kept open on purpose; 0 once it was closed
    std::string FileName;
    std::string LoaderName;
    int Fd = -1;
    std::uint64_t Device = 0;
    std::uint64_t Inode = 0;
    const void* Inside = nullptr; ///< an address inside its mapping
    std::string Why;
};

std::mutex LingeringLock;

std::vector<TLingering>& Lingering() {
    static std::vector<TLingering> list;
    return list;
}

// Keeps the record of a package that stays in memory; `handle` is its handle while it is
// kept open on purpose.
void Linger(std::uintptr_t handle, const std::string& fileName, int fd, const void* inside, std::string why) {
    struct stat st {};
    const bool known = ::fstat(fd, &st) == 0;
    const std::lock_guard lock(LingeringLock);
    Lingering().push_back({handle, fileName, PackageLoading::LoaderNameOf(fd), fd,
                           known ? static_cast<std::uint64_t>(st.st_dev) : 0,
                           known ? static_cast<std::uint64_t>(st.st_ino) : 0, inside, std::move(why)});
}

// Walks the live components for the module of `finder`; the handlers it takes out of them
// go with the walk, their code is still mapped.
void FindLeftovers(TFinder& finder) {
    TComponent::ForEachLive(&TFinder::Visit, &finder);
    finder.Callables.clear();
}

const void* AddressInside(std::uintptr_t module) {
    const link_map* map = LinkMapOf(module);
    return map != nullptr ? map->l_ld : nullptr;
}

// Whether the object the loader knew as `loaderName` still holds `inside`.
bool StillMapped(const void* inside, const std::string& loaderName) {
    if (inside == nullptr)
        return false;
    const link_map* owner = PackageLoading::ObjectAt(inside);
    return owner != nullptr && owner->l_name != nullptr && loaderName == owner->l_name;
}

// The loaded objects that require the library whose DT_SONAME is `soName`, by the names the
// dynamic loader or the package loader knows them.
std::vector<std::string> ObjectsNeeding(const std::string& soName) {
    struct TSearch {
        const std::string* SoName;
        std::vector<std::string> Found;
    } search{&soName, {}};
    if (soName.empty())
        return {};
    ::dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* data) {
            auto* s = static_cast<TSearch*>(data);
            const ElfW(Dyn)* dynamic = nullptr;
            for (int i = 0; i < info->dlpi_phnum; ++i)
                if (info->dlpi_phdr[i].p_type == PT_DYNAMIC)
                    dynamic =
                        reinterpret_cast<const ElfW(Dyn)*>(info->dlpi_addr + info->dlpi_phdr[i].p_vaddr);
            if (dynamic == nullptr)
                return 0;
            std::uintptr_t strtab = 0;
            for (const ElfW(Dyn)* d = dynamic; d->d_tag != DT_NULL; ++d)
                if (d->d_tag == DT_STRTAB)
                    strtab = d->d_un.d_ptr;
            if (strtab == 0)
                return 0;
            // The loader relocates the entry in place where the dynamic section is writable.
            if (strtab < info->dlpi_addr)
                strtab += info->dlpi_addr;
            for (const ElfW(Dyn)* d = dynamic; d->d_tag != DT_NULL; ++d)
                if (d->d_tag == DT_NEEDED &&
                    *s->SoName == reinterpret_cast<const char*>(strtab + d->d_un.d_val)) {
                    s->Found.push_back(FileNameOf(info->dlpi_name));
                }
            return 0;
        },
        &search);
    return search.Found;
}

std::string ClassList(const std::vector<std::pair<const std::type_info*, int>>& classes) {
    std::vector<std::string> parts;
    for (const auto& [type, count] : classes)
        parts.push_back(std::to_string(count) + (count == 1 ? " object of class " : " objects of class ") +
                        Demangled(type->name()));
    return Joined(parts);
}

std::string KeptBy(const TFinder& finder, const TSegments& segments) {
    std::vector<std::string> parts;
    if (!finder.Classes.empty())
        parts.push_back(ClassList(finder.Classes) + " still alive");
    if (const PackageLoading::TLeftoverHook hook = Hook.load())
        hook(THookSegments(segments), parts);
    return Joined(parts);
}

} // namespace

TModuleCodeVisitor::~TModuleCodeVisitor() = default;

TUnloadBlockers ReadUnloadBlockers(const std::string& fileName) {
    return ReadBlockers(fileName, {});
}

std::vector<std::string> DescribeUnloadBlockers(const TUnloadBlockers& blockers) {
    std::vector<std::string> lines;
    if (!blockers.UniqueSymbols.empty())
        lines.push_back("unique symbols (built without -fno-gnu-unique): " + Joined(blockers.UniqueSymbols));
    if (blockers.NoDelete)
        lines.emplace_back("the NODELETE flag (linked with -z nodelete)");
    if (!blockers.ThreadLocalDestructors.empty())
        lines.push_back(
            "thread-local objects with destructors (" + Joined(blockers.ThreadLocalDestructors) + ")" +
            (blockers.ThreadLocalObjects.empty() ? "" : ": " + Joined(blockers.ThreadLocalObjects)));
    return lines;
}

namespace PackageLoading {

void SetLeftoverCheck(bool on) noexcept {
    CheckOn = on;
}

TLeftoverHook SetLeftoverHook(TLeftoverHook hook) noexcept {
    return Hook.exchange(hook);
}

struct TModuleClose::TState {
    std::uintptr_t Module;
    std::string FileName;
    int Fd;
    const void* Inside;
    std::string Kept;    ///< why the package is kept open on purpose
    std::string Cleared; ///< the handlers that were cleared
    std::string Stays;   ///< why the dynamic loader keeps it after the close
};

TModuleClose::TModuleClose(std::uintptr_t module, std::string fileName, int fd)
    : F(new TState{module, std::move(fileName), fd, AddressInside(module), {}, {}, {}}) {}

TModuleClose::~TModuleClose() = default;

bool TModuleClose::MayClose() {
    if (!CheckOn)
        return true;
    const TSegments segments(LinkMapOf(F->Module));
    if (segments.Empty())
        return true;
    TFinder finder(segments);
    FindLeftovers(finder);
    if (!finder.Cleared.empty())
        F->Cleared = "its handlers were cleared on components that outlive it: " + Joined(finder.Cleared);
    F->Kept = KeptBy(finder, segments);
    if (F->Kept.empty())
        return true;
    Linger(F->Module, F->FileName, F->Fd, F->Inside, F->Kept);
    return false;
}

bool TModuleClose::Closed(bool closed) noexcept {
    const std::string loaderName = LoaderNameOf(F->Fd);
    if (!StillMapped(F->Inside, loaderName)) {
        ::close(F->Fd);
        return true;
    }
    // The loader keeps the package: its descriptor stays open, so that the loader's name of
    // it is never given to another file, and what the file and the loader show is the reason.
    try {
        std::vector<std::string> reasons;
        TUnloadBlockers blockers;
        try {
            blockers = ReadBlockers(F->FileName, loaderName);
            reasons = DescribeUnloadBlockers(blockers);
        } catch (const EPackageError&) {
        }
        for (const std::string& user : ObjectsNeeding(blockers.SoName))
            reasons.push_back("it is required by " + user);
        if (!closed)
            reasons.emplace_back("the dynamic loader refused to close it");
        F->Stays =
            reasons.empty() ? "the dynamic loader keeps it, for no reason its file shows" : Joined(reasons);
        Linger(0, F->FileName, F->Fd, F->Inside, "the dynamic loader kept it: " + F->Stays);
    } catch (...) {
        // Out of memory: the descriptor stays open all the same.
    }
    return false;
}

std::string TModuleClose::Report() const {
    std::string text;
    if (!F->Kept.empty())
        text = "Package " + F->FileName + " stays loaded: " + F->Kept;
    else if (!F->Stays.empty())
        text = "Package " + F->FileName + " stays in memory after it was closed: " + F->Stays;
    if (!F->Cleared.empty())
        text += (text.empty() ? "Package " + F->FileName + " left code behind: " : "; ") + F->Cleared;
    return text;
}

std::string WhyStillInMemory(std::uint64_t device, std::uint64_t inode) {
    if (device == 0 && inode == 0)
        return {};
    const std::lock_guard lock(LingeringLock);
    auto& list = Lingering();
    for (auto it = list.begin(); it != list.end();) {
        if (it->Device != device || it->Inode != inode) {
            ++it;
            continue;
        }
        if (it->Handle != 0) {
            // Kept for its objects: closed once none remains.
            const TSegments segments(LinkMapOf(it->Handle));
            TFinder finder(segments);
            FindLeftovers(finder);
            if (const std::string kept = KeptBy(finder, segments); !kept.empty())
                return "an earlier load of it is still in memory: " + kept;
            ::dlclose(reinterpret_cast<void*>(it->Handle));
            it->Handle = 0;
        }
        if (StillMapped(it->Inside, it->LoaderName))
            return "an earlier load of it is still in memory: " + it->Why;
        ::close(it->Fd);
        it = list.erase(it);
    }
    return {};
}

} // namespace PackageLoading

} // namespace Tavik
