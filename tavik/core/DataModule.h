#pragma once

/// \file
/// The root of a plug-in's form: a data module that reads its components, their properties
/// and their event bindings from a form record of its package; and the module object of a
/// unit, made when the unit initialises and destroyed, with everything it owns, when it
/// finalises.
///
/// A plug-in describes its clients in a form file, carries it in its package
/// (tavik_add_package(... UNITS Sales RESOURCES form:SALESMODULE=SalesModule.tfm)), and states
/// its unit in one line:
///
///     class TSalesModule : public TDataModule {
///     public:
///         explicit TSalesModule(TComponent* owner)
///             : TDataModule(owner, "SALESMODULE",
///                           TFormHandlers().Add("SalesServiceCall", this, &TSalesModule::SalesServiceCall))
///                           {}
///         void SalesServiceCall(TObject* Sender, const std::string& ServiceText, std::int32_t ServiceNumber,
///                               TObject* Subject, bool& handled);
///     };
///
///     TAVIK_MODULE(Sales, TSalesModule)
///
/// A module made in code creates its clients and app objects in its constructor; they are
/// registered once it is built, as those of a form are. This header brings the client and
/// app-object classes with it: it is the one a plug-in includes.

#include <tavik/core/AppObject.h>
#include <tavik/core/BPLClient.h>
#include <tavik/platform/components/Component.h>
#include <tavik/platform/forms/Forms.h>
#include <tavik/platform/packagefiles/PackageUnits.h>
#include <tavik/platform/packages/ModuleResource.h>
#include <tavik/platform/typeinfo/TypInfo.h>

#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace Tavik {

/// A component that holds the non-visual components of a plug-in or host, read from a form.
///
/// Reading only sets properties. Registering the app objects the form gave the clients is the
/// module's next step, AfterConstruction, which CreateDataModule runs once the most derived
/// constructor has finished: app-object notifications reach handlers then, never while parts
/// of the module are still being built. It registers every client's app objects when
/// AutoRegister is True (the default).
class TAVIK_API TDataModule : public TComponent {
public:
    /// A data module whose components are made in code (or read later with LoadForm).
    explicit TDataModule(TComponent* owner);
    /// Reads the form record `formName` of the package file that holds `module` (by default the
    /// library or executable whose code calls this constructor) into the new module, with events
    /// bound to `handlers`. Registers the form classes first (RegisterFormClasses). The form's root
    /// class is checked by AfterConstruction, when the module's own class is known.
    /// @throws EPackageError when the package file has no such record or cannot be read;
    /// EReadError as ReadComponent, naming the form and the package file. The module's components
    /// are gone then.
    TDataModule(TComponent* owner, const std::string& formName, TFormHandlers handlers = {},
                const void* module = Detail::ThisModuleAddress());
    ~TDataModule() override;

    /// Whether AfterConstruction registers the clients' app objects; True after construction.
    bool AutoRegister() const { return FAutoRegister; }
    /// Sets AutoRegister; a form sets it with `AutoRegister = False` when its code registers
    /// the app objects itself (RegisterAppObjects), after adding what the form cannot hold.
    void SetAutoRegister(bool value) { FAutoRegister = value; }

    /// The handlers the module publishes to its form, and the bindings reading made.
    TFormHandlers& Handlers() { return FHandlers; }
    /// The handlers, read-only.
    const TFormHandlers& Handlers() const { return FHandlers; }
    /// What the module's form was read from ("form SALESMODULE of /path/sales.bpl"); empty for
    /// a module made in code.
    const std::string& FormSource() const { return FFormSource; }

    /// Creates a client owned by the module, named `name` (may be empty), and returns it: the
    /// module destroys it with itself. @throws what TComponent::SetName raises for the name.
    TDynBPLClient& AddClient(const std::string& name);
    /// The client `name` the module owns (FindComponent), as its form or constructor made it.
    /// @throws EPackageError naming the form (or the module) when it owns no client of that name.
    TDynBPLClient& Client(const std::string& name) const;

    /// Reads a form's text into the module with its Handlers (ReadComponent). Does not register
    /// app objects. @throws EReadError as ReadComponent.
    void LoadForm(std::string_view text, const std::string& source = {});
    /// The module as a form, with the handler names its events were bound to (WriteComponent).
    /// @throws EWriteError as WriteComponent.
    std::string WriteForm() const;

