#pragma once

/// \file
/// Components: objects with a name, an owner that destroys them, and notifications between them.

#include <tavik/platform/components/Persistent.h>

#include <cstdint>
#include <new>
#include <string>
#include <vector>

namespace Tavik {

class TModuleCodeVisitor;

/// Flags of TComponent::ComponentState.
enum TComponentStateFlag : unsigned {
    csLoading = 1u << 0,    ///< its properties are being read from a form description
    csReading = 1u << 1,    ///< reserved: the library never sets it
    csWriting = 1u << 2,    ///< reserved: the library never sets it
    csDestroying = 1u << 3, ///< its destruction has begun
    csDesigning = 1u << 4,  ///< it lives in a development environment's designer
};
/// A set of TComponentStateFlag values.
using TComponentState = unsigned;

/// What Notification reports about another component.
enum TOperation { opInsert, opRemove };

/// A component: owns the components created with it as their owner and destroys
/// them with itself, has a name and a tag, and can ask to be told when another
/// component goes (FreeNotification).
///
/// Components live on the heap. Destroy them with `delete` (directly, by their
/// owner, or through a smart pointer): `csDestroying` is then set on the
/// component and everything it owns before the destructor of any derived class
/// runs, so derived destructors and everyone notified during them can tell that
/// the component is going.
class TAVIK_API TComponent : public TPersistent {
public:
    /// Creates the component as the last owned component of `owner` (none when nullptr).
    /// A component created with an owner in design state is in design state too.
    explicit TComponent(TComponent* owner);
    ~TComponent() override;
    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;

    /// Components are allocated by the class itself, so that the destroying delete below
    /// pairs with it.
    static void* operator new(std::size_t size);
    /// Releases the memory of a component whose constructor threw.
    static void operator delete(void* block);
    /// Marks the component as being destroyed, then runs its destructors.
    void operator delete(TComponent* component, std::destroying_delete_t);

    /// The component that owns this one and destroys it with itself, or nullptr.
    TComponent* Owner() const { return FOwner; }
    /// The number of components this one owns.
    int ComponentCount() const { return static_cast<int>(FComponents.size()); }
    /// The owned component at `index`. @throws EListError for an index outside 0..ComponentCount()-1.
    TComponent* Components(int index) const;
    /// The owned component of that name (compared without regard to case), or nullptr.
    TComponent* FindComponent(const std::string& name) const;
    /// Position of this component in its owner's list, or -1 without owner.
    int ComponentIndex() const;

    /// The component's name; empty unless set. FindComponent and form references find it by it.
    const std::string& Name() const { return FName; }
    /// Stores the name as it is; nothing checks it (forms refuse names that are not identifiers,
    /// or that two components of one form share, when they are read or written).
    virtual void SetName(const std::string& name);
    /// A number for the component's user; the library never reads it. 0 unless set.
    std::intptr_t Tag() const { return FTag; }
    /// Stores the tag.
    void SetTag(std::intptr_t tag) { FTag = tag; }

    /// The component's state flags (TComponentStateFlag).
    TComponentState ComponentState() const { return FState; }
    /// Whether csDesigning is set: the component lives in a designer.
    bool IsDesigning() const { return (FState & csDesigning) != 0; }
    /// Whether csDestroying is set: its destruction has begun.
    bool IsDestroying() const { return (FState & csDestroying) != 0; }
    /// Whether csLoading is set: a form is being read into it.
    bool IsLoading() const { return (FState & csLoading) != 0; }

    /// Puts this component (and, with `children`, everything it owns) into or out of design
    /// state. A development environment does this to the root of what it designs.
    void SetDesigning(bool value, bool children = true);
    /// Marks the component as being read from a form description (csLoading).
    void BeginLoading();
    /// Called once its properties have been read; clears csLoading.
    virtual void Loaded();

    /// Sets csDestroying on this component and on everything it owns.
    void Destroying();

    /// Links this component and `component`: when either is destroyed, the other's
    /// Notification is called with opRemove. One link per pair; linking again changes nothing.
    void FreeNotification(TComponent* component);
    /// Removes the link made by FreeNotification, whichever side made it.
    void RemoveFreeNotification(TComponent* component);
    /// True when this component and `component` are linked.
    bool HasFreeNotification(const TComponent* component) const;

    /// Adds `component` to the owned components (it must have no owner) and tells this
    /// component (opInsert).
    void InsertComponent(TComponent* component);
    /// Removes `component` from the owned components and tells this component (opRemove).
    void RemoveComponent(TComponent* component);

    TPersistent* GetOwner() const override { return FOwner; }

    /// Told about owned components that come and go and about linked components that are
    /// destroyed. Overrides call the inherited version first.
    virtual void Notification(TComponent* component, TOperation operation);

    /// Shows the check that runs before a package's module is closed
    /// (platform/packages/ModuleLeftovers.h) what the component holds besides its own class:
    /// its event handlers and the objects it keeps that are no components. The check calls it
    /// on every live component; it must neither create nor destroy components. Overrides
    /// call the inherited version first.
    virtual void VisitModuleCode(TModuleCodeVisitor& visitor);

    /// Calls `visit` on every live component, the newest first, while no component can be
    /// created or destroyed on any thread (a component made or freed meanwhile waits).
    /// `visit` must neither create nor destroy components.
    static void ForEachLive(void (*visit)(TComponent* component, void* context), void* context);

private:
    // A list's notification component is the framework's own and holds no code of any
    // package: the list takes it off the live components that the unload check walks.
    friend class TComponentList;

    void DestroyComponents();
    void RemoveFreeNotifications();
    void UnlinkOneSide(TComponent* component);
    void LinkLive() noexcept;
    void UnlinkLive() noexcept;

    TComponent* FOwner = nullptr;
    std::vector<TComponent*> FComponents;
    std::vector<TComponent*> FFreeNotifies;
    std::string FName;
    std::intptr_t FTag = 0;
    TComponentState FState = 0;
    // Every live component is on one list, so that nothing of a package's classes
    // outlives the package unnoticed.
    TComponent* FLivePrev = nullptr;
    TComponent* FLiveNext = nullptr;
};

} // namespace Tavik
