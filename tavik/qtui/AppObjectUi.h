#pragma once

/// \file
/// Qt actions, menus, a tool bar, views and dock widgets made from app objects, kept in
/// step with the app-object notifications.

#include <tavik/core/AppObject.h>
#include <tavik/platform/base/Export.h>

#include <memory>
#include <string>
#include <vector>

class QAction;
class QDockWidget;
class QMainWindow;
class QMenu;
class QTabWidget;
class QToolBar;
class QWidget;

namespace Tavik {

class TDynBPLBase;

/// Builds a QMainWindow's menus, tool bar, embedded views and dock widgets from the app
/// objects of the registry and keeps them in step: an object registered appears, a write
/// shows at once, an object withdrawn disappears, whether packages come and go at start,
/// at exit or in the "Module List" dialog.
///
/// It listens as the OnAppObjectNotification of one component of the registry, usually
/// the host's server.
///
/// How app objects are shown (MenuPath parts are separated by "/"; empty parts are left out):
///
/// - otCommand: a QAction in the menu at MenuPath (in none when it is empty) and, when it has
///   an image, on the tool bar. There the commands of one component (the server, a client)
///   stand together, in the order they were registered, the components in the order their
///   first command came, with a separator between two components.
/// - otMenu: the QMenu at MenuPath itself: "Tools" is a menu of the menu bar, "Tools/Math" one
///   inside it.
/// - otDockedForm: a QDockWidget in the area that Category names ("Left", "Right", "Top" or
///   "Bottom"; "Right" when it names none), its toggle action in the menu at MenuPath.
/// - otView, otEmbeddedForm: a page of the tab widget Views(), the window's central widget.
/// - The other kinds: nothing.
///
/// What the properties do:
///
/// - Caption is the text of the action, menu, dock or page (Text, then ObjectID, when it is
///   empty); Text is a command's tool tip and status tip.
/// - A dock's title follows its Caption, but its toggle action, its entry in the menu, keeps
///   the Caption the object had when it was registered (or, for an object registered before
///   the helper, at CatchUp): a caption that changes while the dock is shown, such as a
///   clock's time, leaves the menu alone. A plug-in registers the object with the name its
///   menu entry should show, and registers it again (RegisterObject) to rename the entry.
/// - The image is the Glyph, or image ImageIndex of the ImageList (AppObjectIcon). Within
///   one menu the entries show their images only when every shown entry (commands, dock
///   toggles, submenus; separators and hidden entries aside) has one; otherwise none of
///   them does (QAction::iconVisibleInMenu), while the tool bar still shows them. This is
///   worked out again whenever an entry of the menu comes, goes or changes.
/// - Enabled and Visible act on the action, menu, dock or page; Checked on a command, which
///   is checkable while Checked is true or its CustomType is "Toggle". Triggering a command
///   runs Execute; its error goes to the application's error report, and the check mark
///   then shows Checked as the object left it.
/// - A docked form or view shows the widget of its Component when that is a
///   TWidgetComponent; the widget goes back to the component when the object is withdrawn
///   or its Component changes. The user closing a dock, or picking its toggle action,
///   writes Visible.
/// - A menu's title is the Caption of the otMenu object that declares it, or the path's
///   last part. A menu path that no otMenu object declares is made on demand and goes again
///   with its last entry; when two objects declare one path, the first shows it and the
///   second takes over when the first goes. Entries come in the order their objects were
///   registered.
/// - Qt objects made for an app object are named by its ObjectID (QObject::objectName).
///
/// The helper's handler passes every notification on to the handler the listener had
/// before; destroying the helper gives that one back, unless another handler has taken
/// the helper's over since, which then keeps running.
///
/// A real app object that takes over from a declared one (noTakeOver, AppObject.h) takes
/// over its entry: the action, menu, dock or page stays where it is, with its name, and
/// shows the real object's properties from then on.
///
/// Writing ObjectType announces nothing: the helper rebuilds the entry at the next
/// notification of the object. It keeps pointers to the app objects it shows between
/// their registration and their withdrawal and never reads one afterwards; when the
/// listener is destroyed it drops everything, without reading the objects. A listener
/// that is being destroyed is not told of withdrawals, so unload the packages (or destroy
/// the helper) before the listener goes.
class TAVIK_API TAppObjectUi {
public:
    /// Takes over `listener`'s OnAppObjectNotification, keeping the handler it had, and
    /// gives the window a tool bar and, when it has no central widget, Views() as that.
    /// Builds nothing yet: see CatchUp.
    /// @throws Exception when `window` or `listener` is nullptr.
    TAppObjectUi(QMainWindow* window, TDynBPLBase* listener);
    /// Gives the listener its earlier handler back (see above) and removes from the window
    /// everything the helper built, handing the widgets back to their components.
    ~TAppObjectUi();
    TAppObjectUi(const TAppObjectUi&) = delete;
    TAppObjectUi& operator=(const TAppObjectUi&) = delete;

    /// Builds the entries of every app object registered so far, in walk order (the
    /// listener's IterateAppObjects). Entries that exist already are brought up to date.
    /// @throws whatever another handler of the listener raises during the replay.
    void CatchUp();

    /// The action of an object: a command's, the menuAction() of a menu, the toggle action
    /// of a dock; nullptr for an object it does not show (a view's included).
    QAction* ActionOf(const TAppObject* object) const;
    /// The menu at `path` ("View/Clock"), declared or made on demand; nullptr when none.
    QMenu* MenuAt(const std::string& path) const;
    /// The dock widget of a docked form; nullptr for any other object.
    QDockWidget* DockOf(const TAppObject* object) const;
    /// The page of a view or embedded form in Views(); nullptr for any other object.
    QWidget* PageOf(const TAppObject* object) const;
    /// The widget of a TWidgetComponent the object's dock or page shows now, or nullptr.
    QWidget* WidgetOf(const TAppObject* object) const;
    /// The tool bar of the commands that have images; hidden while it has none.
    QToolBar* ToolBar() const;
    /// The tab widget of the views and embedded forms.
    QTabWidget* Views() const;
    /// The objects shown, in the order their entries were made.
    std::vector<TAppObject*> Objects() const;
    /// The listener, or nullptr once it has been destroyed.
    TDynBPLBase* Listener() const;

    struct TPrivate;

private:
    std::unique_ptr<TPrivate> D;
};

/// A MenuPath as the helper reads it: the parts between "/", empty ones left out, joined
/// again by "/" ("/View//Clock/" gives "View/Clock").
TAVIK_API std::string NormalizeMenuPath(const std::string& path);

} // namespace Tavik
