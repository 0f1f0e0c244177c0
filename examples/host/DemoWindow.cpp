#include "examples/host/DemoWindow.h"

#include "examples/host/DemoHost.h"
#include "examples/host/StartupProfile.h"
#include "examples/icons/Sketch.h"
#include <tavik/core/AppObject.h>
#include <tavik/core/BPLClient.h>
#include <tavik/platform/base/FileNames.h>
#include <tavik/platform/dialogs/Dialogs.h>
#include <tavik/platform/packages/PackageLoader.h>
#include <tavik/qtui/AppObjectUi.h>
#include <tavik/qtui/QtGraphics.h>
#include <tavik/qtui/WidgetComponent.h>
#include <tavik/server/BPLServer.h>

#include <QCloseEvent>
#include <QHeaderView>
#include <QLabel>
#include <QStatusBar>
#include <QTimer>
#include <QTreeWidget>

#include <cstdint>
#include <exception>
#include <span>

namespace Tavik::Demo {

namespace {

QString ToQt(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<int>(text.size()));
}

std::string Joined(const Tavik::TStringList& list) {
    std::string text;
    for (int i = 0; i < list.Count(); ++i)
        text += (i == 0 ? "" : ", ") + list[i];
    return text.empty() ? "(none)" : text;
}

// The package's own icon, read from its file: no code of the package runs for it.
QIcon PackageIcon(const std::string& fileName) {
    try {
        const std::string bytes = Tavik::ReadPackageResource(fileName, "ICON");
        Tavik::TBitmap icon;
        icon.LoadFromStream(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()),
                            fileName);
        return Tavik::IconFromBitmap(icon);
    } catch (const Tavik::Exception&) {
        return {};
    }
}

QTreeWidgetItem* AddComponentItem(QTreeWidgetItem* parent, const Tavik::TDynBPLBase& component,
                                  const QString& title) {
    auto* item = new QTreeWidgetItem(parent);
    item->setText(0, title);
    item->setText(2, ToQt("Services: " + Joined(component.Services()) + "; " +
                          std::to_string(component.AppObjects()->Count()) + " app objects"));
    return item;
}

} // namespace

TDemoWindow::TDemoWindow(const std::string& iniFile) {
    setObjectName(QStringLiteral("TavikDemoWindow"));
    setWindowTitle(QStringLiteral("Tavik demo"));
    resize(980, 620);
    FServer = std::make_unique<Tavik::TDynBPLServer>(nullptr);
    ConfigureServer(*FServer, iniFile, [this](const std::string& text) { ShowStatus(text); });
    FServer->OnPackageLoaded = [this](Tavik::TObject*, Tavik::PPackageRec) { RefreshSoon(); };
    FServer->OnPackageUnLoaded = [this](Tavik::TObject*, Tavik::PPackageRec) { RefreshSoon(); };
    FUi = std::make_unique<Tavik::TAppObjectUi>(this, FServer.get());
    FStatus = new QLabel(this);
    statusBar()->addPermanentWidget(FStatus);
}

TDemoWindow::~TDemoWindow() {
    Shutdown();
    // The helper goes first: it gives the views back to their components.
    FUi.reset();
    FServer.reset();
}

void TDemoWindow::Start(TStartupProfile* profile) {
    AddHostObjects();
    FUi->CatchUp();
    if (profile != nullptr)
        profile->Load(*FServer);
    else
        FServer->LoadFromIniFile();
    // Only a configuration that was read is written back.
    FStarted = true;
    RefreshPlugins();
}

