// The cost of storing a configuration of N packages. The floor is the durable
// write alone: the finished content of the file, built beforehand, written once
// the way every save writes (temporary file in the same folder, fsync, rename,
// folder fsync). Saves through the file object are measured against it.
#include "tests/support/TempFolder.h"
#include <tavik/platform/base/FileUtils.h>
#include <tavik/platform/base/SysUtils.h>
#include <tavik/platform/ini/IniFiles.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

using namespace Tavik;

namespace {

std::string PackageKey(int i) {
    return "../Plugins/Group" + IntToStr(i % 10) + "/Package" + IntToStr(i) + ".bpl";
}

// The edits a save of `packages` packages in ten groups makes.
void WriteConfiguration(TCustomIniFile& ini, int packages) {
    ini.WriteInteger("Tavik ConfigDialog", "Left", 300);
    ini.WriteInteger("Tavik ConfigDialog", "Top", 200);
    ini.WriteInteger("Tavik ConfigDialog", "Right", 713);
    ini.WriteInteger("Tavik ConfigDialog", "Bottom", 420);
    ini.WriteString("Tavik ConfigDialog", "PackagePath", "../Plugins/");
    ini.EraseSection("Tavik Groups");
    for (int g = 0; g < 10; ++g) {
        const std::string group = "Group" + IntToStr(g);
        ini.WriteString("Tavik Groups", group, "");
        ini.EraseSection("Tavik_" + group);
        for (int i = g; i < packages; i += 10)
            ini.WriteString("Tavik_" + group, PackageKey(i), "Description of package " + IntToStr(i));
    }
}

// The content such a save produces, built once.
std::string ConfigurationText(int packages) {
    TMemIniFile ini("");
    WriteConfiguration(ini, packages);
    return ini.Text();
}

void BM_FloorWriteIni(benchmark::State& state) {
    const TavikTest::TTempFolder folder("bench");
    const std::string name = folder.File("host.ini");
    const std::string content = ConfigurationText(static_cast<int>(state.range(0)));
    for (auto _ : state)
        WriteFileAtomically(name, content);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * content.size()));
}
BENCHMARK(BM_FloorWriteIni)->Arg(1000)->Unit(benchmark::kMicrosecond);

// The same content, produced by the in-memory file object from the file a
// previous save left: read, edit, one durable write.
void BM_MemIniFileSave(benchmark::State& state) {
    const TavikTest::TTempFolder folder("bench");
    const std::string name = folder.File("host.ini");
    const int packages = static_cast<int>(state.range(0));
    WriteFileAtomically(name, ConfigurationText(packages));
    for (auto _ : state) {
        TMemIniFile ini(name);
        WriteConfiguration(ini, packages);
        ini.UpdateFile();
    }
}
BENCHMARK(BM_MemIniFileSave)->Arg(1000)->Unit(benchmark::kMicrosecond);

} // namespace
