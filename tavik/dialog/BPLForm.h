#pragma once

/// \file
/// Unit BPLForm: the modal "Module List" dialog, in which the user manages the
/// configuration groups (one tab each) and the packages of the running host.

#include <tavik/dialog/OpenDialog.h>
#include <tavik/platform/base/Export.h>
#include <tavik/server/BPLServer.h>

#include <QDialog>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QAction;
class QFrame;
class QLabel;
class QListWidget;
class QMenu;
class QPushButton;
class QStatusBar;
class QTabBar;
class QTextBrowser;
class QToolButton;

namespace Ui {
class TDynBPLForm;
}

namespace Tavik {

/// The server that owns the open dialog; set by the form's constructor and not
/// cleared when the form goes. Every handler reaches the server through it.
TAVIK_API extern TDynBPLServer* FormServer;

/// The "Module List" dialog. Package commands act on the live registry at once;
/// the groups live in the tabs, and the configured packages that are not loaded in
/// the form's copy of NotLoadedPackages, until ConfigDialog copies them back into
/// the server. A tab lists its group's entries in configured order, those that are
/// not loaded marked so, with the reason.
///
/// The handlers are the commands the controls run; each may also be called
/// directly and then raises what it meets. When the user invokes them, an error
/// ends the command and goes to the application's error report instead.
class TAVIK_API TDynBPLForm : public QDialog {
    Q_OBJECT
public:
    /// Builds the form from its description and sets FormServer to `owner`.
    /// @throws Exception when no QApplication exists or `owner` is nullptr.
    explicit TDynBPLForm(TDynBPLServer* owner, QWidget* parent = nullptr);
    ~TDynBPLForm() override;

    // Component fields, named as in the form description; the form owns them.
    TOpenDialog* OpenDialog1 = nullptr; ///< the file dialog of AddButtonClick
    QStatusBar* StatusBar1 = nullptr;   ///< the status bar: the selected package's file name
    QTabBar* TabControl = nullptr;      ///< one tab per group
    QListWidget* ListBox = nullptr;     ///< the packages of the current group
    QFrame* Panel1 = nullptr;           ///< the frame of the buttons
    QMenu* PopupMenu1 = nullptr;        ///< the tabs' context menu of group commands
    QAction* mAdd = nullptr;            ///< "Add" (a group): mAddClick
    QAction* mDelete = nullptr;         ///< "Delete" (the group): mDeleteClick
    QAction* N1 = nullptr;              ///< a separator of PopupMenu1
    QAction* mRename = nullptr;         ///< "Rename" (the group): mRenameClick
    QAction* mLeft = nullptr;           ///< "<- Move left": mLeftClick
    QAction* mRight = nullptr;          ///< "Move right ->": mRightClick
    QAction* N2 = nullptr;              ///< a separator of PopupMenu1
    /// The list's context menu: mActivation for the selected row.
    QMenu* ListMenu = nullptr;
    /// "Load at start" / "Load on first use" (ActivationClick): offered on the row of a package
    /// whose records say it loads on first use, declared or loaded.
    QAction* mActivation = nullptr;
    QPushButton* UpButton = nullptr;     ///< UpButtonClick
    QPushButton* DownButton = nullptr;   ///< DownButtonClick
    QPushButton* AddButton = nullptr;    ///< AddButtonClick
    QPushButton* RemoveButton = nullptr; ///< RemoveButtonClick
    QPushButton* Button1 = nullptr;      ///< "Close": Button1Click
    /// The line over the list that says what Remove, Up and Down do to the selected row: a
    /// loaded package is unloaded and moves in the load order, an entry that is not loaded
    /// leaves the configuration and moves among its group's entries.
    QLabel* ListHeader = nullptr;
    /// The details of the selected row, under the list; hidden until DetailsButton opens it.
    QTextBrowser* DetailsView = nullptr;
    /// "Details", at the right end of the status bar: shows and hides DetailsView.
    QToolButton* DetailsButton = nullptr;

    // Handlers.

