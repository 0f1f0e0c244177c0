#include <tavik/dialog/BPLForm.h>

#include "ui_BPLForm.h"
#include <tavik/core/BPLBase.h>
#include <tavik/core/Requirements_i.h>
#include <tavik/dialog/BitBtn_p.h>
#include <tavik/dialog/ElidedText_p.h>
#include <tavik/dialog/ModuleRows_p.h>
#include <tavik/dialog/PackageDetails_p.h>
#include <tavik/dialog/Translations.h>
#include <tavik/dialog/Translations_i.h>
#include <tavik/platform/base/FileNames.h>
#include <tavik/platform/base/SysUtils.h>
#include <tavik/platform/dialogs/Dialogs.h>
#include <tavik/platform/ini/IniFiles.h>
#include <tavik/server/BPLServer.h>
#include <tavik/server/StartupJournal_i.h>

#include <QApplication>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLayout>
#include <QListWidget>
#include <QMenu>
#include <QPalette>
#include <QScreen>
#include <QScrollBar>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QTabBar>
#include <QTextBrowser>
#include <QToolButton>

#include <algorithm>
#include <array>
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
// The details show this many lines; more scroll.
constexpr int DetailsLines = 8;
// What the form grows to show at every showing: this many rows of the list, each with room for
// this many letters of its caption beside its state. At the designed font the designed size
// holds them.
constexpr int FitListRows = 4;
constexpr int FitCaptionLetters = 24;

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
    return record.Description.empty() ? record.FileName : DescriptionOf(record.FileName, record.Description);
}

