#include <tavik/qtui/AppObjectUi.h>

#include <tavik/core/BPLBase.h>
#include <tavik/dialog/Translations.h>
#include <tavik/dialog/Translations_i.h>
#include <tavik/platform/base/SysUtils.h>
#include <tavik/platform/dialogs/Dialogs.h>
#include <tavik/qtui/QtGraphics.h>
#include <tavik/qtui/WidgetComponent.h>

#include <QAction>
#include <QCoreApplication>
#include <QDockWidget>
#include <QEvent>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QTabWidget>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>
#include <map>
#include <unordered_map>

namespace Tavik {

namespace {

QString ToQt(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<int>(text.size()));
}

std::string ParentPath(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string LastPart(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool IsShownType(TAppObjectType type) {
    return type == otCommand || type == otMenu || type == otDockedForm || type == otView ||
           type == otEmbeddedForm;
}

bool IsPageType(TAppObjectType type) {
    return type == otView || type == otEmbeddedForm;
}

Qt::DockWidgetArea AreaOf(const std::string& category) {
    if (AnsiSameText(category, "Left"))
        return Qt::LeftDockWidgetArea;
    if (AnsiSameText(category, "Top"))
        return Qt::TopDockWidgetArea;
    if (AnsiSameText(category, "Bottom"))
        return Qt::BottomDockWidgetArea;
    return Qt::RightDockWidgetArea;
}

// A text of the object's component in the language in use: in the context of the component's
// package, or in the host's for the host's own components.
QString Translated(const TAppObject& object, const std::string& text) {
    if (text.empty())
        return {};
    if (const TDynBPLBase* component = object.GetBPLObject(); component != nullptr && component->IsClient())
        if (const TPackageRec* package = component->GetClientPackage(component))
            return TranslatePackageText(package->FileName, text);
    return QCoreApplication::translate(HostTranslationContext(), text.c_str());
}

// The text an object is shown by: its Caption, else its Text, else (untranslated) its ObjectID.
std::string DisplaySource(const TAppObject& object) {
    return !object.Caption().empty() ? object.Caption() : object.Text();
}

QString ShownText(const TAppObject& object, const std::string& source) {
    return source.empty() ? ToQt(object.ObjectID()) : Translated(object, source);
}

QString DisplayText(const TAppObject& object) {
    return ShownText(object, DisplaySource(object));
}

// Qt calls the helper from signals and events, where an error could reach no one:
// the application's error report gets it.
template <class Step> void Reported(Step&& step) noexcept {
    ReportingErrors(
        step, QCoreApplication::translate("TAppObjectUi", "An app object's handler raised an unknown error")
                  .toStdString()
                  .c_str());
}

// Tells the helper when its listener is destroyed, through the free notification.
class TListenerWatch final : public TComponent {
public:
    TListenerWatch(TComponent* target, std::function<void()> gone)
        : TComponent(nullptr), FTarget(target), FGone(std::move(gone)) {
        FreeNotification(target);
    }

    void Notification(TComponent* component, TOperation operation) override {
        TComponent::Notification(component, operation);
        if (operation == opRemove && component == FTarget && FTarget != nullptr) {
            FTarget = nullptr;
            if (FGone)
                FGone();
        }
    }

private:
    TComponent* FTarget;
    std::function<void()> FGone;
};

// The window the helper builds in: its first showing installs the library's translators, and a
// change of language shows every entry's texts anew.
class TWindowFilter final : public QObject {
public:
    std::function<void()> OnLanguageChange;

    bool eventFilter(QObject* watched, QEvent* event) override {
        // The first window of the library brings its translation: shown in it from the start.
        if ((event->type() == QEvent::Show && InstallTranslatorsOnShow()) ||
            event->type() == QEvent::LanguageChange) {
            if (OnLanguageChange)
                OnLanguageChange();
        }
        return false;
    }
};

// The user closing a dock with its title bar's button.
class TCloseFilter final : public QObject {
public:
    std::function<void(QObject*)> OnClose;

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Close && OnClose)
            OnClose(watched);
        return false;
    }
};

} // namespace

