// The demo host: a window that builds its menus, tool bar and views from the app objects
// of the plug-ins its configuration names, and the same host without a window.
//
//     tavik-demo [--config FILE] [--profile]      the window
//     tavik-demo --list [--config FILE] [--profile]
//                                                 prints the registry after loading the configuration
//     tavik-demo --call SERVICE [NAME=VALUE...] [--all] [--config FILE] [--profile]
//                                                 calls a service and prints the answer
//     tavik-demo --screenshot-dialog FILE [--font-size POINTS]
//                                                 renders the "Module List" dialog to a PNG file
//     tavik-demo --screenshot-window FILE [--font-size POINTS]
//                                                 renders the window with the example plug-ins
//     tavik-demo --screenshot-summary FILE [--font-size POINTS]
//                                                 renders the summary of a start whose packages fail
//     tavik-demo --help                           prints the usage
//
// Qt's own options (-style Fusion, -platform offscreen, ...) may stand anywhere and go to Qt.
// The configuration is tavik-demo.ini beside the executable unless --config names
// another; the window saves it on exit. --profile prints how long each package took to
// read, open and initialise.

#include "examples/host/DemoHost.h"
#include "examples/host/DemoWindow.h"
#include "examples/host/HostLanguage.h"
#include "examples/host/StartupProfile.h"
#include <tavik/dialog/BPLForm.h>
#include <tavik/dialog/QtDialogs.h>
#include <tavik/platform/base/FileNames.h>
#include <tavik/platform/base/SysUtils.h>
#include <tavik/server/BPLServer.h>

#include <QApplication>
#include <QLocale>
#include <QPixmap>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

namespace {

enum class TMode { Window, List, Call, Screenshot, Help };

struct TOptions {
    TMode Mode = TMode::Window;
    std::string Config;
    std::string Service;
    std::vector<std::string> Arguments;
    bool All = false;
    bool Profile = false;
    std::string ScreenshotFile;
    enum class TShot { Dialog, Window, Summary };
    TShot Shot = TShot::Dialog;
    int FontSize = 0;
};

constexpr const char* UsageText =
    "usage: %s [--config FILE] [--profile]\n"
    "       %s --list [--config FILE] [--profile]\n"
    "       %s --call SERVICE [NAME=VALUE...] [--all] [--config FILE] [--profile]\n"
    "       %s --screenshot-dialog FILE [--font-size POINTS]\n"
    "       %s --screenshot-window FILE [--font-size POINTS]\n"
    "       %s --screenshot-summary FILE [--font-size POINTS]\n"
    "       %s --help\n"
    "Qt's own options (-style STYLE, -platform NAME, -reverse, ...) go to Qt.\n";

void PrintUsage(std::FILE* to, const char* program) {
    std::fprintf(to, UsageText, program, program, program, program, program, program, program);
}

// How a command line is wrong: what the user reads, and whether the usage follows it.
struct TProblem {
    std::string Text;
    bool ShowUsage = true;
    explicit operator bool() const { return !Text.empty(); }
};

int Usage(const char* program, const TProblem& problem) {
    std::fprintf(stderr, "%s: %s\n", program, problem.Text.c_str());
    if (problem.ShowUsage)
        PrintUsage(stderr, program);
    return 2;
}

// The options that take a value, and what the value is.
struct TValueOption {
    const char* Name;
    const char* Value;
};
constexpr TValueOption ValueOptions[] = {
    {"--config", "a configuration file"},   {"--call", "a service name"},
    {"--screenshot-dialog", "a PNG file"},  {"--screenshot-window", "a PNG file"},
    {"--screenshot-summary", "a PNG file"}, {"--font-size", "a number of points"}};

// Takes the value of the option at argv[i]: a missing value, an empty one and another
// option in its place are refused, so that "--config --list" never reads "--list" as a
// file name.
TProblem TakeValue(int argc, char** argv, int& i, std::string& value) {
    const std::string option = argv[i];
    const char* what = "a value";
    for (const TValueOption& known : ValueOptions)
        if (option == known.Name)
            what = known.Value;
    if (i + 1 >= argc)
        return {option + " needs a value: " + what, false};
    const std::string next = argv[i + 1];
    if (next.empty())
        return {option + " needs a value: " + what + ", not an empty text", false};
    if (next.rfind("--", 0) == 0)
        return {option + " needs a value: " + what + ", not the option " + next, false};
    value = next;
    ++i;
    return {};
}

// The options of QGuiApplication, QApplication and the X11 platform, which go to Qt as they
// are; those that take a value take the next argument, or follow "=" where Qt allows it.
struct TQtOption {
    const char* Name;
    bool TakesValue;
};
constexpr TQtOption QtOptions[] = {{"-platform", true},
                                   {"-platformpluginpath", true},
                                   {"-platformtheme", true},
                                   {"-plugin", true},
                                   {"-qwindowgeometry", true},
                                   {"-qwindowicon", true},
                                   {"-qwindowtitle", true},
                                   {"-session", true},
                                   {"-display", true},
                                   {"-geometry", true},
                                   {"-style", true},
                                   {"-stylesheet", true},
                                   {"-reverse", false},
                                   {"-widgetcount", false},
                                   {"-nograb", false},
                                   {"-dograb", false},
                                   {"-sync", false}};

// Splits the command line into Qt's options (`qt`) and the host's (`own`), each beginning with
// the program's name and ending in a null pointer, as QApplication and Parse take them. A Qt
// option without its value is a problem; an option Qt does not know stays the host's, whose
// parsing refuses it when it does not know it either. `platform` gets the value of -platform.
TProblem SplitQtOptions(int argc, char** argv, std::vector<char*>& qt, std::vector<char*>& own,
                        std::string& platform) {
    qt = {argv[0]};
    own = {argv[0]};
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const TQtOption* option = nullptr;
        for (const TQtOption& known : QtOptions)
            if (arg == known.Name || (arg.starts_with(std::string(known.Name) + "=") &&
                                      (arg.starts_with("-style") || arg.starts_with("-stylesheet"))))
                option = &known;
        if (arg.starts_with("-qmljsdebugger=")) {
            qt.push_back(argv[i]);
            continue;
        }
        if (option == nullptr) {
            own.push_back(argv[i]);
            continue;
        }
        qt.push_back(argv[i]);
        if (!option->TakesValue || arg.find('=') != std::string::npos)
            continue;
        if (i + 1 >= argc || argv[i + 1][0] == '\0')
            return {arg + " needs a value (it is an option of Qt's)"};
        qt.push_back(argv[++i]);
        if (arg == "-platform")
            platform = argv[i];
    }
    qt.push_back(nullptr);
    own.push_back(nullptr);
    return {};
}