// A loaded package's tool tip: its caption, where it was loaded from, and why when it came
// in for another one's requirement.
QString RecordToolTip(const TPackageRec& record) {
    QString tip = ToQt(ItemCaption(record)) + QLatin1Char('\n') +
                  QCoreApplication::translate("TDynBPLForm", "Loaded from %1").arg(ToQt(record.FileName));
    if (!record.RequiredBy.empty())
        tip += QLatin1Char('\n') + QCoreApplication::translate("TDynBPLForm", "Loaded because %1 requires it")
                                       .arg(ToQt(ExtractFileName(record.RequiredBy)));
    return tip;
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

std::string NotLoadedName(const TNotLoadedPackage& entry) {
    return entry.FileName.empty() ? entry.ConfiguredName : entry.FileName;
}

std::string NotLoadedCaption(const TNotLoadedPackage& entry) {
    return entry.Description.empty() ? NotLoadedName(entry)
                                     : DescriptionOf(NotLoadedName(entry), entry.Description);
}

TModuleRowKind NotLoadedKind(const TNotLoadedPackage& entry) {
    if (entry.SwitchedOff)
        return rkSwitchedOff;
    return entry.HostStopped ? rkSkipped : rkNotLoaded;
}

// An entry's tool tip: its caption, then why it is not loaded, in full.
QString NotLoadedToolTip(const TNotLoadedPackage& entry) {
    const QString name = ToQt(NotLoadedName(entry));
    const QString why = NotLoadedKind(entry) == rkSwitchedOff
                            ? QCoreApplication::translate("TDynBPLForm", "%1 is switched off").arg(name)
                            : QCoreApplication::translate("TDynBPLForm", "%1 is not loaded:\n%2")
                                  .arg(name, ToQt(entry.Reason));
    return ToQt(NotLoadedCaption(entry)) + QLatin1Char('\n') + why;
}

std::string NotLoadedStatus(const TNotLoadedPackage& entry) {
    return QCoreApplication::translate("TDynBPLForm", "%1 is not loaded: %2")
        .arg(ToQt(NotLoadedName(entry)), ToQt(OneLine(entry.Reason)))
        .toStdString();
}

std::string DeclaredStatus(const TDeclaredPackage& entry) {
    return QCoreApplication::translate("TDynBPLForm", "%1 loads on first use")
        .arg(ToQt(entry.FileName))
        .toStdString();
}

// The header over the list: what Remove, Up and Down do to a loaded package's row, and to an
// entry's that is not loaded.
std::array<QString, 2> CommandHeaders() {
    return {
        QCoreApplication::translate("TDynBPLForm", "Remove unloads it, Up and Down change the load order"),
        QCoreApplication::translate("TDynBPLForm",
                                    "Remove drops the entry, Up and Down move it in its group")};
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
    ListHeader = form.ListHeader;
    DetailsView = form.DetailsView;
    DetailsView->hide();
    DetailsButton = new QToolButton(StatusBar1);
    DetailsButton->setObjectName(QStringLiteral("DetailsButton"));
    TranslateDetailsButton();
    DetailsButton->setCheckable(true);
    DetailsButton->setAutoRaise(true);
    DetailsButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    DetailsButton->setArrowType(Qt::UpArrow);
    DetailsButton->setFocusPolicy(Qt::TabFocus);
    StatusBar1->addPermanentWidget(DetailsButton);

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
    ListBox->setItemDelegate(new TModuleItemDelegate(ListBox));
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
    connect(DetailsButton, &QToolButton::toggled, this,
            [this](bool shown) { Guarded([this, shown] { ShowDetails(shown); }); });
    // Both fire only for the user's own picks: every change made in code blocks them.
    connect(TabControl, &QTabBar::currentChanged, this, run(&TDynBPLForm::TabControlChange));
    connect(ListBox, &QListWidget::itemSelectionChanged, this, run(&TDynBPLForm::ListBoxClick));
    // The check box of a row: the user switches its package off or on. Every change made in
    // code blocks the signal.
    connect(ListBox, &QListWidget::itemChanged, this,
            [this](QListWidgetItem* item) { Guarded([this, item] { SwitchChanged(ListBox->row(item)); }); });
    // The group commands open where they act, on the tabs; the strip keeps a tab's height
    // when it has none, so that "Add" stays within reach (FitToFont).
    connect(TabControl, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& position) { ShowPopupMenu(TabControl, position); });
    PopupMenu1->setToolTipsVisible(true);
    connect(PopupMenu1, &QMenu::aboutToShow, this, [this] { DescribeGroupCommands(); });
    // A context menu's status tips reach no window of the form's: the entry under the pointer
    // shows its own in the status bar, and the file name comes back when the menu closes.
    connect(PopupMenu1, &QMenu::hovered, this, [this](QAction* action) {
        StatusBar1->showMessage(action->statusTip().isEmpty() ? ToQt(FSimpleText) : action->statusTip());
    });
    connect(PopupMenu1, &QMenu::aboutToHide, this, [this] { StatusBar1->showMessage(ToQt(FSimpleText)); });
    DescribeGroupCommands();
    // The list's own menu: when the selected package loads.
    ListMenu = new QMenu(this);
    ListMenu->setToolTipsVisible(true);
    mActivation = ListMenu->addAction(QString());
    connect(mActivation, &QAction::triggered, this, run(&TDynBPLForm::ActivationClick));
    connect(ListMenu, &QMenu::hovered, this, [this](QAction* action) {
        StatusBar1->showMessage(action->statusTip().isEmpty() ? ToQt(FSimpleText) : action->statusTip());
    });
    connect(ListMenu, &QMenu::aboutToHide, this, [this] { StatusBar1->showMessage(ToQt(FSimpleText)); });
    ListBox->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ListBox, &QWidget::customContextMenuRequested, this, [this](const QPoint& position) {
        DescribeActivation();
        if (mActivation->isVisible())
            ListMenu->popup(ListBox->viewport()->mapToGlobal(position));
    });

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
    // Without tabs the strip keeps a tab's height: the group menu opens there.
    TabControl->setMinimumHeight(
        TabControl->count() > 0
            ? 0
            : TabControl->fontMetrics().height() +
                  TabControl->style()->pixelMetric(QStyle::PM_TabBarTabVSpace, nullptr, TabControl));
    DetailsView->setFixedHeight(2 * DetailsView->frameWidth() + 8 +
                                DetailsLines * DetailsView->fontMetrics().lineSpacing());
    // The tab page keeps its sizes until it hears of a change; the form's layout needs them now.
    DetailsView->parentWidget()->layout()->invalidate();
    DetailsView->parentWidget()->updateGeometry();
    layout()->invalidate();
    setMinimumSize(property(DesignedMinimum).toSize().expandedTo(layout()->minimumSize()));
}