    /// Asks for package files and loads each into the current group, appending it to
    /// the list; the file dialog also offers the packages it finds in its folder, with their
    /// versions and descriptions. A package loaded for another one's requirement joins the
    /// group too (its tool tip and details say which package required it). Without a tab it first asks for a
    /// new group (as mAddClick) and loads nothing when none is made.
    /// @throws what the load raises; earlier files of the choice stay loaded.
    void AddButtonClick();
    /// On showing: defaults PackagePath to the host's folder, opens the file dialog
    /// there, fills the list and sets the commands' states.
    void FormShow();
    /// Unloads the selected package and removes its item; the next one is selected. An
    /// entry that is not loaded leaves the form's NotLoadedPackages instead. A package that
    /// loaded packages need goes only after a confirmation naming them, and they go first;
    /// packages loaded only for the one removed go with it. The command is disabled for a
    /// package loaded for a requirement while it is needed.
    /// @throws what the unload raises; the item stays while its package is registered.
    void RemoveButtonClick();
    /// Shows the selected package's file name and updates the commands' states.
    void ListBoxClick();
    /// Moves the selected package before the one listed above it, in the list and in Packages
    /// (an entry that is not loaded changes its place in the group).
    void UpButtonClick();
    /// Moves the selected package after the one listed below it, in the list and in Packages
    /// (an entry that is not loaded changes its place in the group).
    void DownButtonClick();
    /// The user picked another tab: lists its packages.
    void TabControlChange();
    /// Asks for a group name and adds a tab for it at the end.
    void mAddClick();
    /// Unloads every package of the current group, after a question when it has any
    /// (loaded or not), drops its entries that are not loaded, and deletes its tab. Only
    /// the answer No keeps the group.
    /// @throws what an unload raises; the packages handled before it are gone.
    void mDeleteClick();
    /// Moves the current tab one place to the left.
    void mLeftClick();
    /// Moves the current tab one place to the right.
    void mRightClick();
    /// Switches the selected package between loading at start and on first use: sets its
    /// entry's activation (SetEntryActivation), which takes effect at the next start and is
    /// saved in "Tavik Activation_<group>"; the status line says so.
    void ActivationClick();
    /// Asks for a new name of the current group; erases the old name's section from
    /// the server's IniFileName at once, then renames the tab and the listed packages' group,
    /// those not loaded included.
    /// @throws EInOutError when the file cannot be rewritten (the tab keeps its name).
    void mRenameClick();
    /// Closes the form (also pressed by Escape).
    void Button1Click();
    /// The check box of row `index`: switches its package off (`on` false) or on. Off, a
    /// loaded package is unloaded at once (TDynBPLServer::SwitchPackageOff) and stays in the
    /// configuration, in its group and place, as an entry that is switched off; while loaded
    /// packages need it the switch is refused with the reason, and the user is asked whether to
    /// switch those off too (they go first). An entry that is not loaded is only marked. On, an
    /// entry is loaded into its place (TDynBPLServer::SwitchPackageOn). The list is filled anew
    /// and the row stays selected.
    /// @throws EListError for an index out of range; what the switch raises (a load that
    /// fails leaves the entry, no longer switched off, with the error as its reason).
    void SwitchPackage(int index, bool on);

    /// Lists the packages of the current tab and selects the first one.
    void FillPackageList();
    /// Enables the commands that the current tab and selection allow, and shows the selected
    /// row's details when they are open.
    void CheckButtons();
    /// Opens the details of the selected row under the list, the form growing by their
    /// height, or closes them again, the form taking back the height it grew by when the
    /// user has not resized it since.
    void ShowDetails(bool shown);

    /// The folder the file dialog opens in; copied in from the server and back.
    const std::string& PackagePath() const { return FPackagePath; }
    /// Sets the folder the file dialog opens in.
    void SetPackagePath(const std::string& value) { FPackagePath = value; }

    /// ConfigDialog's copy in: the server's DialogBounds (when their left edge is above
    /// 0), PackagePath, Groups and NotLoadedPackages.
    void CopyFromServer();
    /// ConfigDialog's copy out: the tab texts into Groups, PackagePath, the form's
    /// NotLoadedPackages, and the form's position and size into DialogBounds. Changes
    /// nothing when it fails.
    void CopyToServer() const;
    /// The form's copy of the server's NotLoadedPackages, as the commands left it.
    const std::vector<TNotLoadedPackage>& NotLoadedPackages() const { return FNotLoaded; }

    // The controls' state in the handlers' terms.

