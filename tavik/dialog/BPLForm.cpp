#include <tavik/dialog/BPLForm.h>

#include "ui_BPLForm.h"
#include <tavik/core/BPLBase.h>
#include <tavik/core/Requirements_i.h>
#include <tavik/dialog/BitBtn_p.h>
#include <tavik/dialog/ElidedText_p.h>
#include <tavik/dialog/Translations.h>
#include <tavik/dialog/Translations_i.h>
#include <tavik/platform/base/FileNames.h>
#include <tavik/platform/base/SysUtils.h>
#include <tavik/platform/dialogs/Dialogs.h>
#include <tavik/platform/ini/IniFiles.h>
#include <tavik/server/BPLServer.h>

#include <QApplication>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLayout>
#include <QListWidget>
#include <QMenu>
#include <QPalette>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QTabBar>

#include <algorithm>
#include <exception>

// Q_INIT_RESOURCE names a function at global scope. A shared library registers its
// resources when it is loaded; a static build of the library needs the call.
static void InitDialogResources() {
    Q_INIT_RESOURCE(BPLForm);
}

namespace Tavik {

TDynBPLServer* FormServer = nullptr;

namespace {

// Where the form opens when the server has no bounds for it. Qt takes only the
// size from a form description, so the position is set here.
constexpr int DesignedLeft = 268;
constexpr int DesignedTop = 146;
// The dynamic property that keeps a widget's minimum size as the form description gives it.
const char* const DesignedMinimum = "tavikDesignedMinimum";
// The list shows at least this many rows, however large the font.
constexpr int MinimumListRows = 3;

// The form's texts are translated in the context of the form description's, "TDynBPLForm".
const char* const SDeleteGroup =
    QT_TRANSLATE_NOOP("TDynBPLForm", "Do you really want to delete this group\r\nand all of it's modules ?");
const char* const SNoApplication =
    "The \"Module List\" dialog needs a QApplication: create the Qt application object before the dialog";

QWidget* RequireApplication(QWidget* parent) {
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr)
        throw Exception(SNoApplication);
    return parent;
}

QString ToQt(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<int>(text.size()));
}

// A text of the form in the language in use, as the framework's boxes take it.
std::string Translated(const char* text) {
    return QCoreApplication::translate("TDynBPLForm", text).toStdString();
}

// A package's description as its translation gives it.
std::string DescriptionOf(const std::string& fileName, const std::string& description) {
    return description.empty() ? description : TranslatePackageText(fileName, description).toStdString();
}

// A tab strip reads "&" as the mark of a shortcut letter; a group name is shown as it is.
QString TabCaption(const std::string& name) {
    return ToQt(name).replace(QLatin1Char('&'), QStringLiteral("&&"));
}

// Group names are kept byte for byte beside the tab, since not every name is valid UTF-8.
QVariant TabName(const std::string& name) {
    return QByteArray(name.data(), static_cast<int>(name.size()));
}

bool IsRegistered(const TPackageRec* record) {
    return record != nullptr && Packages != nullptr && Packages->IndexOf(record) >= 0;
}

std::string ItemCaption(const TPackageRec& record) {
    std::string caption =
        record.Description.empty() ? record.FileName : DescriptionOf(record.FileName, record.Description);
    if (!record.RequiredBy.empty())
        caption = QCoreApplication::translate("TDynBPLForm", "%1 (required by %2)")
                      .arg(ToQt(caption), ToQt(ExtractFileName(record.RequiredBy)))
                      .toStdString();
    return caption;
}

// A package that was loaded for another one's requirement and that a loaded package still
// needs: the user did not choose it, and it cannot go.
bool NeededRequirement(const TPackageRec* record) {
    return record != nullptr && !record->RequiredBy.empty() && !PackageDependants(record).empty();
}

const char* const SRemoveDependants =
    QT_TRANSLATE_NOOP("TDynBPLForm", "%1 is needed by %2.\r\nRemove them as well?");