QSize TDynBPLForm::FittingSize() const {
    QSize fit = minimumSize();
    // The list: the rows beyond the minimum ones, and a caption's room beside the state.
    const int listRow = std::max(ListBox->fontMetrics().height(), ListBox->iconSize().height()) + 4;
    fit.rheight() += std::max(0, FitListRows - MinimumListRows) * listRow;
    const int margins = width() - ListBox->viewport()->width();
    const int caption = FitCaptionLetters * ListBox->fontMetrics().averageCharWidth();
    fit.setWidth(std::max(fit.width(), margins + caption +
                                           TModuleItemDelegate::StateWidth(ListBox->fontMetrics()) +
                                           ListBox->verticalScrollBar()->sizeHint().width()));
    // Every tab, and the header's texts, in full.
    const int pageMargins = width() - TabControl->width();
    int tabs = 0;
    for (int i = 0; i < TabControl->count(); ++i)
        tabs += TabControl->tabRect(i).width();
    fit.setWidth(std::max(fit.width(), pageMargins + tabs));
    const QFontMetrics header = ListHeader->fontMetrics();
    for (const QString& text : CommandHeaders())
        fit.setWidth(std::max(fit.width(), width() - ListHeader->width() + 2 * ListHeader->margin() +
                                               header.horizontalAdvance(text) + 2));
    if (const QScreen* shown = screen())
        fit = fit.boundedTo(shown->availableGeometry().size());
    return fit.expandedTo(minimumSize());
}

