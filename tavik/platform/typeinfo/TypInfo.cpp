/*
 * Keeps a process-wide map of class tables by C++ type and a list of classes registered by name,
 * and reads and writes published properties of objects through them. A table enters the map at the
 * end of its construction and leaves both on destruction, after which the hooks are told. Access
 * by name finds the object's table, then the property, checks its kind and calls the accessor
 * stored in it. Ordinal and object writes share helpers that refuse read-only properties and
 * rethrow an accessor's EPropertyError with the property and the object named.
 */
#include <tavik/platform/typeinfo/TypInfo.h>

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <typeindex>
#include <unordered_map>

namespace Tavik {

namespace {

// Both lists live as long as the process: tables of packages remove themselves when the
// package is closed, and tables of the library may be destroyed after other statics.
struct TClassTables {
    // Every table built so far, by the C++ type it describes, to find an object's table.
    std::unordered_map<std::type_index, const TClassInfo*> Known;
    // The class registry, in registration order.
    std::vector<const TClassInfo*> Registered;
    // Told of each table that goes.
    std::vector<TClassInfoGoneHook> GoneHooks;
};

// Allocated at the first call and never deleted, so the order in which units set up or destroy
// their statics does not matter here.
TClassTables& Tables() {
    static auto* tables = new TClassTables;
    return *tables;
}

// Words an object for error messages: a named component as "Main (TForm)", a collection item as
// "item 2 (TPart)". A component with an empty name falls through to the last form, which gives the
// class alone.
std::string Describe(const TObject* object) {
    if (object == nullptr)
        return "nil";
    const std::string cls = object->ClassName();
    if (const auto* component = dynamic_cast<const TComponent*>(object);
        component && !component->Name().empty())
        return component->Name() + " (" + cls + ")";
    if (const auto* item = dynamic_cast<const TCollectionItem*>(object))
        return "item " + IntToStr(item->Index()) + " (" + cls + ")";
    return "an object of class " + cls;
}

// Since it never returns, callers use the property right after a failed check, and switch cases
// may end in it without a break.
[[noreturn]] void Fail(const TObject* object, const TPropInfo& prop, const std::string& why) {
    throw EPropertyError("Property " + prop.Name + " of " + Describe(object) + ": " + why);
}

// The reference returned points into the class's table, so it is valid only while that table
// lives.
const TPropInfo& Find(const TObject* object, std::string_view name) {
    if (object == nullptr)
        throw EPropertyError("Cannot access property " + QuotedForMessage(name) + " of nil");
    const TClassInfo* info = GetClassInfo(object);
    if (info == nullptr)
        throw EPropertyError("Cannot access property " + QuotedForMessage(name) + " of " + Describe(object) +
                             ": its class publishes no properties");
    const TPropInfo* prop = info->FindProperty(name);
    if (prop == nullptr)
        throw EPropertyError("Property " + QuotedForMessage(name) + " does not exist on " + Describe(object));
    return *prop;
}

// `what` ends the message: a string property asked for as an ordinal gives "it is of kind string
// (string), not ordinal".
const TPropInfo& FindOfKind(const TObject* object, std::string_view name,
                            std::initializer_list<TTypeKind> kinds, const char* what) {
    const TPropInfo& prop = Find(object, name);
    if (std::find(kinds.begin(), kinds.end(), prop.Kind) == kinds.end())
        Fail(object, prop,
             std::string("it is of kind ") + TypeKindName(prop.Kind) + " (" + prop.TypeName + "), not " +
                 what);
    return prop;
}

// Has to run before a setter is called: a read-only property holds an empty std::function, and
// calling that would raise std::bad_function_call instead of EPropertyError.
void RequireWritable(const TObject* object, const TPropInfo& prop) {
    if (!prop.Writable())
        Fail(object, prop, "it is read-only");
}

// The position in EnumNames is the ordinal. Boolean properties carry the names "False" and "True",
// so "true" gives 1 for them; -1 means that no name matches.
int EnumIndex(const TPropInfo& prop, std::string_view value) {
    for (std::size_t i = 0; i < prop.EnumNames.size(); ++i)
        if (AnsiSameText(prop.EnumNames[i], value))
            return static_cast<int>(i);
    return -1;
}

std::string JoinNames(const std::vector<std::string>& names) {
    std::string out;
    for (const auto& n : names)
        out += (out.empty() ? "" : ", ") + n;
    return out;
}

// Boolean and enumeration values are checked here because the setters built in Props convert
// without a check: a Boolean one would take 5 as true. The range of an integer is left to its
// setter, which knows the C++ type.
void WriteOrd(TObject* object, const TPropInfo& prop, std::int64_t value) {
    RequireWritable(object, prop);
    if (prop.Kind == tkBoolean && value != 0 && value != 1)
        Fail(object, prop, "a Boolean is 0 or 1, not " + IntToStr(value));
    // With three value names, 0 to 2 pass and 3 is refused with "(0 to 2)".
    if (prop.Kind == tkEnumeration &&
        (value < 0 || value >= static_cast<std::int64_t>(prop.EnumNames.size())))
        Fail(object, prop,
             IntToStr(value) + " is not an ordinal of " + prop.TypeName + " (0 to " +
                 IntToStr(static_cast<std::int64_t>(prop.EnumNames.size()) - 1) + ")");
    // The setter's own message names neither property nor object. Writing 300 to a signed one-byte
    // integer raises "300 is out of the range of its type", and Fail puts "Property ... of ...: "
    // before it. Exceptions of other classes pass unchanged.
    try {
        prop.SetOrd(object, value);
    } catch (const EPropertyError& error) {
        Fail(object, prop, error.Message);
    }
}

// The name is looked up before WriteOrd tests for a setter, so an unknown name on a read-only
// property is reported as an unknown name.
void WriteEnumByName(TObject* object, const TPropInfo& prop, std::string_view value) {
    const int index = EnumIndex(prop, value);
    if (index < 0)
        Fail(object, prop,
             QuotedForMessage(value) + " is not a value of " + prop.TypeName + " (" +
                 JoinNames(prop.EnumNames) + ")");
    WriteOrd(object, prop, index);
}

// The class of `value` is tested inside the setter, which raises EPropertyError through
// WrongClass. A collection property gets no further than RequireWritable.
void WriteObject(TObject* object, const TPropInfo& prop, TObject* value) {
    RequireWritable(object, prop);
    try {
        prop.SetObject(object, value);
    } catch (const EPropertyError& error) {
        Fail(object, prop, error.Message);
    }
}

} // namespace

// As the first virtual function of its class that is not inline, each destructor anchors the
// vtable and type information here rather than in every module that uses the exception.
EPropertyError::~EPropertyError() = default;
EClassNotFound::~EClassNotFound() = default;

std::string TypeKindName(TTypeKind kind) {
    switch (kind) {
    case tkInteger:
        return "integer";
    case tkString:
        return "string";
    case tkBoolean:
        return "boolean";
    case tkEnumeration:
        return "enumeration";
    case tkStringList:
        return "string list";
    case tkCollection:
        return "collection";
    case tkComponent:
        return "component";
    case tkClass:
        return "class";
    case tkMethod:
        return "event";
    }
    // Reached only by a value outside the enumeration, since every kind returns above.
    return "kind " + IntToStr(kind);
}

// Only the setter that belongs to Kind counts. A collection is read-only as a whole even if
// SetObject were filled in.
bool TPropInfo::Writable() const {
    switch (Kind) {
    case tkInteger:
    case tkBoolean:
    case tkEnumeration:
        return static_cast<bool>(SetOrd);
    case tkString:
        return static_cast<bool>(SetStr);
    case tkStringList:
    case tkComponent:
    case tkClass:
        return static_cast<bool>(SetObject);
    case tkCollection:
        return false;
    case tkMethod:
        return static_cast<bool>(SetMethod);
    }
    return false;
}

namespace Props::Detail {

// Gives only the tail of a message, such as "it takes a TStringList, not nil" for a null value;
// WriteObject catches it and adds the property and the object. Code that calls the accessor
// directly sees the short form.
void WrongClass(const std::string& property, const std::string& expected, const TObject* value) {
    throw EPropertyError("it takes a " + expected + ", not " + Describe(value));
}

void OutOfRange(const std::string& property, std::int64_t value) {
    throw EPropertyError(IntToStr(value) + " is out of the range of its type");
}

} // namespace Props::Detail

// FAll holds pointers: inherited entries lead into the FOwn of an ancestor, the others into this
// table's FOwn. FOwn must therefore not change size after this, and the parent table must outlive
// this one.
TClassInfo::TClassInfo(std::string className, const std::type_info& type, bool (*isInstance)(const TObject*),
                       const TClassInfo* parent, std::vector<TPropInfo> properties, TComponentFactory factory)
    : FClassName(std::move(className)), FType(&type), FIsInstance(isInstance), FParent(parent),
      FOwn(std::move(properties)), FFactory(factory) {
    if (FParent != nullptr)
        FAll = FParent->FAll;
    for (std::size_t i = 0; i < FOwn.size(); ++i) {
        TPropInfo& prop = FOwn[i];
        prop.Owner = this;
        // Without this test a second own property of the same name would pass for an override
        // below and take the slot the first has just filled.
        for (std::size_t j = 0; j < i; ++j)
            if (AnsiSameText(FOwn[j].Name, prop.Name))
                throw EPropertyError("Class " + FClassName + " publishes property " + prop.Name + " twice");
        auto inherited = std::find_if(FAll.begin(), FAll.end(),
                                      [&](const TPropInfo* p) { return AnsiSameText(p->Name, prop.Name); });
        // An override keeps the inherited position: a parent list of Name, Tag and own properties
        // Tag, Caption give Name, the new Tag, Caption.
        if (inherited != FAll.end())
            *inherited = &prop;
        else
            FAll.push_back(&prop);
    }
    // Done last, so a constructor that throws leaves no pointer to a dead table in the map. A
    // later table of the same type replaces the earlier one.
    Tables().Known[std::type_index(type)] = this;
}

TClassInfo::~TClassInfo() {
    auto& tables = Tables();
    // The entry may by now belong to another table built for the same type, which has to stay.
    if (auto it = tables.Known.find(std::type_index(*FType)); it != tables.Known.end() && it->second == this)
        tables.Known.erase(it);
    // Goes before the hooks, so that a hook asking the registry no longer gets this table. The
    // members are still alive while the hooks run, so they may read its name and properties.
    UnRegisterClass(*this);
    for (TClassInfoGoneHook hook : tables.GoneHooks)
        hook(this);
}

// Compares the addresses of tables, not their names, and counts a table as inheriting from itself.
bool TClassInfo::InheritsFrom(const TClassInfo& other) const {
    for (const TClassInfo* c = this; c != nullptr; c = c->FParent)
        if (c == &other)
            return true;
    return false;
}

// The test that MakeClassInfo supplies is a dynamic_cast, so it also holds for objects of derived
// classes that have no table.
bool TClassInfo::IsInstance(const TObject* object) const {
    return object != nullptr && FIsInstance(object);
}

TComponent* TClassInfo::Create(TComponent* owner) const {
    if (FFactory == nullptr)
        throw EPropertyError("Cannot create a " + FClassName + " by its class name: it is not a component " +
                             "class that can be placed on a form");
    return FFactory(owner);
}

// At most one entry can match, because the constructor refuses duplicates and lets an override
// replace the inherited entry.
const TPropInfo* TClassInfo::FindProperty(std::string_view name) const {
    for (const TPropInfo* p : FAll)
        if (AnsiSameText(p->Name, name))
            return p;
    return nullptr;
}

std::string TClassInfo::ImageResourceName() const {
    return UpperCase(FClassName);
}

std::string TClassInfo::ModuleFileName() const {
    // The instance test is code of the module that built the table.
    Dl_info info{};
    // dladdr returns 0 when no loaded module contains the address; the executable's name is the
    // answer then.
    if (dladdr(reinterpret_cast<const void*>(FIsInstance), &info) != 0 && info.dli_fname != nullptr &&
        info.dli_fname[0] != '\0') {
        // A package is loaded from its open file, by the descriptor's name: the file's own
        // name is what the descriptor leads to.
        static constexpr char byDescriptor[] = "/proc/self/fd/";
        // sizeof counts the terminating zero, so one less compares exactly the prefix.
        if (std::strncmp(info.dli_fname, byDescriptor, sizeof byDescriptor - 1) == 0) {
            char target[4096];
            // readlink adds no terminating zero and cuts a long target without an error. The
            // length is therefore passed on, and a completely filled buffer is treated as a cut
            // name; in that case, or on failure, the descriptor's path itself is returned.
            const ssize_t n = ::readlink(info.dli_fname, target, sizeof target);
            if (n > 0 && static_cast<std::size_t>(n) < sizeof target)
                return std::string(target, static_cast<std::size_t>(n));
        }
        return info.dli_fname;
    }
    return Application.ExeName();
}

// The table is built at the first call, and until then GetClassInfo cannot find it for any
// component.
template <> const TClassInfo& ClassInfoOf<TComponent>() {
    static const auto info =
        MakeClassInfo<TComponent>("TComponent", nullptr,
                                  {
                                      Props::String("Name", &TComponent::Name, &TComponent::SetName),
                                      Props::Integer("Tag", &TComponent::Tag, &TComponent::SetTag),
                                  });
    return *info;
}

// Though it is empty, once built it is the table that GetClassInfo falls back on for items whose
// class has none.
template <> const TClassInfo& ClassInfoOf<TCollectionItem>() {
    static const auto info = MakeClassInfo<TCollectionItem>("TCollectionItem", nullptr, {});
    return *info;
}

// Names are compared without regard to case because GetClass looks them up that way: "TPart" and
// "TPART" could not be told apart. Only the pointer is kept; the table's destructor takes it out
// again.
void RegisterClass(const TClassInfo& classInfo) {
    auto& registered = Tables().Registered;
    for (const TClassInfo* c : registered) {
        if (c == &classInfo)
            return;
        if (AnsiSameText(c->ClassName(), classInfo.ClassName()))
            throw EPropertyError("A class named " + classInfo.ClassName() + " is registered already");
    }
    registered.push_back(&classInfo);
}

// Stops at the first class that fails; those before it stay registered.
void RegisterClasses(std::initializer_list<const TClassInfo*> classes) {
    for (const TClassInfo* c : classes) {
        if (c == nullptr)
            throw EPropertyError("Cannot register a nil class");
        RegisterClass(*c);
    }
}

// Also called by the destructor of tables that were never registered; the range to erase is empty
// then.
void UnRegisterClass(const TClassInfo& classInfo) {
    auto& registered = Tables().Registered;
    registered.erase(std::remove(registered.begin(), registered.end(), &classInfo), registered.end());
}

const TClassInfo* GetClass(std::string_view className) {
    for (const TClassInfo* c : Tables().Registered)
        if (AnsiSameText(c->ClassName(), className))
            return c;
    return nullptr;
}

const TClassInfo& FindClass(std::string_view className) {
    if (const TClassInfo* c = GetClass(className))
        return *c;
    throw EClassNotFound("Class " + std::string(className) +
                         " not found: no class of that name is registered");
}

// Returns a copy, so the caller may register or remove classes while walking it. The pointers in
// it still die with their tables.
std::vector<const TClassInfo*> RegisteredClasses() {
    return Tables().Registered;
}

// A null hook is ignored, and a repeated one is not added, so each hook runs once per destroyed
// table.
void AddClassInfoGoneHook(TClassInfoGoneHook hook) {
    auto& hooks = Tables().GoneHooks;
    if (hook != nullptr && std::find(hooks.begin(), hooks.end(), hook) == hooks.end())
        hooks.push_back(hook);
}

const TClassInfo* GetClassInfo(const TObject* object) {
    if (object == nullptr)
        return nullptr;
    const auto& known = Tables().Known;
    // typeid on the dereferenced object gives its actual class, not TObject, so a class with its
    // own table is found by a single lookup.
    if (auto it = known.find(std::type_index(typeid(*object))); it != known.end())
        return it->second;
    // A class without a table of its own (a plug-in's subclass of a framework class) shows
    // the table of its nearest base that has one.
    const TClassInfo* best = nullptr;
    int bestDepth = -1;
    // The map has no useful order and several ancestors can match, so every table is tried and the
    // one with the longest parent chain wins.
    for (const auto& [type, info] : known) {
        if (!info->IsInstance(object))
            continue;
        int depth = 0;
        for (const TClassInfo* c = info->Parent(); c != nullptr; c = c->Parent())
            ++depth;
        // TComponent's table has depth 0 and a table with it as parent has depth 1, so an object
        // that is an instance of both gets the second. The start at -1 lets a root table win when
        // it alone matches.
        if (depth > bestDepth) {
            best = info;
            bestDepth = depth;
        }
    }
    return best;
}

// Null stands for a nil object, a class without a table and an unknown name alike; Find tells
// these apart.
const TPropInfo* GetPropInfo(const TObject* object, std::string_view name) {
    const TClassInfo* info = GetClassInfo(object);
    return info != nullptr ? info->FindProperty(name) : nullptr;
}

const std::vector<const TPropInfo*>& GetPropList(const TObject* object) {
    const TClassInfo* info = GetClassInfo(object);
    if (info == nullptr)
        throw EPropertyError("Cannot list the properties of " + Describe(object) +
                             ": its class publishes no properties");
    return info->Properties();
}

bool IsPublishedProp(const TObject* object, std::string_view name) {
    return GetPropInfo(object, name) != nullptr;
}

std::int64_t GetOrdProp(TObject* object, std::string_view name) {
    return FindOfKind(object, name, {tkInteger, tkBoolean, tkEnumeration}, "ordinal").GetOrd(object);
}

void SetOrdProp(TObject* object, std::string_view name, std::int64_t value) {
    WriteOrd(object, FindOfKind(object, name, {tkInteger, tkBoolean, tkEnumeration}, "ordinal"), value);
}

std::string GetStrProp(TObject* object, std::string_view name) {
    return FindOfKind(object, name, {tkString}, "a string").GetStr(object);
}

// The setter is called without a catch, so whatever it raises reaches the caller as it is.
void SetStrProp(TObject* object, std::string_view name, const std::string& value) {
    const TPropInfo& prop = FindOfKind(object, name, {tkString}, "a string");
    RequireWritable(object, prop);
    prop.SetStr(object, value);
}

std::string GetEnumProp(TObject* object, std::string_view name) {
    const TPropInfo& prop = FindOfKind(object, name, {tkEnumeration, tkBoolean}, "an enumeration");
    const std::int64_t ordinal = prop.GetOrd(object);
    // A getter can return an ordinal that has no name; with two names, 5 comes back as the text
    // "5" instead of reading past the list.
    if (ordinal >= 0 && ordinal < static_cast<std::int64_t>(prop.EnumNames.size()))
        return prop.EnumNames[static_cast<std::size_t>(ordinal)];
    return IntToStr(ordinal);
}

void SetEnumProp(TObject* object, std::string_view name, std::string_view value) {
    WriteEnumByName(object, FindOfKind(object, name, {tkEnumeration, tkBoolean}, "an enumeration"), value);
}

TObject* GetObjectProp(TObject* object, std::string_view name) {
    return FindOfKind(object, name, {tkStringList, tkCollection, tkComponent, tkClass}, "an object")
        .GetObject(object);
}

// Collections are accepted as a kind here, so the refusal comes from WriteObject as "it is
// read-only".
void SetObjectProp(TObject* object, std::string_view name, TObject* value) {
    WriteObject(object,
                FindOfKind(object, name, {tkStringList, tkCollection, tkComponent, tkClass}, "an object"),
                value);
}

bool IsEventAssigned(TObject* object, std::string_view name) {
    return FindOfKind(object, name, {tkMethod}, "an event").IsAssigned(object);
}

// std::any_cast matches the exact type: a bare lambda in `handler` is refused even where the
// event's std::function could be made from it.
void SetMethodProp(TObject* object, std::string_view name, const std::any& handler) {
    const TPropInfo& prop = FindOfKind(object, name, {tkMethod}, "an event");
    RequireWritable(object, prop);
    try {
        prop.SetMethod(object, handler);
    } catch (const EPropertyError& error) {
        Fail(object, prop, error.Message);
    }
}

std::string GetPropValue(TObject* object, std::string_view name) {
    const TPropInfo& prop = Find(object, name);
    switch (prop.Kind) {
    case tkInteger:
        return IntToStr(prop.GetOrd(object));
    case tkString:
        return prop.GetStr(object);
    case tkBoolean:
    case tkEnumeration:
        return GetEnumProp(object, prop.Name);
    case tkStringList:
        // The cast rests on Kind: the StringList maker takes only getters that return a
        // TStringList reference, so the pointer is neither null nor of another class.
        return static_cast<TStringList*>(prop.GetObject(object))->Text();
    case tkComponent: {
        const auto* component = static_cast<TComponent*>(prop.GetObject(object));
        return component != nullptr ? component->Name() : std::string();
    }
    case tkCollection:
    case tkClass: {
        // Shows the actual class of the value, which may derive from the declared one; the
        // declared name serves only when there is no object.
        const TObject* value = prop.GetObject(object);
        return "(" + (value != nullptr ? value->ClassName() : prop.TypeName) + ")";
    }
    case tkMethod:
        return prop.IsAssigned(object) ? "(assigned)" : "";
    }
    return {};
}

void SetPropValue(TObject* object, std::string_view name, const std::string& value) {
    const TPropInfo& prop = Find(object, name);
    switch (prop.Kind) {
    case tkInteger: {
        std::int64_t number = 0;
        const char* end = value.data() + value.size();
        const auto [at, error] = std::from_chars(value.data(), end, number);
        // from_chars skips no blanks and takes no plus sign, so "-3" passes while " 3" and "+3"
        // fail. For "12x" it stops at the x, which the comparison with `end` catches, and a number
        // too large for 64 bits sets `error`.
        if (value.empty() || error != std::errc() || at != end)
            Fail(object, prop, QuotedForMessage(value) + " is not a whole number");
        WriteOrd(object, prop, number);
        return;
    }
    case tkString:
        RequireWritable(object, prop);
        prop.SetStr(object, value);
        return;
    case tkBoolean:
    case tkEnumeration:
        WriteEnumByName(object, prop, value);
        return;
    case tkStringList: {
        // This list is gone when the case returns, so the setter has to copy the lines and not
        // keep the address.
        TStringList lines;
        lines.SetText(value);
        WriteObject(object, prop, &lines);
        return;
    }
    case tkComponent: {
        // Tested before the search, so a read-only property is reported as such and not as a
        // missing component. An empty text skips the search and writes nullptr.
        RequireWritable(object, prop);
        TComponent* target = nullptr;
        if (!value.empty()) {
            TComponent* root = GetLookupRoot(object);
            // The root is compared by its own name first, since FindComponent is asked only about
            // the components of the root.
            if (root != nullptr)
                target = AnsiSameText(root->Name(), value) ? root : root->FindComponent(value);
            if (target == nullptr)
                Fail(object, prop,
                     "there is no component named " + QuotedForMessage(value) +
                         (root != nullptr ? " on " + Describe(root)
                                          : std::string(" (the object has no root)")));
        }
        WriteObject(object, prop, target);
        return;
    }
    case tkCollection:
        Fail(object, prop, "a collection is not written as text; write the properties of its items");
    case tkClass:
        Fail(object, prop, "a " + prop.TypeName + " is not written as text; assign one with SetObjectProp");
    case tkMethod:
        // Text can only clear an event: "(assigned)", as GetPropValue returns it, is refused here
        // like any other name.
        if (!value.empty())
            Fail(object, prop,
                 "cannot bind handler " + QuotedForMessage(value) +
                     " by name here; assign one with SetMethodProp");
        RequireWritable(object, prop);
        prop.SetMethod(object, std::any());
        return;
    }
}

// Follows GetOwner from an object that is not a component until it meets one. Null, an object that
// is not a TPersistent, or a chain that ends without a component gives nullptr.
TComponent* GetLookupRoot(const TObject* object) {
    const auto* persistent = dynamic_cast<const TPersistent*>(object);
    while (persistent != nullptr) {
        // Goes up one owner only: for a button owned by a form that the application owns, the root
        // is the form. A component without an owner is its own root.
        if (const auto* component = dynamic_cast<const TComponent*>(persistent))
            return component->Owner() != nullptr ? component->Owner() : const_cast<TComponent*>(component);
        persistent = persistent->GetOwner();
    }
    return nullptr;
}

} // namespace Tavik