bool TakesValue(const std::string& arg) {
    for (const TValueOption& known : ValueOptions)
        if (arg == known.Name)
            return true;
    return false;
}

// Returns no problem when the arguments are fine, otherwise what is wrong with them.
TProblem Parse(int argc, char** argv, TOptions& options) {
    bool modeSet = false;
    const auto setMode = [&](TMode mode, const std::string& arg) -> TProblem {
        if (modeSet)
            return {arg + " cannot be combined with another of --list, --call, --screenshot-dialog, "
                          "--screenshot-window, --screenshot-summary, --help"};
        modeSet = true;
        options.Mode = mode;
        return {};
    };
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        std::string value;
        if (TakesValue(arg))
            if (TProblem problem = TakeValue(argc, argv, i, value))
                return problem;
        TProblem problem;
        if (arg == "--config") {
            options.Config = value;
        } else if (arg == "--list") {
            problem = setMode(TMode::List, arg);
        } else if (arg == "--call") {
            problem = setMode(TMode::Call, arg);
            options.Service = value;
            while (i + 1 < argc && std::string(argv[i + 1]).rfind("--", 0) != 0) {
                const std::string argument = argv[++i];
                const std::size_t equals = argument.find('=');
                if (equals == std::string::npos)
                    return {"the argument " + argument + " of --call is not NAME=VALUE"};
                // A name given twice would be read only where it comes first: refused, so that no value
                // is dropped unseen.
                const std::string name = argument.substr(0, equals);
                for (const std::string& earlier : options.Arguments)
                    if (Tavik::AnsiSameText(earlier.substr(0, earlier.find('=')), name))
                        return {"the argument " + name + " of --call is given twice (" + earlier + " and " +
                                argument + ")"};
                options.Arguments.push_back(argument);
            }
        } else if (arg == "--all") {
            options.All = true;
        } else if (arg == "--profile") {
            options.Profile = true;
        } else if (arg == "--screenshot-dialog" || arg == "--screenshot-window" ||
                   arg == "--screenshot-summary") {
            problem = setMode(TMode::Screenshot, arg);
            options.ScreenshotFile = value;
            options.Shot = arg == "--screenshot-window"    ? TOptions::TShot::Window
                           : arg == "--screenshot-summary" ? TOptions::TShot::Summary
                                                           : TOptions::TShot::Dialog;
        } else if (arg == "--help" || arg == "-h") {
            problem = setMode(TMode::Help, arg);
        } else if (arg == "--font-size") {
            options.FontSize = std::atoi(value.c_str());
            if (options.FontSize <= 0)
                return {"--font-size needs a positive number of points"};
        } else {
            return {"unknown argument " + arg};
        }
        if (problem)
            return problem;
    }
    if (options.All && options.Mode != TMode::Call)
        return {"--all goes with --call"};
    if (options.FontSize > 0 && options.Mode != TMode::Screenshot)
        return {"--font-size goes with --screenshot-dialog, --screenshot-window or --screenshot-summary"};
    return {};
}

