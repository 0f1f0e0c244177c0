// Service calls across 100 packages of 10 clients, each with a handler and 10 Services
// entries (half of them with "*" parts), against a hand-written floor: a loop over the same
// entries in vectors that does the same case-insensitive equality test on every entry of a
// component and then the same part-by-part comparison, on string views.
#include <tavik/core/BPLClient.h>
#include <tavik/platform/base/SysUtils.h>
#include <tavik/server/BPLServer.h>

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

using namespace Tavik;

namespace {

constexpr int ClientsPerPackage = 10;
// Four parts, of which every entry compares as many as it has: no entry has a fourth part
// that matches "Missing". The hit differs only there, so both calls cost the others alike.
constexpr const char* MissText = "Pkg5.Client3.Op7.Missing";
constexpr const char* HitText = "Pkg5.Client3.Op7.HitLast";

// The entries of client k of package p; the very last client of all answers "*.*.*.HitLast".
std::vector<std::string> EntriesOf(int p, int k, bool last) {
    const std::string pkg = "Pkg" + std::to_string(p);
    const std::string client = "Client" + std::to_string(k);
    return {pkg + "." + client + ".Op0", pkg + ".*.Op1",
            pkg + "." + client + ".Op2", "*." + client + ".Op3",
            pkg + "." + client + ".Op4", pkg + "." + client + ".*.Deep",
            pkg + "." + client + ".Op6", "*." + client + ".*",
            pkg + "." + client + ".Op8", last ? std::string("*.*.*.HitLast") : "*." + client + ".Op9.*"};
}

// A host with a server and `clients` / 10 copies of the bench package, loaded from a
// temporary folder (the registry refuses one file name twice), and an unattached caller.
class ServicesWorld {
public:
    explicit ServicesWorld(int clients) {
        Folder =
            std::filesystem::temp_directory_path() / ("tavik-bench-services-" + std::to_string(::getpid()));
        std::filesystem::create_directories(Folder);
        Root = new TComponent(nullptr);
        auto* server = new TDynBPLServer(Root);
        Caller = new TDynBPLClient(Root); // before any load: attached to no package
        const int packages = clients / ClientsPerPackage;
        const std::filesystem::path source =
            std::filesystem::path(TAVIK_BENCH_PACKAGE_DIR) / "services_bench.bpl";
        for (int p = 0; p < packages; ++p) {
            const auto copy = Folder / ("services_bench_" + std::to_string(p) + ".bpl");
            std::filesystem::copy_file(source, copy, std::filesystem::copy_options::overwrite_existing);
            const PPackageRec record = server->LoadCustomPackage(copy.string(), "Bench");
            for (int k = 0; k < record->Clients->Count(); ++k) {
                auto* client = static_cast<TDynBPLBase*>(record->Clients->Items(k));
                const bool last = p == packages - 1 && k == ClientsPerPackage - 1;
                for (const std::string& entry : EntriesOf(p, k, last))
                    client->Services().Add(entry);
                client->OnServiceCall = [last](TObject*, const std::string&, std::int32_t, TObject*,
                                               bool& handled) { handled = last; };
            }
        }
    }
    ~ServicesWorld() {
        delete Root;
        std::error_code ignored;
        std::filesystem::remove_all(Folder, ignored);
    }
    ServicesWorld(const ServicesWorld&) = delete;
    ServicesWorld& operator=(const ServicesWorld&) = delete;

