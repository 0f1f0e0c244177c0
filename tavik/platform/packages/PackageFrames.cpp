/*
 * Walks the calling thread's stack with the unwinder and matches the loaded object behind each
 * frame's code against the package's link_map.
 */
#include <tavik/platform/packages/PackageFrames_i.h>

#include <tavik/platform/packages/PackageLoader_p.h>

#include <dlfcn.h>
#include <link.h>
#include <unwind.h>

namespace Tavik {

namespace {

struct TFrameSearch {
    const link_map* Package;
    std::uintptr_t Outermost;
};

_Unwind_Reason_Code VisitFrame(_Unwind_Context* context, void* argument) {
    auto* search = static_cast<TFrameSearch*>(argument);
    int beforeInstruction = 0;
    std::uintptr_t ip = _Unwind_GetIPInfo(context, &beforeInstruction);
    // Without this check the decrement below could wrap 0 to the highest address.
    if (ip == 0)
        return _URC_NO_REASON;
    // A return address may already lie past the end of the calling function: the call
    // itself is what counts.
    if (beforeInstruction == 0)
        --ip;
    // Frames come innermost first, so a later match overwrites an earlier one: matches at 0x1000,
    // then 0x1800, leave 0x1800.
    if (PackageLoading::ObjectAt(reinterpret_cast<const void*>(ip)) == search->Package)
        search->Outermost = _Unwind_GetCFA(context);
    // Continues even after a match, since package code may also sit further out, beyond frames of
    // other modules.
    return _URC_NO_REASON;
}

} // namespace

std::uintptr_t OutermostPackageFrame(HMODULE module) noexcept {
    if (module == 0)
        return 0;
    link_map* package = nullptr;
    if (::dlinfo(reinterpret_cast<void*>(module), RTLD_DI_LINKMAP, &package) != 0 || package == nullptr)
        return 0;
    TFrameSearch search{package, 0};
    _Unwind_Backtrace(VisitFrame, &search);
    return search.Outermost;
}

} // namespace Tavik
