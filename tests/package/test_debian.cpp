// The Debian packages of `make deb`: CPack makes them from the build, each holds its part of
// the installation with its dependencies, its copyright file and changelog, lintian finds no
// error in them, and a plug-in and two hosts build and run against the packages unpacked into
// a scratch root, with CMake and with pkg-config. The tools' manual pages read without a
// warning and name every option their program takes.

#include "tests/package/OutsideBuild.h"
#include "tests/support/TempFolder.h"
#include "tests/support/ToolRun.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using TavikTest::ReadFile;
using TavikTest::RunTool;
using TavikTest::Show;
using TavikTest::TOutsideBuild;
using TavikTest::TTempFolder;

// The first test runs the build and packaging tools as child processes in one scratch folder, and
// each step feeds the next. The docs target runs before CPack, and each .deb is unpacked twice,
// once alone to check its contents and once into a root shared by all. That root then serves two
// outside builds, and the packaged pkginfo tool finally reads the plug-in of the second. The
// manual page test is independent of the packages: it takes its pages from the build tree and
// compares them with what the built programs print.
const std::string Version = TAVIK_VERSION;
// A Version of 1.0.0 gives 1.0.0-1. File names, the Version field, the dependencies between the
// packages and the changelog are all compared with this one string.
const std::string DebVersion = Version + "-1";
const std::string LibDir = std::string(TAVIK_LIBDIR) + "/";

// Only status 127, the usual code for a command that was not found, counts as missing. A program
// that exists but rejects --version still counts as installed.
bool Installed(const std::string& program, const std::string& scratch) {
    return RunTool({program, "--version"}, scratch).Status != 127;
}

// HoldsNot guards the split between the packages: a file in the wrong one would go unnoticed in
// the shared root.
struct TDebPackage {
    std::string Name;
    std::vector<std::string> Holds;     ///< below usr/
    std::vector<std::string> HoldsNot;  ///< below usr/
    std::vector<std::string> DependsOn; ///< parts of its Depends field
};

