// The Debian packages of `make deb`: CPack makes them from the build, each holds its part of
// the installation with its dependencies, and a plug-in and two hosts build and run against
// the packages unpacked into a scratch root, with CMake and with pkg-config.

#include "tests/package/OutsideBuild.h"
#include "tests/support/TempFolder.h"
#include "tests/support/ToolRun.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using TavikTest::RunTool;
using TavikTest::Show;
using TavikTest::TOutsideBuild;
using TavikTest::TTempFolder;

// Used in the file names, the Version field and the exact dependencies between the packages, so
// all three have to agree with the build.
const std::string Version = TAVIK_VERSION;

// What one package must and must not contain. The entries are filled by position, so the order of
// the fields matters.
struct TDebPackage {
    std::string Name;
    std::vector<std::string> Holds;     ///< below usr/
    std::vector<std::string> HoldsNot;  ///< below usr/
    std::vector<std::string> DependsOn; ///< parts of its Depends field
};

TEST(Debian, PackagesHoldTheirPartsAndServeBuildsFromTheRootTheyAreUnpackedInto) {
    const TTempFolder scratch("deb");
    const std::string debs = scratch.File("debs");
    const auto cpack = RunTool(
        {TAVIK_CPACK_COMMAND, "--config", std::string(TAVIK_BINARY_DIR) + "/CPackConfig.cmake", "-B", debs},
        scratch.Path());
    ASSERT_EQ(cpack.Status, 0) << Show(cpack);

    const std::string pc = TAVIK_PC_NAME;
    // Runtime and development package divide the library between them: the file named by the
    // soname is in the first and the plain link name in the second, and each must lack the
    // other's. The "(= version)" entries tie the development and tools packages to the runtime
    // package of the same build.
    const std::vector<TDebPackage> packages = {
        {TAVIK_DEB_RUNTIME,
         {std::string("lib/") + TAVIK_LIBRARY_SONAME, std::string("lib/") + TAVIK_QTUI_LINK_NAME + ".1"},
         {"include", std::string("lib/") + TAVIK_LIBRARY_LINK_NAME, "bin"},
         {"libc6", "libstdc++6", TAVIK_QT_MAJOR == 5 ? "libqt5widgets5" : "libqt6widgets6"}},
        {TAVIK_DEB_DEV,
         {"include/tavik/core/BPLClient.h", "include/tavik/qtui/AppObjectUi.h",
          std::string("lib/") + TAVIK_LIBRARY_LINK_NAME, std::string("lib/") + TAVIK_QTUI_LINK_NAME,
          std::string("lib/cmake/") + TAVIK_CONFIG_NAME + "/" + TAVIK_CONFIG_NAME + "Config.cmake",
          "lib/pkgconfig/" + pc + ".pc", "lib/pkgconfig/" + pc + "-qtui.pc"},
         {std::string("lib/") + TAVIK_LIBRARY_SONAME, "bin"},
         {std::string(TAVIK_DEB_RUNTIME) + " (= " + Version + ")",
          TAVIK_QT_MAJOR == 5 ? "qtbase5-dev" : "qt6-base-dev"}},
        {TAVIK_DEB_TOOLS,
         {"bin/" + pc + "-pkginfo", "bin/" + pc + "-palette"},
         {"include", "lib"},
         {std::string(TAVIK_DEB_RUNTIME) + " (= " + Version + ")", "libc6"}},
    };
    // Collects the contents of all the packages, as an installed system would, for the builds
    // after the loop.
    const std::string root = scratch.File("root");
    for (const TDebPackage& package : packages) {
        SCOPED_TRACE(package.Name);
        std::string file; // <name>_<version>_<architecture>.deb
        // The underscore after the name keeps a package from matching one whose name merely begins
        // the same: "a_1.0_" does not match "a-dev_1.0_". The architecture is left open.
        for (const auto& entry : fs::directory_iterator(debs))
            if (entry.path().filename().string().starts_with(package.Name + "_" + Version + "_"))
                file = entry.path().string();
        ASSERT_NE(file, "") << package.Name << "_" << Version << "_*.deb\n" << Show(cpack);
        const auto fields =
            RunTool({"dpkg-deb", "--field", file, "Package", "Version", "Depends"}, scratch.Path());
        // Asked for several fields, dpkg-deb prints each with its name. The line end in the
        // pattern makes the match exact, so 1.0 would not pass for 1.0.1.
        EXPECT_NE(fields.Out.find("Package: " + package.Name + "\n"), std::string::npos) << fields.Out;
        EXPECT_NE(fields.Out.find("Version: " + Version + "\n"), std::string::npos) << fields.Out;
        for (const std::string& dependency : package.DependsOn)
            EXPECT_NE(fields.Out.find(dependency), std::string::npos) << dependency << "\n" << fields.Out;

        // A folder for this package alone, since in the common root a file from another package
        // could hide a missing or misplaced one.
        const std::string alone = scratch.File("alone/" + package.Name);
        fs::create_directories(alone);
        for (const std::string& into : {alone, root}) {
            const auto unpack = RunTool({"dpkg-deb", "-x", file, into}, scratch.Path());
            ASSERT_EQ(unpack.Status, 0) << Show(unpack);
        }
        // symlink_status looks at the link itself. The development package's library links point
        // to files of the runtime package, which are absent here, so a check that follows links
        // would call them missing.
        for (const std::string& part : package.Holds)
            EXPECT_TRUE(fs::exists(fs::symlink_status(alone + "/usr/" + part))) << part;
        for (const std::string& part : package.HoldsNot)
            EXPECT_FALSE(fs::exists(fs::symlink_status(alone + "/usr/" + part))) << part;
    }

    // The hosts run just when their build succeeded. A failure here does not end the test, so
    // pkg-config still gets its turn, in a build folder of its own.
    const TOutsideBuild withCMake{root + "/usr", scratch.File("cmake-build"), scratch.Path()};
    if (withCMake.WithCMake())
        withCMake.RunHosts();
    const TOutsideBuild withPkgConfig{root + "/usr", scratch.File("pkg-config-build"), scratch.Path()};
    if (withPkgConfig.WithPkgConfig())
        withPkgConfig.RunHosts();

    // Runs the unpacked tool on the plug-in from the pkg-config build, so this check also fails if
    // that build did not produce one.
    const auto info = RunTool({root + "/usr/bin/" + pc + "-pkginfo", withPkgConfig.Plugin()}, scratch.Path());
    EXPECT_EQ(info.Status, 0) << Show(info);
    EXPECT_NE(info.Out.find("  description: Hello from outside\n"), std::string::npos) << Show(info);
}

} // namespace