struct TAppObjectUi::TPrivate {
    struct TEntry {
        TAppObject* Object = nullptr;
        /// The component whose AppObjects holds the object, taken when the entry is made: the
        /// tool bar keeps each component's commands together.
        const void* Owner = nullptr;
        /// A command's own action, a menu's menuAction(), a dock's toggle action.
        QPointer<QAction> Action;
        QPointer<QDockWidget> Dock;
        /// The container of a dock or a page, made by the helper.
        QPointer<QWidget> Page;
        /// The component's widget placed in Page.
        QPointer<QWidget> Embedded;
        /// The menu path the entry is placed in (commands, docks) or declares (menus).
        std::string Path;
        /// A dock's toggle text: the caption at registration, so that a caption that changes
        /// while the dock is shown (a clock's time) leaves its menu entry alone; MenuText is it
        /// in the language in use.
        std::string MenuSource;
        QString MenuText;
        std::vector<QMetaObject::Connection> Connections;
        Qt::DockWidgetArea Area = Qt::RightDockWidgetArea;
        TAppObjectType Type = otCustom;
        /// Whether the entry holds its menu node (a use of it, or its declaration).
        bool Placed = false;
        bool OnToolBar = false;
        bool VisibleApplied = true;
    };

    struct TMenuNode {
        QPointer<QMenu> Menu;
        TEntry* DeclaredBy = nullptr;
        /// Entries and submenus placed in it.
        int Uses = 0;
    };

    QPointer<QMainWindow> Window;
    TDynBPLBase* Listener = nullptr;
    TOnAppObjectNotifyEvent Previous;
    QPointer<QToolBar> Bar;
    /// The separators between the components' runs of commands on the tool bar, made as needed.
    std::vector<QPointer<QAction>> Separators;
    QPointer<QTabWidget> Views;
    TCloseFilter Filter;
    TWindowFilter WindowFilter;
    std::vector<std::unique_ptr<TEntry>> Entries;
    std::unordered_map<const TAppObject*, TEntry*> Index;
    std::map<std::string, TMenuNode> Menus;
    /// Lambdas that Qt runs hold a weak reference: the helper may be gone by then.
    std::shared_ptr<int> Token = std::make_shared<int>(0);
    std::unique_ptr<TListenerWatch> Watch;
    /// Set while every entry goes at once, when the app objects may be gone already.
    bool Dropping = false;

    TEntry* Find(const TAppObject* object) const {
        const auto it = Index.find(object);
        return it == Index.end() ? nullptr : it->second;
    }

    TEntry* FindByAction(const QAction* action) const {
        for (const auto& entry : Entries)
            if (entry->Type == otCommand && entry->Action == action)
                return entry.get();
        return nullptr;
    }

    TEntry* FindByDock(const QObject* dock) const {
        for (const auto& entry : Entries)
            if (entry->Dock == dock)
                return entry.get();
        return nullptr;
    }

    // Notifications.

    void Handle(TAppObject* object, TAppObjectNotification notification) {
        TEntry* entry = Find(object);
        switch (notification) {
        case noRegister:
        case noIterate:
        case noChanged:
            if (entry != nullptr && entry->Type != object->ObjectType()) {
                Remove(entry);
                entry = nullptr;
            }
            if (entry == nullptr) {
                if (object->Registered() && IsShownType(object->ObjectType()))
                    Add(object);
                return;
            }
            // A plain write leaves the component alone: it may be on its way out.
            if (notification != noChanged)
                ReadComponent(*entry);
            // Registering again is how a plug-in renames its dock's menu entry.
            if (notification == noRegister)
                entry->MenuSource = DisplaySource(*object);
            Apply(*entry);
            return;
        case noTakeOver:
            // The entry of the declared object becomes the real object's, in place.
            if (TEntry* declared = object->Replaces() != nullptr ? Find(object->Replaces()) : nullptr;
                declared != nullptr && entry == nullptr && declared->Type == object->ObjectType()) {
                Index.erase(declared->Object);
                declared->Object = object;
                Index[object] = declared;
                ReadComponent(*declared);
                Apply(*declared);
                return;
            }
            if (TEntry* declared = object->Replaces() != nullptr ? Find(object->Replaces()) : nullptr)
                Remove(declared);
            Handle(object, noRegister);
            return;
        case noUnregister:
            if (entry != nullptr)
                Remove(entry);
            return;
        case noComponentAssigned:
            if (entry != nullptr)
                ReadComponent(*entry);
            return;
        case noComponentUnassigning:
            if (entry != nullptr)
                TakeWidget(*entry);
            return;
        }
    }