// The packages of `folder` as the file dialog offers them beside its list: loadable ones
// with their versions and descriptions, the others with the reason they cannot be loaded.
std::vector<TOpenDialogOffer> PackageOffers(const TDynBPLServer& server, const std::string& folder) {
    std::vector<TOpenDialogOffer> offers;
    if (folder.empty())
        return offers;
    std::vector<TDiscoveredPackage> found;
    try {
        found = server.ListPackages(folder);
    } catch (const Exception&) {
        return offers; // a folder that cannot be listed offers nothing; the file dialog says why
    }
    for (const TDiscoveredPackage& package : found) {
        TOpenDialogOffer& offer = offers.emplace_back();
        offer.FileName = package.FileName;
        offer.Caption = PackageNameOf(package.FileName);
        if (package.Info.Metadata.HasVersion)
            offer.Caption += " " + package.Info.Metadata.VersionText();
        offer.Choosable = package.Kind == dkPackage;
        offer.Detail = offer.Choosable ? package.Info.Description : OneLine(package.Reason);
    }
    return offers;
}

// The item data role that holds an entry's index in the form's not-loaded entries.
constexpr int NotLoadedRole = Qt::UserRole + 1;

std::string NotLoadedName(const TNotLoadedPackage& entry) {
    return entry.FileName.empty() ? entry.ConfiguredName : entry.FileName;
}

std::string NotLoadedCaption(const TNotLoadedPackage& entry) {
    return QCoreApplication::translate("TDynBPLForm", "%1 (not loaded: %2)")
        .arg(ToQt(entry.Description.empty() ? NotLoadedName(entry)
                                            : DescriptionOf(NotLoadedName(entry), entry.Description)),
             ToQt(OneLine(entry.Reason)))
        .toStdString();
}

std::string NotLoadedStatus(const TNotLoadedPackage& entry) {
    return QCoreApplication::translate("TDynBPLForm", "%1 is not loaded: %2")
        .arg(ToQt(NotLoadedName(entry)), ToQt(OneLine(entry.Reason)))
        .toStdString();
}

std::string NotLoadedToolTip(const TNotLoadedPackage& entry) {
    return QCoreApplication::translate("TDynBPLForm", "%1 is not loaded:\n%2")
        .arg(ToQt(NotLoadedName(entry)), ToQt(entry.Reason))
        .toStdString();
}

const char* const SPackageFilter = QT_TRANSLATE_NOOP("TDynBPLForm", "Package Library");

// Runs a command the user invoked. An error must not cross Qt's event loop: it ends
// the command and goes to the application's error report.
template <class Command> void Guarded(Command&& command) noexcept {
    ReportingErrors(command, Translated(QT_TRANSLATE_NOOP("TDynBPLForm",
                                                          "The command failed with an error of unknown type"))
                                 .c_str());
}

void CheckIndex(int index, int count, const char* what) {
    if (index < 0 || index >= count)
        throw EListError(std::string(what) + " index out of range (" + IntToStr(index) + ")");
}

} // namespace

