// Handlers bound to one Services entry each: the entry holds its binding as its object, so
// that the binding moves, and goes, with the entry.
#include <tavik/core/BPLBase.h>

#include <tavik/core/BPLBase_p.h>
#include <tavik/platform/base/SysUtils.h>

#include <algorithm>

namespace Tavik {

struct Detail::TServiceBinding : TObject {
    TServiceBinding(std::string entry, TServiceHandler handler)
        : Entry(std::move(entry)), Handler(std::move(handler)) {}
    /// The entry's text when it was bound: a copied list may carry the address of a binding
    /// that is gone, and the address may be another's by now.
    std::string Entry;
    TServiceHandler Handler;
};

TDynBPLBase& TDynBPLBase::OnService(const std::string& entry, TServiceHandler handler) {
    if (!handler)
        throw Exception("OnService(" + entry + ") of " + Name() + " was given no handler");
    // Bindings whose entry went are dropped here rather than at once: nothing tells the
    // component that its list lost a line.
    std::erase_if(FServiceBindings, [this](const std::shared_ptr<Detail::TServiceBinding>& binding) {
        return FServices.IndexOfObject(binding.get()) < 0;
    });
    int index = FServices.IndexOf(entry);
    if (index < 0)
        index = FServices.Add(entry);
    TObject* const old = FServices.Objects(index);
    auto binding = std::make_shared<Detail::TServiceBinding>(FServices[index], std::move(handler));
    FServices.PutObject(index, binding.get());
    std::erase_if(FServiceBindings,
                  [old](const std::shared_ptr<Detail::TServiceBinding>& b) { return b.get() == old; });
    FServiceBindings.push_back(std::move(binding));
    return *this;
}

std::shared_ptr<Detail::TServiceBinding> Detail::TServiceBindings::Find(const TDynBPLBase& target,
                                                                        std::int32_t number) {
    const TStringList& services = target.FServices;
    const TObject* tag = services.Objects(number);
    if (tag == nullptr)
        return nullptr;
    for (const std::shared_ptr<TServiceBinding>& binding : target.FServiceBindings)
        if (binding.get() == tag)
            return AnsiSameText(binding->Entry, services[number]) ? binding : nullptr;
    return nullptr;
}

void Detail::RunServiceBinding(TServiceBinding& binding, const TDynBPLBase& target, TObject* caller,
                               const std::string& serviceText, std::int32_t number, TObject* subject,
                               bool& handled) {
    TStringList none;
    TStringList* args = &none;
    if (subject != nullptr) {
        args = dynamic_cast<TStringList*>(subject);
        if (args == nullptr)
            throw EConvertError(serviceText + ": the handler of " + target.Name() + " for " + binding.Entry +
                                " takes its arguments as a TStringList of Name=Value lines, and the call's "
                                "Subject is a " +
                                subject->ClassName());
    }
    TServiceCall call{caller, serviceText, number, *args};
    handled = binding.Handler(call);
}

} // namespace Tavik