    void Add(TAppObject* object) {
        if (!Window)
            return;
        auto owned = std::make_unique<TEntry>();
        TEntry& entry = *owned;
        entry.Object = object;
        entry.Type = object->ObjectType();
        entry.Owner = object->GetBPLObject();
        Entries.push_back(std::move(owned));
        Index[object] = &entry;
        const QString name = ToQt(object->ObjectID());

        switch (entry.Type) {
        case otCommand: {
            entry.Action = new QAction(Window);
            entry.Action->setObjectName(name);
            const std::weak_ptr<int> token = Token;
            QAction* action = entry.Action;
            entry.Connections.push_back(
                QObject::connect(action, &QAction::triggered, action, [this, token, action] {
                    if (token.expired())
                        return;
                    TEntry* found = FindByAction(action);
                    if (found == nullptr)
                        return;
                    TAppObject* target = found->Object;
                    Reported([target] { target->Execute(); });
                    // Execute may have withdrawn the object, or ended the helper.
                    if (token.expired())
                        return;
                    if ((found = FindByAction(action)) != nullptr)
                        action->setChecked(found->Object->Checked());
                }));
            PlaceInMenu(entry, NormalizeMenuPath(object->MenuPath()));
            break;
        }
        case otMenu:
            Declare(entry, NormalizeMenuPath(object->MenuPath()));
            break;
        case otDockedForm: {
            entry.Dock = new QDockWidget(Window);
            entry.Dock->setObjectName(name);
            entry.Page = MakePage();
            entry.Dock->setWidget(entry.Page);
            entry.Area = AreaOf(object->Category());
            Window->addDockWidget(entry.Area, entry.Dock);
            entry.Dock->installEventFilter(&Filter);
            entry.Action = entry.Dock->toggleViewAction();
            entry.MenuSource = DisplaySource(*object);
            entry.MenuText = ShownText(*object, entry.MenuSource);
            const std::weak_ptr<int> token = Token;
            QDockWidget* dock = entry.Dock;
            entry.Connections.push_back(QObject::connect(
                entry.Action.data(), &QAction::triggered, dock, [this, token, dock](bool on) {
                    if (token.expired())
                        return;
                    if (TEntry* found = FindByDock(dock)) {
                        found->VisibleApplied = on;
                        TAppObject* target = found->Object;
                        Reported([target, on] { target->SetVisible(on); });
                    }
                }));
            // Qt copies every new title of the dock into the action, the platform's too.
            QAction* toggle = entry.Action;
            entry.Connections.push_back(
                QObject::connect(toggle, &QAction::changed, dock, [this, token, dock, toggle] {
                    if (token.expired())
                        return;
                    if (const TEntry* found = FindByDock(dock);
                        found != nullptr && toggle->text() != found->MenuText)
                        toggle->setText(found->MenuText);
                }));
            PlaceInMenu(entry, NormalizeMenuPath(object->MenuPath()));
            break;
        }
        case otView:
        case otEmbeddedForm:
            entry.Page = MakePage();
            entry.Page->setObjectName(name);
            Views->addTab(entry.Page, DisplayText(*object));
            break;
        default:
            break;
        }
        ReadComponent(entry);
        Apply(entry);
    }

    QWidget* MakePage() {
        auto* page = new QWidget;
        auto* layout = new QVBoxLayout(page);
        layout->setContentsMargins(0, 0, 0, 0);
        return page;
    }

    // Removes what the entry built. Never reads the app object: it may be gone.
    void Remove(TEntry* entry) {
        for (const auto& connection : entry->Connections)
            QObject::disconnect(connection);
        entry->Connections.clear();
        TakeWidget(*entry);
        switch (entry->Type) {
        case otCommand:
            if (entry->Action) {
                if (entry->OnToolBar && Bar)
                    Bar->removeAction(entry->Action);
                entry->OnToolBar = false;
                Unplace(*entry);
                entry->Action->setObjectName(QString());
                entry->Action->deleteLater();
            }
            ArrangeToolBar();
            break;
        case otMenu:
            Undeclare(*entry);
            break;
        case otDockedForm:
            Unplace(*entry);
            if (entry->Dock) {
                entry->Dock->removeEventFilter(&Filter);
                if (Window)
                    Window->removeDockWidget(entry->Dock);
                entry->Dock->setObjectName(QString());
                entry->Dock->deleteLater();
            }
            break;
        default:
            if (entry->Page) {
                if (Views)
                    Views->removeTab(Views->indexOf(entry->Page));
                entry->Page->setObjectName(QString());
                entry->Page->deleteLater();
            }
            break;
        }
        Index.erase(entry->Object);
        for (auto it = Entries.begin(); it != Entries.end(); ++it)
            if (it->get() == entry) {
                Entries.erase(it);
                break;
            }
    }

