#include "examples/host/DemoWindow.h"

#include "examples/host/DemoHost.h"
#include "examples/host/ScreenFit.h"
#include "examples/host/StartupProfile.h"
#include "examples/host/WindowSettings.h"
#include "examples/icons/Sketch.h"
#include <tavik/core/AppObject.h>
#include <tavik/core/BPLClient.h>
#include <tavik/dialog/Translations.h>
#include <tavik/platform/base/FileNames.h>
#include <tavik/platform/dialogs/Dialogs.h>
#include <tavik/platform/packages/PackageLoader.h>
#include <tavik/qtui/AppObjectUi.h>
#include <tavik/qtui/QtGraphics.h>
#include <tavik/qtui/WidgetComponent.h>
#include <tavik/server/BPLServer.h>

#include <QCloseEvent>
#include <QCoreApplication>
#include <QEvent>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QScreen>
#include <QShowEvent>
#include <QStatusBar>
#include <QTimer>
#include <QTreeWidget>

#include <cstdint>
#include <exception>
#include <optional>
#include <span>

namespace Tavik::Demo {

namespace {

QString ToQt(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<int>(text.size()));
}

// The host's own texts, in the context in which the library looks up its app objects' too.
QString Tr(const char* text) {
    return QCoreApplication::translate(Tavik::HostTranslationContext(), text);
}

QString Joined(const Tavik::TStringList& list) {
    QString text;
    for (int i = 0; i < list.Count(); ++i)
        text += (i == 0 ? QString() : QStringLiteral(", ")) + ToQt(list[i]);
    return text.isEmpty() ? Tr("(none)") : text;
}

// The size of the icons of the "Plug-ins" view.
constexpr int ListIconSize = 32;

// A row without an icon of its own keeps its text where the others have theirs.
QIcon BlankIcon() {
    QPixmap blank(ListIconSize, ListIconSize);
    // A new pixmap has undefined contents until it is filled, so without this the icon could show
    // stray pixels.
    blank.fill(Qt::transparent);
    return QIcon(blank);
}

// The package's own icon, read from its file: no code of the package runs for it; a blank
// one when it has none.
QIcon PackageIcon(const std::string& fileName) {
    try {
        const std::string bytes = Tavik::ReadPackageResource(fileName, "ICON");
        Tavik::TBitmap icon;
        icon.LoadFromStream(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()),
                            fileName);
        // A missing resource, an unreadable file and bytes that are no bitmap all end in the
        // handler below, as long as they raise a Tavik exception; the row then merely lacks its
        // picture.
        return Tavik::IconFromBitmap(icon);
    } catch (const Tavik::Exception&) {
        return BlankIcon();
    }
}

QTreeWidgetItem* AddComponentItem(QTreeWidgetItem* parent, const Tavik::TStringList& componentServices,
                                  int objects, const QString& title) {
    auto* item = new QTreeWidgetItem(parent);
    item->setText(0, title);
    // Each level's texts start in one column, after the icons' column.
    item->setIcon(0, BlankIcon());
    const QString services =
        objects == 1
            ? Tr("Services: %1; 1 app object").arg(Joined(componentServices))
            : Tr("Services: %1; %2 app objects").arg(Joined(componentServices), QString::number(objects));
    item->setText(2, services);
    item->setToolTip(2, services);
    return item;
}

QTreeWidgetItem* AddComponentItem(QTreeWidgetItem* parent, const Tavik::TDynBPLBase& component,
                                  const QString& title) {
    return AddComponentItem(parent, component.Services(), component.AppObjects()->Count(), title);
}

} // namespace

TDemoWindow::TDemoWindow(const std::string& iniFile) {
    setObjectName(QStringLiteral("TavikDemoWindow"));
    setWindowTitle(Tr("Tavik demo"));
    resize(980, 620);
    FServer = std::make_unique<Tavik::TDynBPLServer>(nullptr);
    ConfigureServer(*FServer, iniFile, [this](const std::string& text) { ShowStatus(ToQt(text)); });
    // The packages a start could not load come in one window after the last one, not a box each.
    FServer->SetLoadFailureReport(Tavik::lrSummary);
    FServer->OnPackageLoaded = [this](Tavik::TObject*, Tavik::PPackageRec) { RefreshSoon(); };
    FServer->OnPackageUnLoaded = [this](Tavik::TObject*, Tavik::PPackageRec) { RefreshSoon(); };
    FUi = std::make_unique<Tavik::TAppObjectUi>(this, FServer.get());
    // The host's one view needs no tab to pick it; the bar shows once a plug-in adds a view.
    FUi->Views()->setTabBarAutoHide(true);
    FStatus = new QLabel(this);
    statusBar()->addPermanentWidget(FStatus);
    FitToScreen();
}

