// Three reasons why a package does not load, or not as expected, on the guide's first
// package: the step trace of TAVIK_DEBUG_PACKAGES=1, a file in a folder others can write,
// and a package whose load killed the host last time. Works in a new temporary folder <dir>.
//
//     trouble-host PACKAGE

#include <tavik/platform/base/FileNames.h>
#include <tavik/platform/base/SysUtils.h>
#include <tavik/platform/dialogs/Dialogs.h>
#include <tavik/server/BPLServer.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <regex>
#include <string>

namespace {

std::string Folder; // <dir>

// `text` with <dir> for the temporary folder and <n> for what differs from build to build.
std::string Shown(std::string text) {
    for (std::size_t at; (at = text.find(Folder)) != std::string::npos;)
        text.replace(at, Folder.size(), "<dir>");
    text = std::regex_replace(text, std::regex(R"([0-9]+\.[0-9]+ ms)"), "<n> ms");
    text = std::regex_replace(text, std::regex(R"(/proc/self/fd/[0-9]+)"), "/proc/self/fd/<n>");
    return std::regex_replace(text, std::regex(R"([0-9]+ required librar(y|ies))"), "<n> required libraries");
}

// Runs `step` with standard error going to a file, then prints what it wrote.
template <class Step> void PrintStandardError(Step&& step) {
    const std::string file = Folder + "/stderr.txt";
    std::fflush(stderr);
    const int saved = dup(2);
    std::freopen(file.c_str(), "w", stderr);
    step();
    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);)
        std::cout << "  " << Shown(line) << "\n";
}

// Message boxes as lines of standard output, as a user who dismisses them would answer.
struct TPrintingDialogs : Tavik::TDialogBackend {
    void ShowMessage(const std::string& text) override { std::cout << "  message: " << Shown(text) << "\n"; }
    int MessageDlg(const std::string&, Tavik::TMsgDlgType, Tavik::TMsgDlgButtons, int) override {
        return Tavik::mrCancel;
    }
    bool InputQuery(const std::string&, const std::string&, std::string&) override { return false; }
    bool OpenFiles(const Tavik::TOpenDialogRequest&, std::vector<std::string>&) override { return false; }
    void ShowException(const std::string& message) override {
        std::cout << "  error: " << Shown(message) << "\n";
    }
};

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: trouble-host PACKAGE\n";
        return 2;
    }
    setenv("TAVIK_DEBUG_PACKAGES", "1", 1); // read once, at the first package step
    char pattern[] = "/tmp/tavik-trouble-XXXXXX";
    if (mkdtemp(pattern) == nullptr)
        return 1;
    Folder = pattern;
    TPrintingDialogs dialogs;
    Tavik::SetDialogBackend(&dialogs);
    int status = 0;
    try {
        namespace fs = std::filesystem;
        const std::string package = Folder + "/Greeter.bpl";
        fs::copy_file(argv[1], package);

        std::cout << "trace of a load and an unload:\n";
        {
            auto server = std::make_unique<Tavik::TDynBPLServer>(nullptr);
            PrintStandardError([&] {
                server->LoadCustomPackage(package, "Packages");
                server->UnloadCustomPackage(package);
            });
        }

        fs::create_directory(Folder + "/shared");
        chmod((Folder + "/shared").c_str(), 0777); // any user may put files here
        fs::copy_file(argv[1], Folder + "/shared/Greeter.bpl");
        {
            auto server = std::make_unique<Tavik::TDynBPLServer>(nullptr);
            try {
                server->LoadCustomPackage(Folder + "/shared/Greeter.bpl", "Packages");
            } catch (const Tavik::EPackageError& error) {
                std::cout << "refused: " << Shown(error.Message) << "\n";
            }
            server->SetPackageTrust(Tavik::ptAllFiles); // this host takes the risk
            server->LoadCustomPackage(Folder + "/shared/Greeter.bpl", "Packages");
            std::cout << "loaded with ptAllFiles: " << server->GetPackages()->Count() << " package\n";
        }

        const std::string ini = Folder + "/host.ini";
        std::ofstream(ini) << "[Tavik Groups]\nPackages=\n\n[Tavik_Packages]\n" << package << "=\n";
        std::cout.flush();
        if (fork() == 0) { // a host that dies while the package loads
            Tavik::TDynBPLServer server(nullptr);
            server.SetIniFileName(ini);
            server.OnPackageLoaded = [](Tavik::TObject*, Tavik::PPackageRec) { _exit(3); };
            server.LoadFromIniFile();
            _exit(0);
        }
        int child = 0;
        wait(&child);
        std::cout << "the first host exited with " << WEXITSTATUS(child) << "; the next start:\n";
        {
            auto server = std::make_unique<Tavik::TDynBPLServer>(nullptr);
            server->SetIniFileName(ini);
            server->LoadFromIniFile();
            std::cout << "loaded: " << server->GetPackages()->Count() << " packages\n";
            for (const Tavik::TNotLoadedPackage& skipped : server->NotLoadedPackages)
                std::cout << "not loaded: " << Shown(skipped.FileName) << ": " << Shown(skipped.Reason)
                          << "\n";
        }
    } catch (const Tavik::Exception& error) {
        std::cerr << "trouble-host: " << error.Message << "\n";
        status = 1;
    }
    Tavik::SetDialogBackend(nullptr);
    std::filesystem::remove_all(Folder);
    return status;
}