TDynBPLForm::TDynBPLForm(TDynBPLServer* owner, QWidget* parent) : QDialog(RequireApplication(parent)) {
    if (owner == nullptr)
        throw Exception("The \"Module List\" dialog needs the server that opens it");
    InitDialogResources();
    FUi = std::make_unique<Ui::TDynBPLForm>();
    Ui::TDynBPLForm& form = *FUi;
    form.setupUi(this);
    StatusBar1 = form.StatusBar1;
    TabControl = form.TabControl;
    ListBox = form.ListBox;
    Panel1 = form.Panel1;
    PopupMenu1 = form.PopupMenu1;
    mAdd = form.mAdd;
    mDelete = form.mDelete;
    N1 = form.N1;
    mRename = form.mRename;
    mLeft = form.mLeft;
    mRight = form.mRight;
    N2 = form.N2;
    UpButton = form.UpButton;
    DownButton = form.DownButton;
    AddButton = form.AddButton;
    RemoveButton = form.RemoveButton;
    Button1 = form.Button1;

    OpenDialog1 = new TOpenDialog(this);
    OpenDialog1->setObjectName(QStringLiteral("OpenDialog1"));
    OpenDialog1->SetFilter(Translated(SPackageFilter) + "|*.bpl");
    OpenDialog1->SetOptions(ofHideReadOnly | ofAllowMultiSelect | ofPathMustExist | ofFileMustExist |
                            ofEnableSizing);

    form.AddButton->LoadGlyph(QStringLiteral(":/tavik/dialog/glyphs/Add.bmp"));
    form.RemoveButton->LoadGlyph(QStringLiteral(":/tavik/dialog/glyphs/Remove.bmp"));
    form.UpButton->LoadGlyph(QStringLiteral(":/tavik/dialog/glyphs/Up.bmp"));
    form.DownButton->LoadGlyph(QStringLiteral(":/tavik/dialog/glyphs/Down.bmp"));
    // The designed sizes are the floor; FitToFont raises them for the font in use.
    for (QWidget* widget :
         std::initializer_list<QWidget*>{this, AddButton, RemoveButton, UpButton, DownButton, Button1})
        widget->setProperty(DesignedMinimum, widget->minimumSize());
    ListBox->setItemDelegate(new TElidingItemDelegate(ListBox));
    FitToFont();
    resize(size().expandedTo(minimumSize()));
    move(DesignedLeft, DesignedTop);

    const auto run = [this](void (TDynBPLForm::*handler)()) {
        return [this, handler] { Guarded([this, handler] { (this->*handler)(); }); };
    };
    connect(AddButton, &QPushButton::clicked, this, run(&TDynBPLForm::AddButtonClick));
    connect(RemoveButton, &QPushButton::clicked, this, run(&TDynBPLForm::RemoveButtonClick));
    connect(UpButton, &QPushButton::clicked, this, run(&TDynBPLForm::UpButtonClick));
    connect(DownButton, &QPushButton::clicked, this, run(&TDynBPLForm::DownButtonClick));
    connect(Button1, &QPushButton::clicked, this, run(&TDynBPLForm::Button1Click));
    connect(mAdd, &QAction::triggered, this, run(&TDynBPLForm::mAddClick));
    connect(mDelete, &QAction::triggered, this, run(&TDynBPLForm::mDeleteClick));
    connect(mLeft, &QAction::triggered, this, run(&TDynBPLForm::mLeftClick));
    connect(mRight, &QAction::triggered, this, run(&TDynBPLForm::mRightClick));
    connect(mRename, &QAction::triggered, this, run(&TDynBPLForm::mRenameClick));
    // Both fire only for the user's own picks: every change made in code blocks them.
    connect(TabControl, &QTabBar::currentChanged, this, run(&TDynBPLForm::TabControlChange));
    connect(ListBox, &QListWidget::itemSelectionChanged, this, run(&TDynBPLForm::ListBoxClick));
    // The menu belongs to the whole tab control, its page included: with no tab at
    // all the strip has no room to click on, and "Add" must stay within reach.
    connect(TabControl, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& position) { ShowPopupMenu(TabControl, position); });
    connect(ListBox, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& position) { ShowPopupMenu(ListBox->viewport(), position); });

    FormServer = owner;
}

TDynBPLForm::~TDynBPLForm() = default;

void TDynBPLForm::FitToFont() {
    // With a larger font a button grows to show its caption, the list keeps room for a few
    // rows, and the form's minimum is what its layout needs then; never below the design.
    int rowHeight = 0;
    for (QPushButton* button : {AddButton, RemoveButton, UpButton, DownButton, Button1}) {
        button->setMinimumSize(button->property(DesignedMinimum).toSize().expandedTo(button->sizeHint()));
        rowHeight = std::max(rowHeight, button->minimumHeight());
    }
    // The glyph-only buttons stay square when the row grows.
    for (QPushButton* button : {UpButton, DownButton})
        button->setMinimumSize(std::max(button->minimumWidth(), rowHeight), rowHeight);
    const int listRow = std::max(ListBox->fontMetrics().height(), ListBox->iconSize().height()) + 4;
    ListBox->setMinimumHeight(2 * ListBox->frameWidth() + MinimumListRows * listRow);
    layout()->invalidate();
    setMinimumSize(property(DesignedMinimum).toSize().expandedTo(layout()->minimumSize()));
}

// Handlers.

void TDynBPLForm::FormShow() {
    if (FPackagePath.empty())
        FPackagePath = ExtractFilePath(Application.ExeName());
    OpenDialog1->SetInitialDir(FPackagePath);
    FillPackageList();
    CheckButtons();
}