TEST(Debian, PackagesHoldTheirPartsAndServeBuildsFromTheRootTheyAreUnpackedInto) {
    const TTempFolder scratch("deb");
    const std::string debs = scratch.File("debs");
    // The -dev package carries the guide and the reference that the target docs makes.
    const auto docs =
        RunTool({TAVIK_CMAKE_COMMAND, "--build", TAVIK_BINARY_DIR, "--target", "docs"}, scratch.Path());
    // Stops here because the -dev row below expects the generated html pages.
    ASSERT_EQ(docs.Status, 0) << Show(docs);
    const auto cpack = RunTool(
        {TAVIK_CPACK_COMMAND, "--config", std::string(TAVIK_BINARY_DIR) + "/CPackConfig.cmake", "-B", debs},
        scratch.Path());
    ASSERT_EQ(cpack.Status, 0) << Show(cpack);

    const std::string pc = TAVIK_PC_NAME;
    // The exact version ties the -dev and tools packages to the runtime package of the same build.
    const std::string ownDepends = std::string(TAVIK_DEB_RUNTIME) + " (= " + DebVersion + ")";
    const auto doc = [](const std::string& package, const std::string& file) {
        return "share/doc/" + package + "/" + file;
    };
    // The entries of DependsOn are searched as plain text, which is why "qttools5-dev," ends in a
    // comma: without it, "qttools5-dev-tools" alone would satisfy the search.
    const std::vector<TDebPackage> packages = {
        {TAVIK_DEB_RUNTIME,
         {LibDir + TAVIK_LIBRARY_SONAME, LibDir + TAVIK_QTUI_LINK_NAME + ".1",
          doc(TAVIK_DEB_RUNTIME, "copyright"), doc(TAVIK_DEB_RUNTIME, "changelog.Debian.gz")},
         {"include", LibDir + TAVIK_LIBRARY_LINK_NAME, "bin", "share/man"},
         {"libc6", "libstdc++6", TAVIK_QT_MAJOR == 5 ? "libqt5widgets5" : "libqt6widgets6"}},
        {TAVIK_DEB_DEV,
         {"include/tavik/core/BPLClient.h", "include/tavik/qtui/AppObjectUi.h",
          LibDir + TAVIK_LIBRARY_LINK_NAME, LibDir + TAVIK_QTUI_LINK_NAME,
          LibDir + "cmake/" + TAVIK_CONFIG_NAME + "/" + TAVIK_CONFIG_NAME + "Config.cmake",
          LibDir + "pkgconfig/" + pc + ".pc", LibDir + "pkgconfig/" + pc + "-qtui.pc",
          doc(TAVIK_DEB_DEV, "copyright"), doc(TAVIK_DEB_DEV, "changelog.Debian.gz"),
          doc(TAVIK_DEB_DEV, "html/index.html"), doc(TAVIK_DEB_DEV, "html/icons.html")},
         {LibDir + TAVIK_LIBRARY_SONAME, "bin"},
         {ownDepends, TAVIK_QT_MAJOR == 5 ? "qtbase5-dev" : "qt6-base-dev",
          // the translation tools that tavik_add_package's TRANSLATIONS runs
          TAVIK_QT_MAJOR == 5 ? "qttools5-dev," : "qt6-tools-dev",
          TAVIK_QT_MAJOR == 5 ? "qttools5-dev-tools" : "qt6-l10n-tools"}},
        {TAVIK_DEB_TOOLS,
         {"bin/" + pc + "-pkginfo", "bin/" + pc + "-palette", "share/man/man1/" + pc + "-pkginfo.1.gz",
          "share/man/man1/" + pc + "-palette.1.gz", LibDir + "cmake/" + TAVIK_CONFIG_NAME + "/tavik-bitmap",
          doc(TAVIK_DEB_TOOLS, "copyright"), doc(TAVIK_DEB_TOOLS, "changelog.Debian.gz")},
         {"include", LibDir + TAVIK_LIBRARY_SONAME, "share/man/man1/tavik-demo.1.gz"},
         {ownDepends, "libc6"}},
    };
    std::vector<std::string> files;
    const std::string root = scratch.File("root");
    for (const TDebPackage& package : packages) {
        SCOPED_TRACE(package.Name);
        std::string file; // <name>_<version>_<architecture>.deb
        // The underscores on both sides of the version keep a name from matching a longer one that
        // starts with it, and 1.0.0-1 from matching 1.0.0-10.
        for (const auto& entry : fs::directory_iterator(debs))
            if (entry.path().filename().string().starts_with(package.Name + "_" + DebVersion + "_"))
                file = entry.path().string();
        ASSERT_NE(file, "") << package.Name << "_" << DebVersion << "_*.deb\n" << Show(cpack);
        files.push_back(file);
        // Asked for several fields, dpkg-deb prints each with its label, which the searches below
        // rely on.
        const auto fields =
            RunTool({"dpkg-deb", "--field", file, "Package", "Version", "Depends"}, scratch.Path());
        // The closing newline makes the whole value count, so a longer package name with the same
        // beginning fails.
        EXPECT_NE(fields.Out.find("Package: " + package.Name + "\n"), std::string::npos) << fields.Out;
        EXPECT_NE(fields.Out.find("Version: " + DebVersion + "\n"), std::string::npos) << fields.Out;
        for (const std::string& dependency : package.DependsOn)
            EXPECT_NE(fields.Out.find(dependency), std::string::npos) << dependency << "\n" << fields.Out;

        // A folder for this package alone, so that files of the packages unpacked earlier cannot
        // satisfy Holds or break HoldsNot.
        const std::string alone = scratch.File("alone/" + package.Name);
        fs::create_directories(alone);
        for (const std::string& into : {alone, root}) {
            const auto unpack = RunTool({"dpkg-deb", "-x", file, into}, scratch.Path());
            ASSERT_EQ(unpack.Status, 0) << Show(unpack);
        }
        // symlink_status looks at a link itself. The -dev package's library link points to a file
        // of the runtime package, so it dangles here and a plain exists would report it missing.
        for (const std::string& part : package.Holds)
            EXPECT_TRUE(fs::exists(fs::symlink_status(alone + "/usr/" + part))) << part;
        for (const std::string& part : package.HoldsNot)
            EXPECT_FALSE(fs::exists(fs::symlink_status(alone + "/usr/" + part))) << part;
        EXPECT_TRUE(
            ReadFile(alone + "/usr/" + doc(package.Name, "copyright"))
                .starts_with("Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"));
        const auto changelog = RunTool(
            {"gzip", "-dc", alone + "/usr/" + doc(package.Name, "changelog.Debian.gz")}, scratch.Path());
        EXPECT_TRUE(changelog.Out.starts_with(pc + " (" + DebVersion + ") ")) << Show(changelog);
    }

    // Errors fail; warnings and notes are lintian's advice.
    if (Installed("lintian", scratch.Path())) {
        // A display limit of 0 lists every occurrence of a tag, so a failure shows them all.
        std::vector<std::string> command = {"lintian", "--fail-on", "error", "--tag-display-limit", "0"};
        command.insert(command.end(), files.begin(), files.end());
        const auto lintian = RunTool(command, scratch.Path());
        EXPECT_EQ(lintian.Status, 0) << Show(lintian);
    } else {
        // A missing lintian fails the test but does not end it: the builds below still run.
        ADD_FAILURE() << "lintian is not installed (make deps installs it)";
    }

    const TOutsideBuild withCMake{root + "/usr", scratch.File("cmake-build"), scratch.Path()};
    // (The libraries lie in the tree's own library folder, which is lib/ unless it was
    // configured for /usr: `make deb` packs such a tree, whose folder is the multiarch one.)
    if (withCMake.WithCMake())
        withCMake.RunHosts();
    // A build folder of its own, so nothing left by the CMake build can help this one.
    const TOutsideBuild withPkgConfig{root + "/usr", scratch.File("pkg-config-build"), scratch.Path()};
    if (withPkgConfig.WithPkgConfig())
        withPkgConfig.RunHosts();

    const auto info = RunTool({root + "/usr/bin/" + pc + "-pkginfo", withPkgConfig.Plugin()}, scratch.Path());
    EXPECT_EQ(info.Status, 0) << Show(info);
    EXPECT_NE(info.Out.find("  description: Hello from outside\n"), std::string::npos) << Show(info);
}

