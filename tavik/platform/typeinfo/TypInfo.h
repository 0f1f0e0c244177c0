#pragma once

/// \file
/// Published properties and the class registry.
///
/// Every component class that a development environment or a form file knows has one
/// TClassInfo: its name, its parent class, a factory that makes an instance with an
/// owner, and its published properties in declared order, the inherited ones first. The
/// properties of an object are listed, read and written by name through the functions
/// at the end of this header, which find the object's table by its class.
///
/// A class's table is reached with ClassInfoOf<T>(); the unit that defines the class
/// defines the table (an explicit specialisation beside the class) and builds it with
/// the property makers of namespace Tavik::Props on first use, so that nothing runs
/// when a package is merely loaded:
///
///     template <> const TClassInfo& ClassInfoOf<TGreeter>() {
///         static const auto info = MakeClassInfo<TGreeter>("TGreeter", &ClassInfoOf<TComponent>(), {
///             Props::String("Greeting", &TGreeter::Greeting, &TGreeter::SetGreeting),
///         });
///         return *info;
///     }

#include <tavik/platform/base/Export.h>
#include <tavik/platform/base/SysUtils.h>
#include <tavik/platform/components/Collection.h>
#include <tavik/platform/components/Component.h>
#include <tavik/platform/containers/StringList.h>

#include <any>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

namespace Tavik {

class TClassInfo;

/// A property that does not exist, a value a property cannot take, or a class that is unknown.
class TAVIK_API EPropertyError : public Exception {
public:
    using Exception::Exception;
    ~EPropertyError() override;
};

/// A class name that the class registry does not hold.
class TAVIK_API EClassNotFound : public Exception {
public:
    using Exception::Exception;
    ~EClassNotFound() override;
};

/// What a published property holds.
enum TTypeKind : std::uint8_t {
    tkInteger,     ///< a whole number
    tkString,      ///< a text
    tkBoolean,     ///< False or True
    tkEnumeration, ///< one of the values that EnumNames names, held by ordinal
    tkStringList,  ///< a TStringList the object owns; a write copies the given list's contents
    tkCollection,  ///< a TCollection the object owns; its items have the table ItemClass
    tkComponent,   ///< a reference to another component, not owned
    tkClass,       ///< a persistent object the object owns (a bitmap); a write copies into it
    tkMethod,      ///< an event: a handler of the type TypeName, assigned or not
};

/// The lower-case name of a kind ("integer", "string", "boolean", "enumeration", "string list",
/// "collection", "component", "class", "event").
TAVIK_API std::string TypeKindName(TTypeKind kind);

/// One published property: its name, kind and type, and how to read and write it on an
/// object of the class that declares it. Built by the makers in namespace Props.
struct TAVIK_API TPropInfo {
    std::string Name;           ///< the property's name, as forms and the palette spell it
    TTypeKind Kind = tkInteger; ///< what kind of value it holds; picks the accessors below
    /// The declared type: "Integer", "string", "TFileName", "Boolean", "TPathSaveType",
    /// "TStringList", "TAppObjects", "TComponent", "TBitmap", "TServiceCallEvent", ...
    std::string TypeName;
    /// tkEnumeration: the value names in ordinal order.
    std::vector<std::string> EnumNames;
    /// tkCollection: the table of the collection's items.
    const TClassInfo* ItemClass = nullptr;
    /// The class that declares the property.
    const TClassInfo* Owner = nullptr;

    // Accessors. They take an object of the declaring class; the free functions below pass
    // only such objects, since they find the property in the object's own table. Which ones
    // are set depends on Kind; a missing setter makes the property read-only.

    /// tkInteger, tkBoolean, tkEnumeration.
    std::function<std::int64_t(TObject*)> GetOrd;
    /// tkInteger, tkBoolean, tkEnumeration: writes the value (a Boolean is 0 or 1, an
    /// enumeration its ordinal).
    std::function<void(TObject*, std::int64_t)> SetOrd;
    /// tkString.
    std::function<std::string(TObject*)> GetStr;
    /// tkString: writes the text.
    std::function<void(TObject*, const std::string&)> SetStr;
    /// tkStringList, tkCollection, tkComponent, tkClass. SetObject raises EPropertyError for a
    /// value of the wrong class.
    std::function<TObject*(TObject*)> GetObject;
    /// Writes the object through the class's setter: a list, collection or owned object
    /// takes a copy of its contents, a component reference (tkComponent) stores it.
    std::function<void(TObject*, TObject*)> SetObject;
    /// tkMethod. SetMethod raises EPropertyError for a handler of another type; an empty value clears.
    std::function<bool(TObject*)> IsAssigned;
    /// Assigns the handler, a std::any holding the event's exact std::function type.
    std::function<void(TObject*, const std::any&)> SetMethod;