void TDynBPLForm::GrowToFit() {
    const QSize fit = FittingSize();
    if (width() < fit.width() || height() < fit.height())
        resize(size().expandedTo(fit));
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
    // Entries that load on first use take theirs the same way.
    struct TPlaced {
        int Position;
        bool Declared;
        std::size_t Entry;
    };
    std::vector<TPlaced> placed;
    for (std::size_t i = 0; i < FNotLoaded.size(); ++i)
        if (FNotLoaded[i].Group == group)
            placed.push_back({FNotLoaded[i].Position, false, i});
    for (std::size_t i = 0; i < FormServer->DeclaredPackages.size(); ++i)
        if (FormServer->DeclaredPackages[i].Group == group)
            placed.push_back({FormServer->DeclaredPackages[i].Position, true, i});
    std::stable_sort(placed.begin(), placed.end(),
                     [](const TPlaced& a, const TPlaced& b) { return a.Position < b.Position; });
    for (const TPlaced& entry : placed) {
        const int row = std::clamp(entry.Position, 0, ItemCount());
        if (entry.Declared)
            InsertDeclaredItem(row, FormServer->DeclaredPackages[entry.Entry]);
        else
            InsertNotLoadedItem(row, entry.Entry);
    }
    if (ItemCount() > 0) {
        SetItemIndex(0);
        if (const TPackageRec* first = ItemRecord(0))
            SetSimpleText(first->FileName);
        else if (const TNotLoadedPackage* entry = ItemNotLoaded(0))
            SetSimpleText(NotLoadedStatus(*entry));
        else if (const TDeclaredPackage* declared = ItemDeclared(0))
            SetSimpleText(DeclaredStatus(*declared));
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
    UpdateCommandTexts();
    UpdateDetails();
    DescribeGroupCommands();
    DescribeActivation();
}

std::optional<TDynBPLForm::TActivationChoice> TDynBPLForm::ActivationChoice() const {
    const int item = ItemIndex();
    if (item < 0)
        return std::nullopt;
    TActivationChoice choice;
    if (const TDeclaredPackage* declared = ItemDeclared(item)) {
        choice.Group = declared->Group;
        choice.FileName = declared->FileName;
    } else if (const TPackageRec* record = ItemRecord(item);
               record != nullptr && record->RequiredBy.empty() && record->Metadata.Activation == paOnDemand) {
        choice.Group = record->Group;
        choice.FileName = record->FileName;
    } else {
        // Its records say it loads at start (or cannot be read now): nothing to choose.
        return std::nullopt;
    }
    choice.Current = FormServer->EntryActivation(choice.Group, choice.FileName).value_or(paOnDemand);
    return choice;
}

void TDynBPLForm::DescribeActivation() {
    const std::optional<TActivationChoice> choice = ActivationChoice();
    mActivation->setVisible(choice.has_value());
    if (!choice)
        return;
    const QString name = ToQt(ExtractFileName(choice->FileName));
    if (choice->Current == paOnDemand) {
        mActivation->setText(QCoreApplication::translate("TDynBPLForm", "Load at start"));
        mActivation->setToolTip(
            QCoreApplication::translate("TDynBPLForm", "Loads %1 at every start instead of on its first use")
                .arg(name));
    } else {
        mActivation->setText(QCoreApplication::translate("TDynBPLForm", "Load on first use"));
        mActivation->setToolTip(
            QCoreApplication::translate("TDynBPLForm",
                                        "Loads %1 only when one of its commands or services is first used")
                .arg(name));
    }
    mActivation->setStatusTip(mActivation->toolTip());
}

void TDynBPLForm::ActivationClick() {
    const std::optional<TActivationChoice> choice = ActivationChoice();
    if (!choice)
        return;
    const TPackageActivation chosen = choice->Current == paOnDemand ? paAtStart : paOnDemand;
    FormServer->SetEntryActivation(choice->Group, choice->FileName, chosen);
    SetSimpleText(
        (chosen == paAtStart
             ? QCoreApplication::translate("TDynBPLForm", "%1 loads at start from the next start on")
             : QCoreApplication::translate("TDynBPLForm", "%1 loads on first use from the next start on"))
            .arg(ToQt(ExtractFileName(choice->FileName)))
            .toStdString());
    DescribeActivation();
}

void TDynBPLForm::UpdateCommandTexts() {
    const int item = ItemIndex();
    const bool entry = item >= 0 && (NotLoadedIndex(item) >= 0 || ItemDeclared(item) != nullptr);
    auto* header = static_cast<TElidingLabel*>(ListHeader);
    if (entry) {
        header->SetFullText(CommandHeaders()[1]);
        RemoveButton->setToolTip(
            QCoreApplication::translate("TDynBPLForm", "Takes the selected entry out of the configuration"));
        UpButton->setToolTip(QCoreApplication::translate(
            "TDynBPLForm", "Moves the selected entry up among the group's entries"));
        DownButton->setToolTip(QCoreApplication::translate(
            "TDynBPLForm", "Moves the selected entry down among the group's entries"));
    } else {
        header->SetFullText(CommandHeaders()[0]);
        RemoveButton->setToolTip(QCoreApplication::translate(
            "TDynBPLForm", "Unloads the selected package and takes it out of the configuration"));
        UpButton->setToolTip(
            QCoreApplication::translate("TDynBPLForm", "Moves the selected package up: it loads earlier"));
        DownButton->setToolTip(
            QCoreApplication::translate("TDynBPLForm", "Moves the selected package down: it loads later"));
    }
}

void TDynBPLForm::ShowDetails(bool shown) {
    if (shown == !DetailsView->isHidden())
        return;
    {
        const QSignalBlocker blocker(DetailsButton);
        DetailsButton->setChecked(shown);
    }
    DetailsButton->setArrowType(shown ? Qt::DownArrow : Qt::UpArrow);
    if (shown) {
        FHeightWithoutDetails = height();
        DetailsView->show();
        UpdateDetails();
        FitToFont();
        const int grown = FHeightWithoutDetails + DetailsView->height() + layout()->spacing();
        resize(size().expandedTo(QSize(width(), grown)).expandedTo(minimumSize()));
        FHeightWithDetails = height();
    } else {
        DetailsView->hide();
        FitToFont();
        if (height() == FHeightWithDetails)
            resize(size().boundedTo(QSize(width(), FHeightWithoutDetails)).expandedTo(minimumSize()));
        FHeightWithoutDetails = FHeightWithDetails = -1;
    }
}

void TDynBPLForm::UpdateDetails() {
    if (DetailsView->isHidden())
        return;
    const int item = ItemIndex();
    if (item < 0) {
        DetailsView->setPlainText(QCoreApplication::translate("TDynBPLForm", "No package is selected."));
    } else if (const TPackageRec* record = ItemRecord(item)) {
        DetailsView->setHtml(RecordDetails(*record));
    } else if (const TNotLoadedPackage* entry = ItemNotLoaded(item)) {
        DetailsView->setHtml(NotLoadedDetails(*entry, RowStateWord(NotLoadedKind(*entry))));
    } else if (const TDeclaredPackage* declared = ItemDeclared(item)) {
        DetailsView->setHtml(DeclaredDetails(*declared));
    } else {
        DetailsView->clear();
    }
}

void TDynBPLForm::ListBoxClick() {
    const int item = ItemIndex();
    if (item >= 0) {
        if (const TPackageRec* record = ItemRecord(item))
            SetSimpleText(record->FileName);
        else if (const TNotLoadedPackage* entry = ItemNotLoaded(item))
            SetSimpleText(NotLoadedStatus(*entry));
        else if (const TDeclaredPackage* declared = ItemDeclared(item))
            SetSimpleText(DeclaredStatus(*declared));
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
    // One that loads on first use has nothing mapped: its declared objects withdraw.
    if (const int declared = DeclaredIndex(item); declared >= 0) {
        FormServer->RemoveDeclaredPackage(declared);
        DeleteItem(item);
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
            ListBox->item(item)->setToolTip(RecordToolTip(*record));
            return;
        }
    AddItem(record);
}

void TDynBPLForm::DropUnregisteredItems() {
    for (int item = ItemCount() - 1; item >= 0; --item)
        if (NotLoadedIndex(item) < 0 && DeclaredIndex(item) < 0 && ItemRecord(item) == nullptr)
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

void TDynBPLForm::SwitchChanged(int index) {
    const bool on = ListBox->item(index)->checkState() == Qt::Checked;
    const bool switchedOff = RowKindOf(ListBox->model()->index(index, 0)) == rkSwitchedOff;
    if (on == !switchedOff)
        return;
    try {
        SwitchPackage(index, on);
    } catch (...) {
        // The list shows what the switch left, also when it failed half-way.
        ShowSwitched(index);
        throw;
    }
}

void TDynBPLForm::SwitchPackage(int index, bool on) {
    CheckIndex(index, ItemCount(), "List item");
    TPackageRec* const record = ItemRecord(index);
    const int entry = NotLoadedIndex(index);
    // The server switches its own entries: it gets the form's, and the form takes them back,
    // whatever the switch did.
    FormServer->NotLoadedPackages = FNotLoaded;
    const auto takeBack = [this] { FNotLoaded = FormServer->NotLoadedPackages; };
    try {
        if (on && entry >= 0) {
            FormServer->SwitchPackageOn(entry);
        } else if (!on && record != nullptr) {
            SwitchOff(record);
        } else if (!on && entry >= 0) {
            // An entry that is not loaded has nothing to unload: it is only marked.
            TNotLoadedPackage& off = FormServer->NotLoadedPackages[static_cast<std::size_t>(entry)];
            off.SwitchedOff = true;
            off.Reason = SwitchedOffMessage;
        }
    } catch (...) {
        takeBack();
        throw;
    }
    takeBack();
    ShowSwitched(index);
}

void TDynBPLForm::SwitchOff(TPackageRec* record) {
    try {
        FormServer->SwitchPackageOff(record, dpRefuse);
        return;
    } catch (const EPackageError& refusal) {
        // Refused for the loaded packages that need it: the user may switch those off too.
        if (FormServer->GetDependants(record).empty())
            throw;
        const std::string question =
            refusal.Message + "\r\n" +
            QCoreApplication::translate("TDynBPLForm", "Switch off the packages that need it as well?")
                .toStdString();
        if (MessageDlg(question, mtConfirmation, mbYes | mbNo, 0) != mrYes)
            return;
    }
    FormServer->SwitchPackageOff(record, dpUnloadFirst);
}

void TDynBPLForm::ShowSwitched(int index) {
    // Switching moves packages between the registry and the entries, in other groups too:
    // the list is filled anew, and the row keeps its place.
    FillPackageList();
    if (index < ItemCount()) {
        SetItemIndex(index);
        ListBoxClick();
    } else {
        CheckButtons();
    }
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
        if (const int declared = DeclaredIndex(item); declared >= 0) {
            FormServer->RemoveDeclaredPackage(declared);
            DeleteItem(item);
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
        else if (const int declared = DeclaredIndex(item); declared >= 0)
            FormServer->DeclaredPackages[static_cast<std::size_t>(declared)].Group = newName;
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
    auto* record = reinterpret_cast<TPackageRec*>(ListBox->item(index)->data(RecordRole).value<quintptr>());
    return IsRegistered(record) ? record : nullptr;
}

const TDeclaredPackage* TDynBPLForm::ItemDeclared(int index) const {
    CheckIndex(index, ItemCount(), "List item");
    const int entry = DeclaredIndex(index);
    return entry < 0 ? nullptr : &FormServer->DeclaredPackages[static_cast<std::size_t>(entry)];
}

const TNotLoadedPackage* TDynBPLForm::ItemNotLoaded(int index) const {
    CheckIndex(index, ItemCount(), "List item");
    const int entry = NotLoadedIndex(index);
    return entry < 0 ? nullptr : &FNotLoaded[static_cast<std::size_t>(entry)];
}

std::string TDynBPLForm::ItemState(int index) const {
    CheckIndex(index, ItemCount(), "List item");
    return RowStateWord(RowKindOf(ListBox->model()->index(index, 0))).toStdString();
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
    item->setToolTip(RecordToolTip(*record));
    item->setData(RecordRole, QVariant::fromValue(reinterpret_cast<quintptr>(record)));
    item->setData(RowKindRole, static_cast<int>(rkLoaded));
    // A package loaded for another one's requirement is no entry of the configuration: it
    // comes and goes with the packages that need it, and has no switch of its own.
    if (record->RequiredBy.empty())
        item->setCheckState(Qt::Checked);
    else
        item->setFlags(item->flags() & ~Qt::ItemIsUserCheckable);
    ListBox->addItem(item);
}

void TDynBPLForm::InsertNotLoadedItem(int row, std::size_t entry) {
    const QSignalBlocker blocker(ListBox);
    const TNotLoadedPackage& shown = FNotLoaded[entry];
    auto* item = new QListWidgetItem(ToQt(NotLoadedCaption(shown)));
    item->setData(RecordRole, QVariant::fromValue(quintptr{0}));
    item->setData(NotLoadedRole, static_cast<int>(entry));
    item->setData(RowKindRole, static_cast<int>(NotLoadedKind(shown)));
    item->setToolTip(NotLoadedToolTip(shown));
    item->setForeground(ListBox->palette().brush(QPalette::Disabled, QPalette::Text));
    item->setCheckState(shown.SwitchedOff ? Qt::Unchecked : Qt::Checked);
    ListBox->insertItem(row, item);
}

void TDynBPLForm::InsertDeclaredItem(int row, const TDeclaredPackage& shown) {
    const QSignalBlocker blocker(ListBox);
    const std::string caption =
        shown.Description.empty() ? shown.FileName : DescriptionOf(shown.FileName, shown.Description);
    auto* item = new QListWidgetItem(ToQt(caption));
    item->setData(RecordRole, QVariant::fromValue(quintptr{0}));
    item->setData(DeclaredRole, ToQt(shown.FileName));
    item->setData(RowKindRole, static_cast<int>(rkOnDemand));
    item->setToolTip(ToQt(caption) + QLatin1Char('\n') + ToQt(DeclaredStatus(shown)));
    // Its switch is not offered: nothing of it is loaded to switch off.
    item->setFlags(item->flags() & ~Qt::ItemIsUserCheckable);
    ListBox->insertItem(row, item);
}

int TDynBPLForm::DeclaredIndex(int index) const {
    const QVariant fileName = ListBox->item(index)->data(DeclaredRole);
    if (!fileName.isValid())
        return -1;
    const std::string name = fileName.toString().toStdString();
    const std::vector<TDeclaredPackage>& declared = FormServer->DeclaredPackages;
    for (std::size_t i = 0; i < declared.size(); ++i)
        if (AnsiSameFileName(declared[i].FileName, name))
            return static_cast<int>(i);
    return -1;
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
        else if (const int declared = DeclaredIndex(item); declared >= 0)
            FormServer->DeclaredPackages[static_cast<std::size_t>(declared)].Position = item;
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
    // A right click on a tab makes its group the current one, which the commands act on, as
    // the user's own pick of it does.
    if (const int tab = TabControl->tabAt(position); tab >= 0 && tab != TabIndex())
        TabControl->setCurrentIndex(tab);
    PopupMenu1->popup(source->mapToGlobal(position));
}

void TDynBPLForm::DescribeGroupCommands() {
    const auto describe = [](QAction* action, const QString& tip) {
        action->setToolTip(tip);
        action->setStatusTip(tip);
    };
    describe(mAdd, QCoreApplication::translate("TDynBPLForm", "Adds a group at the end"));
    if (TabIndex() < 0) {
        describe(mDelete,
                 QCoreApplication::translate("TDynBPLForm", "Deletes the current group: there is none"));
        describe(mRename,
                 QCoreApplication::translate("TDynBPLForm", "Renames the current group: there is none"));
        describe(mLeft, QCoreApplication::translate("TDynBPLForm", "Moves the current group to the left"));
        describe(mRight, QCoreApplication::translate("TDynBPLForm", "Moves the current group to the right"));
        return;
    }
    const QString group = ToQt(TabText(TabIndex()));
    describe(mDelete,
             QCoreApplication::translate("TDynBPLForm", "Deletes the group \"%1\" and unloads its packages")
                 .arg(group));
    describe(mRename, QCoreApplication::translate("TDynBPLForm", "Renames the group \"%1\"").arg(group));
    describe(mLeft, QCoreApplication::translate("TDynBPLForm", "Moves the group \"%1\" one place to the left")
                        .arg(group));
    describe(mRight,
             QCoreApplication::translate("TDynBPLForm", "Moves the group \"%1\" one place to the right")
                 .arg(group));
}

void TDynBPLForm::TranslateDetailsButton() {
    DetailsButton->setText(QCoreApplication::translate("TDynBPLForm", "Details"));
    DetailsButton->setToolTip(
        QCoreApplication::translate("TDynBPLForm", "Shows or hides the details of the selected package"));
}

void TDynBPLForm::Retranslate() {
    FUi->retranslateUi(this);
    TranslateDetailsButton();
    OpenDialog1->SetFilter(Translated(SPackageFilter) + "|*.bpl");
    for (int item = 0; item < ItemCount(); ++item) {
        QListWidgetItem* shown = ListBox->item(item);
        if (const TNotLoadedPackage* entry = ItemNotLoaded(item)) {
            shown->setText(ToQt(NotLoadedCaption(*entry)));
            shown->setToolTip(NotLoadedToolTip(*entry));
        } else if (const TPackageRec* record = ItemRecord(item)) {
            shown->setText(ToQt(ItemCaption(*record)));
            shown->setToolTip(RecordToolTip(*record));
        }
    }
    // The status names a file, or says of the selected entry that it is not loaded.
    if (const int item = ItemIndex(); item >= 0 && !FSimpleText.empty())
        if (const TNotLoadedPackage* entry = ItemNotLoaded(item))
            SetSimpleText(NotLoadedStatus(*entry));
    UpdateCommandTexts();
    UpdateDetails();
    DescribeGroupCommands();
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
        GrowToFit();
    }
}

void TDynBPLForm::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    if (event->type() == QEvent::LanguageChange && FUi != nullptr)
        Retranslate();
    // The controls may hear of a new font after the form: the sizes are taken once all have.
    if ((event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) && AddButton != nullptr)
        QMetaObject::invokeMethod(
            this,
            [this] {
                FitToFont();
                GrowToFit();
            },
            Qt::QueuedConnection);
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