void TDemoWindow::FitToScreen() {
    const QScreen* shown = screen();
    if (shown == nullptr)
        return;
    // Before the window is shown its frame is not known; its geometry stands in for it.
    const QRect frame = frameGeometry();
    const QRect fitted = FitIntoScreen(frame, shown->availableGeometry());
    if (fitted == frame)
        return;
    // resize() takes the size without the frame while `fitted` includes it, so only the difference
    // is taken off. If a frame of 990 x 650 is fitted to 990 x 600, contents of 980 x 620 become
    // 980 x 570. move() does count the frame, so it can use the fitted corner directly.
    resize(size() - (frame.size() - fitted.size()));
    move(fitted.topLeft());
}

void TDemoWindow::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        Retranslate();
}

void TDemoWindow::Retranslate() {
    if (!FUi)
        return; // the window is going
    setWindowTitle(Tr("Tavik demo"));
    if (FPlugins != nullptr)
        FPlugins->setHeaderLabels({Tr("Package"), Tr("Group"), Tr("Description")});
    RefreshPlugins();
}

void TDemoWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    FShown = true;
    if (!event->spontaneous())
        FitToScreen();
}

void TDemoWindow::RestoreGeometry() {
    const std::optional<TWindowGeometry> saved = ReadWindowGeometry(FServer->IniFileName());
    if (!saved)
        return;
    setGeometry(saved->Normal);
    FitToScreen();
    if (saved->Maximized)
        setWindowState(windowState() | Qt::WindowMaximized);
}

void TDemoWindow::SaveGeometry() {
    // A window never shown has no place of the user's to keep; one without a file no place to keep it.
    if (!FShown || FServer->IniFileName().empty())
        return;
    const bool maximized = isMaximized();
    WriteWindowGeometry(FServer->IniFileName(), {maximized ? normalGeometry() : geometry(), maximized});
}

TDemoWindow::~TDemoWindow() {
    // Needs both the server and the helper, since it saves, unloads and refreshes the menus, so it
    // runs before either is released. After a normal close it returns at once.
    Shutdown();
    // The helper goes first: it gives the views back to their components.
    FUi.reset();
    FServer.reset();
}

void TDemoWindow::Start(TStartupProfile* profile) {
    RestoreGeometry();
    AddHostObjects();
    FUi->CatchUp();
    AddShortcuts();
    if (profile != nullptr)
        profile->Load(*FServer);
    else
        FServer->LoadFromIniFile();
    DefaultToPluginFolder(*FServer);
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
    add(Tavik::otMenu, "File", QT_TRANSLATE_NOOP("Host", "&File"), nullptr);
    Tavik::TAppObject* modules =
        add(Tavik::otCommand, "File", QT_TRANSLATE_NOOP("Host", "&Module List..."), "ModuleList");
    modules->SetText(QT_TRANSLATE_NOOP("Host", "Adds, removes and orders the plug-in packages"));
    modules->OnExecute = [this](Tavik::TObject*) {
        FServer->ConfigDialog();
        RefreshPlugins();
    };
    Tavik::TAppObject* save =
        add(Tavik::otCommand, "File", QT_TRANSLATE_NOOP("Host", "&Save configuration"), "Save");
    save->SetText(QT_TRANSLATE_NOOP("Host", "Writes the groups and packages to the configuration file"));
    save->OnExecute = [this](Tavik::TObject*) {
        FServer->SaveToIniFile();
        ShowStatus(Tr("Configuration saved to %1").arg(ToQt(FServer->IniFileName())));
    };
    Tavik::TAppObject* quit = add(Tavik::otCommand, "File", QT_TRANSLATE_NOOP("Host", "&Quit"), "Quit");
    quit->SetText(
        QT_TRANSLATE_NOOP("Host", "Saves the configuration, unloads the packages and ends the demo"));
    quit->OnExecute = [this](Tavik::TObject*) { close(); };
    add(Tavik::otMenu, "View", QT_TRANSLATE_NOOP("Host", "&View"), nullptr);
    add(Tavik::otMenu, "Help", QT_TRANSLATE_NOOP("Host", "&Help"), nullptr);
    Tavik::TAppObject* about =
        add(Tavik::otCommand, "Help", QT_TRANSLATE_NOOP("Host", "&About Tavik demo..."), nullptr);
    about->SetText(QT_TRANSLATE_NOOP("Host", "The demo's version and the packages it has loaded"));
    about->OnExecute = [this](Tavik::TObject*) { ShowAbout(); };

    Tavik::TAppObject* plugins = add(Tavik::otView, "", QT_TRANSLATE_NOOP("Host", "Plug-ins"), nullptr);
    plugins->SetText(QT_TRANSLATE_NOOP("Host", "The loaded packages, their clients and services"));
    auto* holder = new Tavik::TWidgetComponent(FServer.get());
    FPlugins = new QTreeWidget;
    FPlugins->setObjectName(QStringLiteral("PluginList"));
    FPlugins->setColumnCount(3);
    FPlugins->setHeaderLabels({Tr("Package"), Tr("Group"), Tr("Description")});
    FPlugins->setIconSize(QSize(ListIconSize, ListIconSize));
    FPlugins->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    holder->SetWidget(FPlugins);
    plugins->SetComponent(holder);

    objects.RegisterObjects();
}