    /// The current tab, -1 when there is none.
    int TabIndex() const;
    /// The number of tabs (groups).
    int TabCount() const;
    /// The group name of tab `index`. @throws EListError for an index out of range.
    std::string TabText(int index) const;
    /// The group names of all tabs, in tab order.
    std::vector<std::string> Tabs() const;
    /// The selected list item, -1 when there is none.
    int ItemIndex() const;
    /// The number of items of the list (the current group's entries).
    int ItemCount() const;
    /// The package record that list item `index` carries; nullptr once it has left
    /// the registry, and for an entry that is not loaded. @throws EListError for an index
    /// out of range.
    TPackageRec* ItemRecord(int index) const;
    /// The entry that list item `index` shows when it is not loaded, else nullptr.
    /// @throws EListError for an index out of range.
    const TNotLoadedPackage* ItemNotLoaded(int index) const;
    /// The entry of the server's DeclaredPackages that item `index` shows (a package that
    /// loads on first use), nullptr for the others.
    const TDeclaredPackage* ItemDeclared(int index) const;
    /// The state that list item `index` shows beside its text, as the word the list draws:
    /// "loaded", "not loaded", "loads on first use", "switched off" or "skipped after a crash"
    /// (translated when a translation is installed).
    /// @throws EListError for an index out of range.
    std::string ItemState(int index) const;
    /// The text of the status bar's simple panel.
    std::string SimpleText() const;

protected:
    /// Runs FormShow when the form is shown, not when it comes back from being minimised;
    /// an error goes to the application's error report.
    void showEvent(QShowEvent* event) override;
    /// Escape presses Close (Button1) while it is enabled; other keys as QDialog takes them.
    void keyPressEvent(QKeyEvent* event) override;
    /// On a change of font or style, fits the buttons' and the form's minimum sizes to the new
    /// font once every control has heard of it; on a change of language (an installed or
    /// removed translator), shows every text of the form in the new one.
    void changeEvent(QEvent* event) override;

private:
    /// The package of the selected row whose activation the user can choose, and the one in force.
    struct TActivationChoice {
        std::string Group;
        std::string FileName;
        TPackageActivation Current = paOnDemand;
    };
    std::optional<TActivationChoice> ActivationChoice() const;
    /// Shows mActivation, with its texts, for the selected row, or hides it.
    void DescribeActivation();
    /// Raises the buttons' and the form's minimum sizes from the designed ones to what the font
    /// in use needs (see the constructor).
    void FitToFont();
    /// The size at which the content fits at the font in use: the buttons, every tab, the
    /// header's longer text, a list of FitListRows rows with room for a caption of
    /// FitCaptionLetters letters beside the state, and the details when they are open; at most
    /// the screen's room.
    QSize FittingSize() const;
    /// Grows the form to FittingSize() where it is smaller (a saved size too, or one taken at
    /// another font); it never shrinks.
    void GrowToFit();
    void SetTabIndex(int index);
    int AddTab(const std::string& name);
    void SetTabText(int index, const std::string& name);
    void DeleteTab(int index);
    void TabsChanged();
    void SetItemIndex(int index);
    void AddItem(TPackageRec* record);
    void InsertNotLoadedItem(int row, std::size_t entry);
    void DeleteItem(int index);
    /// Removes a package that others need or that needs others: after a confirmation that
    /// names the packages that need it, those go first, then it, then what was loaded only
    /// for it; their items leave the list and `removed` runs. False, with nothing done, for
    /// a package without links.
    bool RemoveLinked(TPackageRec* record, const std::function<void()>& removed);
    /// Files the packages loaded for `record`'s requirements under `group` and lists them.
    void ListRequirements(TPackageRec* record, const std::string& group);
    /// Appends an item for `record`, or refreshes its caption when it is listed already.
    void ListRecord(TPackageRec* record);
    /// Deletes the items of packages that are no longer registered.
    void DropUnregisteredItems();
    /// The index in FNotLoaded of the entry that item `index` shows, -1 for a package.
    int NotLoadedIndex(int index) const;
    /// Adds a row for the declared entry `shown` at `row`.
    void InsertDeclaredItem(int row, const TDeclaredPackage& shown);
    /// The index in the server's DeclaredPackages of the entry item `index` shows, -1 for others.
    int DeclaredIndex(int index) const;
    /// Removes entry `entry` of FNotLoaded and its item, when listed.
    void EraseNotLoaded(std::size_t entry);
    /// Drops the entries of `fileName`, which is loaded now; later ones of their groups move up.
    void ForgetNotLoaded(const std::string& fileName);
    /// The listed entries that are not loaded take their rows as their places in the group.
    void TakePlacesFromList();
    void SetSimpleText(const std::string& text);
    void ShowPopupMenu(QWidget* source, const QPoint& position);
    /// Gives each group command a tool tip and a status tip that say what it does to which
    /// group: the current one, named.
    void DescribeGroupCommands();
    /// The user ticked or cleared the check box of row `index`.
    void SwitchChanged(int index);
    /// SwitchPackage of a loaded package: refused while others need it, unless the user
    /// lets them go too.
    void SwitchOff(TPackageRec* record);
    /// Lists the current group anew after a switch, row `index` selected.
    void ShowSwitched(int index);
    /// Fills DetailsView for the selected row, when it is open.
    void UpdateDetails();
    /// Says in ListHeader and in the buttons' tool tips what Remove, Up and Down do to the
    /// selected row.
    void UpdateCommandTexts();
    /// Sets the texts of the form, its items and its status in the language now in use.
    void Retranslate();
    /// Sets the Details button's texts in the language now in use.
    void TranslateDetailsButton();

    /// The form description's controls, kept for their texts in another language.
    std::unique_ptr<Ui::TDynBPLForm> FUi;
    std::string FPackagePath;
    std::string FSimpleText;
    std::vector<TNotLoadedPackage> FNotLoaded;
    /// The form's height before the details opened and after they did; -1 while closed.
    int FHeightWithoutDetails = -1;
    int FHeightWithDetails = -1;
};

} // namespace Tavik