    /// Whether the property can be written.
    bool Writable() const;
    /// Whether the property has an ordinal value (integer, Boolean or enumeration).
    bool IsOrdinal() const { return Kind == tkInteger || Kind == tkBoolean || Kind == tkEnumeration; }
};

/// Makes a component of a class with the given owner.
using TComponentFactory = TComponent* (*)(TComponent* owner);

/// The published interface of one class.
class TAVIK_API TClassInfo {
public:
    /// Builds the table of class `className` from its parent's table (nullptr for a root) and
    /// its own properties in declared order. A property that bears the name of an inherited one
    /// takes its place. `factory` is nullptr for a class that is not created by name (a base
    /// class, an item class). Prefer MakeClassInfo, which fills the type arguments.
    /// @throws EPropertyError when `properties` names one property twice.
    TClassInfo(std::string className, const std::type_info& type, bool (*isInstance)(const TObject*),
               const TClassInfo* parent, std::vector<TPropInfo> properties, TComponentFactory factory);
    /// Leaves the class registry and tells the hooks of AddClassInfoGoneHook (the palette
    /// drops the class), so that an unloaded package leaves no class behind.
    ~TClassInfo();
    TClassInfo(const TClassInfo&) = delete;
    TClassInfo& operator=(const TClassInfo&) = delete;

    /// The class's name, by which forms and GetClass find it ("TDynBPLClient").
    const std::string& ClassName() const { return FClassName; }
    /// The parent class's table, or nullptr for a root.
    const TClassInfo* Parent() const { return FParent; }
    /// The C++ type the table describes.
    const std::type_info& Type() const { return *FType; }
    /// True when this class is `other` or derives from it.
    bool InheritsFrom(const TClassInfo& other) const;
    /// True when `object` is an instance of this class or of a class derived from it.
    bool IsInstance(const TObject* object) const;
    /// Whether Create can make an instance.
    bool CanCreate() const { return FFactory != nullptr; }
    /// Makes an instance with `owner`; it is in design state when `owner` is.
    /// @throws EPropertyError when the class is not created by name (a base or item class);
    /// whatever the class's constructor raises.
    TComponent* Create(TComponent* owner) const;

    /// Every published property, inherited ones first, in declared order.
    const std::vector<const TPropInfo*>& Properties() const { return FAll; }
    /// The properties this class declares itself.
    const std::vector<TPropInfo>& OwnProperties() const { return FOwn; }
    /// The property of that name (ASCII letter case ignored), or nullptr.
    const TPropInfo* FindProperty(std::string_view name) const;

