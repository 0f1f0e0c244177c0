/*
 * Names objects by their run-time class and copies them by double dispatch: Assign hands the work
 * to the source's AssignTo, which throws EConvertError unless a class overrides it.
 */
#include <tavik/platform/components/Persistent.h>

#include <tavik/platform/base/SysUtils.h>

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

namespace Tavik {

TObject::~TObject() = default;

std::string TObject::ClassName() const {
    const char* mangled = typeid(*this).name();
    int status = 0;
    // The demangler allocates its result with malloc, hence std::free as the deleter.
    std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(mangled, nullptr, nullptr, &status),
                                                     std::free);
    std::string name = (status == 0 && demangled) ? demangled.get() : mangled;
    // Class names are shown without namespaces; templates do not occur here.
    const auto colon = name.rfind("::");
    // In "Tavik::TComponent" the last "::" is at 5, so 7 characters go and "TComponent" stays.
    if (colon != std::string::npos)
        name.erase(0, colon + 2);
    return name;
}

TPersistent::~TPersistent() = default;

void TPersistent::Assign(const TPersistent* source) {
    if (source != nullptr) {
        source->AssignTo(this);
        return;
    }
    throw EConvertError("Cannot assign a nil to a " + ClassName());
}

TPersistent* TPersistent::GetOwner() const {
    return nullptr;
}

void TPersistent::AssignTo(TPersistent* dest) const {
    throw EConvertError("Cannot assign a " + ClassName() + " to a " + (dest ? dest->ClassName() : "nil"));
}

} // namespace Tavik