    // Removes every entry without reading any app object.
    void RemoveAll() {
        Dropping = true;
        while (!Entries.empty())
            Remove(Entries.back().get());
        Dropping = false;
    }

    // Component widgets.

    void ReadComponent(TEntry& entry) {
        if (entry.Type != otDockedForm && !IsPageType(entry.Type))
            return;
        QWidget* widget = nullptr;
        TComponent* component = entry.Object->Component();
        if (component != nullptr && !component->IsDestroying())
            if (const auto* holder = dynamic_cast<const TWidgetComponent*>(component))
                widget = holder->Widget();
        PutWidget(entry, widget);
    }

    void PutWidget(TEntry& entry, QWidget* widget) {
        if (widget == entry.Embedded.data())
            return;
        TakeWidget(entry);
        if (widget == nullptr || !entry.Page)
            return;
        entry.Page->layout()->addWidget(widget);
        widget->show();
        entry.Embedded = widget;
    }

    // Gives the widget back to its component: top-level again, and hidden.
    void TakeWidget(TEntry& entry) {
        if (QWidget* widget = entry.Embedded.data())
            widget->setParent(nullptr);
        entry.Embedded = nullptr;
    }

    // Menus.

    TMenuNode& EnsureMenu(const std::string& path) {
        if (const auto it = Menus.find(path); it != Menus.end())
            return it->second;
        auto* menu = new QMenu(ToQt(LastPart(path)), Window);
        const std::string parent = ParentPath(path);
        if (parent.empty())
            Window->menuBar()->addMenu(menu);
        else
            AcquireMenu(parent).Menu->addMenu(menu);
        TMenuNode& node = Menus[path];
        node.Menu = menu;
        UpdateMenuIcons(parent);
        return node;
    }

    TMenuNode& AcquireMenu(const std::string& path) {
        TMenuNode& node = EnsureMenu(path);
        ++node.Uses;
        return node;
    }

    void ReleaseMenu(const std::string& path) {
        const auto it = Menus.find(path);
        if (it == Menus.end())
            return;
        --it->second.Uses;
        DropIfUnused(path);
    }

    void DropIfUnused(const std::string& path) {
        const auto it = Menus.find(path);
        if (it == Menus.end() || it->second.Uses > 0 || it->second.DeclaredBy != nullptr)
            return;
        if (QMenu* menu = it->second.Menu.data()) {
            const std::string parent = ParentPath(path);
            if (parent.empty()) {
                if (Window)
                    Window->menuBar()->removeAction(menu->menuAction());
            } else if (const auto up = Menus.find(parent); up != Menus.end() && up->second.Menu) {
                up->second.Menu->removeAction(menu->menuAction());
            }
            menu->deleteLater();
        }
        Menus.erase(it);
        if (const std::string parent = ParentPath(path); !parent.empty()) {
            ReleaseMenu(parent);
            UpdateMenuIcons(parent);
        }
    }

    void PlaceInMenu(TEntry& entry, const std::string& path) {
        entry.Path = path;
        if (path.empty() || !entry.Action || !Window)
            return;
        AcquireMenu(path).Menu->addAction(entry.Action);
        entry.Placed = true;
        UpdateMenuIcons(path);
    }

    void Unplace(TEntry& entry) {
        if (!entry.Placed)
            return;
        entry.Placed = false;
        if (const auto it = Menus.find(entry.Path); it != Menus.end() && it->second.Menu && entry.Action)
            it->second.Menu->removeAction(entry.Action);
        ReleaseMenu(entry.Path);
        UpdateMenuIcons(entry.Path);
    }

    void Declare(TEntry& entry, const std::string& path) {
        entry.Path = path;
        if (path.empty() || !Window)
            return;
        TMenuNode& node = EnsureMenu(path);
        if (node.DeclaredBy != nullptr) // the first object that declares a menu shows it
            return;
        node.DeclaredBy = &entry;
        node.Menu->setObjectName(ToQt(entry.Object->ObjectID()));
        entry.Action = node.Menu->menuAction();
        entry.Placed = true;
    }