void TDynBPLForm::FillPackageList() {
    {
        const QSignalBlocker blocker(ListBox);
        ListBox->clear();
    }
    if (TabIndex() < 0)
        return;
    const std::string group = TabText(TabIndex());
    if (TList* packages = FormServer->GetPackages())
        for (int i = 0; i < packages->Count(); ++i) {
            auto* record = packages->Items<TPackageRec>(i);
            if (record->Group == group)
                AddItem(record);
        }
    // Each entry that is not loaded takes its place among the group's entries, in the
    // order of places, as the save writes them; a place beyond the end is the end.
    std::vector<std::size_t> notLoaded;
    for (std::size_t i = 0; i < FNotLoaded.size(); ++i)
        if (FNotLoaded[i].Group == group)
            notLoaded.push_back(i);
    std::stable_sort(notLoaded.begin(), notLoaded.end(), [this](std::size_t a, std::size_t b) {
        return FNotLoaded[a].Position < FNotLoaded[b].Position;
    });
    for (const std::size_t entry : notLoaded)
        InsertNotLoadedItem(std::clamp(FNotLoaded[entry].Position, 0, ItemCount()), entry);
    if (ItemCount() > 0) {
        SetItemIndex(0);
        if (const TPackageRec* first = ItemRecord(0))
            SetSimpleText(first->FileName);
        else if (const TNotLoadedPackage* entry = ItemNotLoaded(0))
            SetSimpleText(NotLoadedStatus(*entry));
    }
}

void TDynBPLForm::TabControlChange() {
    FillPackageList();
    CheckButtons();
}

void TDynBPLForm::CheckButtons() {
    const int tabs = TabCount();
    const int tab = TabIndex();
    const int items = ItemCount();
    const int item = ItemIndex();
    mDelete->setEnabled(tabs > 0);
    mRename->setEnabled(tabs > 0);
    mLeft->setEnabled(tab > 0);
    mRight->setEnabled(tab < tabs - 1);
    RemoveButton->setEnabled(item >= 0 && !NeededRequirement(ItemRecord(item)));
    UpButton->setEnabled(item > 0);
    DownButton->setEnabled(item < items - 1);
}

void TDynBPLForm::ListBoxClick() {
    const int item = ItemIndex();
    if (item >= 0) {
        if (const TPackageRec* record = ItemRecord(item))
            SetSimpleText(record->FileName);
        else if (const TNotLoadedPackage* entry = ItemNotLoaded(item))
            SetSimpleText(NotLoadedStatus(*entry));
    }
    CheckButtons();
}

void TDynBPLForm::AddButtonClick() {
    // Every package loads into the current group; with no tab there is none, so the
    // user names one first, and without it nothing is loaded.
    if (TabIndex() < 0) {
        mAddClick();
        if (TabIndex() < 0)
            return;
    }
    OpenDialog1->SetOffers(PackageOffers(*FormServer, OpenDialog1->InitialDir()));
    if (OpenDialog1->Execute()) {
        const std::vector<std::string> files = OpenDialog1->Files();
        if (!files.empty())
            FPackagePath = ExtractFilePath(files.front());
        const std::string group = TabText(TabIndex());
        for (const std::string& file : files) {
            TPackageRec* record = FormServer->LoadCustomPackage(file, "");
            record->Group = group;
            ListRequirements(record, group);
            ListRecord(record);
            ForgetNotLoaded(record->FileName);
        }
    }
    CheckButtons();
}

void TDynBPLForm::RemoveButtonClick() {
    const int item = ItemIndex();
    if (item < 0)
        return;
    TPackageRec* const record = ItemRecord(item);
    // The list without the item: places taken again, the next item (or the one before)
    // selected.
    const auto removed = [this, item] {
        TakePlacesFromList();
        if (ItemCount() > 0) {
            SetItemIndex(std::min(ItemCount() - 1, item));
            ListBoxClick();
        } else {
            SetSimpleText("");
        }
        CheckButtons();
    };
    // An entry that is not loaded has nothing to unload: it leaves the configuration.
    if (const int entry = NotLoadedIndex(item); entry >= 0) {
        EraseNotLoaded(static_cast<std::size_t>(entry));
        removed();
        return;
    }
    if (record != nullptr && RemoveLinked(record, removed))
        return;
    const auto removeItem = [this, item, &removed] {
        DeleteItem(item);
        removed();
    };
    try {
        if (record != nullptr)
            FormServer->UnloadCustomPackage(record);
    } catch (...) {
        // A failed unload keeps its item while the package is registered; one whose
        // record went all the same must not stay listed.
        if (record != nullptr && !IsRegistered(record))
            removeItem();
        throw;
    }
    removeItem();
}

