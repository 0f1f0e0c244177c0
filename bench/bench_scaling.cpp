// Costs that must grow with the work and no faster: each benchmark runs at 1,000, 10,000
// and 100,000 items and reports items per second, which stays level when the cost per
// item does.
#include <tavik/core/AppObject.h>
#include <tavik/core/BPLClient.h>
#include <tavik/core/DataModule.h>
#include <tavik/platform/forms/Forms.h>

#include <benchmark/benchmark.h>

#include <memory>
#include <stdexcept>
#include <string>

using namespace Tavik;

namespace {

// Adding app objects to one client's collection, each with its identifier composed; the
// client and its objects go afterwards.
void BM_AddAppObjects(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    for (auto _ : state) {
        auto client = std::make_unique<TDynBPLClient>(nullptr);
        client->SetName("Adder");
        for (int i = 0; i < count; ++i)
            client->AppObjects()->Add()->SetCaption("Command");
        if (client->AppObjects()->Count() != count ||
            client->AppObjects()->GetObject(count - 1)->ObjectID() != "Adder_Obj" + std::to_string(count - 1))
            throw std::logic_error("the app objects were not added as expected");
        client.reset();
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_AddAppObjects)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

std::string CollectionForm(int count) {
    std::string text = "object Module: TDataModule\n  object Reader: TDynBPLClient\n    AppObjects = <";
    for (int i = 0; i < count; ++i)
        text += "\n      item\n        Caption = 'Command'\n        ObjectType = otCommand\n      end";
    text += ">\n  end\nend\n";
    return text;
}

// Reading a form whose one collection holds the items, then freeing the tree read.
void BM_ReadFormCollection(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    RegisterFormClasses();
    const std::string text = CollectionForm(count);
    for (auto _ : state) {
        std::unique_ptr<TComponent> root(ReadForm(text));
        const auto* reader = dynamic_cast<TDynBPLBase*>(root->FindComponent("Reader"));
        if (reader == nullptr || reader->AppObjects()->Count() != count)
            throw std::logic_error("the form was not read as written");
        root.reset();
    }
    state.SetItemsProcessed(state.iterations() * count);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_ReadFormCollection)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace
