#include <tavik/platform/packages/PackageFrames_i.h>

#include <tavik/platform/packages/PackageLoader_p.h>

#include <dlfcn.h>
#include <link.h>
#include <pthread.h>
#include <unwind.h>

#include <cstddef>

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
    if (ip == 0)
        return _URC_NO_REASON;
    // A return address may already lie past the end of the calling function: the call
    // itself is what counts.
    if (beforeInstruction == 0)
        --ip;
    if (PackageLoading::ObjectAt(reinterpret_cast<const void*>(ip)) == search->Package)
        search->Outermost = _Unwind_GetCFA(context);
    return _URC_NO_REASON;
}

#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 35))
#define TAVIK_STACK_SCAN 1

} // namespace
} // namespace Tavik

// The stack pointer at the process's start, which the C library keeps.
extern "C" void* __libc_stack_end; // NOLINT(bugprone-reserved-identifier)

namespace Tavik {
namespace {

// The most of the stack the scan reads; a deeper stack is left to the unwinder, which
// then costs less than the scan would.
constexpr std::uintptr_t MaxScannedStack = std::uintptr_t{64} << 10;

// The end (highest address) of the calling thread's frames, asked once per thread; 0 when
// the thread library cannot tell. On the main thread that is where the process's first
// frame began: above it lie the arguments and the environment, which hold no frame.
std::uintptr_t StackEnd() noexcept {
    thread_local std::uintptr_t end = 1; // 1: not asked yet
    if (end == 1) {
        end = 0;
        pthread_attr_t attributes;
        if (::pthread_getattr_np(::pthread_self(), &attributes) == 0) {
            void* low = nullptr;
            std::size_t size = 0;
            if (::pthread_attr_getstack(&attributes, &low, &size) == 0 && low != nullptr) {
                const auto first = reinterpret_cast<std::uintptr_t>(low);
                end = first + size;
                const auto start = reinterpret_cast<std::uintptr_t>(__libc_stack_end);
                if (start > first && start < end)
                    end = start;
            }
            ::pthread_attr_destroy(&attributes);
        }
    }
    return end;
}

// Whether a word of the callers' frames, from this call's frame to the end of the
// thread's stack, points into the mapping of `package`: false only when none does, true
// when one does or the stack cannot be read whole. The return address of every frame
// lies in that part of the stack, so false means that no code of the package is running
// on this thread. The scan starts above this frame, which holds the mapping's bounds
// itself. It reads the callers' frames whole, so the sanitizer must not judge its reads.
__attribute__((noinline, no_sanitize("address"))) bool StackMayPointInto(const link_map* package) noexcept {
    dl_find_object found{};
    if (package->l_ld == nullptr || ::_dl_find_object(package->l_ld, &found) != 0 ||
        found.dlfo_link_map != package)
        return true;
    const auto low = reinterpret_cast<std::uintptr_t>(found.dlfo_map_start);
    const auto high = reinterpret_cast<std::uintptr_t>(found.dlfo_map_end);
    const std::uintptr_t end = StackEnd();
    auto at =
        reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0)) & ~(std::uintptr_t{sizeof(void*)} - 1);
    // Not on the thread's own stack (an alternate signal stack, a coroutine's), or too
    // deep a stack to read cheaply.
    if (end == 0 || at >= end || end - at > MaxScannedStack)
        return true;
    // Four words a step, without a branch for each: the whole stack is read in most calls.
    const std::uintptr_t size = high - low;
    const auto inside = [low, size](std::uintptr_t word) { return unsigned{word - low < size}; };
    for (; at + 4 * sizeof(void*) <= end; at += 4 * sizeof(void*)) {
        const auto* w = reinterpret_cast<const std::uintptr_t*>(at);
        if (inside(w[0]) | inside(w[1]) | inside(w[2]) | inside(w[3]))
            return true;
    }
    for (; at + sizeof(void*) <= end; at += sizeof(void*))
        if (inside(*reinterpret_cast<const std::uintptr_t*>(at)))
            return true;
    return false;
}

// Whether code of `package` may be running on this thread, with what the callers keep in
// callee-saved registers: __builtin_unwind_init stores those in this frame, which the scan
// reads, so a return address that a caller holds in a register is found as well.
__attribute__((noinline)) bool PackageMayBeOnStack(const link_map* package) noexcept {
    __builtin_unwind_init();
    const bool may = StackMayPointInto(package);
    // Keeps this frame, with the registers stored in it, until the scan has returned.
    __asm__ volatile("" ::: "memory");
    return may;
}
#endif

} // namespace

std::uintptr_t OutermostPackageFrame(HMODULE module) noexcept {
    if (module == 0)
        return 0;
    link_map* package = nullptr;
    if (::dlinfo(reinterpret_cast<void*>(module), RTLD_DI_LINKMAP, &package) != 0 || package == nullptr)
        return 0;
#ifdef TAVIK_STACK_SCAN
    // Unwinding every frame costs microseconds; a scan of the stack for any word pointing
    // into the package costs far less and rules out almost every unload.
    if (!PackageMayBeOnStack(package))
        return 0;
#endif
    TFrameSearch search{package, 0};
    _Unwind_Backtrace(VisitFrame, &search);
    return search.Outermost;
}

} // namespace Tavik
