#pragma once

// What the base component leaves to the units above it: its app-object collection is
// made and freed by functions defined with the collection's class (AppObject.cpp), so
// that the base does not depend on app objects.

#include <cstdint>
#include <memory>
#include <string>

namespace Tavik {
class TObject;
class TAppObjects;
class TDynBPLBase;
class TModuleCodeVisitor;
} // namespace Tavik

namespace Tavik::Detail {

/// A new, empty AppObjects collection owned by `owner`, making TAppObject items.
TAppObjects* MakeAppObjects(TDynBPLBase* owner);
/// Frees a collection MakeAppObjects made, its items first (they may notify through the
/// registry); nullptr is ignored.
void FreeAppObjects(TAppObjects* objects);
/// Shows the leftover check the items of `owner`'s collection `objects` and their OnExecute
/// handlers; nullptr is ignored.
void VisitAppObjectsCode(TAppObjects* objects, TDynBPLBase& owner, TModuleCodeVisitor& visitor);

struct TPreparedServices;
/// Frees the prepared form of a component's Services (BPLServices.cpp); nullptr is ignored.
void FreePreparedServices(TPreparedServices* prepared);

struct TServiceBinding;
/// The look-up of a component's bound handlers (BPLServiceHandlers.cpp).
struct TServiceBindings {
    /// The handler bound to entry `number` of `target`'s Services, or nullptr.
    static std::shared_ptr<TServiceBinding> Find(const TDynBPLBase& target, std::int32_t number);
};
/// Runs `binding`, the handler bound to entry `number` of `target`'s Services, with the
/// call's Subject as its Name=Value list (BPLServiceHandlers.cpp).
/// @throws EConvertError for a Subject that is no TStringList; whatever the handler raises.
void RunServiceBinding(TServiceBinding& binding, const TDynBPLBase& target, TObject* caller,
                       const std::string& serviceText, std::int32_t number, TObject* subject, bool& handled);

} // namespace Tavik::Detail
