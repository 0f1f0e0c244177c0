#pragma once

// The demo host's main window: it owns the one server and shows what the plug-ins
// contribute through the app-object helper.

#include <QMainWindow>

#include <memory>
#include <string>

class QLabel;
class QTreeWidget;

namespace Tavik {
class TAppObjectUi;
class TDynBPLServer;
} // namespace Tavik

namespace Tavik::Demo {

class TStartupProfile;

/// The window. The server's own app objects make the File and View menus and the
/// "Plug-ins" view, which lists the loaded packages; everything else comes from the
/// packages of the configuration.
class TDemoWindow final : public QMainWindow {
public:
    /// Creates the server for the configuration `iniFile`; nothing is loaded yet.
    explicit TDemoWindow(const std::string& iniFile);
    /// Shuts down (if Shutdown has not run) and destroys the server.
    ~TDemoWindow() override;

    /// Puts the window where the configuration's [Window] section says it was (fitted into
    /// this screen), registers the host's app objects and loads the configuration (timed by
    /// `profile` when one is given). Failed packages are reported in one summary window after
    /// the last package (lrSummary). The dialog's Add opens in the plug-in folder unless the
    /// configuration names another (DefaultToPluginFolder).
    /// @throws EInOutError when the configuration exists but cannot be read.
    void Start(TStartupProfile* profile = nullptr);
    /// Saves the configuration and, when the window has been shown, its geometry (when Start
    /// read the configuration), then unloads every package; the window shows only the host's
    /// own entries afterwards. Runs once; errors go to the error report.
    void Shutdown();

    Tavik::TDynBPLServer& Server() const { return *FServer; }
    Tavik::TAppObjectUi& Ui() const { return *FUi; }
    /// The text the status bar shows.
    QString StatusText() const;
    /// The list of the "Plug-ins" view.
    QTreeWidget* PluginList() const { return FPlugins; }

    /// Fits the window's frame into the available area of its screen (FitIntoScreen); done
    /// when the window is first shown, so that a size or a saved geometry from a larger screen
    /// never opens beyond this one.
    void FitToScreen();

protected:
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void RestoreGeometry();
    void SaveGeometry();
    void AddHostObjects();
    void AddShortcuts();
    void ShowAbout();
    void ShowStatus(const QString& text);
    void Retranslate();
    void RefreshPlugins();
    void RefreshSoon();

    std::unique_ptr<Tavik::TDynBPLServer> FServer;
    std::unique_ptr<Tavik::TAppObjectUi> FUi;
    QTreeWidget* FPlugins = nullptr;
    QLabel* FStatus = nullptr;
    bool FRefreshPending = false;
    bool FStarted = false;
    bool FShutDown = false;
    bool FShown = false;
};

} // namespace Tavik::Demo
