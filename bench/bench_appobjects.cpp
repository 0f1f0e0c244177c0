// The app-object walk and lookup across 100 packages of 10 clients, against floors that
// do the same work without a registry: a loop over std::function handlers, a Qt signal
// with directly connected receivers, a loop comparing the same identifiers held in one
// vector, and a hash map from those identifiers, the floor of a look-up by identifier.
#include <tavik/core/AppObject.h>
#include <tavik/core/BPLClient.h>
#include <tavik/server/BPLServer.h>

#include <benchmark/benchmark.h>

#ifdef TAVIK_BENCH_QT
#include <QObject>
#endif

#include <malloc.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

using namespace Tavik;

namespace {

constexpr int ClientsPerPackage = 10;

// What every handler does, in all benchmarks alike.
std::uint64_t Sink = 0;

// A host with a server and `clients` / 10 copies of the bench package, loaded from a
// temporary folder (the registry refuses one file name twice).
class AppObjectsWorld {
public:
    explicit AppObjectsWorld(int clients) {
        Folder =
            std::filesystem::temp_directory_path() / ("tavik-bench-appobj-" + std::to_string(::getpid()));
        std::filesystem::create_directories(Folder);
        Root = new TComponent(nullptr);
        Server = new TDynBPLServer(Root);
        Server->SetName("Server");
        const std::filesystem::path source =
            std::filesystem::path(TAVIK_BENCH_PACKAGE_DIR) / "appobj_bench.bpl";
        for (int p = 0; p < clients / ClientsPerPackage; ++p) {
            const auto copy = Folder / ("appobj_bench_" + std::to_string(p) + ".bpl");
            std::filesystem::copy_file(source, copy, std::filesystem::copy_options::overwrite_existing);
            const PPackageRec record = Server->LoadCustomPackage(copy.string(), "Bench");
            for (int k = 0; k < record->Clients->Count(); ++k)
                Clients.push_back(static_cast<TDynBPLBase*>(record->Clients->Items(k)));
        }
    }
    ~AppObjectsWorld() {
        delete Root;
        std::error_code ignored;
        std::filesystem::remove_all(Folder, ignored);
    }
    AppObjectsWorld(const AppObjectsWorld&) = delete;
    AppObjectsWorld& operator=(const AppObjectsWorld&) = delete;