    void Undeclare(TEntry& entry) {
        if (!entry.Placed)
            return;
        entry.Placed = false;
        entry.Action = nullptr;
        const auto it = Menus.find(entry.Path);
        if (it == Menus.end())
            return;
        it->second.DeclaredBy = nullptr;
        if (QMenu* menu = it->second.Menu.data()) {
            // What stays is a menu made on demand, as if no object had declared it.
            menu->setObjectName(QString());
            menu->setTitle(ToQt(LastPart(entry.Path)));
            menu->setIcon(QIcon());
            menu->menuAction()->setEnabled(true);
            menu->menuAction()->setVisible(true);
        }
        UpdateMenuIcons(ParentPath(entry.Path));
        DropIfUnused(entry.Path);
        if (Dropping)
            return;
        // Another object that declares the same menu takes it over.
        for (const auto& other : Entries)
            if (other.get() != &entry && other->Type == otMenu && !other->Placed &&
                other->Path == entry.Path) {
                Declare(*other, other->Path);
                Apply(*other);
                break;
            }
    }

    // State.

    void Apply(TEntry& entry) {
        TAppObject& object = *entry.Object;
        const QString text = DisplayText(object);
        const QIcon icon = AppObjectIcon(object);
        const std::string path = NormalizeMenuPath(object.MenuPath());
        switch (entry.Type) {
        case otCommand: {
            QAction* action = entry.Action;
            if (action == nullptr)
                return;
            if (path != entry.Path) {
                Unplace(entry);
                PlaceInMenu(entry, path);
            }
            action->setText(text);
            action->setToolTip(object.Text().empty() ? text : Translated(object, object.Text()));
            action->setStatusTip(Translated(object, object.Text()));
            action->setIcon(icon);
            action->setEnabled(object.Enabled());
            action->setVisible(object.Visible());
            action->setCheckable(object.Checked() || AnsiSameText(object.CustomType(), "Toggle"));
            action->setChecked(object.Checked());
            const bool onBar = !icon.isNull();
            if (onBar != entry.OnToolBar && Bar) {
                entry.OnToolBar = onBar;
                ArrangeToolBar();
            }
            UpdateMenuIcons(entry.Path);
            return;
        }
        case otMenu: {
            if (path != entry.Path) {
                Undeclare(entry);
                Declare(entry, path);
            }
            if (!entry.Placed)
                return;
            const auto node = Menus.find(entry.Path);
            QMenu* menu = node == Menus.end() ? nullptr : node->second.Menu.data();
            if (menu == nullptr)
                return;
            menu->setTitle(object.Caption().empty() ? ToQt(LastPart(entry.Path))
                                                    : Translated(object, object.Caption()));
            menu->setIcon(icon);
            menu->menuAction()->setEnabled(object.Enabled());
            menu->menuAction()->setVisible(object.Visible());
            UpdateMenuIcons(ParentPath(entry.Path));
            return;
        }
        case otDockedForm: {
            QDockWidget* dock = entry.Dock;
            if (dock == nullptr)
                return;
            if (path != entry.Path) {
                Unplace(entry);
                PlaceInMenu(entry, path);
            }
            dock->setWindowTitle(text);
            dock->setWindowIcon(icon);
            entry.MenuText = ShownText(object, entry.MenuSource);
            // The dock copies its title into its toggle action; the menu keeps its own text.
            if (entry.Action) {
                entry.Action->setText(entry.MenuText);
                entry.Action->setIcon(icon);
            }
            dock->setEnabled(object.Enabled());
            const Qt::DockWidgetArea area = AreaOf(object.Category());
            if (area != entry.Area && Window) {
                Window->addDockWidget(area, dock);
                entry.Area = area;
            }
            // Only a change of Visible moves the dock: the user may have tabbed it away.
            if (object.Visible() != entry.VisibleApplied) {
                entry.VisibleApplied = object.Visible();
                dock->setVisible(object.Visible());
            }
            UpdateMenuIcons(entry.Path);
            return;
        }
        default: {
            if (!Views || !entry.Page)
                return;
            const int index = Views->indexOf(entry.Page);
            if (index < 0)
                return;
            Views->setTabText(index, text);
            Views->setTabIcon(index, icon);
            Views->setTabToolTip(index, Translated(object, object.Text()));
            Views->setTabEnabled(index, object.Enabled());
            Views->setTabVisible(index, object.Visible());
            return;
        }
        }
    }

