#pragma once

// What a component shows of the code it holds to the check that runs before a package's
// module is closed (platform/packages/ModuleLeftovers.h): a handler whose code lies in the
// module would jump into unmapped memory when it is called or destroyed after the close,
// and so would an object of one of the module's classes.

#include <tavik/platform/base/Export.h>

#include <functional>
#include <memory>
#include <string>
#include <typeinfo>
#include <utility>

namespace Tavik {

class TComponent;

/// The check's side of TComponent::VisitModuleCode, for one module being closed.
class TAVIK_API TModuleCodeVisitor {
public:
    virtual ~TModuleCodeVisitor();

    /// Clears `handler` when its callable's type (std::function::target_type) or, for a plain
    /// function, the function lies in the module; the callable itself is destroyed later, by
    /// the check, while the module is still mapped. Returns true when it cleared it; the caller
    /// then tells HandlerCleared which handler it was. Raises nothing but std::bad_alloc.
    template <class Signature> bool ClearInModule(std::function<Signature>& handler) {
        if (!handler)
            return false;
        const void* code = nullptr;
        if (auto* function = handler.template target<Signature*>())
            code = reinterpret_cast<const void*>(*function);
        if (!InModule(handler.target_type(), code))
            return false;
        Keep(std::make_shared<std::function<Signature>>(std::move(handler)));
        handler = nullptr;
        return true;
    }
    /// Tells the check that the handler `name` of `holder` was cleared (ClearInModule).
    virtual void HandlerCleared(const TComponent& holder, const std::string& name) = 0;

    /// Shows an object `holder` keeps that is no component (an item, a widget): when its
    /// dynamic type `type` lies in the module, it counts as an object of the package's
    /// classes that is still alive. `object` is its most derived object, `what` says what it
    /// is to `holder` ("AppObjects[2]", "widget"). Returns true when it counts.
    virtual bool HeldObject(const TComponent& holder, const std::type_info& type, const void* object,
                            const char* what) = 0;

    /// Whether code or type information at `type` or, unless nullptr, at `code` lies in the
    /// module.
    virtual bool InModule(const std::type_info& type, const void* code) const = 0;

    /// Takes a callable that ClearInModule took out of a handler and destroys it once the walk
    /// over the components is over (its destructor may destroy components).
    virtual void Keep(std::shared_ptr<void> callable) = 0;
};

} // namespace Tavik