    TComponent* Root = nullptr;
    TDynBPLServer* Server = nullptr;
    std::vector<TDynBPLBase*> Clients;
    std::filesystem::path Folder;
};

void BM_NotifyWalk(benchmark::State& state) {
    // Built for each run and gone after it: other benchmarks of the executable may need
    // the one server a process can have.
    AppObjectsWorld world(static_cast<int>(state.range(0)));
    for (TDynBPLBase* client : world.Clients)
        client->OnAppObjectNotification = [](TObject*, TAppObject*, TAppObjectNotification) { ++Sink; };
    TAppObject* object = world.Server->AppObjects()->Add();
    object->RegisterObject();
    const std::uint64_t before = Sink;
    object->SetCaption("Open");
    if (Sink - before != world.Clients.size()) {
        state.SkipWithError("not every client was told");
        return;
    }
    const std::string caption = "Open";
    for (auto _ : state)
        object->SetCaption(caption);
    benchmark::DoNotOptimize(Sink);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_FloorNotifyLoop(benchmark::State& state) {
    std::vector<TOnAppObjectNotifyEvent> handlers(static_cast<std::size_t>(state.range(0)));
    for (TOnAppObjectNotifyEvent& handler : handlers)
        handler = [](TObject*, TAppObject*, TAppObjectNotification) { ++Sink; };
    for (auto _ : state) {
        for (const TOnAppObjectNotifyEvent& handler : handlers)
            if (handler)
                handler(nullptr, nullptr, noChanged);
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(Sink);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

#ifdef TAVIK_BENCH_QT
void BM_QtSignalEmit(benchmark::State& state) {
    QObject sender;
    std::vector<std::unique_ptr<QObject>> receivers;
    for (int i = 0; i < state.range(0); ++i) {
        receivers.push_back(std::make_unique<QObject>());
        QObject::connect(
            &sender, &QObject::destroyed, receivers.back().get(), [](QObject*) { ++Sink; },
            Qt::DirectConnection);
    }
    for (auto _ : state) {
        // A plain signal with one argument; QObject emits it itself only when it goes.
        Q_EMIT sender.destroyed(&sender);
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(Sink);
}
#endif

// The look-up worlds: `objects` app objects on clients of copies of the bench package, ten
// per client while there are at least ten clients (one package for fewer than 100 objects).
struct IDLayout {
    int Packages;
    int ObjectsPerClient;
    explicit IDLayout(int objects)
        : Packages(objects >= 100 ? objects / 100 : 1),
          ObjectsPerClient(objects / ((objects >= 100 ? objects / 100 : 1) * ClientsPerPackage)) {}
    std::string ID(int p, int k, int i) const {
        return "appobj_bench_" + std::to_string(p) + "_Client" + std::to_string(k) + "_Obj" +
               std::to_string(i);
    }
    // The last identifier of all, and one that differs from it only in its last byte, so
    // that identifiers of the same length are compared to the end.
    std::string LastID() const { return ID(Packages - 1, ClientsPerPackage - 1, ObjectsPerClient - 1); }
    std::string MissID() const {
        std::string id = LastID();
        id.back() = 'X';
        return id;
    }
    std::vector<std::string> IDs() const {
        std::vector<std::string> ids;
        for (int p = 0; p < Packages; ++p)
            for (int k = 0; k < ClientsPerPackage; ++k)
                for (int i = 0; i < ObjectsPerClient; ++i)
                    ids.push_back(ID(p, k, i));
        return ids;
    }
};

void BM_GetAppObjectByID(benchmark::State& state) {
    const IDLayout layout(static_cast<int>(state.range(0)));
    AppObjectsWorld world(layout.Packages * ClientsPerPackage);
    TAppObject* last = nullptr;
    for (TDynBPLBase* client : world.Clients)
        for (int i = 0; i < layout.ObjectsPerClient; ++i)
            last = client->AppObjects()->Add();
    const std::string missID = layout.MissID();
    if (world.Server->GetAppObjectByID(layout.LastID()) != last ||
        world.Server->GetAppObjectByID(missID) != nullptr) {
        state.SkipWithError("the identifiers are not as set up");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(world.Server->GetAppObjectByID(missID));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_FloorFindID(benchmark::State& state) {
    const IDLayout layout(static_cast<int>(state.range(0)));
    const std::vector<std::string> ids = layout.IDs();
    const std::string missID = layout.MissID();
    for (auto _ : state) {
        const std::string* found = nullptr;
        for (const std::string& id : ids)
            if (id == missID) {
                found = &id;
                break;
            }
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// A hash map from identifier to object: what an index of the identifiers costs to ask.
void BM_HashMapFindID(benchmark::State& state) {
    const IDLayout layout(static_cast<int>(state.range(0)));
    const std::vector<std::string> ids = layout.IDs();
    std::unordered_map<std::string, const std::string*> index;
    for (const std::string& id : ids)
        index.try_emplace(id, &id);
    const auto find = [&](const std::string& wanted) -> const std::string* {
        const auto at = index.find(wanted);
        return at == index.end() ? nullptr : at->second;
    };
    const std::string missID = layout.MissID();
    if (find(layout.LastID()) != &ids.back() || find(missID) != nullptr) {
        state.SkipWithError("the map does not find as set up");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(find(missID));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The heap in use (small blocks and mapped ones) as the allocator counts it.
std::int64_t HeapInUse() {
    const struct mallinfo2 info = ::mallinfo2();
    return static_cast<std::int64_t>(info.uordblks + info.hblkhd);
}

// The memory one registered app object takes: its item, its identifier, the
// collection's share and what a look-up prepares for it.
void BM_AppObjectMemory(benchmark::State& state) {
    const int objects = static_cast<int>(state.range(0));
    const IDLayout layout(objects);
    AppObjectsWorld world(layout.Packages * ClientsPerPackage);
    std::int64_t registered = 0;
    std::int64_t looked = 0;
    for (auto _ : state) {
        const std::int64_t before = HeapInUse();
        for (TDynBPLBase* client : world.Clients)
            for (int i = 0; i < layout.ObjectsPerClient; ++i)
                client->AppObjects()->Add()->RegisterObject();
        registered = HeapInUse() - before;
        if (world.Server->GetAppObjectByID(layout.LastID()) == nullptr) {
            state.SkipWithError("the last object is not found");
            return;
        }
        looked = HeapInUse() - before;
        state.PauseTiming();
        for (TDynBPLBase* client : world.Clients)
            client->AppObjects()->Clear();
        state.ResumeTiming();
    }
    state.counters["BytesPerAppObject"] = static_cast<double>(registered) / objects;
    state.counters["BytesPerAppObjectLookedUp"] = static_cast<double>(looked) / objects;
}

// Freeing every app object of one component, the first first, as a host that withdraws its
// objects in the order it made them does: each removal from the front of the collection
// should cost what it removes, whatever the number behind it.
void BM_FreeAppObjectsFrontToBack(benchmark::State& state) {
    const int objects = static_cast<int>(state.range(0));
    TDynBPLServer server(nullptr);
    server.SetName("Server");
    TAppObjects& items = *server.AppObjects();
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < objects; ++i)
            items.Add()->RegisterObject();
        TAppObject* second = items.GetObject(1);
        state.ResumeTiming();
        delete items.GetObject(0);
        if (second->Index() != 0 || items.GetObject(0) != second) {
            state.SkipWithError("the second object did not move to the front");
            return;
        }
        while (items.Count() > 0)
            delete items.GetObject(0);
    }
    state.SetItemsProcessed(state.iterations() * objects);
}

} // namespace

BENCHMARK(BM_NotifyWalk)->Arg(10)->Arg(100)->Arg(1000)->Arg(10000);
BENCHMARK(BM_FloorNotifyLoop)->Arg(1000);
#ifdef TAVIK_BENCH_QT
BENCHMARK(BM_QtSignalEmit)->Arg(1000);
#endif
BENCHMARK(BM_GetAppObjectByID)->Arg(10)->Arg(100)->Arg(1000)->Arg(10000)->Arg(100000);
BENCHMARK(BM_FloorFindID)->Arg(10000)->Arg(100000);
BENCHMARK(BM_HashMapFindID)->Arg(10)->Arg(100)->Arg(1000)->Arg(10000)->Arg(100000);
BENCHMARK(BM_FreeAppObjectsFrontToBack)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AppObjectMemory)->Arg(10000)->Iterations(1);
