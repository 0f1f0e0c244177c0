#include "examples/host/StartupProfile.h"

#include <tavik/dialog/QtDialogs.h>
#include <tavik/platform/base/FileNames.h>
#include <tavik/platform/dialogs/Dialogs.h>
#include <tavik/platform/ini/IniFiles.h>
#include <tavik/platform/packages/PackageLoader.h>
#include <tavik/server/BPLServer.h>

#include <dlfcn.h>

#include <cstdio>
#include <functional>
#include <ostream>

namespace Tavik::Demo {

namespace {

using Clock = std::chrono::steady_clock;

double Milliseconds(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// The failures LoadFromIniFile reports reach the host through ShowMessage, each one ending
// the attempt at one package, or, with lrSummary, all at once after the last package.
class TMarkingBackend final : public Tavik::TDialogBackend {
public:
    TMarkingBackend(Tavik::TDialogBackend& next, std::function<void(const std::string&)> failed,
                    std::function<void(const Tavik::TLoadFailure&)> summed)
        : FNext(next), FFailed(std::move(failed)), FSummed(std::move(summed)) {}

    void ShowMessage(const std::string& text) override {
        FFailed(text);
        FNext.ShowMessage(text);
    }
    bool ShowLoadFailures(const Tavik::TLoadFailureSummary& summary) override {
        for (const Tavik::TLoadFailure& failure : summary.Failures)
            FSummed(failure);
        return FNext.ShowLoadFailures(summary);
    }
    int MessageDlg(const std::string& text, Tavik::TMsgDlgType type, Tavik::TMsgDlgButtons buttons,
                   int helpContext) override {
        return FNext.MessageDlg(text, type, buttons, helpContext);
    }
    bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value) override {
        return FNext.InputQuery(caption, prompt, value);
    }
    bool OpenFiles(const Tavik::TOpenDialogRequest& request, std::vector<std::string>& files) override {
        return FNext.OpenFiles(request, files);
    }
    void ShowException(const std::string& message) override { FNext.ShowException(message); }

private:
    Tavik::TDialogBackend& FNext;
    std::function<void(const std::string&)> FFailed;
    std::function<void(const Tavik::TLoadFailure&)> FSummed;
};

std::string Cell(double milliseconds) {
    char text[32];
    if (milliseconds < 0)
        std::snprintf(text, sizeof text, "%9s", "-");
    else
        std::snprintf(text, sizeof text, "%9.3f", milliseconds);
    return text;
}

} // namespace

void TStartupProfile::Prepare(Tavik::TDynBPLServer& server) {
    // The packages in the order LoadFromIniFile takes them.
    const Tavik::TIniFile ini(server.IniFileName());
    Tavik::TStringList groups;
    ini.ReadSection("Tavik Groups", groups);
    if (groups.Count() == 0)
        groups.Add("Packages");
    for (int g = 0; g < groups.Count(); ++g) {
        const std::string section = "Tavik_" + groups[g];
        if (!ini.SectionExists(section))
            continue;
        Tavik::TStringList keys;
        ini.ReadSection(section, keys);
        for (int k = 0; k < keys.Count(); ++k) {
            TPackageTiming timing;
            timing.FileName = server.FixPath(keys[k]);
            FTimings.push_back(std::move(timing));
        }
    }

    for (TPackageTiming& timing : FTimings) {
        const auto start = Clock::now();
        Tavik::TPackageInfo info;
        try {
            info = Tavik::ReadPackageInfo(timing.FileName);
        } catch (const Tavik::Exception&) {
            continue; // LoadFromIniFile reports it
        }
        const auto read = Clock::now();
        timing.Read = Milliseconds(start, read);
        if (info.InterfaceVersion != Tavik::LibraryInterfaceVersion())
            continue;
        if (void* handle = ::dlopen(timing.FileName.c_str(), RTLD_NOW | RTLD_LOCAL)) {
            timing.Open = Milliseconds(read, Clock::now());
            FHandles.push_back(handle);
        }
    }
}

void TStartupProfile::Mark(const std::string& fileName, bool loaded, const std::string& failure) {
    const auto now = Clock::now();
    // Attempts come in the order of the configuration; a name that does not fit means the
    // file and the profile's reading of it disagree, and the mark goes to that name.
    std::size_t index = FNext;
    if (loaded &&
        (index >= FTimings.size() || !Tavik::AnsiSameFileName(FTimings[index].FileName, fileName))) {
        index = FTimings.size();
        for (std::size_t i = 0; i < FTimings.size(); ++i)
            if (!FTimings[i].Loaded && Tavik::AnsiSameFileName(FTimings[i].FileName, fileName)) {
                index = i;
                break;
            }
    }
    if (index < FTimings.size()) {
        FTimings[index].Initialise = Milliseconds(FLast, now);
        FTimings[index].Loaded = loaded;
        FTimings[index].Failure = failure;
        FNext = index + 1;
    }
    FLast = now;
}

void TStartupProfile::Load(Tavik::TDynBPLServer& server) {
    FTimings.clear();
    FNext = 0;
    Prepare(server);

    Tavik::TDialogBackend& boxes = Tavik::DialogBackend();
    // A failure in the summary comes after the last load: it gets its reason, and its time
    // stays with the package that followed it.
    TMarkingBackend marking(
        boxes, [this](const std::string& text) { Mark({}, false, text); },
        [this](const Tavik::TLoadFailure& failure) {
            for (TPackageTiming& timing : FTimings)
                if (!timing.Loaded && timing.Failure.empty() &&
                    Tavik::AnsiSameFileName(timing.FileName, failure.FileName)) {
                    timing.Failure = failure.Reason;
                    break;
                }
        });
    const Tavik::TPackageLoadedEvent previous = server.OnPackageLoaded;
    server.OnPackageLoaded = [this, previous](Tavik::TObject* sender, Tavik::PPackageRec record) {
        if (previous)
            previous(sender, record);
        Mark(record->FileName, true, {});
    };
    const bool wasDefault = Tavik::DefaultDialogBackendInUse();
    Tavik::TDialogBackend* before = Tavik::SetDialogBackend(&marking);
    const auto start = Clock::now();
    FLast = start;
    const auto restore = [&] {
        FLoadTime = Milliseconds(start, Clock::now());
        Tavik::SetDialogBackend(wasDefault ? nullptr : before);
        server.OnPackageLoaded = previous;
        for (void* handle : FHandles)
            ::dlclose(handle);
        FHandles.clear();
    };
    try {
        server.LoadFromIniFile();
    } catch (...) {
        restore();
        throw;
    }
    restore();
}

void TStartupProfile::Print(std::ostream& out) const {
    out << "Start-up profile (milliseconds): reading each package's description, opening it, initialising "
           "it\n";
    out << "  package                          read     open     init    total\n";
    for (const TPackageTiming& timing : FTimings) {
        std::string name = Tavik::ExtractFileName(timing.FileName);
        if (name.size() < 28)
            name.resize(28, ' ');
        double total = 0;
        for (const double step : {timing.Read, timing.Open, timing.Initialise})
            if (step > 0)
                total += step;
        out << "  " << name << Cell(timing.Read) << Cell(timing.Open) << Cell(timing.Initialise)
            << Cell(total);
        if (!timing.Loaded)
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
