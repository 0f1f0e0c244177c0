#pragma once

/// \file
/// App objects: descriptors of the commands, menus, views and forms a component
/// contributes to the host's user interface.

#include <tavik/platform/components/Collection.h>
#include <tavik/platform/components/Component.h>
#include <tavik/platform/graphics/Graphics.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Tavik {

class TBitmap;
class TImageList;
class TDynBPLBase;
class TAppObjects;
namespace Detail {
struct TAppObjectAccess;
} // namespace Detail

/// What an app object stands for. The framework gives the kinds no behaviour of its own; a
/// host shows those it knows (TAppObjectUi shows commands, menus, docked and embedded forms
/// and views) and the others are for hosts and plug-ins to agree on.
enum TAppObjectType : std::uint8_t {
    otCommand,      ///< a command: a menu entry or tool button that runs Execute
    otConfig,       ///< configuration; hosts and plug-ins agree on its use
    otCustom,       ///< a kind that CustomType names (the default of a new object)
    otDockedForm,   ///< a form in a dock of the main window, the Component's widget
    otEmbeddedForm, ///< a form embedded in the main window, the Component's widget
    otMainObject,   ///< a main object; hosts and plug-ins agree on its use
    otManager,      ///< a manager; hosts and plug-ins agree on its use
    otMenu,         ///< a menu, at MenuPath
    otView,         ///< a view in the main window, the Component's widget
    otPath,         ///< a path; hosts and plug-ins agree on its use
};

/// What an app-object notification tells its receiver.
enum TAppObjectNotification : std::uint8_t {
    noRegister,             ///< the object has just been registered
    noUnregister,           ///< the object is being unregistered, or destroyed while registered
    noChanged,              ///< a property that announces changes has been written
    noComponentAssigned,    ///< a component has just been stored in Component
    noComponentUnassigning, ///< the component in Component is about to be replaced or cleared
    noIterate,              ///< the object is being replayed by IterateAppObjects
    /// The object has just been registered in the place of Replaces(), the declared object
    /// with its ObjectID that stood for it while its package was not loaded (see below).
    noTakeOver,
};

/// A handler without arguments but its sender, such as TAppObject::OnExecute.
using TNotifyEvent = std::function<void(TObject* Sender)>;

/// One app object, an item of its component's AppObjects: the texts, image, flags and
/// execute handler of one thing the component contributes to the host's user interface.
///
/// Announcements: while the object is registered, every write of an announcing property
/// (even of an equal value), its registration, unregistration and destruction are told to
/// the server and every registered client that handles OnAppObjectNotification, with that
/// receiver as Sender. An exception raised by a handler ends the walk there and reaches the
/// caller of the write; the value written stays stored. During the destruction of an item,
/// or when the component it refers to is removed, a handler's exception cannot reach anyone
/// and goes to the application's error report (ShowException) instead.
///
/// Take-over. A package that loads on first use (TDynBPLServer::DeclaredPackages) is shown
/// before it loads by declared app objects, registered and announced as any other, whose
/// ObjectID is the one its real object composes. When the package loads, each real object
/// whose ObjectID is that of a registered declared one is announced by noTakeOver instead of
/// noRegister: during that notification Replaces() is the declared object, still registered;
/// afterwards the declared object is no longer registered and is withdrawn without a
/// noUnregister. A listener that keys what it shows by object updates that in place (the
/// menu entry, tool button or view keeps its place and name; TAppObjectUi does so); a
/// listener that does not know noTakeOver may take it as noUnregister of Replaces()
/// followed by noRegister of the object. A real object registered again later announces
/// noRegister as usual.
///
/// Component and ImageList are watched: when the component they refer to is destroyed (or
/// leaves its owner) the owner of the item clears them. The owner keeps watching a component
/// while any of its app objects still refers to it, as Component or as ImageList.
class TAVIK_API TAppObject : public TCollectionItem {
public:
    /// Appends the item to `collection` and composes its ObjectID once: owner name + "_Obj" +
    /// index, for a client behind its package file's bare name + "_" (when it has a record)
    /// and before "_" + caption (when the item class gave one); empty in design state.
    explicit TAppObject(TCollection* collection);
    /// Announces noUnregister (when registered), lets go of its component (noComponentUnassigning
    /// when registered), ends the owner's watches and frees its glyph.
    ~TAppObject() override;

    /// Caption, or the class name followed by Index + 1 ("TAppObject1").
    std::string GetDisplayName() const override;
    /// The component that owns this item (the owner of its collection); nullptr for an item
    /// outside a component's AppObjects.
    TDynBPLBase* GetBPLObject() const;