void TDemoWindow::AddShortcuts() {
    // The host's commands take the keys users expect; the actions exist once the objects are
    // registered.
    const Tavik::TAppObjects& objects = *FServer->AppObjects();
    for (int i = 0; i < objects.Count(); ++i) {
        const Tavik::TAppObject* object = objects.GetObject(i);
        QAction* action = FUi->ActionOf(object);
        if (action == nullptr)
            continue;
        // The commands are recognised by caption, ampersand and dots included. A caption changed
        // in AddHostObjects must be changed here too, or the command silently loses its key or
        // role.
        if (object->Caption() == "&Save configuration") {
            action->setShortcut(QKeySequence::Save);
        } else if (object->Caption() == "&Quit") {
            action->setShortcut(QKeySequence(QStringLiteral("Ctrl+Q")));
            action->setMenuRole(QAction::QuitRole);
            // The separator goes in front of the action, which sets Quit apart from the entries
            // above it.
            if (QMenu* file = FUi->MenuAt("File"))
                file->insertSeparator(action);
        } else if (object->Caption() == "&About Tavik demo...") {
            action->setMenuRole(QAction::AboutRole);
        }
    }
}

void TDemoWindow::ShowAbout() {
    const Tavik::TList* packages = FServer->GetPackages();
    const int count = packages == nullptr ? 0 : packages->Count();
    QString text = ToQt(HostVersion()) + QStringLiteral("\r\n\r\n") +
                   (count == 0 ? Tr("Loaded packages: none") : Tr("Loaded packages:"));
    for (int i = 0; i < count; ++i) {
        const Tavik::TPackageRec& record = *packages->Items<Tavik::TPackageRec>(i);
        text += QStringLiteral("\r\n") + ToQt(Tavik::ExtractFileName(record.FileName));
        if (!record.Description.empty())
            text +=
                QStringLiteral(" (%1)").arg(Tavik::TranslatePackageText(record.FileName, record.Description));
    }
    Tavik::ShowMessage(text.toStdString());
}

QString TDemoWindow::StatusText() const {
    // Gives the last message of ShowStatus, not the package count, which sits in a permanent label
    // of its own.
    return statusBar()->currentMessage();
}

void TDemoWindow::ShowStatus(const QString& text) {
    statusBar()->showMessage(text);
}

void TDemoWindow::RefreshSoon() {
    // Several events before the event loop runs again share one timer: five packages loaded in a
    // row cost one rebuild, not five.
    if (FRefreshPending)
        return;
    FRefreshPending = true;
    // Package events fire in the middle of a load or unload: the list is read once it is over.
    QTimer::singleShot(0, this, [this] {
        // Cleared before the rebuild, so that an event arriving during it can ask for another.
        // With `this` as the timer's context, the call is dropped if the window is gone by then.
        FRefreshPending = false;
        RefreshPlugins();
    });
}