bool TDynBPLForm::RemoveLinked(TPackageRec* record, const std::function<void()>& removed) {
    const std::vector<PPackageRec> dependants = FormServer->GetDependants(record);
    if (dependants.empty() && record->Needs.empty())
        return false;
    if (!dependants.empty()) {
        const std::string question =
            QCoreApplication::translate("TDynBPLForm", SRemoveDependants)
                .arg(ToQt(ExtractFileName(record->FileName)), ToQt(PackageFileNames(dependants)))
                .toStdString();
        if (MessageDlg(question, mtConfirmation, mbYes | mbNo, 0) != mrYes)
            return true;
    }
    // The packages that need it go first, and those loaded only for what goes follow it:
    // each leaves the list, whatever group shows it.
    try {
        FormServer->UnloadCustomPackage(record, dpUnloadFirst);
    } catch (...) {
        DropUnregisteredItems();
        throw;
    }
    DropUnregisteredItems();
    removed();
    return true;
}

void TDynBPLForm::ListRequirements(TPackageRec* record, const std::string& group) {
    for (TPackageRec* need : record->Needs) {
        if (need->RequiredBy != record->FileName)
            continue;
        need->Group = group;
        ListRequirements(need, group);
        ListRecord(need);
    }
}

void TDynBPLForm::ListRecord(TPackageRec* record) {
    for (int item = 0; item < ItemCount(); ++item)
        if (ItemRecord(item) == record) {
            ListBox->item(item)->setText(ToQt(ItemCaption(*record)));
            return;
        }
    AddItem(record);
}

void TDynBPLForm::DropUnregisteredItems() {
    for (int item = ItemCount() - 1; item >= 0; --item)
        if (NotLoadedIndex(item) < 0 && ItemRecord(item) == nullptr)
            DeleteItem(item);
}

void TDynBPLForm::UpButtonClick() {
    const int item = ItemIndex();
    if (item <= 0)
        return;
    TPackageRec* const record = ItemRecord(item);
    TPackageRec* const above = ItemRecord(item - 1);
    {
        const QSignalBlocker blocker(ListBox);
        ListBox->insertItem(item - 1, ListBox->takeItem(item));
    }
    if (record != nullptr && above != nullptr)
        Packages->Move(Packages->IndexOf(record), Packages->IndexOf(above));
    TakePlacesFromList();
    FormServer->AdjustClientIDs();
    SetItemIndex(item - 1);
    CheckButtons();
}

void TDynBPLForm::DownButtonClick() {
    const int item = ItemIndex();
    if (item < 0 || item >= ItemCount() - 1)
        return;
    TPackageRec* const record = ItemRecord(item);
    TPackageRec* const below = ItemRecord(item + 1);
    {
        const QSignalBlocker blocker(ListBox);
        ListBox->insertItem(item + 1, ListBox->takeItem(item));
    }
    if (record != nullptr && below != nullptr)
        Packages->Move(Packages->IndexOf(record), Packages->IndexOf(below));
    TakePlacesFromList();
    FormServer->AdjustClientIDs();
    SetItemIndex(item + 1);
    CheckButtons();
}

void TDynBPLForm::mAddClick() {
    std::string name;
    if (InputQuery(Translated(QT_TRANSLATE_NOOP("TDynBPLForm", "Add Group")),
                   Translated(QT_TRANSLATE_NOOP("TDynBPLForm", "New Group:")), name)) {
        SetTabIndex(AddTab(name));
        SetSimpleText("");
        FillPackageList();
    }
    CheckButtons();
}