    // A menu shows an icon at each of its shown entries or at none, so that its texts line up
    // and no entry looks as if it lacked something; the actions keep their icons for the
    // tool bar.
    void UpdateMenuIcons(const std::string& path) {
        if (path.empty())
            return;
        const auto it = Menus.find(path);
        QMenu* menu = it == Menus.end() ? nullptr : it->second.Menu.data();
        if (menu == nullptr)
            return;
        const QList<QAction*> actions = menu->actions();
        bool every = true;
        for (const QAction* action : actions)
            if (!action->isSeparator() && action->isVisible() && action->icon().isNull())
                every = false;
        // When every entry has one, the application's rule for icons in menus holds.
        const bool shown = every && !QCoreApplication::testAttribute(Qt::AA_DontShowIconsInMenus);
        for (QAction* action : actions)
            if (!action->isSeparator() && action->isIconVisibleInMenu() != shown)
                action->setIconVisibleInMenu(shown);
    }

    // The tool bar's commands, each component's together in the order their entries were made,
    // the components in the order their first command came, a separator between two of them:
    // the host's commands and each plug-in's stand apart.
    void ArrangeToolBar() {
        if (!Bar)
            return;
        std::vector<const void*> owners;
        std::vector<QList<QAction*>> runs;
        for (const auto& entry : Entries) {
            if (entry->Type != otCommand || !entry->OnToolBar || !entry->Action)
                continue;
            const auto run = static_cast<std::size_t>(std::find(owners.begin(), owners.end(), entry->Owner) -
                                                      owners.begin());
            if (run == owners.size()) {
                owners.push_back(entry->Owner);
                runs.emplace_back();
            }
            runs[run].append(entry->Action.data());
        }
        QList<QAction*> wanted;
        for (std::size_t run = 0; run < runs.size(); ++run) {
            if (run > 0) {
                if (run > Separators.size() || !Separators[run - 1]) {
                    auto* separator = new QAction(Bar);
                    separator->setSeparator(true);
                    if (run > Separators.size())
                        Separators.emplace_back(separator);
                    else
                        Separators[run - 1] = separator;
                }
                wanted.append(Separators[run - 1].data());
            }
            wanted.append(runs[run]);
        }
        // QList's own comparison hands the null data of an empty list to memcmp.
        const QList<QAction*> shown = Bar->actions();
        if (!std::equal(shown.begin(), shown.end(), wanted.begin(), wanted.end())) {
            for (QAction* action : shown)
                Bar->removeAction(action);
            Bar->addActions(wanted);
        }
        Bar->setVisible(!wanted.isEmpty());
    }

    void DockClosed(QObject* dock) {
        TEntry* entry = FindByDock(dock);
        // Docks hidden along with a closing window are no choice of the user's.
        if (entry == nullptr || !Window || !Window->isVisible())
            return;
        entry->VisibleApplied = false;
        TAppObject* target = entry->Object;
        Reported([target] { target->SetVisible(false); });
    }

    // Every entry's texts, and the helper's own, in the language now in use.
    void Retranslate() {
        if (Bar)
            Bar->setWindowTitle(QCoreApplication::translate("TAppObjectUi", "Commands"));
        for (const auto& entry : Entries)
            Reported([this, &entry] { Apply(*entry); });
    }

    void ListenerGone() {
        Listener = nullptr;
        Previous = nullptr;
        RemoveAll();
    }
};

namespace {

// The listener's handler while the helper lives. A handler that took it over may outlive
// the helper: it then only passes on to the handler the helper found.
struct TNotificationHandler {
    TAppObjectUi::TPrivate* D;
    std::weak_ptr<int> Token;
    TOnAppObjectNotifyEvent Previous;

    void operator()(TObject* sender, TAppObject* object, TAppObjectNotification notification) const {
        // The helper's own work raises nothing; the handler it took over may.
        if (!Token.expired())
            D->Handle(object, notification);
        if (Previous)
            Previous(sender, object, notification);
    }
};

} // namespace