void TDemoWindow::RefreshPlugins() {
    // The plug-ins' menus come after the host's Help menu was made: it is moved back to the end.
    if (QMenu* help = FUi->MenuAt("Help");
        help != nullptr && menuBar()->actions().back() != help->menuAction()) {
        menuBar()->removeAction(help->menuAction());
        menuBar()->addAction(help->menuAction());
    }
    if (FPlugins == nullptr)
        return;
    FPlugins->clear();
    auto* host = new QTreeWidgetItem(FPlugins);
    host->setText(0, Tr("Host"));
    host->setIcon(0, BlankIcon());
    const std::string config = FServer->IniFileName();
    // The server's caption is a text of the host's, as its app objects' are.
    const QString caption = Tr(FServer->Caption().c_str());
    host->setText(2, config.empty() ? Tr("%1, no configuration file").arg(caption)
                                    : Tr("%1, configuration %2").arg(caption, ToQt(config)));
    // A narrow window cuts the descriptions: the tool tip has them whole.
    host->setToolTip(2, host->text(2));
    AddComponentItem(host, *FServer, Tr("Server %1").arg(ToQt(FServer->Name())));
    const Tavik::TList* packages = FServer->GetPackages();
    const int count = packages == nullptr ? 0 : packages->Count();
    for (int i = 0; i < count; ++i) {
        const Tavik::TPackageRec& record = *packages->Items<Tavik::TPackageRec>(i);
        auto* item = new QTreeWidgetItem(FPlugins);
        item->setText(0, ToQt(Tavik::ExtractFileName(record.FileName)));
        item->setToolTip(0, ToQt(record.FileName));
        item->setIcon(0, PackageIcon(record.FileName));
        item->setText(1, ToQt(record.Group));
        item->setText(2, Tavik::TranslatePackageText(record.FileName, record.Description));
        item->setToolTip(2, item->text(2));
        const int clients = record.Clients == nullptr ? 0 : record.Clients->Count();
        for (int j = 0; j < clients; ++j)
            if (const auto* client = dynamic_cast<const Tavik::TDynBPLBase*>(record.Clients->Items(j)))
                AddComponentItem(item, *client, Tr("Client %1").arg(ToQt(client->Name())));
    }
    // A package that loads on first use stands at its place in its group, with what it declares.
    for (const Tavik::TDeclaredPackage& entry : FServer->DeclaredPackages) {
        int at = FPlugins->topLevelItemCount();
        int inGroup = 0;
        for (int i = 1; i < FPlugins->topLevelItemCount(); ++i)
            if (FPlugins->topLevelItem(i)->text(1) == ToQt(entry.Group)) {
                if (inGroup++ == entry.Position) {
                    at = i;
                    break;
                }
                at = i + 1;
            }
        auto* item = new QTreeWidgetItem;
        FPlugins->insertTopLevelItem(at, item);
        item->setText(0, ToQt(Tavik::ExtractFileName(entry.FileName)));
        item->setToolTip(0, ToQt(entry.FileName));
        item->setIcon(0, PackageIcon(entry.FileName));
        item->setText(1, ToQt(entry.Group));
        item->setText(2, Tr("%1 (loads on first use)").arg(ToQt(entry.Description)));
        item->setToolTip(2, item->text(2));
        for (const Tavik::TDeclaredClient& client : entry.Declarations.Clients) {
            Tavik::TStringList services;
            for (const std::string& service : client.Services)
                services.Add(service);
            AddComponentItem(item, services, static_cast<int>(client.AppObjects.size()),
                             Tr("Client %1").arg(ToQt(client.Name)));
        }
    }
    FPlugins->expandAll();
    QString status = count == 1 ? Tr("1 package loaded") : Tr("%1 packages loaded").arg(count);
    if (!FServer->DeclaredPackages.empty())
        status = Tr("%1, %2 on first use").arg(status).arg(FServer->DeclaredPackages.size());
    FStatus->setText(status);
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
        try {
            SaveGeometry();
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
    // The window closes even when saving or unloading failed; Shutdown has already reported the
    // error.
    event->accept();
}

} // namespace Tavik::Demo