    /// Registers the app objects of every client and server the module owns, directly or through
    /// other components, in tree order (RegisterObjects on each one's AppObjects).
    /// @throws whatever a notification handler raises.
    void RegisterAppObjects();
    /// Runs once the module is fully constructed (CreateDataModule calls it): checks that the form
    /// read by the constructor describes the module's class, then RegisterAppObjects when
    /// AutoRegister is True. Overrides call the inherited version.
    /// @throws EReadError naming the form's root line when the form describes another class; what
    /// RegisterAppObjects raises.
    virtual void AfterConstruction();

    /// Shows the leftover check the handlers the module publishes to its form.
    void VisitModuleCode(TModuleCodeVisitor& visitor) override;

private:
    TFormHandlers FHandlers;
    std::string FFormSource;
    TFormRootClass FFormClass; // what the constructor read, checked by AfterConstruction
    bool FAutoRegister = true;
};

/// Creates a data module of class T with `args` and runs its AfterConstruction; returns it.
/// @throws what T's constructor or AfterConstruction raises; the module is destroyed then.
template <class T, class... A> T* CreateDataModule(A&&... args) {
    T* module = new T(std::forward<A>(args)...);
    try {
        module->AfterConstruction();
    } catch (...) {
        delete module;
        throw;
    }
    return module;
}

/// Registers the app objects of every client and server that `owner` owns, directly or through
/// other components, in tree order (RegisterObjects on each one's AppObjects).
/// @throws whatever a notification handler raises.
TAVIK_API void RegisterAppObjects(const TComponent& owner);

/// Creates the module object of class T, owned by nobody, and finishes it: a TDataModule runs
/// its AfterConstruction (which registers its clients' app objects unless AutoRegister is
/// False), any other component has the app objects of its tree registered. T is made with a
/// null owner when it takes one, with its default constructor otherwise. Returns the module,
/// which the caller destroys.
/// @throws what T's constructor or the finishing raises; the module is destroyed then.
template <class T> T* CreateModule() {
    static_assert(std::is_base_of_v<TComponent, T>, "a module object is a component");
    T* module = nullptr;
    if constexpr (std::is_constructible_v<T, TComponent*>)
        module = new T(nullptr);
    else
        module = new T();
    try {
        if constexpr (std::is_base_of_v<TDataModule, T>)
            module->AfterConstruction();
        else
            RegisterAppObjects(*module);
    } catch (...) {
        delete module;
        throw;
    }
    return module;
}

namespace Detail {
/// The procedures of a unit whose work is one module object; `Unit` tells units apart.
template <class T, class Unit> struct TModuleUnit {
    static inline T* Module = nullptr;
    static void Start() { Module = CreateModule<T>(); }
    static void Stop() { delete std::exchange(Module, nullptr); }
};
} // namespace Detail

/// Registers the classes a form of this library's components holds: TDynBPLClient and
/// TDataModule (a host's form with a TDynBPLServer registers that class itself). Registering
/// again changes nothing.
TAVIK_API void RegisterFormClasses();

/// TDataModule: Name and Tag, then AutoRegister; created by name with an owner.
template <> TAVIK_API const TClassInfo& ClassInfoOf<TDataModule>();

} // namespace Tavik

/// Defines unit `unit` (named in tavik_add_package's UNITS, which keeps stating the order) as
/// one module object of class `ModuleClass`: its initialisation creates the module with
/// CreateModule, its finalisation destroys it with everything it owns. An error the module's
/// construction raises fails the unit's initialisation, and so the load: the units before it
/// finalise, and the loader names the unit. Use it once per unit, at global namespace scope,
/// in place of TAVIK_UNIT.
#define TAVIK_MODULE(unit, ModuleClass)                                                                      \
    namespace {                                                                                              \
    struct TavikModuleUnit_##unit;                                                                           \
    }                                                                                                        \
    TAVIK_UNIT(unit, (&::Tavik::Detail::TModuleUnit<ModuleClass, TavikModuleUnit_##unit>::Start),            \
               (&::Tavik::Detail::TModuleUnit<ModuleClass, TavikModuleUnit_##unit>::Stop))
