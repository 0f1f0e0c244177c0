// The app-object walk and lookup across 100 packages of 10 clients, against floors that
// do the same work without a registry: a loop over std::function handlers, a Qt signal
// with directly connected receivers, and a loop comparing the same identifiers held in
// one vector.
#include "core/AppObject.h"
#include "core/BPLClient.h"
#include "server/BPLServer.h"

#include <benchmark/benchmark.h>

#ifdef TAVIK_BENCH_QT
#include <QObject>
#endif

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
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

constexpr int ObjectsPerClient = 10;

// Differs from "appobj_bench_99_Client9_Obj9" only in its last byte, so that the identifiers
// of the same length are compared to the end.
const std::string MissID = "appobj_bench_99_Client9_ObjX";

void BM_GetAppObjectByID(benchmark::State& state) {
    AppObjectsWorld world(static_cast<int>(state.range(0)) / ObjectsPerClient);
    for (TDynBPLBase* client : world.Clients)
        for (int i = 0; i < ObjectsPerClient; ++i)
            client->AppObjects()->Add();
    if (world.Server->GetAppObjectByID("appobj_bench_99_Client9_Obj9") == nullptr ||
        world.Server->GetAppObjectByID(MissID) != nullptr) {
        state.SkipWithError("the identifiers are not as set up");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(world.Server->GetAppObjectByID(MissID));
}

void BM_FloorFindID(benchmark::State& state) {
    std::vector<std::string> ids;
    const int clients = static_cast<int>(state.range(0)) / ObjectsPerClient;
    for (int p = 0; p < clients / ClientsPerPackage; ++p)
        for (int k = 0; k < ClientsPerPackage; ++k)
            for (int i = 0; i < ObjectsPerClient; ++i)
                ids.push_back("appobj_bench_" + std::to_string(p) + "_Client" + std::to_string(k) + "_Obj" +
                              std::to_string(i));
    for (auto _ : state) {
        const std::string* found = nullptr;
        for (const std::string& id : ids)
            if (id == MissID) {
                found = &id;
                break;
            }
        benchmark::DoNotOptimize(found);
    }
}

} // namespace

BENCHMARK(BM_NotifyWalk)->Arg(1000);
BENCHMARK(BM_FloorNotifyLoop)->Arg(1000);
#ifdef TAVIK_BENCH_QT
BENCHMARK(BM_QtSignalEmit)->Arg(1000);
#endif
BENCHMARK(BM_GetAppObjectByID)->Arg(10000);
BENCHMARK(BM_FloorFindID)->Arg(10000);