TAppObjectUi::TAppObjectUi(QMainWindow* window, TDynBPLBase* listener) : D(std::make_unique<TPrivate>()) {
    if (window == nullptr)
        throw Exception("TAppObjectUi needs a main window to build the app objects' entries in");
    if (listener == nullptr)
        throw Exception("TAppObjectUi needs a component of the registry to listen through");
    D->Window = window;
    D->Listener = listener;

    D->Bar = new QToolBar(QCoreApplication::translate("TAppObjectUi", "Commands"), window);
    D->Bar->setObjectName(QStringLiteral("TavikToolBar"));
    window->addToolBar(D->Bar);
    D->Bar->hide();
    if (auto* views = qobject_cast<QTabWidget*>(window->centralWidget())) {
        D->Views = views;
    } else {
        D->Views = new QTabWidget(window);
        D->Views->setObjectName(QStringLiteral("TavikViews"));
        D->Views->setDocumentMode(true);
        if (window->centralWidget() == nullptr)
            window->setCentralWidget(D->Views);
        else
            D->Views->hide();
    }
    TPrivate* d = D.get();
    D->Filter.OnClose = [d](QObject* dock) { d->DockClosed(dock); };
    D->WindowFilter.OnLanguageChange = [d] { d->Retranslate(); };
    window->installEventFilter(&D->WindowFilter);

    D->Previous = listener->OnAppObjectNotification;
    listener->OnAppObjectNotification = TNotificationHandler{d, D->Token, D->Previous};
    D->Watch = std::make_unique<TListenerWatch>(listener, [d] { d->ListenerGone(); });
}

TAppObjectUi::~TAppObjectUi() {
    // The earlier handler comes back unless someone has taken the helper's over since;
    // then the helper's, kept in theirs, passes on to it from now on.
    if (D->Listener != nullptr)
        if (const auto* own = D->Listener->OnAppObjectNotification.target<TNotificationHandler>();
            own != nullptr && own->D == D.get())
            D->Listener->OnAppObjectNotification = std::move(D->Previous);
    D->RemoveAll();
    D->Watch.reset();
    D->Token.reset();
    delete D->Bar.data();
    if (D->Views && D->Views->objectName() == QStringLiteral("TavikViews"))
        delete D->Views.data();
}

void TAppObjectUi::CatchUp() {
    if (D->Listener != nullptr)
        D->Listener->IterateAppObjects();
}

QAction* TAppObjectUi::ActionOf(const TAppObject* object) const {
    const auto* entry = D->Find(object);
    return entry == nullptr ? nullptr : entry->Action.data();
}

QMenu* TAppObjectUi::MenuAt(const std::string& path) const {
    const auto it = D->Menus.find(NormalizeMenuPath(path));
    return it == D->Menus.end() ? nullptr : it->second.Menu.data();
}

QDockWidget* TAppObjectUi::DockOf(const TAppObject* object) const {
    const auto* entry = D->Find(object);
    return entry == nullptr ? nullptr : entry->Dock.data();
}

QWidget* TAppObjectUi::PageOf(const TAppObject* object) const {
    const auto* entry = D->Find(object);
    return entry == nullptr || !IsPageType(entry->Type) ? nullptr : entry->Page.data();
}

QWidget* TAppObjectUi::WidgetOf(const TAppObject* object) const {
    const auto* entry = D->Find(object);
    return entry == nullptr ? nullptr : entry->Embedded.data();
}

QToolBar* TAppObjectUi::ToolBar() const {
    return D->Bar.data();
}

QTabWidget* TAppObjectUi::Views() const {
    return D->Views.data();
}

std::vector<TAppObject*> TAppObjectUi::Objects() const {
    std::vector<TAppObject*> objects;
    objects.reserve(D->Entries.size());
    for (const auto& entry : D->Entries)
        objects.push_back(entry->Object);
    return objects;
}

TDynBPLBase* TAppObjectUi::Listener() const {
    return D->Listener;
}

std::string NormalizeMenuPath(const std::string& path) {
    std::string result;
    std::size_t start = 0;
    while (start <= path.size()) {
        const auto slash = path.find('/', start);
        const std::size_t end = slash == std::string::npos ? path.size() : slash;
        if (end > start) {
            if (!result.empty())
                result += '/';
            result.append(path, start, end - start);
        }
        if (slash == std::string::npos)
            break;
        start = slash + 1;
    }
    return result;
}

} // namespace Tavik
