/*
 * Times a server's configuration load and turns the outcome into a table with one row per
 * configured package. Load runs the server's own loading under a steady clock, then has Gather
 * read the configuration again and look up what became of each entry in the server's lists. Print
 * only formats what was gathered, so before a Load it shows an empty table. A time below zero
 * means a step that did not run, from the gathered row through to the printed cell.
 */
#include "examples/host/StartupProfile.h"

#include <tavik/platform/base/FileNames.h>
#include <tavik/platform/ini/IniFiles.h>
#include <tavik/server/BPLServer.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ostream>

namespace Tavik::Demo {

namespace {

using Clock = std::chrono::steady_clock;

// Both branches fill nine characters, so the columns line up: 12.3456 gives "12.346" after three
// spaces, and a negative time gives a right-aligned dash.
std::string Cell(double milliseconds) {
    char text[32];
    if (milliseconds < 0)
        std::snprintf(text, sizeof text, "%9s", "-");
    else
        std::snprintf(text, sizeof text, "%9.3f", milliseconds);
    return text;
}

} // namespace

// Appends to FTimings and relies on Load having emptied it; the server must have finished loading,
// since its result lists are read here.
void TStartupProfile::Gather(const Tavik::TDynBPLServer& server) {
    // The packages in the order LoadFromIniFile takes them: each key of each group, matched
    // with the record that loaded it or with the entry that says why it did not load.
    const Tavik::TIniFile ini(server.IniFileName());
    Tavik::TStringList groups;
    ini.ReadSection("Tavik Groups", groups);
    if (groups.Count() == 0)
        groups.Add("Packages");
    // Marks failure entries already matched, so that a file listed twice does not report the same
    // entry twice.
    std::vector<bool> entryTaken(server.NotLoadedPackages.size());
    std::vector<const Tavik::TPackageRec*> recordsTaken;
    for (int g = 0; g < groups.Count(); ++g) {
        const std::string section = "Tavik_" + groups[g];
        if (!ini.SectionExists(section))
            continue;
        Tavik::TStringList keys;
        ini.ReadSection(section, keys);
        for (int k = 0; k < keys.Count(); ++k) {
            TPackageTiming& timing = FTimings.emplace_back();
            timing.FileName = server.FixPath(keys[k]);
            bool failed = false;
            for (std::size_t e = 0; e < entryTaken.size() && !failed; ++e) {
                const Tavik::TNotLoadedPackage& entry = server.NotLoadedPackages[e];
                if (!entryTaken[e] && entry.Group == groups[g] &&
                    Tavik::AnsiSameFileName(entry.FileName, timing.FileName)) {
                    entryTaken[e] = failed = true;
                    timing.Failure = entry.Reason;
                }
            }
            // The outcomes exclude each other: a failure rules out a declaration, and either one
            // rules out the record lookup.
            timing.Declared =
                !failed && std::any_of(server.DeclaredPackages.begin(), server.DeclaredPackages.end(),
                                       [&](const Tavik::TDeclaredPackage& entry) {
                                           return entry.Group == groups[g] &&
                                                  Tavik::AnsiSameFileName(entry.FileName, timing.FileName);
                                       });
            const Tavik::TPackageRec* record =
                failed || timing.Declared ? nullptr : server.GetPackage(timing.FileName);
            // A record counts for the first key that reaches it; a later key for the same package
            // keeps its times at -1 and Loaded false.
            if (record == nullptr ||
                std::find(recordsTaken.begin(), recordsTaken.end(), record) != recordsTaken.end())
                continue;
            recordsTaken.push_back(record);
            timing.Loaded = true;
            timing.Read = record->LoadTimes.Read;
            timing.Open = record->LoadTimes.Open;
            timing.Initialise = record->LoadTimes.Initialise + record->LoadTimes.Loaded;
        }
    }
}

void TStartupProfile::Load(Tavik::TDynBPLServer& server) {
    FTimings.clear();
    const auto start = Clock::now();
    server.LoadFromIniFile();
    // The clock is read before Gather runs, so its second pass over the configuration is not
    // counted.
    FLoadTime = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    Gather(server);
}

void TStartupProfile::Print(std::ostream& out) const {
    out << "Start-up profile (milliseconds): reading each package's description, opening it, initialising "
           "it\n";
    out << "  package                          read     open     init    total\n";
    for (const TPackageTiming& timing : FTimings) {
        std::string name = Tavik::ExtractFileName(timing.FileName);
        if (name.size() < 28)
            name.resize(28, ' ');
        // Skipped steps must not lower the sum: 1.5, -1 and -1 total 1.5.
        double total = 0;
        for (const double step : {timing.Read, timing.Open, timing.Initialise})
            if (step > 0)
                total += step;
        out << "  " << name << Cell(timing.Read) << Cell(timing.Open) << Cell(timing.Initialise)
            << Cell(total);
        // Tested before Loaded, because a declared package also has Loaded false and would
        // otherwise be listed as not loaded.
        if (timing.Declared)
            out << "  loads on first use";
        else if (!timing.Loaded)
            out << "  not loaded: "
                << (timing.Failure.empty() ? std::string("no attempt") : OneLine(timing.Failure));
        out << "\n";
    }
    char total[64];
    std::snprintf(total, sizeof total, "%.3f", FLoadTime);
    out << "  " << FTimings.size() << (FTimings.size() == 1 ? " package" : " packages") << ", loaded in "
        << total << " ms\n";
}

} // namespace Tavik::Demo