void TDynBPLForm::mDeleteClick() {
    if (TabIndex() < 0)
        return;
    // Only No keeps the group; the Qt boxes answer No when closed without a choice.
    if (ItemCount() > 0 && MessageDlg(Translated(SDeleteGroup), mtConfirmation, mbYes | mbNo, 0) == mrNo)
        return;
    for (int item = ItemCount() - 1; item >= 0; --item) {
        if (const int entry = NotLoadedIndex(item); entry >= 0) {
            EraseNotLoaded(static_cast<std::size_t>(entry));
            continue;
        }
        TPackageRec* const record = ItemRecord(item);
        try {
            if (record != nullptr)
                FormServer->UnloadCustomPackage(record);
        } catch (...) {
            if (record != nullptr && !IsRegistered(record))
                DeleteItem(item);
            throw;
        }
        DeleteItem(item);
    }
    const int tab = TabIndex();
    DeleteTab(tab);
    SetTabIndex(std::min(tab, TabCount() - 1));
    if (TabIndex() >= 0)
        FillPackageList();
    FormServer->AdjustClientIDs();
    CheckButtons();
}

void TDynBPLForm::mLeftClick() {
    const int tab = TabIndex();
    if (tab <= 0)
        return;
    {
        const QSignalBlocker blocker(TabControl);
        TabControl->moveTab(tab, tab - 1);
    }
    SetTabIndex(tab - 1);
    CheckButtons();
    FormServer->AdjustClientIDs();
}

void TDynBPLForm::mRightClick() {
    const int tab = TabIndex();
    if (tab < 0 || tab >= TabCount() - 1)
        return;
    {
        const QSignalBlocker blocker(TabControl);
        TabControl->moveTab(tab, tab + 1);
    }
    SetTabIndex(tab + 1);
    CheckButtons();
    FormServer->AdjustClientIDs();
}

void TDynBPLForm::mRenameClick() {
    const int tab = TabIndex();
    if (tab < 0)
        return;
    const std::string oldName = TabText(tab);
    std::string newName = oldName;
    if (!InputQuery(Translated(QT_TRANSLATE_NOOP("TDynBPLForm", "Rename Group")), oldName, newName))
        return;
    // The old name's packages are no longer in the file's group list once the host
    // saves; their section goes now, even when the name stays the same.
    if (!FormServer->IniFileName().empty()) {
        TIniFile ini(FormServer->IniFileName());
        ini.EraseSection("Tavik_" + oldName);
    }
    SetTabText(tab, newName);
    SetSimpleText("");
    for (int item = 0; item < ItemCount(); ++item) {
        if (TPackageRec* record = ItemRecord(item))
            record->Group = newName;
        else if (const int entry = NotLoadedIndex(item); entry >= 0)
            FNotLoaded[static_cast<std::size_t>(entry)].Group = newName;
    }
}

void TDynBPLForm::Button1Click() {
    close();
}

// ConfigDialog's copies.

void TDynBPLForm::CopyFromServer() {
    // A position is the window frame's, as move() takes it; a size is the form's own.
    const TRect& bounds = FormServer->DialogBounds;
    if (bounds.Left > 0) {
        move(bounds.Left, bounds.Top);
        resize(bounds.Width(), bounds.Height());
    }
    FPackagePath = FormServer->PackagePath;
    FNotLoaded = FormServer->NotLoadedPackages;
    {
        const QSignalBlocker blocker(TabControl);
        while (TabControl->count() > 0)
            DeleteTab(TabControl->count() - 1);
        for (int i = 0; i < FormServer->Groups.Count(); ++i)
            AddTab(FormServer->Groups[i]);
        TabControl->setCurrentIndex(TabControl->count() > 0 ? 0 : -1);
    }
}

void TDynBPLForm::CopyToServer() const {
    // Everything is gathered first, so that a failure leaves the server as it was.
    TStringList groups;
    for (int i = 0; i < TabCount(); ++i)
        groups.Add(TabText(i));
    std::string packagePath = FPackagePath;
    std::vector<TNotLoadedPackage> notLoaded = FNotLoaded;
    const TRect bounds = Bounds(x(), y(), width(), height());
    FormServer->Groups.Assign(groups);
    FormServer->PackagePath.swap(packagePath);
    FormServer->NotLoadedPackages.swap(notLoaded);
    FormServer->DialogBounds = bounds;
}

// The controls' state.

