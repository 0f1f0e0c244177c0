/*
 * Fills a data module from a form record, or from code, and registers the app objects of its
 * component tree as a separate later step. The constructor reads the form and keeps its source and
 * root class; AfterConstruction compares that class with the finished object and only then starts
 * the registering walk. Reading, writing and the module-code visit all work on the same FHandlers.
 */
#include <tavik/core/DataModule.h>

#include <tavik/core/AppObject.h>
#include <tavik/core/BPLBase.h>
#include <tavik/core/BPLClient.h>
#include <tavik/core/BPLClientProps.h>
#include <tavik/platform/components/ModuleCode.h>
#include <tavik/platform/packages/PackageLoader.h>

#include <any>
#include <memory>
#include <vector>

namespace Tavik {

namespace {

// Depth first: a component's own app objects register before those of the components it owns. The
// count is read again on each turn, because RegisterObjects can run handlers that change the tree.
void RegisterTree(const TComponent& owner) {
    for (int i = 0; i < owner.ComponentCount(); ++i) {
        TComponent& child = *owner.Components(i);
        // A component that fails this test is still descended into, so clients nested under a
        // plain component are found.
        if (auto* base = dynamic_cast<TDynBPLBase*>(&child); base != nullptr && base->AppObjects() != nullptr)
            base->AppObjects()->RegisterObjects();
        // Components never holds nullptr; the analyzer cannot see into Components().
        RegisterTree(child); // NOLINT(clang-analyzer-core.NonNullParamChecker)
    }
}

} // namespace

TDataModule::TDataModule(TComponent* owner) : TComponent(owner) {}

TDataModule::TDataModule(TComponent* owner, const std::string& formName, TFormHandlers handlers,
                         const void* module)
    : TComponent(owner), FHandlers(std::move(handlers)) {
    RegisterFormClasses();
    const std::string fileName = ModuleFileNameOf(module);
    const std::string text = ReadModuleResource(module, formName);
    // Set before the read, which takes it as the source to name in its errors.
    FFormSource = "form " + formName + " of " + fileName;
    FFormClass = ReadComponentUnderConstruction(this, text, &FHandlers, FFormSource);
}

TDataModule::~TDataModule() = default;

TDynBPLClient& TDataModule::AddClient(const std::string& name) {
    // Held by the unique_ptr until SetName has accepted the name, so a refused name destroys the
    // client; after release the module alone owns it.
    auto client = std::make_unique<TDynBPLClient>(this);
    client->SetName(name);
    return *client.release();
}

TDynBPLClient& TDataModule::Client(const std::string& name) const {
    // A component of that name but of another class ends in the same error as a missing one.
    if (auto* client = dynamic_cast<TDynBPLClient*>(FindComponent(name)))
        return *client;
    const std::string where = FFormSource.empty() ? "module " + Name() : FFormSource;
    throw EPackageError(where + ": " + (FFormSource.empty() ? "it owns" : "the form declares") +
                        " no client " + name);
}

void TDataModule::LoadForm(std::string_view text, const std::string& source) {
    // FFormClass and FFormSource stay as the constructor left them, so AfterConstruction does not
    // check the root class of this text.
    ReadComponent(this, text, &FHandlers, source);
}

std::string TDataModule::WriteForm() const {
    return WriteComponent(const_cast<TDataModule*>(this), &FHandlers);
}

void TDataModule::RegisterAppObjects() {
    RegisterTree(*this);
}

void RegisterAppObjects(const TComponent& owner) {
    RegisterTree(owner);
}

void TDataModule::AfterConstruction() {
    // An empty class name means the constructor read no form, and there is nothing to compare. The
    // check precedes registration so that a mismatch throws before any notification handler runs.
    if (!FFormClass.ClassName.empty() && !IsFormClassOf(this, FFormClass.ClassName))
        throw EReadError(FFormSource, FFormClass.Line, Name(),
                         "the form describes a " + FFormClass.ClassName + ", which " + Name() + " (" +
                             ClassName() + ") is not");
    if (FAutoRegister)
        RegisterAppObjects();
}

void RegisterFormClasses() {
    RegisterClasses({&ClassInfoOf<TDynBPLClient>(), &ClassInfoOf<TDataModule>()});
}

template <> const TClassInfo& ClassInfoOf<TDataModule>() {
    static const auto info = MakeClassInfo<TDataModule>(
        "TDataModule", &ClassInfoOf<TComponent>(),
        {
            Props::Boolean("AutoRegister", &TDataModule::AutoRegister, &TDataModule::SetAutoRegister),
        });
    return *info;
}

void TDataModule::VisitModuleCode(TModuleCodeVisitor& visitor) {
    TComponent::VisitModuleCode(visitor);
    std::vector<std::any> removed;
    const std::vector<std::string> names = FHandlers.RemoveIf(
        [&visitor](const std::type_info& target) { return visitor.InModule(target, nullptr); }, removed);
    // Handed to the visitor, since handlers left in `removed` would be destroyed when this method
    // returns.
    for (std::any& handler : removed)
        visitor.Keep(std::make_shared<std::any>(std::move(handler)));
    for (const std::string& name : names)
        visitor.HandlerCleared(*this, "form handler " + name);
}

} // namespace Tavik