struct TManualPage {
    std::string Name;
    std::string Program; ///< whose --help lists the options the page describes
};

TEST(ManualPages, ReadWithoutWarningsAndDescribeEveryOptionOfTheirProgram) {
    const TTempFolder scratch("man");
    // Unlike a missing lintian above, a missing man skips the whole test.
    if (!Installed("man", scratch.Path()))
        GTEST_SKIP() << "man is not installed";
    const std::string pc = TAVIK_PC_NAME;
    const std::vector<TManualPage> pages = {
        {pc + "-pkginfo", TAVIK_PKGINFO}, {pc + "-palette", TAVIK_PALETTE}, {"tavik-demo", TAVIK_DEMO}};
    for (const TManualPage& page : pages) {
        SCOPED_TRACE(page.Name);
        const std::string file = std::string(TAVIK_BINARY_DIR) + "/package/man/" + page.Name + ".1";
        // The fixed width and locale keep line breaking and messages independent of the terminal
        // and the user's settings.
        const auto shown = RunTool({"man", "--warnings", "-E", "UTF-8", "-l", file}, scratch.Path(), {},
                                   {"MANWIDTH=80", "MAN_KEEP_FORMATTING=0", "LC_ALL=C.UTF-8"});
        EXPECT_EQ(shown.Status, 0) << Show(shown);
        // Checked besides the status, because formatting warnings go to the error stream and need
        // not change the status.
        EXPECT_EQ(shown.Err, "") << "man's warnings";
        // lexgrog parses the NAME section as the whatis index does, so a page it cannot read would
        // not be found by whatis or apropos.
        const auto whatis = RunTool({"lexgrog", file}, scratch.Path());
        EXPECT_NE(whatis.Out.find(": \"" + page.Name + " - "), std::string::npos) << Show(whatis);

        // Every --option of the usage is in the page, written as roff writes a dash.
        const auto help =
            RunTool({page.Program, "--help"}, scratch.Path(), {}, {"QT_QPA_PLATFORM=offscreen"});
        // Both streams are joined, so it does not matter which one a program writes its usage to.
        const std::string usage = help.Out + help.Err;
        const std::string source = ReadFile(file);
        std::set<std::string> options;
        // A match ends at the first character that is neither a lowercase letter nor a dash:
        // "--size=24" would give "--size".
        const std::regex option("--[a-z][a-z-]*");
        for (auto it = std::sregex_iterator(usage.begin(), usage.end(), option); it != std::sregex_iterator();
             ++it)
            options.insert(it->str());
        // Without this, a program that printed no usage would pass with nothing compared.
        EXPECT_FALSE(options.empty()) << usage;
        for (std::string text : options) {
            const std::string shownOption = text;
            // Steps by 2 to pass the inserted backslash and its dash; a step of 1 would find the
            // same dash again without end. "--help" becomes "\--help" at position 0, then
            // "\-\-help" at position 2.
            for (std::size_t at = text.find('-'); at != std::string::npos; at = text.find('-', at + 2))
                text.replace(at, 1, "\\-");
            EXPECT_NE(source.find(text), std::string::npos) << shownOption << " is not in " << file;
        }
    }
}

} // namespace