int TDynBPLForm::TabIndex() const {
    return TabControl->currentIndex();
}

int TDynBPLForm::TabCount() const {
    return TabControl->count();
}

std::string TDynBPLForm::TabText(int index) const {
    CheckIndex(index, TabCount(), "Tab");
    return TabControl->tabData(index).toByteArray().toStdString();
}

std::vector<std::string> TDynBPLForm::Tabs() const {
    std::vector<std::string> tabs;
    for (int i = 0; i < TabCount(); ++i)
        tabs.push_back(TabText(i));
    return tabs;
}

int TDynBPLForm::ItemIndex() const {
    // The selection, not Qt's current item: a list that gains focus makes its first
    // row current without selecting it.
    const QList<QListWidgetItem*> selected = ListBox->selectedItems();
    return selected.isEmpty() ? -1 : ListBox->row(selected.front());
}

int TDynBPLForm::ItemCount() const {
    return ListBox->count();
}

TPackageRec* TDynBPLForm::ItemRecord(int index) const {
    CheckIndex(index, ItemCount(), "List item");
    auto* record = reinterpret_cast<TPackageRec*>(ListBox->item(index)->data(Qt::UserRole).value<quintptr>());
    return IsRegistered(record) ? record : nullptr;
}

const TNotLoadedPackage* TDynBPLForm::ItemNotLoaded(int index) const {
    CheckIndex(index, ItemCount(), "List item");
    const int entry = NotLoadedIndex(index);
    return entry < 0 ? nullptr : &FNotLoaded[static_cast<std::size_t>(entry)];
}

std::string TDynBPLForm::SimpleText() const {
    return FSimpleText;
}

void TDynBPLForm::SetTabIndex(int index) {
    const QSignalBlocker blocker(TabControl);
    TabControl->setCurrentIndex(index);
}

int TDynBPLForm::AddTab(const std::string& name) {
    const QSignalBlocker blocker(TabControl);
    const int index = TabControl->addTab(TabCaption(name));
    TabControl->setTabData(index, TabName(name));
    TabsChanged();
    return index;
}

void TDynBPLForm::SetTabText(int index, const std::string& name) {
    TabControl->setTabText(index, TabCaption(name));
    TabControl->setTabData(index, TabName(name));
    TabsChanged();
}

void TDynBPLForm::DeleteTab(int index) {
    const QSignalBlocker blocker(TabControl);
    TabControl->removeTab(index);
    TabsChanged();
}

void TDynBPLForm::TabsChanged() {
    // A tab strip that is not shown yet keeps its new size to itself; the form's
    // layout, which may have measured it already, must hear of it before it shows.
    TabControl->updateGeometry();
    // A strip with tabs needs more room than an empty one.
    FitToFont();
}

void TDynBPLForm::SetItemIndex(int index) {
    const QSignalBlocker blocker(ListBox);
    if (index < 0) {
        ListBox->clearSelection();
        ListBox->setCurrentRow(-1);
    } else {
        ListBox->setCurrentRow(index, QItemSelectionModel::ClearAndSelect);
    }
}

void TDynBPLForm::AddItem(TPackageRec* record) {
    const QSignalBlocker blocker(ListBox);
    auto* item = new QListWidgetItem(ToQt(ItemCaption(*record)));
    // A caption longer than the list ends in "…"; its whole text is here.
    item->setToolTip(item->text());
    item->setData(Qt::UserRole, QVariant::fromValue(reinterpret_cast<quintptr>(record)));
    ListBox->addItem(item);
}

void TDynBPLForm::InsertNotLoadedItem(int row, std::size_t entry) {
    const QSignalBlocker blocker(ListBox);
    const TNotLoadedPackage& shown = FNotLoaded[entry];
    auto* item = new QListWidgetItem(ToQt(NotLoadedCaption(shown)));
    item->setData(Qt::UserRole, QVariant::fromValue(quintptr{0}));
    item->setData(NotLoadedRole, static_cast<int>(entry));
    item->setToolTip(ToQt(NotLoadedToolTip(shown)));
    item->setForeground(ListBox->palette().brush(QPalette::Disabled, QPalette::Text));
    ListBox->insertItem(row, item);
}

