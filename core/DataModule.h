#pragma once

/// \file
/// The root of a plug-in's form: a data module that reads its components, their properties
/// and their event bindings from a form record of its package.
///
/// A plug-in describes its clients in a form file, carries it in its package
/// (tavik_add_package(... RESOURCES form:SALESMODULE=SalesModule.tfm)), and creates the module
/// in one line of its unit's initialisation:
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
///     void StartSales() { Module = CreateDataModule<TSalesModule>(nullptr); }
///     void StopSales() { delete Module; }
///
/// A module without handlers of its own needs no class: CreateDataModule<TDataModule>(nullptr,
/// "SALESMODULE").

#include <tavik/platform/components/Component.h>
#include <tavik/platform/forms/Forms.h>
#include <tavik/platform/packages/ModuleResource.h>
#include <tavik/platform/typeinfo/TypInfo.h>

#include <string>
#include <string_view>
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

/// Registers the classes a form of this library's components holds: TDynBPLClient and
/// TDataModule (a host's form with a TDynBPLServer registers that class itself). Registering
/// again changes nothing.
TAVIK_API void RegisterFormClasses();

/// TDataModule: Name and Tag, then AutoRegister; created by name with an owner.
template <> TAVIK_API const TClassInfo& ClassInfoOf<TDataModule>();

} // namespace Tavik