// What the screenshot shows: the example packages in two groups, whatever the saved configuration holds.
void LoadExamples(Tavik::TDynBPLServer& server) {
    const std::string folder = Tavik::Demo::PluginFolder();
    server.Groups.Clear();
    server.Groups.Add("Packages");
    server.Groups.Add("Views");
    server.PackagePath = folder;
    server.LoadCustomPackage(folder + "Calculator.bpl", "Packages");
    server.LoadCustomPackage(folder + "Math.bpl", "Packages");
    server.LoadCustomPackage(folder + "Clock.bpl", "Views");
}

bool SaveShot(QWidget& widget, const std::string& file) {
    widget.show();
    QApplication::processEvents();
    if (!widget.grab().save(QString::fromStdString(file), "PNG")) {
        std::fprintf(stderr, "tavik-demo: cannot write the screenshot %s\n", file.c_str());
        return false;
    }
    widget.close();
    return true;
}

int Screenshot(const std::string& file) {
    const std::unique_ptr<Tavik::TDynBPLServer> server(new Tavik::TDynBPLServer(nullptr));
    LoadExamples(*server);
    Tavik::TDynBPLForm form(server.get());
    form.CopyFromServer();
    return SaveShot(form, file) ? 0 : 1;
}

// The window bound to no configuration file: it reads none and writes none back.
int ScreenshotWindow(const std::string& file) {
    Tavik::Demo::TDemoWindow window("");
    window.Start();
    LoadExamples(window.Server());
    QApplication::processEvents();
    return SaveShot(window, file) ? 0 : 1;
}

// The window's start over a configuration in a temporary folder that lists the example packages
// and three that fail: a file that is missing, one that is no package and the calculator again,
// in a second group; the summary it shows, with its details open, is the picture.
int ScreenshotSummary(const std::string& file) {
    const QTemporaryDir folder;
    if (!folder.isValid()) {
        std::fprintf(stderr, "tavik-demo: cannot make a temporary folder for the screenshot\n");
        return 1;
    }
    const std::string root = Tavik::IncludeTrailingPathDelimiter(folder.path().toStdString());
    const std::string plugins = Tavik::Demo::PluginFolder();
    {
        std::ofstream(root + "Notes.bpl") << "These are notes, not a package.\n";
        std::ofstream(root + "tavik-demo.ini") << "[Tavik Groups]\nPackages=\nViews=\n[Tavik_Packages]\n"
                                               << plugins << "Calculator.bpl=\n"
                                               << plugins << "Math.bpl=\n"
                                               << plugins << "Charts.bpl=\n"
                                               << root << "Notes.bpl=\n[Tavik_Views]\n"
                                               << plugins << "Clock.bpl=\n"
                                               << plugins << "Calculator.bpl=\n";
    }
    bool saved = false;
    QTimer::singleShot(0, [&] {
        QWidget* summary = QApplication::activeModalWidget();
        if (summary == nullptr || summary->objectName() != QStringLiteral("TavikLoadFailures"))
            return;
        if (auto* details = summary->findChild<QPushButton*>(QStringLiteral("DetailsButton")))
            details->click();
        QApplication::processEvents();
        saved = summary->grab().save(QString::fromStdString(file), "PNG");
        summary->close();
    });
    Tavik::Demo::TDemoWindow window(root + "tavik-demo.ini");
    window.Start();
    if (!saved)
        std::fprintf(stderr, "tavik-demo: cannot write the screenshot %s\n", file.c_str());
    return saved ? 0 : 1;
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
    Tavik::InstallQtDialogBackend();
    SayWhenMissing(options.Config);
    Tavik::Demo::TDemoWindow window(options.Config);
    Tavik::Demo::TStartupProfile profile;
    window.Start(options.Profile ? &profile : nullptr);
    if (options.Profile) {
        profile.Print(std::cout);
        std::cout.flush();
    }
    window.show();
    return QApplication::exec();
}