int TDynBPLForm::NotLoadedIndex(int index) const {
    const QVariant entry = ListBox->item(index)->data(NotLoadedRole);
    return entry.isValid() ? entry.toInt() : -1;
}

void TDynBPLForm::EraseNotLoaded(std::size_t entry) {
    for (int item = ItemCount() - 1; item >= 0; --item) {
        const int shown = NotLoadedIndex(item);
        if (shown == static_cast<int>(entry))
            DeleteItem(item);
        else if (shown > static_cast<int>(entry))
            ListBox->item(item)->setData(NotLoadedRole, shown - 1);
    }
    FNotLoaded.erase(FNotLoaded.begin() + static_cast<std::ptrdiff_t>(entry));
}

void TDynBPLForm::ForgetNotLoaded(const std::string& fileName) {
    for (std::size_t i = FNotLoaded.size(); i-- > 0;) {
        if (!AnsiSameFileName(FNotLoaded[i].FileName, fileName))
            continue;
        for (TNotLoadedPackage& entry : FNotLoaded)
            if (entry.Group == FNotLoaded[i].Group && entry.Position > FNotLoaded[i].Position)
                --entry.Position;
        EraseNotLoaded(i);
    }
    TakePlacesFromList();
}

void TDynBPLForm::TakePlacesFromList() {
    for (int item = 0; item < ItemCount(); ++item)
        if (const int entry = NotLoadedIndex(item); entry >= 0)
            FNotLoaded[static_cast<std::size_t>(entry)].Position = item;
}

void TDynBPLForm::DeleteItem(int index) {
    // Qt would select a neighbour of a removed selected item by itself; the list's
    // own rule is that the selection goes with it.
    const QSignalBlocker blocker(ListBox);
    const bool selected = ItemIndex() == index;
    delete ListBox->takeItem(index);
    if (selected)
        SetItemIndex(-1);
}

void TDynBPLForm::SetSimpleText(const std::string& text) {
    FSimpleText = text;
    StatusBar1->showMessage(ToQt(text));
}

void TDynBPLForm::ShowPopupMenu(QWidget* source, const QPoint& position) {
    PopupMenu1->popup(source->mapToGlobal(position));
}

void TDynBPLForm::Retranslate() {
    FUi->retranslateUi(this);
    OpenDialog1->SetFilter(Translated(SPackageFilter) + "|*.bpl");
    for (int item = 0; item < ItemCount(); ++item) {
        QListWidgetItem* shown = ListBox->item(item);
        if (const TNotLoadedPackage* entry = ItemNotLoaded(item)) {
            shown->setText(ToQt(NotLoadedCaption(*entry)));
            shown->setToolTip(ToQt(NotLoadedToolTip(*entry)));
        } else if (const TPackageRec* record = ItemRecord(item)) {
            shown->setText(ToQt(ItemCaption(*record)));
            shown->setToolTip(shown->text());
        }
    }
    // The status names a file, or says of the selected entry that it is not loaded.
    if (const int item = ItemIndex(); item >= 0 && !FSimpleText.empty())
        if (const TNotLoadedPackage* entry = ItemNotLoaded(item))
            SetSimpleText(NotLoadedStatus(*entry));
    // Texts of another length need other sizes.
    FitToFont();
}

// Events.

void TDynBPLForm::showEvent(QShowEvent* event) {
    // The first window of the library brings its translation: shown in it from the start.
    if (InstallTranslatorsOnShow())
        Retranslate();
    QDialog::showEvent(event);
    // A window that comes back from being minimised is not shown anew.
    if (!event->spontaneous()) {
        // Shown, the controls are polished with the style's and font's final sizes.
        FitToFont();
        Guarded([this] { FormShow(); });
    }
}

void TDynBPLForm::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    if (event->type() == QEvent::LanguageChange && FUi != nullptr)
        Retranslate();
    // The controls may hear of a new font after the form: the sizes are taken once all have.
    if ((event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) && AddButton != nullptr)
        QMetaObject::invokeMethod(
            this, [this] { FitToFont(); }, Qt::QueuedConnection);
}

void TDynBPLForm::keyPressEvent(QKeyEvent* event) {
    // "Close" is the cancel button: Escape presses it.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        if (Button1->isEnabled())
            Button1->click();
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace Tavik
