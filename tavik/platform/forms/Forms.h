#pragma once

/// \file
/// Form files: the published properties of a tree of components as readable text.
///
/// A form describes one root component, its published properties and the components it
/// owns, each nested inside its owner:
///
///     object SalesModule: TDataModule
///       object SalesClient: TDynBPLClient
///         Caption = 'Sales'
///         Services.Strings = (
///           'Sales.*'
///           'Sales.Report')
///         OnServiceCall = SalesServiceCall
///         AppObjects = <
///           item
///             Caption = 'Report'
///             ObjectType = otCommand
///             Component = ReportClient
///           end>
///       end
///       object ReportClient: TDynBPLClient
///       end
///     end
///
/// Syntax. Blanks and line breaks separate tokens; indentation means nothing to the reader
/// (the writer indents by two spaces per level). `//` starts a comment up to the end of the
/// line. An object is `object Name: ClassName` (or `object ClassName` for a component without
/// a name), its property lines, then its nested objects, then `end`. A property line is
/// `Name = value`; names and identifiers are letters, digits and '_' not starting with a digit,
/// compared without regard to ASCII letter case. Values, by the kind of the property:
///
/// - **integer**: -12, 42 (decimal, 64 bits)
/// - **string**: 'text'; '' inside the quotes is one quote; `#NN` (decimal 0..255) or `#$HH` is
///   one byte; pieces written side by side are one string: ``'line'#13#10'next'``. Bytes from
///   128 up stand as they are (UTF-8 text stays readable).
/// - **Boolean**: True or False
/// - **enumeration**: the value's name: otCommand
/// - **string list**: ``List.Strings = ('one' 'two')`` (or `List = (...)`), strings only; `()` is
///   empty
/// - **collection**: `Items = < item Prop = value ... end item ... end >`; `<>` is empty.
///   Reading a collection first empties it.
/// - **component**: the name of a component of the same form (the root included), resolved
///   after the whole form is read, so it may name one that comes later; nil clears the
///   reference
/// - **bitmap**: `Glyph.Data = { 424D... }`: the bytes of a BMP file in hexadecimal
/// - **event**: the name of a handler that the root publishes (TFormHandlers)
///
/// Components of a form have names unique in the whole form (letter case ignored), so that a
/// reference names exactly one. The reader refuses a file of more than MaxFormSize bytes and
/// nesting (objects and collection items) deeper than MaxFormDepth levels.

#include <tavik/platform/base/Export.h>
#include <tavik/platform/base/SysUtils.h>
#include <tavik/platform/components/Component.h>

#include <any>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <typeinfo>
#include <utility>
#include <vector>

namespace Tavik {

/// The largest form the reader takes, in bytes.
inline constexpr std::size_t MaxFormSize = std::size_t{16} << 20;
/// The deepest nesting of objects and collection items the reader takes.
inline constexpr int MaxFormDepth = 64;

/// A form that cannot be read: its Message is "<source>: line N: <item>: <reason>" (without
/// "<source>: " when no source was named, without "<item>: " when the fault lies outside any).
class TAVIK_API EReadError : public Exception {
public:
    /// The error at `line` of `source` (empty: none named), in `item` (empty: outside any),
    /// for `reason`; composes Message from them.
    EReadError(std::string source, int line, std::string item, std::string reason);
    ~EReadError() override;

    std::string Source; ///< what was read, as the caller named it ("form SALESMODULE of sales.bpl")
    int Line = 0;       ///< 1-based line of the fault
    std::string Item;   ///< the object or property at fault: "SalesClient.AppObjects[0].ObjectType"
    std::string Reason; ///< what is wrong
};

/// A tree of components that cannot be written as a form.
class TAVIK_API EWriteError : public Exception {
public:
    using Exception::Exception;
    ~EWriteError() override;
};

/// The event handlers a form's root publishes, by name, and which handler each event of a
/// read form was bound to.
///
/// A handler is kept with its exact type, a std::function: it binds only to an event of that
/// type (TServiceCallEvent, TNotifyEvent, ...), so a form cannot give an event a handler of
/// another signature. Bindings are recorded by the path of the event inside the form
/// ("SalesClient.OnServiceCall", "SalesClient.AppObjects[0].OnExecute", "OnX" for the root),
/// so that the writer writes the handler's name back.
class TAVIK_API TFormHandlers {
public:
    /// Publishes `handler` under `name` (letter case ignored); a second handler of the same name
    /// replaces the first. Returns this table, so that additions chain.
    template <class Signature> TFormHandlers& Add(const std::string& name, std::function<Signature> handler) {
        const std::type_info& target = handler.target_type();
        Put(name, std::any(std::move(handler)), target);
        return *this;
    }
    /// Publishes the method `method` of `object` as a handler of the event type with the method's
    /// own parameters: Add("SalesServiceCall", this, &TSalesModule::SalesServiceCall).
    /// Adding and binding only store the handler, so a constructor may publish its own methods
    /// before its members exist, as long as nothing fires them before it has finished.
    template <class C, class R, class... A>
    TFormHandlers& Add(const std::string& name, C* object, R (C::*method)(A...)) {
        return Add(name, std::function<R(A...)>([object, method](A... args) -> R {
                       return (object->*method)(std::forward<A>(args)...);
                   }));
    }