    /// The name of the bitmap record that carries the class's palette image: the class name
    /// in capitals ("TDYNBPLCLIENT").
    std::string ImageResourceName() const;
    /// The file of the library or executable that defines the class (and holds its table), where
    /// a development environment finds its palette image; empty when it cannot be told.
    std::string ModuleFileName() const;

private:
    std::string FClassName;
    const std::type_info* FType;
    bool (*FIsInstance)(const TObject*);
    const TClassInfo* FParent;
    std::vector<TPropInfo> FOwn;
    std::vector<const TPropInfo*> FAll;
    TComponentFactory FFactory;
};

/// The table of class T. Each class that publishes properties defines it, next to the class.
template <class T> const TClassInfo& ClassInfoOf();

/// The component model's own tables: TComponent publishes Name and Tag; TCollectionItem
/// publishes nothing.
template <> TAVIK_API const TClassInfo& ClassInfoOf<TComponent>();
/// TCollectionItem's table: no properties, not created by name.
template <> TAVIK_API const TClassInfo& ClassInfoOf<TCollectionItem>();

/// Builds the table of T with the type arguments filled in. A component class that can be
/// made with an owner gets the factory `new T(owner)`, unless `createByName` is false (a base
/// class that a development environment never places). Keep the result in a function-local
/// static: a package's tables then go when the package is closed, and leave the registry.
/// @throws EPropertyError as the TClassInfo constructor does.
template <class T>
std::unique_ptr<TClassInfo> MakeClassInfo(std::string className, const TClassInfo* parent,
                                          std::vector<TPropInfo> properties, bool createByName = true) {
    TComponentFactory factory = nullptr;
    if constexpr (std::is_base_of_v<TComponent, T> && !std::is_abstract_v<T> &&
                  std::is_constructible_v<T, TComponent*>)
        if (createByName)
            factory = [](TComponent* owner) -> TComponent* { return new T(owner); };
    return std::make_unique<TClassInfo>(
        std::move(className), typeid(T),
        [](const TObject* object) { return dynamic_cast<const T*>(object) != nullptr; }, parent,
        std::move(properties), factory);
}

// The class registry: classes known by name, for form files and development environments.

/// Adds a class to the registry. Registering the same table again changes nothing.
/// @throws EPropertyError when another table of the same class name is registered.
TAVIK_API void RegisterClass(const TClassInfo& classInfo);
/// Registers each class in turn, as RegisterClass does.
TAVIK_API void RegisterClasses(std::initializer_list<const TClassInfo*> classes);
/// Removes a class from the registry; nothing when it is not registered.
TAVIK_API void UnRegisterClass(const TClassInfo& classInfo);
/// The registered class of that name (ASCII letter case ignored), or nullptr.
TAVIK_API const TClassInfo* GetClass(std::string_view className);
/// The registered class of that name. @throws EClassNotFound naming the class when there is none.
TAVIK_API const TClassInfo& FindClass(std::string_view className);
/// The registered classes, in registration order.
TAVIK_API std::vector<const TClassInfo*> RegisteredClasses();

/// Called with each class table as it is destroyed, once it has left the class registry.
using TClassInfoGoneHook = void (*)(const TClassInfo* classInfo);
/// Has `hook` called for every class table destroyed from now on, so that lists kept above the
/// registry (the palette) drop the class with it. Adding a hook again changes nothing; hooks stay
/// for the life of the process.
TAVIK_API void AddClassInfoGoneHook(TClassInfoGoneHook hook);

/// The table of the object's class: its own class's table when one has been built, otherwise
/// the nearest base class that has one; nullptr for nullptr or an object without any.
TAVIK_API const TClassInfo* GetClassInfo(const TObject* object);

// Reading and writing properties by name. Every function raises EPropertyError naming the
// object, its class and the property when the object has no table, no property of that name,
// or the property is not of a kind the function handles. Names ignore ASCII letter case.

/// The property `name` of the object's class, or nullptr (also for an object without a table).
TAVIK_API const TPropInfo* GetPropInfo(const TObject* object, std::string_view name);
/// The object's published properties, inherited ones first. @throws EPropertyError without a table.
TAVIK_API const std::vector<const TPropInfo*>& GetPropList(const TObject* object);
/// True when the object's class publishes a property of that name.
TAVIK_API bool IsPublishedProp(const TObject* object, std::string_view name);

/// The value of an integer, Boolean (0, 1) or enumeration (ordinal) property.
TAVIK_API std::int64_t GetOrdProp(TObject* object, std::string_view name);
/// Writes an ordinal value. @throws EPropertyError also for a read-only property, a Boolean other
/// than 0 or 1, an ordinal outside the enumeration, or a number the property's type cannot hold.
TAVIK_API void SetOrdProp(TObject* object, std::string_view name, std::int64_t value);
/// The text of a string property.
TAVIK_API std::string GetStrProp(TObject* object, std::string_view name);
/// Writes a string property. @throws EPropertyError also for a read-only property.
TAVIK_API void SetStrProp(TObject* object, std::string_view name, const std::string& value);
/// The value name of an enumeration property, or "False"/"True" for a Boolean one.
TAVIK_API std::string GetEnumProp(TObject* object, std::string_view name);
/// Writes an enumeration (or Boolean) property by value name (letter case ignored).
/// @throws EPropertyError also for a name that is not one of the type's values.
TAVIK_API void SetEnumProp(TObject* object, std::string_view name, std::string_view value);
/// The object a string list, collection, component or class property holds (nullptr for no
/// component). Reading a class property may create its object (a glyph is created on first read).
TAVIK_API TObject* GetObjectProp(TObject* object, std::string_view name);
/// Writes a string list (contents copied), component (reference stored; nullptr clears) or class
/// (contents copied) property. @throws EPropertyError also for a read-only property or a value
/// of the wrong class; what the copy raises.
TAVIK_API void SetObjectProp(TObject* object, std::string_view name, TObject* value);
/// Whether an event has a handler.
TAVIK_API bool IsEventAssigned(TObject* object, std::string_view name);
/// Assigns a handler to an event: `handler` holds a value of the event's own type (the
/// std::function that TypeName names); an empty `handler` clears the event.
/// @throws EPropertyError also when `handler` holds another type.
TAVIK_API void SetMethodProp(TObject* object, std::string_view name, const std::any& handler);

/// A property's value as text, the way a development environment shows it: a whole number in
/// decimal; a string as it is; "False" or "True"; an enumeration by value name; a string list
/// as its text (each line ended by "\n"); a component reference by the component's name (empty
/// for none); "(TAppObjects)" for a collection and "(TBitmap)" for a class property, after the
/// class of the value; "" or "(assigned)" for an event.
TAVIK_API std::string GetPropValue(TObject* object, std::string_view name);
/// Writes a property from text in the form GetPropValue gives, except that Boolean and
/// enumeration names ignore letter case and that a component is named among the components of
/// the object's root (the owner of the component, or of the component that owns the
/// collection of an item; the root itself by its own name), the empty text clearing it. The
/// empty text also clears an event.
/// @throws EPropertyError also for text the property cannot take (not a number, an unknown value
/// name, no component of that name, a collection, a class or an event to bind by text), naming
/// the value.
TAVIK_API void SetPropValue(TObject* object, std::string_view name, const std::string& value);

/// The component whose components a reference of `object` names: the owner of a component
/// (the component itself without owner), for a collection item the root of the component
/// that owns its collection; nullptr when there is none.
TAVIK_API TComponent* GetLookupRoot(const TObject* object);

/// Makers of property descriptions over the accessors of a class C, for the tables that
/// units build in their ClassInfoOf specialisations.
namespace Props {

namespace Detail {
template <class C> C* As(TObject* object) {
    return static_cast<C*>(object);
}
[[noreturn]] TAVIK_API void WrongClass(const std::string& property, const std::string& expected,
                                       const TObject* value);
[[noreturn]] TAVIK_API void OutOfRange(const std::string& property, std::int64_t value);
} // namespace Detail

/// A whole-number property of type V.
template <class C, class V>
TPropInfo Integer(std::string name, V (C::*get)() const, void (C::*set)(V),
                  std::string typeName = "Integer") {
    static_assert(std::is_integral_v<V>);
    TPropInfo p;
    p.Name = std::move(name);
    p.Kind = tkInteger;
    p.TypeName = std::move(typeName);
    p.GetOrd = [get](TObject* o) { return static_cast<std::int64_t>((Detail::As<C>(o)->*get)()); };
    if (set)
        p.SetOrd = [set, n = p.Name](TObject* o, std::int64_t v) {
            if (!std::in_range<V>(v))
                Detail::OutOfRange(n, v);
            (Detail::As<C>(o)->*set)(static_cast<V>(v));
        };
    return p;
}

/// A text property.
template <class C>
TPropInfo String(std::string name, const std::string& (C::*get)() const, void (C::*set)(const std::string&),
                 std::string typeName = "string") {
    TPropInfo p;
    p.Name = std::move(name);
    p.Kind = tkString;
    p.TypeName = std::move(typeName);
    p.GetStr = [get](TObject* o) { return (Detail::As<C>(o)->*get)(); };
    if (set)
        p.SetStr = [set](TObject* o, const std::string& v) { (Detail::As<C>(o)->*set)(v); };
    return p;
}

/// A Boolean property.
template <class C> TPropInfo Boolean(std::string name, bool (C::*get)() const, void (C::*set)(bool)) {
    TPropInfo p;
    p.Name = std::move(name);
    p.Kind = tkBoolean;
    p.TypeName = "Boolean";
    p.EnumNames = {"False", "True"};
    p.GetOrd = [get](TObject* o) { return static_cast<std::int64_t>((Detail::As<C>(o)->*get)()); };
    if (set)
        p.SetOrd = [set](TObject* o, std::int64_t v) { (Detail::As<C>(o)->*set)(v != 0); };
    return p;
}

/// An enumeration property of type E whose values, by ordinal from 0, are `valueNames`.
template <class C, class E>
TPropInfo Enumeration(std::string name, std::string typeName, std::vector<std::string> valueNames,
                      E (C::*get)() const, void (C::*set)(E)) {
    TPropInfo p;
    p.Name = std::move(name);
    p.Kind = tkEnumeration;
    p.TypeName = std::move(typeName);
    p.EnumNames = std::move(valueNames);
    p.GetOrd = [get](TObject* o) { return static_cast<std::int64_t>((Detail::As<C>(o)->*get)()); };
    if (set)
        p.SetOrd = [set](TObject* o, std::int64_t v) { (Detail::As<C>(o)->*set)(static_cast<E>(v)); };
    return p;
}

/// A string-list property: the object's own list, written by copying a list's contents.
template <class C>
TPropInfo StringList(std::string name, TStringList& (C::*get)(), void (C::*set)(const TStringList&)) {
    TPropInfo p;
    p.Name = std::move(name);
    p.Kind = tkStringList;
    p.TypeName = "TStringList";
    p.GetObject = [get](TObject* o) -> TObject* { return &(Detail::As<C>(o)->*get)(); };
    if (set)
        p.SetObject = [set, n = p.Name](TObject* o, TObject* v) {
            const auto* list = dynamic_cast<const TStringList*>(v);
            if (list == nullptr)
                Detail::WrongClass(n, "TStringList", v);
            (Detail::As<C>(o)->*set)(*list);
        };
    return p;
}

/// A collection property: the object's own collection of type L, whose items have `itemClass`.
template <class C, class L>
TPropInfo Collection(std::string name, std::string typeName, const TClassInfo& itemClass,
                     L* (C::*get)() const) {
    TPropInfo p;
    p.Name = std::move(name);
    p.Kind = tkCollection;
    p.TypeName = std::move(typeName);
    p.ItemClass = &itemClass;
    p.GetObject = [get](TObject* o) -> TObject* { return (Detail::As<C>(o)->*get)(); };
    return p;
}

/// A reference to a component of class R (or derived), not owned.
template <class C, class R>
TPropInfo Component(std::string name, std::string typeName, R* (C::*get)() const, void (C::*set)(R*)) {
    TPropInfo p;
    p.Name = std::move(name);
    p.Kind = tkComponent;
    p.TypeName = typeName;
    p.GetObject = [get](TObject* o) -> TObject* { return (Detail::As<C>(o)->*get)(); };
    if (set)
        p.SetObject = [set, n = p.Name, typeName](TObject* o, TObject* v) {
            R* ref = nullptr;
            if (v != nullptr) {
                ref = dynamic_cast<R*>(v);
                if (ref == nullptr)
                    Detail::WrongClass(n, typeName, v);
            }
            (Detail::As<C>(o)->*set)(ref);
        };
    return p;
}

/// A persistent object of class P that the object owns, read through `get` (which may create
/// it) and written through `set`, which copies the given object's contents.
template <class C, class P>
TPropInfo Class(std::string name, std::string typeName, P* (C::*get)(), void (C::*set)(const P*)) {
    TPropInfo p;
    p.Name = std::move(name);
    p.Kind = tkClass;
    p.TypeName = typeName;
    p.GetObject = [get](TObject* o) -> TObject* { return (Detail::As<C>(o)->*get)(); };
    if (set)
        p.SetObject = [set, n = p.Name, typeName](TObject* o, TObject* v) {
            const P* source = nullptr;
            if (v != nullptr) {
                source = dynamic_cast<const P*>(v);
                if (source == nullptr)
                    Detail::WrongClass(n, typeName, v);
            }
            (Detail::As<C>(o)->*set)(source);
        };
    return p;
}

/// An event: a public member `field` of type F (a std::function) of the class.
template <class C, class F> TPropInfo Event(std::string name, std::string typeName, F C::*field) {
    TPropInfo p;
    p.Name = std::move(name);
    p.Kind = tkMethod;
    p.TypeName = typeName;
    p.IsAssigned = [field](TObject* o) { return static_cast<bool>(Detail::As<C>(o)->*field); };
    p.SetMethod = [field, n = p.Name, typeName](TObject* o, const std::any& handler) {
        if (!handler.has_value()) {
            Detail::As<C>(o)->*field = nullptr;
            return;
        }
        const F* f = std::any_cast<F>(&handler);
        if (f == nullptr)
            throw EPropertyError("Cannot assign a handler to event " + n + ": it takes a " + typeName);
        Detail::As<C>(o)->*field = *f;
    };
    return p;
}

} // namespace Props

} // namespace Tavik