// Whether the window has a display to go on; `option` is the value of -platform, which
// Qt takes over the environment's QT_QPA_PLATFORM.
bool HaveDisplay(const std::string& option) {
    const QByteArray platform = option.empty() ? qgetenv("QT_QPA_PLATFORM") : QByteArray(option.c_str());
    if (!platform.isEmpty() && !platform.startsWith("xcb") && !platform.startsWith("wayland"))
        return true; // offscreen, vnc and the like need none
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

} // namespace

int main(int argc, char** argv) {
    std::vector<char*> qtArguments;
    std::vector<char*> ownArguments;
    std::string platform;
    if (const TProblem problem = SplitQtOptions(argc, argv, qtArguments, ownArguments, platform))
        return Usage(argv[0], problem);
    TOptions options;
    if (const TProblem problem =
            Parse(static_cast<int>(ownArguments.size()) - 1, ownArguments.data(), options))
        return Usage(argv[0], problem);
    if (options.Mode == TMode::Help) {
        PrintUsage(stdout, argv[0]);
        return 0;
    }
    if (options.Config.empty())
        options.Config = Tavik::Demo::DefaultConfigFile();
    else
        options.Config = Tavik::ExpandFileName(options.Config);

    // Without a window nothing needs a display.
    if (options.Mode == TMode::List || options.Mode == TMode::Call ||
        (options.Mode == TMode::Screenshot && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    // Qt would abort without a display; say so instead, and what works without one.
    if (options.Mode == TMode::Window && !HaveDisplay(platform)) {
        std::fprintf(
            stderr,
            "%s: there is no display to show the window on (neither DISPLAY nor WAYLAND_DISPLAY is set); "
            "--list and --call work without one\n",
            argv[0]);
        return 1;
    }

    int qtArgc = static_cast<int>(qtArguments.size()) - 1;
    QApplication app(qtArgc, qtArguments.data());
    // No display name: Qt would add it to the title of every window and box.
    QApplication::setApplicationName(QStringLiteral("tavik-demo"));
    // The window's texts, the library's and the plug-ins' in the user's language. The listing
    // and the answers of the command line stay as they are written, for the scripts that read them.
    if (options.Mode != TMode::List && options.Mode != TMode::Call)
        Tavik::Demo::SetHostLanguage(QLocale());
    if (options.FontSize > 0) {
        QFont font = QApplication::font();
        font.setPointSize(options.FontSize);
        QApplication::setFont(font);
    }
    try {
        switch (options.Mode) {
        case TMode::Screenshot:
            Tavik::InstallQtDialogBackend();
            switch (options.Shot) {
            case TOptions::TShot::Window:
                return ScreenshotWindow(options.ScreenshotFile);
            case TOptions::TShot::Summary:
                return ScreenshotSummary(options.ScreenshotFile);
            case TOptions::TShot::Dialog:
                return Screenshot(options.ScreenshotFile);
            }
            return 1;
        case TMode::List:
        case TMode::Call:
            return Headless(options);
        case TMode::Window:
            return Window(options);
        case TMode::Help:
            break;
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "tavik-demo: %s\n", error.what());
        return 1;
    }
    return 1;
}