    /// Sets Registered and announces noRegister (again, when already registered), or
    /// noTakeOver when it takes over from a declared object (see above).
    /// @throws whatever a notification handler raises.
    void RegisterObject();
    /// Announces noUnregister (only when registered), then clears Registered.
    /// @throws whatever a notification handler raises; Registered stays set then.
    void UnregisterObject();
    /// Passes `notification` to NotifyConsumers when the object is registered; otherwise nothing.
    /// @throws whatever a notification handler raises.
    void Changed(TAppObjectNotification notification);
    /// The notification walk: the server, then every registered client in registry order,
    /// each that handles OnAppObjectNotification. Nothing when the owner is in design state;
    /// while the owner is being destroyed only noUnregister and noComponentUnassigning pass.
    /// @throws whatever a notification handler raises (the walk ends there).
    void NotifyConsumers(TAppObjectNotification notification);
    /// Tells `target` through its handler, with itself as Sender, unless it is nullptr, being
    /// destroyed, being loaded or has no handler. @throws whatever the handler raises.
    void NotifyBPLConsumers(TDynBPLBase* target, TAppObjectNotification notification);
    /// Runs OnExecute with this object as Sender, if assigned. @throws whatever OnExecute raises.
    void Execute();

    /// The process-wide identifier composed by the constructor; never changes.
    const std::string& ObjectID() const { return FObjectID; }
    /// True between RegisterObject and UnregisterObject.
    bool Registered() const { return FRegistered; }
    /// During its noTakeOver, the declared object this one takes the place of; nullptr
    /// otherwise.
    TAppObject* Replaces() const { return FReplaces; }

    // Published properties, in streaming order. Unless said otherwise a setter stores the
    // value and then announces noChanged (Changed), raising what a handler raises.

    /// Where the object goes in the host's menus: parts separated by "/" ("View/Clock").
    const std::string& MenuPath() const { return FMenuPath; }
    /// Sets MenuPath and announces noChanged. @throws what a notification handler raises.
    void SetMenuPath(const std::string& value);
    /// A longer text: a command's tool tip and status tip.
    const std::string& Text() const { return FText; }
    /// Sets Text and announces noChanged. @throws what a notification handler raises.
    void SetText(const std::string& value);
    /// A grouping word for the host: for a docked form the dock area ("Left", "Right",
    /// "Top", "Bottom").
    const std::string& Category() const { return FCategory; }
    /// Sets Category and announces noChanged. @throws what a notification handler raises.
    void SetCategory(const std::string& value);
    /// The text the user sees: of the menu entry, the menu, the dock or the page (a Qt host
    /// takes "&" as the mark of the next letter's shortcut).
    const std::string& Caption() const { return FCaption; }
    /// Sets Caption and announces noChanged. @throws what a notification handler raises.
    void SetCaption(const std::string& value);
    /// What the object stands for; otCustom unless set.
    TAppObjectType ObjectType() const { return FObjectType; }
    /// Stores the type; announces nothing.
    void SetAppObjectType(TAppObjectType value);
    /// A finer kind the host and plug-ins agree on: for otCustom its name, for a command
    /// "Toggle" makes it checkable.
    const std::string& CustomType() const { return FCustomType; }
    /// Sets CustomType and announces noChanged. @throws what a notification handler raises.
    void SetCustomType(const std::string& value);
    /// The component implementing the object; not owned.
    TComponent* Component() const { return FComponent; }
    /// Nothing when `value` is held already. Otherwise announces noComponentUnassigning while
    /// the old component is still held (if there was one), stores `value`, has the owner watch
    /// it and announces noComponentAssigned (if `value` is not nullptr). Never noChanged.
    /// @throws whatever a handler raises; at noComponentUnassigning nothing has changed then.
    void SetComponent(TComponent* value);
    /// The glyph, created empty on first read; Transparent is set on every read. The item owns it.
    TBitmap* GetGlyph();
    /// Copies `value` into the glyph (nullptr empties it; the item never takes `value` over),
    /// then announces noChanged.
    void SetGlyph(const TBitmap* value);
    /// The image list the ImageIndex refers to; not owned.
    TImageList* ImageList() const { return FImageList; }
    /// Stores `value` and has the owner watch it, as SetComponent does, announcing nothing.
    void SetImageList(TImageList* value);
    /// The object's image in ImageList, used when the Glyph is empty; -1 (the default) for none.
    std::int32_t ImageIndex() const { return FImageIndex; }
    /// Sets ImageIndex and announces noChanged. @throws what a notification handler raises.
    void SetImageIndex(std::int32_t value);
    /// Whether the user can use the object; True unless set.
    bool Enabled() const { return FEnabled; }
    /// Sets Enabled and announces noChanged. @throws what a notification handler raises.
    void SetEnabled(bool value);
    /// Whether the host shows the object; True unless set.
    bool Visible() const { return FVisible; }
    /// Sets Visible and announces noChanged. @throws what a notification handler raises.
    void SetVisible(bool value);
    /// Whether a command shows a check mark; False unless set.
    bool Checked() const { return FChecked; }
    /// Sets Checked and announces noChanged. @throws what a notification handler raises.
    void SetChecked(bool value);
    /// Run by Execute; assigning it announces nothing.
    TNotifyEvent OnExecute;

protected:
    /// For item classes that give the item its caption before the identifier is composed:
    /// the caption then ends the identifier ("_" + caption) of client-owned items.
    TAppObject(TCollection* collection, std::string caption);

private:
    friend class TDynBPLBase;
    friend class TAppObjects;
    friend struct Detail::TAppObjectAccess;
    void ComposeObjectID();
    /// Ends the owner's watch on `component` unless an app object of the owner still refers to it.
    void StopWatching(TComponent* component);
    /// Clears Component and ImageList where they refer to `removed`, announcing as
    /// SetComponent does; never throws (a handler's error goes to the error report).
    void ReleaseRemoved(TComponent* removed) noexcept;
    /// The hash that FObjectIDHash holds for an identifier `id`.
    static std::size_t HashObjectID(const std::string& id);
    /// The first of `objects` (nullptr: none) whose ObjectID is `id`, whose hash is `hash`.
    static TAppObject* FindObjectID(const TAppObjects* objects, const std::string& id, std::size_t hash);