void TDemoWindow::AddHostObjects() {
    Tavik::TAppObjects& objects = *FServer->AppObjects();
    const auto add = [&](Tavik::TAppObjectType type, const char* path, const char* caption,
                         const char* glyph) {
        Tavik::TAppObject* object = objects.Add();
        object->SetAppObjectType(type);
        object->SetMenuPath(path);
        object->SetCaption(caption);
        if (glyph != nullptr) {
            const Tavik::TBitmap image = DrawIcon(glyph, 16);
            object->SetGlyph(&image);
        }
        return object;
    };
    add(Tavik::otMenu, "File", "&File", nullptr);
    Tavik::TAppObject* modules = add(Tavik::otCommand, "File", "&Module List...", "ModuleList");
    modules->SetText("Adds, removes and orders the plug-in packages");
    modules->OnExecute = [this](Tavik::TObject*) {
        FServer->ConfigDialog();
        RefreshPlugins();
    };
    Tavik::TAppObject* save = add(Tavik::otCommand, "File", "&Save configuration", "Save");
    save->SetText("Writes the groups and packages to the configuration file");
    save->OnExecute = [this](Tavik::TObject*) {
        FServer->SaveToIniFile();
        ShowStatus("Configuration saved to " + FServer->IniFileName());
    };
    Tavik::TAppObject* quit = add(Tavik::otCommand, "File", "&Quit", "Quit");
    quit->SetText("Saves the configuration, unloads the packages and ends the demo");
    quit->OnExecute = [this](Tavik::TObject*) { close(); };
    add(Tavik::otMenu, "View", "&View", nullptr);

    Tavik::TAppObject* plugins = add(Tavik::otView, "", "Plug-ins", nullptr);
    plugins->SetText("The loaded packages, their clients and services");
    auto* holder = new Tavik::TWidgetComponent(FServer.get());
    FPlugins = new QTreeWidget;
    FPlugins->setObjectName(QStringLiteral("PluginList"));
    FPlugins->setColumnCount(3);
    FPlugins->setHeaderLabels(
        {QStringLiteral("Package"), QStringLiteral("Group"), QStringLiteral("Description")});
    FPlugins->setIconSize(QSize(32, 32));
    FPlugins->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    holder->SetWidget(FPlugins);
    plugins->SetComponent(holder);

    objects.RegisterObjects();
}

QString TDemoWindow::StatusText() const {
    return statusBar()->currentMessage();
}

void TDemoWindow::ShowStatus(const std::string& text) {
    statusBar()->showMessage(ToQt(text));
}

void TDemoWindow::RefreshSoon() {
    if (FRefreshPending)
        return;
    FRefreshPending = true;
    // Package events fire in the middle of a load or unload: the list is read once it is over.
    QTimer::singleShot(0, this, [this] {
        FRefreshPending = false;
        RefreshPlugins();
    });
}

void TDemoWindow::RefreshPlugins() {
    if (FPlugins == nullptr)
        return;
    FPlugins->clear();
    auto* host = new QTreeWidgetItem(FPlugins);
    host->setText(0, QStringLiteral("Host"));
    host->setText(2, ToQt(FServer->Caption() + ", configuration " + FServer->IniFileName()));
    AddComponentItem(host, *FServer, ToQt("Server " + FServer->Name()));
    const Tavik::TList* packages = FServer->GetPackages();
    const int count = packages == nullptr ? 0 : packages->Count();
    for (int i = 0; i < count; ++i) {
        const Tavik::TPackageRec& record = *packages->Items<Tavik::TPackageRec>(i);
        auto* item = new QTreeWidgetItem(FPlugins);
        item->setText(0, ToQt(Tavik::ExtractFileName(record.FileName)));
        item->setToolTip(0, ToQt(record.FileName));
        item->setIcon(0, PackageIcon(record.FileName));
        item->setText(1, ToQt(record.Group));
        item->setText(2, ToQt(record.Description));
        const int clients = record.Clients == nullptr ? 0 : record.Clients->Count();
        for (int j = 0; j < clients; ++j)
            if (const auto* client = dynamic_cast<const Tavik::TDynBPLBase*>(record.Clients->Items(j)))
                AddComponentItem(item, *client, ToQt("Client " + client->Name()));
    }
    FPlugins->expandAll();
    FStatus->setText(count == 1 ? QStringLiteral("1 package loaded")
                                : QStringLiteral("%1 packages loaded").arg(count));
}

void TDemoWindow::Shutdown() {
    if (FShutDown)
        return;
    FShutDown = true;
    // A window that never loaded its configuration has nothing to store over it.
    if (FStarted) {
        try {
            FServer->SaveToIniFile();
        } catch (const std::exception& error) {
            Tavik::ShowException(error);
        }
    }
    try {
        FServer->UnloadAllPackages();
    } catch (const std::exception& error) {
        Tavik::ShowException(error);
    }
    RefreshPlugins();
}

void TDemoWindow::closeEvent(QCloseEvent* event) {
    Shutdown();
    event->accept();
}

} // namespace Tavik::Demo