    /// The handler published under `name` (letter case ignored), or nullptr.
    const std::any* Find(std::string_view name) const;
    /// The published names, in the order they were first added.
    std::vector<std::string> Names() const;

    /// Records that the event at `path` was bound to the handler `handlerName`.
    void Bind(const std::string& path, const std::string& handlerName);
    /// The handler the event at `path` was bound to (letter case ignored), or "" when none was.
    std::string BoundHandler(std::string_view path) const;
    /// Forgets every binding; the published handlers stay.
    void ClearBindings() { FBindings.clear(); }

    /// Removes every published handler whose callable's type (std::function::target_type)
    /// `drop` accepts, moving it into `removed`; returns their names. Bindings stay.
    template <class Predicate>
    std::vector<std::string> RemoveIf(Predicate drop, std::vector<std::any>& removed) {
        std::vector<std::string> names;
        for (std::size_t i = FHandlers.size(); i-- > 0;)
            if (drop(*FTargets[i])) {
                names.push_back(FHandlers[i].first);
                removed.push_back(std::move(FHandlers[i].second));
                FHandlers.erase(FHandlers.begin() + static_cast<std::ptrdiff_t>(i));
                FTargets.erase(FTargets.begin() + static_cast<std::ptrdiff_t>(i));
            }
        return names;
    }

private:
    void Put(const std::string& name, std::any handler, const std::type_info& target);

    std::vector<std::pair<std::string, std::any>> FHandlers;
    std::vector<const std::type_info*> FTargets; ///< the callable's type of each handler
    std::vector<std::pair<std::string, std::string>> FBindings;
};

/// Reads a form into the existing component `root`: the form's root object must be of the
/// root's class (its own class name, or the name of any class whose table it has) and gives
/// the root its name and properties; its nested objects are created through the class registry
/// (GetClass), each owned by the object it is nested in. Every component the form touches is
/// marked as being loaded (csLoading) from its creation until the whole form has been read and
/// its references resolved; then Loaded runs on each created component in reading order and on
/// the root last. Events bind to `handlers` (none when nullptr), which records the bindings.
/// `source` names the form in error messages.
///
/// On any failure nothing the reader created remains: the components it created are destroyed,
/// the items it added to the root's own collections are removed, `handlers` records nothing,
/// and the root is no longer marked as being loaded. What the form had written into the root's
/// own properties stays written.
/// @throws EReadError naming the line, the item and the fault: a malformed file, an unknown
/// class or property, a value the property cannot take, a handler or component that does not
/// exist, a duplicate name, a file too large or nested too deep, an error raised by a
/// component's constructor, setter or Loaded.
TAVIK_API void ReadComponent(TComponent* root, std::string_view text, TFormHandlers* handlers = nullptr,
                             const std::string& source = {});

/// The class a form gives its root object, and where.
struct TAVIK_API TFormRootClass {
    std::string ClassName; ///< the class name of the root object's `object` line
    int Line = 1;          ///< the 1-based line of that `object` line
};

/// ReadComponent for a root that is still being constructed: a base class's constructor cannot
/// tell the class it is building, so the form's root class is not checked but returned, for the
/// caller to check with IsFormClassOf once construction is complete.
/// @throws EReadError as ReadComponent, except for the root's class.
TAVIK_API TFormRootClass ReadComponentUnderConstruction(TComponent* root, std::string_view text,
                                                        TFormHandlers* handlers = nullptr,
                                                        const std::string& source = {});

/// Whether a form may describe `root` as a `className`: the root's own class name, or the name of
/// any class whose table it has (letter case ignored).
TAVIK_API bool IsFormClassOf(const TComponent* root, std::string_view className);

/// Reads a form whose root is created, with `owner`, through the class registry. Returns the
/// new root. As ReadComponent otherwise; on failure the new root is destroyed too.
/// @throws EReadError as ReadComponent, also when the root's class is not registered or cannot
/// be created by name.
TAVIK_API TComponent* ReadForm(std::string_view text, TComponent* owner = nullptr,
                               TFormHandlers* handlers = nullptr, const std::string& source = {});

/// Writes `root`, its published properties and the components it owns (recursively) as a form,
/// in the format above, lines ended by "\n". The root's class is written by its own class name,
/// every other component by the name of its class's table, so that the registry can create it.
/// Written are: integers, Booleans and enumerations always (Tag only when not 0: TComponent
/// declares 0 its default), strings, string lists, collections and bitmaps when not empty,
/// references when set, events when `handlers` records the handler they were bound to (a handler
/// assigned in code has no name and is left out). Read-only properties are left out, and so is
/// a reference to a component outside the tree, which a reader could not resolve.
/// @throws EWriteError for a component whose class publishes no properties, a name that is not
/// an identifier, two components of the tree with the same name, or a class property of a type
/// other than TBitmap.
TAVIK_API std::string WriteComponent(TComponent* root, const TFormHandlers* handlers = nullptr);

} // namespace Tavik