    std::string FObjectID;
    /// Hash of FObjectID, fixed with it: lookups compare it before the bytes.
    std::size_t FObjectIDHash = 0;
    bool FRegistered = false;
    TAppObject* FReplaces = nullptr;
    TComponent* FComponent = nullptr;
    TAppObjectType FObjectType = otCustom;
    std::string FCustomType;
    std::string FCategory;
    std::string FCaption;
    std::unique_ptr<TBitmap> FGlyph;
    std::int32_t FImageIndex = -1;
    TImageList* FImageList = nullptr;
    bool FEnabled = true;
    bool FVisible = true;
    bool FChecked = false;
    std::string FText;
    std::string FMenuPath;
};

/// The properties of an app object made in code in one expression, with designated
/// initialisers in this order (C++ wants them in declaration order):
///
///     client->AppObjects()->Add({.ObjectType = otCommand, .Caption = "&Count", .MenuPath = "Notes",
///                                .Glyph = ReadModuleBitmap("COUNT"), .OnExecute = [](TObject*) { ... }});
///
/// Members left out keep the value a new app object has. Every member has a default, so that
/// -Wmissing-field-initializers is content with the members an author leaves out.
struct TAppObjectInit {
    TAppObjectType ObjectType = otCustom; ///< TAppObject::ObjectType
    std::string CustomType{};             ///< TAppObject::CustomType
    std::string Caption{};                ///< TAppObject::Caption
    std::string MenuPath{};               ///< TAppObject::MenuPath
    std::string Text{};                   ///< TAppObject::Text
    std::string Category{};               ///< TAppObject::Category
    /// Copied into the object's glyph; an empty bitmap leaves the object without one.
    TBitmap Glyph{};
    std::int32_t ImageIndex = -1; ///< TAppObject::ImageIndex
    bool Enabled = true;          ///< TAppObject::Enabled
    bool Visible = true;          ///< TAppObject::Visible
    bool Checked = false;         ///< TAppObject::Checked
    /// The component implementing the object; not owned.
    TComponent* Component = nullptr;
    /// TAppObject::OnExecute.
    TNotifyEvent OnExecute{};
};

/// The AppObjects collection of a component. Its items are app objects, so `itemClass`
/// must make TAppObject items (ItemClassOf<TAppObject> or of a class derived from it).
class TAVIK_API TAppObjects : public TCollection {
public:
    /// Stores `owner` (not owned) and makes items of `itemClass`.
    TAppObjects(TPersistent* owner, TCollectionItemClass itemClass);
    /// Destroys the items first, the last first, while they can still find their owner.
    ~TAppObjects() override;
    /// Appends a new item and returns it.
    TAppObject* Add();
    /// Appends a new item with the properties `init` gives and returns it. The item is not
    /// registered: a module made with CreateModule or CreateDataModule (TAVIK_MODULE) registers
    /// it once it is built; an item added later is registered with RegisterObject.
    TAppObject* Add(const TAppObjectInit& init);
    /// The item at `index`. @throws EListError for an index out of range.
    TAppObject* GetObject(int index) const;
    /// Copies `value` into the item at `index` with Assign.
    /// @throws EListError for an index out of range; EConvertError otherwise, since app objects
    /// define no copy.
    void SetObject(int index, TAppObject* value);
    /// The owner given to the constructor.
    TPersistent* GetOwner() const override { return FOwner; }
    /// RegisterObject on every item, in index order over the count taken at the start (items a
    /// handler deleted are not visited). @throws whatever a handler raises; the loop ends there.
    void RegisterObjects();
    /// UnregisterObject on every item, as RegisterObjects. @throws as RegisterObjects.
    void UnregisterObjects();

private:
    friend class TAppObject;
    /// The first item whose ObjectID is `id` (whose hash is `hash`), or nullptr.
    TAppObject* FindID(const std::string& id, std::size_t hash) const;

    TPersistent* FOwner;
    // The items' identifier hashes side by side, so that a lookup that misses reads one
    // array instead of every item; made anew when the collection changed.
    mutable std::vector<std::size_t> FIDHashes;
    mutable std::uint64_t FIDHashesMadeAt = ~std::uint64_t{0};
};

} // namespace Tavik
