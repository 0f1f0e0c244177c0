// Reads any bytes as a form, then checks what must hold for every input: a refused form
// leaves its root as it found it (no components, not loading, no bindings, every client
// gone); an accepted form writes a text that reads back into the same tree, which writes
// the same text again.

#include "fuzz/FuzzCheck.h"
#include <tavik/core/AppObject.h>
#include <tavik/core/BPLBase.h>
#include <tavik/core/BPLClient.h>
#include <tavik/core/DataModule.h>
#include <tavik/platform/forms/Forms.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

using namespace Tavik;

namespace {

using TavikFuzz::Check;

TFormHandlers Handlers() {
    TFormHandlers handlers;
    handlers
        .Add("Answer", TServiceCallEvent([](TObject*, const std::string&, std::int32_t, TObject*, bool&) {}))
        .Add("Clicked", TNotifyEvent([](TObject*) {}))
        .Add("Heard", TOnAppObjectNotifyEvent([](TObject*, TAppObject*, TAppObjectNotification) {}));
    return handlers;
}

std::unique_ptr<TDataModule> NewRoot() {
    return std::unique_ptr<TDataModule>(new TDataModule(nullptr));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool registered = (RegisterFormClasses(), true);
    (void)registered;
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    TFormHandlers handlers = Handlers();
    auto root = NewRoot();
    try {
        ReadComponent(root.get(), text, &handlers);
    } catch (const EReadError& error) {
        Check(error.Line >= 1, "an error names a line");
        Check(error.Message.rfind("line ", 0) == 0, "an error without a source starts with its line");
        Check(root->ComponentCount() == 0, "a refused form leaves no component");
        Check(!root->IsLoading(), "a refused form leaves the root loaded");
        Check(handlers.BoundHandler("OnServiceCall").empty(), "a refused form records no binding");
        root.reset();
        Check(BaseInstanceCount == 0, "a refused form leaves no client alive");
        return 0;
    }

    const std::string written = WriteComponent(root.get(), &handlers);
    TFormHandlers again = Handlers();
    auto second = NewRoot();
    try {
        ReadComponent(second.get(), written, &again);
    } catch (const EReadError& error) {
        std::fprintf(stderr, "written form refused: %s\n%s", error.Message.c_str(), written.c_str());
        std::abort();
    }
    Check(WriteComponent(second.get(), &again) == written, "the written form reads back as itself");
    Check(second->ComponentCount() == root->ComponentCount(), "the tree read back has the same components");
    root.reset();
    second.reset();
    Check(BaseInstanceCount == 0, "every client goes with its root");
    return 0;
}
