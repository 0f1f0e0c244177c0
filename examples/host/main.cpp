// The demo host: a window that builds its menus, tool bar and views from the app objects
// of the plug-ins its configuration names, and the same host without a window.
//
//     tavik-demo [--config FILE] [--profile]      the window
//     tavik-demo --list [--config FILE] [--profile]
//                                                 prints the registry after loading the configuration
//     tavik-demo --call SERVICE [NAME=VALUE...] [--all] [--config FILE] [--profile]
//                                                 calls a service and prints the answer
//     tavik-demo --self-test FOLDER [--config FILE]
//                                                 drives the window, writes screenshots and a report
//     tavik-demo --screenshot-dialog FILE [--font-size POINTS]
//                                                 renders the "Module List" dialog to a PNG file
//
// The configuration is tavik-demo.ini beside the executable unless --config names
// another; the window saves it on exit. --profile prints how long each package took to
// read, open and initialise.

#include "dialog/BPLForm.h"
#include "dialog/QtDialogs.h"
#include "examples/host/DemoHost.h"
#include "examples/host/DemoWindow.h"
#include "examples/host/SelfTest.h"
#include "examples/host/StartupProfile.h"
#include "platform/base/FileNames.h"
#include "server/BPLServer.h"

#include <QApplication>
#include <QPixmap>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

namespace {

enum class TMode { Window, List, Call, SelfTest, Screenshot };

struct TOptions {
    TMode Mode = TMode::Window;
    std::string Config;
    std::string Service;
    std::vector<std::string> Arguments;
    bool All = false;
    bool Profile = false;
    std::string Folder;
    std::string ScreenshotFile;
    int FontSize = 0;
};

constexpr const char* UsageText =
    "usage: %s [--config FILE] [--profile]\n"
    "       %s --list [--config FILE] [--profile]\n"
    "       %s --call SERVICE [NAME=VALUE...] [--all] [--config FILE] [--profile]\n"
    "       %s --self-test FOLDER [--config FILE]\n"
    "       %s --screenshot-dialog FILE [--font-size POINTS]\n";

int Usage(const char* program, const std::string& problem) {
    std::fprintf(stderr, "%s: %s\n", program, problem.c_str());
    std::fprintf(stderr, UsageText, program, program, program, program, program);
    return 2;
}

// Returns an empty text when the arguments are fine, otherwise what is wrong with them.
std::string Parse(int argc, char** argv, TOptions& options) {
    bool modeSet = false;
    const auto setMode = [&](TMode mode, const std::string& arg) -> std::string {
        if (modeSet)
            return arg +
                   " cannot be combined with another of --list, --call, --self-test, --screenshot-dialog";
        modeSet = true;
        options.Mode = mode;
        return {};
    };
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        std::string problem;
        if (arg == "--config" && hasValue) {
            options.Config = argv[++i];
        } else if (arg == "--list") {
            problem = setMode(TMode::List, arg);
        } else if (arg == "--call" && hasValue) {
            problem = setMode(TMode::Call, arg);
            options.Service = argv[++i];
            while (i + 1 < argc && std::string(argv[i + 1]).rfind("--", 0) != 0) {
                const std::string value = argv[++i];
                if (value.find('=') == std::string::npos)
                    return "the argument " + value + " of --call is not NAME=VALUE";
                options.Arguments.push_back(value);
            }
        } else if (arg == "--all") {
            options.All = true;
        } else if (arg == "--profile") {
            options.Profile = true;
        } else if (arg == "--self-test" && hasValue) {
            problem = setMode(TMode::SelfTest, arg);
            options.Folder = argv[++i];
        } else if (arg == "--screenshot-dialog" && hasValue) {
            problem = setMode(TMode::Screenshot, arg);
            options.ScreenshotFile = argv[++i];
        } else if (arg == "--font-size" && hasValue) {
            options.FontSize = std::atoi(argv[++i]);
            if (options.FontSize <= 0)
                return "--font-size needs a positive number of points";
        } else if (arg == "--config" || arg == "--call" || arg == "--self-test" ||
                   arg == "--screenshot-dialog" || arg == "--font-size") {
            return arg + " needs a value";
        } else {
            return "unknown argument " + arg;
        }
        if (!problem.empty())
            return problem;
    }
    if (options.All && options.Mode != TMode::Call)
        return "--all goes with --call";
    if (options.FontSize > 0 && options.Mode != TMode::Screenshot)
        return "--font-size goes with --screenshot-dialog";
    return {};
}

