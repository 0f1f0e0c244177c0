/*
 * Keeps the process's one list of palette pages, which registration fills and lookups read.
 * Registration checks the whole class list, registers each class, then files it under its page. A
 * hook set up with the list takes a class off again when its table goes, so entries don't keep
 * pointers to tables that are gone.
 */
#include <tavik/platform/palette/Palette.h>

#include <algorithm>

namespace Tavik {

namespace {

void ForgetClass(const TClassInfo* classInfo);

std::vector<TPalettePage>& Pages() {
    // A class table that goes takes its class off every page; the palette asks to be told
    // before its first class arrives.
    static auto* pages = [] {
        // The list is allocated with new and not deleted, so a class table that goes during
        // process exit still finds it.
        AddClassInfoGoneHook(&ForgetClass);
        return new std::vector<TPalettePage>;
    }();
    return *pages;
}

void ForgetClass(const TClassInfo* classInfo) {
    auto& pages = Pages();
    for (TPalettePage& page : pages)
        std::erase_if(page.Entries, [&](const TPaletteEntry& e) { return e.Class == classInfo; });
    // A page that loses its last class goes too; if its name is registered again later, it starts
    // at the end.
    std::erase_if(pages, [](const TPalettePage& p) { return p.Entries.empty(); });
}

bool OnPalette(const TClassInfo* classInfo) {
    for (const TPalettePage& page : Pages())
        for (const TPaletteEntry& entry : page.Entries)
            if (entry.Class == classInfo)
                return true;
    return false;
}

template <class Range> void Register(const std::string& page, const Range& classes) {
    if (page.empty())
        throw EComponentError("Cannot register components on a palette page without a name");
    // Checking everything first means a nil third class throws before the first two are
    // registered.
    for (const TClassInfo* classInfo : classes) {
        if (classInfo == nullptr)
            throw EComponentError("Cannot register a nil class on palette page \"" + page + "\"");
        if (!classInfo->CanCreate())
            throw EComponentError("Cannot register " + classInfo->ClassName() + " on palette page \"" + page +
                                  "\": it is not a component class that can be created");
    }
    for (const TClassInfo* classInfo : classes) {
        RegisterClass(*classInfo);
        // Tested across all pages and before the page lookup, so a class already on "Samples"
        // neither moves to "Extra" nor creates it empty.
        if (OnPalette(classInfo))
            continue;
        auto& pages = Pages();
        // "samples" joins an existing "Samples", which keeps its first spelling.
        auto it = std::find_if(pages.begin(), pages.end(),
                               [&](const TPalettePage& p) { return AnsiSameText(p.Name, page); });
        if (it == pages.end())
            it = pages.insert(pages.end(), TPalettePage{page, {}});
        it->Entries.push_back(TPaletteEntry{classInfo, classInfo->ModuleFileName()});
    }
}

} // namespace

EComponentError::~EComponentError() = default;

void RegisterComponents(const std::string& page, std::initializer_list<const TClassInfo*> classes) {
    Register(page, classes);
}

void RegisterComponents(const std::string& page, const std::vector<const TClassInfo*>& classes) {
    Register(page, classes);
}

std::vector<TPalettePage> PalettePages() {
    // Returns a copy, so later registrations don't alter the caller's pages.
    return Pages();
}

const TPalettePage* FindPalettePage(std::string_view page) {
    for (const TPalettePage& p : Pages())
        if (AnsiSameText(p.Name, page))
            return &p;
    return nullptr;
}

void ClearPalette() {
    Pages().clear();
}

} // namespace Tavik