    TComponent* Root = nullptr;
    TDynBPLClient* Caller = nullptr;
    std::filesystem::path Folder;
};

void CallServiceBench(benchmark::State& state, const char* text, int expected) {
    // Built for each run and gone after it: other benchmarks of the executable may need
    // the one server a process can have.
    ServicesWorld world(static_cast<int>(state.range(0)));
    const std::string serviceText = text;
    // Asked of all: only the last client may answer, and only the hit.
    if (world.Caller->CallService(serviceText, nullptr, true) != expected) {
        state.SkipWithError("the call was not answered as set up");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(world.Caller->CallService(serviceText, nullptr, false));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_CallServiceMiss(benchmark::State& state) {
    CallServiceBench(state, MissText, 0);
}
void BM_CallServiceHitLast(benchmark::State& state) {
    CallServiceBench(state, HitText, 1);
}

// The floor's part-by-part comparison: the same rule, split in place.
std::string_view Cut(std::string_view& text) {
    const std::size_t stop = text.find('.');
    const std::string_view part = text.substr(0, stop);
    text.remove_prefix(stop == std::string_view::npos ? text.size() : stop + 1);
    return part;
}

bool FloorMatch(std::string_view text, std::string_view pattern) {
    if (text.empty() || pattern.empty())
        return false;
    std::string_view t = Cut(text);
    if (t.empty())
        return false;
    std::string_view p = Cut(pattern);
    do {
        if (p != "*" && p != t)
            return false;
        t = Cut(text);
        p = Cut(pattern);
    } while (!t.empty());
    return true;
}

// The floor's walk over every component's entries; returns how many would answer.
int FloorScan(const std::vector<std::vector<std::string>>& components, const std::string& text) {
    int answered = 0;
    for (const std::vector<std::string>& entries : components) {
        bool exact = false;
        for (const std::string& entry : entries)
            if (AnsiSameText(entry, text)) {
                exact = true;
                break;
            }
        if (exact) {
            ++answered;
            continue;
        }
        for (const std::string& entry : entries)
            if (FloorMatch(text, entry)) {
                ++answered;
                break;
            }
    }
    return answered;
}

void BM_FloorServiceMiss(benchmark::State& state) {
    const int clients = static_cast<int>(state.range(0));
    const int packages = clients / ClientsPerPackage;
    std::vector<std::vector<std::string>> components;
    for (int p = 0; p < packages; ++p)
        for (int k = 0; k < ClientsPerPackage; ++k)
            components.push_back(EntriesOf(p, k, p == packages - 1 && k == ClientsPerPackage - 1));
    const std::string text = MissText;
    if (FloorScan(components, text) != 0) {
        state.SkipWithError("an entry of the floor answers the miss");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(FloorScan(components, text));
}

// The presplit floor: each pattern split into its parts once when it is added, the text
// split once per call, the exact look-up by a case-folded hash made once per entry and
// once per call, the bytes compared only where the hashes agree.
struct PresplitComponent {
    std::vector<std::string> Entries;
    std::vector<std::size_t> Hashes;
    std::vector<std::vector<std::string_view>> Parts; // into Entries
    explicit PresplitComponent(std::vector<std::string> entries) : Entries(std::move(entries)) {
        for (const std::string& entry : Entries) {
            Hashes.push_back(FoldedHash(entry));
            std::vector<std::string_view> parts;
            std::string_view rest = entry;
            if (!rest.empty())
                for (;;) {
                    const std::size_t stop = rest.find('.');
                    parts.push_back(rest.substr(0, stop));
                    if (stop == std::string_view::npos)
                        break;
                    rest.remove_prefix(stop + 1);
                }
            Parts.push_back(std::move(parts));
        }
    }
};

// The text's parts up to its first empty one, as the pattern rule reads them.
std::vector<std::string_view> SplitText(std::string_view text) {
    std::vector<std::string_view> parts;
    for (std::string_view t = Cut(text); !t.empty(); t = Cut(text))
        parts.push_back(t);
    return parts;
}

bool PresplitMatch(const std::vector<std::string_view>& text, const std::vector<std::string_view>& pattern) {
    if (text.empty() || pattern.empty())
        return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const std::string_view p = i < pattern.size() ? pattern[i] : std::string_view();
        if (p != "*" && p != text[i])
            return false;
    }
    return true;
}

int PresplitScan(const std::vector<PresplitComponent>& components, const std::string& text) {
    const std::size_t hash = FoldedHash(text);
    const std::vector<std::string_view> parts = SplitText(text);
    int answered = 0;
    for (const PresplitComponent& component : components) {
        const std::size_t count = component.Entries.size();
        bool exact = false;
        for (std::size_t j = 0; j < count; ++j)
            if (component.Hashes[j] == hash && AnsiSameText(component.Entries[j], text)) {
                exact = true;
                break;
            }
        if (exact) {
            ++answered;
            continue;
        }
        for (std::size_t j = 0; j < count; ++j)
            if (PresplitMatch(parts, component.Parts[j])) {
                ++answered;
                break;
            }
    }
    return answered;
}

void BM_FloorServiceMissPresplit(benchmark::State& state) {
    const int clients = static_cast<int>(state.range(0));
    const int packages = clients / ClientsPerPackage;
    std::vector<PresplitComponent> components;
    components.reserve(static_cast<std::size_t>(clients));
    std::vector<std::vector<std::string>> plain;
    for (int p = 0; p < packages; ++p)
        for (int k = 0; k < ClientsPerPackage; ++k) {
            const bool last = p == packages - 1 && k == ClientsPerPackage - 1;
            components.emplace_back(EntriesOf(p, k, last));
            plain.push_back(EntriesOf(p, k, last));
        }
    const std::string text = MissText;
    // The same answers as the plain floor, for the miss and the hit.
    if (PresplitScan(components, text) != 0 || PresplitScan(components, HitText) != 1 ||
        FloorScan(plain, HitText) != 1) {
        state.SkipWithError("the presplit floor does not answer as set up");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(PresplitScan(components, text));
    state.SetItemsProcessed(state.iterations() * clients);
}

} // namespace

BENCHMARK(BM_FloorServiceMissPresplit)->Arg(10)->Arg(100)->Arg(1000)->Arg(10000);
BENCHMARK(BM_CallServiceMiss)->Arg(10)->Arg(100)->Arg(1000)->Arg(10000);
BENCHMARK(BM_FloorServiceMiss)->Arg(1000);
BENCHMARK(BM_CallServiceHitLast)->Arg(1000);