// What the screenshot shows: the example packages in two groups, whatever the saved configuration holds.
void LoadExamples(Tavik::TDynBPLServer& server) {
    const std::string folder = Tavik::ExtractFilePath(Tavik::Application.ExeName()) + "plugins/";
    server.Groups.Clear();
    server.Groups.Add("Packages");
    server.Groups.Add("Views");
    server.PackagePath = folder;
    server.LoadCustomPackage(folder + "Calculator.bpl", "Packages");
    server.LoadCustomPackage(folder + "Math.bpl", "Packages");
    server.LoadCustomPackage(folder + "Clock.bpl", "Views");
}

int Screenshot(const std::string& file) {
    const std::unique_ptr<Tavik::TDynBPLServer> server(new Tavik::TDynBPLServer(nullptr));
    LoadExamples(*server);
    Tavik::TDynBPLForm form(server.get());
    form.CopyFromServer();
    form.show();
    QApplication::processEvents();
    if (!form.grab().save(QString::fromStdString(file), "PNG")) {
        std::fprintf(stderr, "tavik-demo: cannot write the screenshot %s\n", file.c_str());
        return 1;
    }
    form.close();
    return 0;
}

void SayWhenMissing(const std::string& config) {
    std::error_code error;
    if (!std::filesystem::exists(config, error))
        std::fprintf(stderr, "tavik-demo: the configuration %s does not exist; no package is loaded\n",
                     config.c_str());
}

int Headless(const TOptions& options) {
    const std::unique_ptr<Tavik::TDynBPLServer> server(new Tavik::TDynBPLServer(nullptr));
    Tavik::Demo::ConfigureServer(*server, options.Config,
                                 [](const std::string& text) { std::cerr << "status: " << text << "\n"; });
    SayWhenMissing(options.Config);
    Tavik::Demo::TStartupProfile profile;
    if (options.Profile)
        profile.Load(*server);
    else
        server->LoadFromIniFile();
    int result = 0;
    if (options.Mode == TMode::List)
        Tavik::Demo::PrintRegistry(std::cout, *server);
    else
        result = Tavik::Demo::CallService(*server, options.Service, options.Arguments, options.All, std::cout,
                                          std::cerr);
    if (options.Profile)
        profile.Print(std::cout);
    std::cout.flush();
    return result;
}

int Window(const TOptions& options) {
    // The self-test scripts its boxes; a box about a failed load would wait for a user.
    if (options.Mode != TMode::SelfTest)
        Tavik::InstallQtDialogBackend();
    SayWhenMissing(options.Config);
    Tavik::Demo::TDemoWindow window(options.Config);
    Tavik::Demo::TStartupProfile profile;
    window.Start(options.Profile ? &profile : nullptr);
    if (options.Profile) {
        profile.Print(std::cout);
        std::cout.flush();
    }
    if (options.Mode == TMode::SelfTest) {
        std::error_code error;
        std::filesystem::create_directories(options.Folder, error);
        return Tavik::Demo::RunSelfTest(window, options.Folder);
    }
    window.show();
    return QApplication::exec();
}

bool HaveDisplay() {
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (!platform.isEmpty() && !platform.startsWith("xcb") && !platform.startsWith("wayland"))
        return true; // offscreen, vnc and the like need none
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

} // namespace

int main(int argc, char** argv) {
    TOptions options;
    if (const std::string problem = Parse(argc, argv, options); !problem.empty())
        return Usage(argv[0], problem);
    if (options.Config.empty())
        options.Config = Tavik::Demo::DefaultConfigFile();
    else
        options.Config = Tavik::ExpandFileName(options.Config);

    // Without a window nothing needs a display.
    if (options.Mode == TMode::List || options.Mode == TMode::Call ||
        (options.Mode == TMode::Screenshot && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    // Qt would abort without a display; say so instead, and what works without one.
    if ((options.Mode == TMode::Window || options.Mode == TMode::SelfTest) && !HaveDisplay()) {
        std::fprintf(
            stderr,
            "%s: there is no display to show the window on (neither DISPLAY nor WAYLAND_DISPLAY is set); "
            "--list and --call work without one\n",
            argv[0]);
        return 1;
    }

    QApplication app(argc, argv);
    QApplication::setApplicationDisplayName(QStringLiteral("Tavik demo"));
    if (options.FontSize > 0) {
        QFont font = QApplication::font();
        font.setPointSize(options.FontSize);
        QApplication::setFont(font);
    }
    try {
        switch (options.Mode) {
        case TMode::Screenshot:
            Tavik::InstallQtDialogBackend();
            return Screenshot(options.ScreenshotFile);
        case TMode::List:
        case TMode::Call:
            return Headless(options);
        case TMode::Window:
        case TMode::SelfTest:
            return Window(options);
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "tavik-demo: %s\n", error.what());
        return 1;
    }
    return 1;
}
