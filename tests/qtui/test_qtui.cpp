// The app-object helper of tavik-qtui against a real main window on Qt's offscreen
// platform: what each kind of app object becomes, how writes and withdrawals show, and
// that widgets of packages go back to them before the packages are closed.

#include "support/DialogRecorder.h"
#include "support/OffscreenQtApplication.h"
#include "tests/support/CaseNames.h"
#include <tavik/core/AppObject.h>
#include <tavik/core/BPLClient.h>
#include <tavik/platform/graphics/Graphics.h>
#include <tavik/platform/graphics/ImgList.h>
#include <tavik/qtui/AppObjectUi.h>
#include <tavik/qtui/QtGraphics.h>
#include <tavik/qtui/WidgetComponent.h>
#include <tavik/server/BPLServer.h>

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDockWidget>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QTabWidget>
#include <QToolBar>

#include <functional>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

using namespace Tavik;
using Texts = std::vector<std::string>;

namespace {

using TavikTest::PrintTo;

// Registered while static objects are initialised, so the application is there before the first
// test makes a widget. GoogleTest owns the environment and deletes it, so the pointer is kept only
// to have something to initialise.
[[maybe_unused]] ::testing::Environment* const Environment =
    ::testing::AddGlobalTestEnvironment(new TavikTest::OffscreenQtApplication("qtui-tests"));

// Takes the bare name: "qtui_dock_holderfirst" becomes the path of qtui_dock_holderfirst.bpl in
// the fixture folder.
std::string Fixture(const std::string& name) {
    return std::string(TAVIK_FIXTURE_DIR) + "/" + name + ".bpl";
}

// A 16 x 16 glyph: magenta (transparent) around a red square.
TBitmap Glyph(int width = 16, TColor inner = clRed) {
    TBitmap bitmap(width, 16);
    // The square repeats in each cell of 16 columns. With a width of 32 there are two, at x 4 to
    // 11 and x 20 to 27, both at y 4 to 11. The tests of image lists and disabled icons rely on
    // this.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < width; ++x)
            bitmap.SetPixels(x, y, (x % 16 >= 4 && x % 16 < 12 && y >= 4 && y < 12) ? inner : clFuchsia);
    // No transparent colour is named here. The pixel cases below expect the magenta corner to
    // become transparent from this switch alone, and a colour set explicitly to take its place.
    bitmap.SetTransparent(true);
    return bitmap;
}

// Gives each test a main window that stays hidden unless the test shows it, a server and a helper
// listening to that server. Tests may reset the server or the helper themselves, since resetting
// an empty pointer again in TearDown does nothing.
class AppObjectUiTest : public ::testing::Test {
protected:
    void SetUp() override {
        Server.reset(new TDynBPLServer(nullptr));
        Server->SetName("Host");
        // Made last, because the helper needs both the window and the server. From here on it
        // hears each registration at once, so tests that want objects older than the helper have
        // to reset it first.
        Ui = std::make_unique<TAppObjectUi>(&Window, Server.get());
    }
    void TearDown() override {
        // The helper goes while its server still exists. The opposite order has a test of its own,
        // TheListenerGoingFirstLeavesNothingBehind.
        Ui.reset();
        Server.reset();
    }

    // Sets the properties before registering, so the entry is built from a complete object and
    // only one notification is sent. The object belongs to the server's list: the returned pointer
    // is dead after Delete, Clear or the end of the server.
    TAppObject* Add(TAppObjectType type, const std::string& path, const std::string& caption,
                    bool registered = true) {
        TAppObject* object = Server->AppObjects()->Add();
        object->SetAppObjectType(type);
        object->SetMenuPath(path);
        object->SetCaption(caption);
        if (registered)
            object->RegisterObject();
        return object;
    }

    // Lists the actions in the order of the bar. Hidden ones are included, so an empty result
    // means that no menu is left and not merely that none is visible.
    Texts MenuBarTitles() const {
        Texts titles;
        for (QAction* action : Window.menuBar()->actions())
            titles.push_back(action->text().toStdString());
        return titles;
    }

    // Gives an empty list both for a menu without entries and for a path that has no menu. A test
    // that must tell the two apart asks MenuAt.
    Texts Entries(const std::string& path) const {
        Texts texts;
        if (QMenu* menu = Ui->MenuAt(path))
            for (QAction* action : menu->actions())
                texts.push_back(action->text().toStdString());
        return texts;
    }

    // Compares pointers and not texts, so it is true only for the object's own action and not for
    // another one with the same caption.
    bool OnToolBar(const QAction* action) const {
        const QList<QAction*> actions = Ui->ToolBar()->actions();
        return std::find(actions.begin(), actions.end(), action) != actions.end();
    }

    // Members are destroyed in reverse order, so the window outlives the server and the helper,
    // which holds a pointer to it.
    QMainWindow Window;
    std::unique_ptr<TDynBPLServer> Server;
    std::unique_ptr<TAppObjectUi> Ui;
};

// What each kind of app object becomes.

struct TypeCase {
    const char* Name;
    TAppObjectType Type;
    // Picks the side of a docked form. The rows use "left" and "Bottom", so the case of the
    // letters does not matter, and an empty category means the right side.
    const char* Category;
    bool Action; ///< ActionOf gives one
    bool Menu;   ///< the menu "Tools" is there afterwards
    // DockOf gives a dock widget afterwards.
    bool Dock;
    // PageOf gives a page among the views afterwards.
    bool Page;
    // Read only when Dock is set, so rows of other kinds leave it at its default.
    Qt::DockWidgetArea Area = Qt::NoDockWidgetArea;
};

// The fixture is already a GoogleTest test, so only the parameter interface is added.
// TestWithParam would bring in a second Test base.
class ObjectTypeTest : public AppObjectUiTest, public ::testing::WithParamInterface<TypeCase> {};

TEST_P(ObjectTypeTest, BecomesItsEntry) {
    const TypeCase& c = GetParam();
    // Built by hand instead of with Add, because the category has to be set before the object is
    // registered.
    TAppObject* object = Server->AppObjects()->Add();
    object->SetAppObjectType(c.Type);
    object->SetMenuPath("Tools");
    object->SetCaption("Thing");
    object->SetCategory(c.Category);
    object->RegisterObject();

    EXPECT_EQ(Ui->ActionOf(object) != nullptr, c.Action);
    EXPECT_EQ(Ui->MenuAt("Tools") != nullptr, c.Menu);
    EXPECT_EQ(Ui->DockOf(object) != nullptr, c.Dock);
    EXPECT_EQ(Ui->PageOf(object) != nullptr, c.Page);
    // A docked form has an action and a dock but counts as one object. Kinds that show nothing are
    // not counted at all, although they are registered.
    EXPECT_EQ(Ui->Objects().size(), c.Action || c.Page ? 1u : 0u);
    if (c.Dock) {
        EXPECT_EQ(Window.dockWidgetArea(Ui->DockOf(object)), c.Area);
    }
    if (c.Page) {
        // The window is new for this test, so its only page has index 0.
        EXPECT_EQ(Ui->Views()->indexOf(Ui->PageOf(object)), 0);
        EXPECT_EQ(Ui->Views()->tabText(0), QStringLiteral("Thing"));
    }
    // For a menu, the path "Tools" names the menu itself and "Thing" is its title in the bar. For
    // a command or a dock, "Tools" is the parent menu and "Thing" an entry in it. That is why the
    // place to look depends on the type.
    if (QAction* action = Ui->ActionOf(object)) {
        EXPECT_EQ(action->text(), QStringLiteral("Thing"));
        // A menu's action is the menu's own, in the menu bar.
        EXPECT_EQ(c.Type == otMenu ? MenuBarTitles() : Entries("Tools"), Texts{"Thing"});
    }
    // The object still exists and only its registration ends. Whatever the kind was, the window
    // must be back to having no entries and no menu, including the "Tools" menu that was made for
    // the entry.
    object->UnregisterObject();
    EXPECT_TRUE(Ui->Objects().empty());
    EXPECT_EQ(Ui->MenuAt("Tools"), nullptr);
    EXPECT_TRUE(MenuBarTitles().empty());
}

// Each row uses the menu path "Tools", yet views and embedded forms become pages and make no menu
// from it. The last five rows are kinds for the host's own use of the list: they are registered
// without error and show nothing.
INSTANTIATE_TEST_SUITE_P(
    Kinds, ObjectTypeTest,
    ::testing::Values(
        TypeCase{"Command", otCommand, "", true, true, false, false},
        TypeCase{"Menu", otMenu, "", true, true, false, false},
        TypeCase{"DockedFormRight", otDockedForm, "", true, true, true, false, Qt::RightDockWidgetArea},
        TypeCase{"DockedFormLeft", otDockedForm, "left", true, true, true, false, Qt::LeftDockWidgetArea},
        TypeCase{"DockedFormBottom", otDockedForm, "Bottom", true, true, true, false,
                 Qt::BottomDockWidgetArea},
        TypeCase{"View", otView, "", false, false, false, true},
        TypeCase{"EmbeddedForm", otEmbeddedForm, "", false, false, false, true},
        TypeCase{"Config", otConfig, "", false, false, false, false},
        TypeCase{"Custom", otCustom, "", false, false, false, false},
        TypeCase{"MainObject", otMainObject, "", false, false, false, false},
        TypeCase{"Manager", otManager, "", false, false, false, false},
        TypeCase{"Path", otPath, "", false, false, false, false}),
    TavikTest::CaseName());

// A write shows at once.

struct WriteCase {
    const char* Name;
    TAppObjectType Type;
    // Runs on an object that is already registered with the path "Tools" and the caption "Before".
    std::function<void(TAppObject&)> Write;
    // Takes the base fixture, because WriteTest is declared only after this struct. Cases that
    // need its public helpers convert the argument with Of.
    std::function<void(AppObjectUiTest&, TAppObjectUi&, TAppObject&)> Expect;
};

class WriteTest : public AppObjectUiTest, public ::testing::WithParamInterface<WriteCase> {
public:
    // Gives the cases access to the fixture's helpers.
    using AppObjectUiTest::Entries;
    using AppObjectUiTest::MenuBarTitles;
    using AppObjectUiTest::OnToolBar;
    QMainWindow& MainWindow() { return Window; }
};

TEST_P(WriteTest, ShowsAtOnce) {
    const WriteCase& c = GetParam();
    TAppObject* object = Add(c.Type, "Tools", "Before");
    // No event loop runs between the write and the check, so the entry has to change within the
    // setter's own notification. An update put off to a later event would fail here.
    c.Write(*object);
    c.Expect(*this, *Ui, *object);
}

// The cast is valid only because ShowsAtOnce passes its own WriteTest object. Calling this with
// another fixture would be undefined behaviour.
WriteTest& Of(AppObjectUiTest& test) {
    return static_cast<WriteTest&>(test);
}

INSTANTIATE_TEST_SUITE_P(
    Writes, WriteTest,
    ::testing::Values(
        WriteCase{
            "CommandCaption", otCommand, [](TAppObject& o) { o.SetCaption("&After"); },
            [](auto&, TAppObjectUi& ui, TAppObject& o) { EXPECT_EQ(ui.ActionOf(&o)->text(), "&After"); }},
        WriteCase{"CommandWithoutCaptionShowsText", otCommand,
                  [](TAppObject& o) {
                      o.SetText("Does it");
                      // With the caption gone, the action falls back to the object's text, which
                      // also serves as its tool tip.
                      o.SetCaption("");
                  },
                  [](auto&, TAppObjectUi& ui, TAppObject& o) {
                      EXPECT_EQ(ui.ActionOf(&o)->text(), "Does it");
                      EXPECT_EQ(ui.ActionOf(&o)->toolTip(), "Does it");
                  }},
        WriteCase{"CommandText", otCommand, [](TAppObject& o) { o.SetText("Explains it"); },
                  [](auto&, TAppObjectUi& ui, TAppObject& o) {
                      EXPECT_EQ(ui.ActionOf(&o)->toolTip(), "Explains it");
                      EXPECT_EQ(ui.ActionOf(&o)->statusTip(), "Explains it");
                  }},
        WriteCase{"CommandEnabled", otCommand, [](TAppObject& o) { o.SetEnabled(false); },
                  [](auto&, TAppObjectUi& ui, TAppObject& o) { EXPECT_FALSE(ui.ActionOf(&o)->isEnabled()); }},
        WriteCase{"CommandVisible", otCommand, [](TAppObject& o) { o.SetVisible(false); },
                  [](auto&, TAppObjectUi& ui, TAppObject& o) { EXPECT_FALSE(ui.ActionOf(&o)->isVisible()); }},
        WriteCase{"CommandChecked", otCommand, [](TAppObject& o) { o.SetChecked(true); },
                  [](auto&, TAppObjectUi& ui, TAppObject& o) {
                      EXPECT_TRUE(ui.ActionOf(&o)->isCheckable());
                      EXPECT_TRUE(ui.ActionOf(&o)->isChecked());
                  }},
        WriteCase{"CommandUnchecked", otCommand,
                  [](TAppObject& o) {
                      // A plain command is checkable only while it is checked, so taking the check
                      // away must also take the checkable state away. The custom type "toggle" in
                      // the next case keeps it.
                      o.SetChecked(true);
                      o.SetChecked(false);
                  },
                  [](auto&, TAppObjectUi& ui, TAppObject& o) {
                      EXPECT_FALSE(ui.ActionOf(&o)->isChecked());
                      EXPECT_FALSE(ui.ActionOf(&o)->isCheckable());
                  }},
        WriteCase{"ToggleIsCheckableUnchecked", otCommand, [](TAppObject& o) { o.SetCustomType("toggle"); },
                  [](auto&, TAppObjectUi& ui, TAppObject& o) {
                      EXPECT_TRUE(ui.ActionOf(&o)->isCheckable());
                      EXPECT_FALSE(ui.ActionOf(&o)->isChecked());
                  }},
        WriteCase{"CommandGlyphPutsItOnTheToolBar", otCommand,
                  [](TAppObject& o) {
                      const TBitmap glyph = Glyph();
                      // A glyph is enough to put the command on the tool bar, in addition to its
                      // place in the menu.
                      o.SetGlyph(&glyph);
                  },
                  [](AppObjectUiTest& t, TAppObjectUi& ui, TAppObject& o) {
                      EXPECT_FALSE(ui.ActionOf(&o)->icon().isNull());
                      EXPECT_TRUE(Of(t).OnToolBar(ui.ActionOf(&o)));
                      // The window is never shown in these cases, so isVisible would be false
                      // whatever the helper did. isVisibleTo asks whether the bar would appear if
                      // the window did.
                      EXPECT_TRUE(ui.ToolBar()->isVisibleTo(&Of(t).MainWindow()));
                  }},
        WriteCase{"CommandWithoutGlyphLeavesTheToolBar", otCommand,
                  [](TAppObject& o) {
                      const TBitmap glyph = Glyph();
                      o.SetGlyph(&glyph);
                      // A null glyph clears the image. This was the only command on the tool bar,
                      // so the bar itself has to hide too.
                      o.SetGlyph(nullptr);
                  },
                  [](AppObjectUiTest& t, TAppObjectUi& ui, TAppObject& o) {
                      EXPECT_TRUE(ui.ActionOf(&o)->icon().isNull());
                      EXPECT_FALSE(Of(t).OnToolBar(ui.ActionOf(&o)));
                      EXPECT_FALSE(ui.ToolBar()->isVisibleTo(&Of(t).MainWindow()));
                  }},
        WriteCase{"CommandImageListImage", otCommand,
                  [](TAppObject& o) {
                      // The list gets the object's server as its owner, so nothing here deletes
                      // it.
                      auto* images = new TImageList(o.GetBPLObject());
                      const TBitmap strip = Glyph(32);
                      images->Add(&strip);
                      o.SetImageList(images);
                      // The strip is 32 pixels wide and holds two 16-pixel images, so index 1 is
                      // its right half. No glyph is set: the icon can come only from the list.
                      o.SetImageIndex(1);
                  },
                  [](AppObjectUiTest& t, TAppObjectUi& ui, TAppObject& o) {
                      EXPECT_FALSE(ui.ActionOf(&o)->icon().isNull());
                      EXPECT_TRUE(Of(t).OnToolBar(ui.ActionOf(&o)));
                  }},
        WriteCase{"CommandMenuPathMovesIt", otCommand, [](TAppObject& o) { o.SetMenuPath("/Edit//Deep/"); },
                  [](AppObjectUiTest& t, TAppObjectUi& ui, TAppObject&) {
                      EXPECT_EQ(ui.MenuAt("Tools"), nullptr)
                          << "a menu made on demand goes with its last entry";
                      // The written path "/Edit//Deep/" is normalised: outer and doubled slashes
                      // drop out, which leaves a menu "Deep" inside "Edit". The bar shows only the
                      // outer one.
                      EXPECT_EQ(Of(t).Entries("Edit/Deep"), Texts{"Before"});
                      EXPECT_EQ(Of(t).MenuBarTitles(), Texts{"Edit"});
                  }},
        WriteCase{"CommandEmptyMenuPath", otCommand, [](TAppObject& o) { o.SetMenuPath(""); },
                  [](AppObjectUiTest& t, TAppObjectUi& ui, TAppObject& o) {
                      // Without a path the command keeps its action but stands in no menu, and no
                      // menu is made for it.
                      EXPECT_NE(ui.ActionOf(&o), nullptr);
                      EXPECT_TRUE(Of(t).MenuBarTitles().empty());
                  }},
        WriteCase{"MenuCaption", otMenu, [](TAppObject& o) { o.SetCaption("&Tools"); },
                  [](AppObjectUiTest& t, TAppObjectUi& ui, TAppObject&) {
                      // The menu is still found under its path "Tools", while its title is the
                      // caption "&Tools". The ampersand marks the shortcut letter in Qt and is
                      // part of the text that is read back.
                      EXPECT_EQ(ui.MenuAt("Tools")->title(), "&Tools");
                      EXPECT_EQ(Of(t).MenuBarTitles(), Texts{"&Tools"});
                  }},
        WriteCase{"MenuVisibleAndEnabled", otMenu,
                  [](TAppObject& o) {
                      // Both writes go to the menu's own action, since that is the entry seen in
                      // the bar.
                      o.SetVisible(false);
                      o.SetEnabled(false);
                  },
                  [](auto&, TAppObjectUi& ui, TAppObject&) {
                      EXPECT_FALSE(ui.MenuAt("Tools")->menuAction()->isVisible());
                      EXPECT_FALSE(ui.MenuAt("Tools")->menuAction()->isEnabled());
                  }},
        WriteCase{"MenuMenuPathMovesIt", otMenu, [](TAppObject& o) { o.SetMenuPath("Edit/Tools"); },
                  [](AppObjectUiTest& t, TAppObjectUi& ui, TAppObject&) {
                      // A declared menu's path names the menu itself. "Edit/Tools" therefore moves
                      // it into a menu "Edit" made on demand, where it is listed by its caption
                      // "Before".
                      EXPECT_EQ(ui.MenuAt("Tools"), nullptr);
                      EXPECT_EQ(Of(t).Entries("Edit"), Texts{"Before"});
                  }},
        WriteCase{"DockCaptionAndGlyph", otDockedForm,
                  [](TAppObject& o) {
                      const TBitmap glyph = Glyph();
                      o.SetCaption("After");
                      o.SetGlyph(&glyph);
                  },
                  [](AppObjectUiTest& t, TAppObjectUi& ui, TAppObject& o) {
                      EXPECT_EQ(ui.DockOf(&o)->windowTitle(), "After");
                      EXPECT_EQ(Of(t).Entries("Tools"), Texts{"Before"})
                          << "its toggle action keeps the caption the object was registered with";
                      EXPECT_FALSE(ui.DockOf(&o)->windowIcon().isNull());
                  }},
        WriteCase{"DockVisible", otDockedForm, [](TAppObject& o) { o.SetVisible(false); },
                  [](auto&, TAppObjectUi& ui, TAppObject& o) { EXPECT_TRUE(ui.DockOf(&o)->isHidden()); }},
        WriteCase{"DockEnabled", otDockedForm, [](TAppObject& o) { o.SetEnabled(false); },
                  [](auto&, TAppObjectUi& ui, TAppObject& o) { EXPECT_FALSE(ui.DockOf(&o)->isEnabled()); }},
        WriteCase{"DockCategoryMovesIt", otDockedForm, [](TAppObject& o) { o.SetCategory("Top"); },
                  [](AppObjectUiTest& t, TAppObjectUi& ui, TAppObject& o) {
                      // The dock exists already and sits on the right, so the write has to move it
                      // rather than place it once when it is built.
                      EXPECT_EQ(Of(t).MainWindow().dockWidgetArea(ui.DockOf(&o)), Qt::TopDockWidgetArea);
                  }},
        WriteCase{"ViewCaption", otView, [](TAppObject& o) { o.SetCaption("After"); },
                  [](auto&, TAppObjectUi& ui, TAppObject&) { EXPECT_EQ(ui.Views()->tabText(0), "After"); }},
        WriteCase{"ViewEnabledAndVisible", otView,
                  [](TAppObject& o) {
                      o.SetEnabled(false);
                      o.SetVisible(false);
                  },
                  [](auto&, TAppObjectUi& ui, TAppObject&) {
                      // A hidden tab keeps its index, so 0 still names the page after both writes.
                      EXPECT_FALSE(ui.Views()->isTabEnabled(0));
                      EXPECT_FALSE(ui.Views()->isTabVisible(0));
                  }},
        WriteCase{"TypeChangeRebuilds", otCommand,
                  [](TAppObject& o) {
                      o.SetAppObjectType(otView); // announces nothing ...
                      o.SetCaption("After");      // ... the next write rebuilds the entry
                  },
                  [](AppObjectUiTest& t, TAppObjectUi& ui, TAppObject& o) {
                      // The old action and its menu must be gone before the object counts as a
                      // page, or it would be shown twice.
                      EXPECT_EQ(ui.ActionOf(&o), nullptr);
                      EXPECT_TRUE(Of(t).MenuBarTitles().empty());
                      ASSERT_NE(ui.PageOf(&o), nullptr);
                      EXPECT_EQ(ui.Views()->tabText(0), "After");
                  }},
        WriteCase{"TypeChangeToHiddenKind", otCommand,
                  [](TAppObject& o) {
                      o.SetAppObjectType(otConfig);
                      o.SetCaption("After");
                  },
                  [](AppObjectUiTest& t, TAppObjectUi& ui, TAppObject&) {
                      // The object is still registered, but its new kind has no entry, so the
                      // rebuild only removes the old one.
                      EXPECT_TRUE(ui.Objects().empty());
                      EXPECT_TRUE(Of(t).MenuBarTitles().empty());
                  }}),
    TavikTest::CaseName());

// Registration and withdrawal.

TEST_F(AppObjectUiTest, ShowsOnlyRegisteredObjects) {
    TAppObject* object = Add(otCommand, "Tools", "Run", false);
    // Writes to an unregistered object show nothing, but they are not lost: the entry built at
    // registration takes the caption as it is then.
    object->SetCaption("Still not");
    EXPECT_EQ(Ui->ActionOf(object), nullptr);
    object->RegisterObject();
    ASSERT_NE(Ui->ActionOf(object), nullptr);
    EXPECT_EQ(Ui->ActionOf(object)->text(), "Still not");
    // The action carries the object's ID as its Qt object name, which stays the same when the
    // caption changes.
    EXPECT_EQ(Ui->ActionOf(object)->objectName().toStdString(), object->ObjectID());

    object->RegisterObject(); // again: one entry still
    EXPECT_EQ(Ui->Objects().size(), 1u);
    object->UnregisterObject();
    EXPECT_EQ(Ui->ActionOf(object), nullptr);
    EXPECT_TRUE(MenuBarTitles().empty());
    // Withdrawing does not reset the object, so it comes back with the caption it had.
    object->RegisterObject();
    EXPECT_EQ(Entries("Tools"), Texts{"Still not"});
}

TEST_F(AppObjectUiTest, DeletingAnObjectWithdrawsIt) {
    Add(otCommand, "Tools", "First");
    Add(otCommand, "Tools", "Second");
    // Deletes an object that is still registered. The helper must drop the entry at that moment,
    // since it could otherwise reach an object that no longer exists.
    Server->AppObjects()->Delete(0);
    EXPECT_EQ(Entries("Tools"), Texts{"Second"});
    Server->AppObjects()->Clear();
    EXPECT_TRUE(Ui->Objects().empty());
    EXPECT_TRUE(MenuBarTitles().empty());
}

TEST_F(AppObjectUiTest, CatchUpBuildsWhatWasRegisteredBefore) {
    // Ends the helper made by SetUp, which would have heard the registrations below.
    Ui.reset();
    TAppObject* command = Add(otCommand, "Tools", "Early");
    Add(otCommand, "Tools", "Unregistered", false);
    Ui = std::make_unique<TAppObjectUi>(&Window, Server.get());
    EXPECT_EQ(Ui->ActionOf(command), nullptr) << "nothing before CatchUp";
    // Building a helper shows nothing by itself; CatchUp goes through what is already there. It
    // takes only registered objects, so "Unregistered" does not appear.
    Ui->CatchUp();
    EXPECT_EQ(Entries("Tools"), Texts{"Early"});
    Ui->CatchUp(); // brings entries up to date, makes no second one
    EXPECT_EQ(Entries("Tools"), Texts{"Early"});
}

TEST_F(AppObjectUiTest, ObjectsOfClientsShowToo) {
    TComponent module(nullptr);
    auto* client = new TDynBPLClient(&module); // no package: not attached, still heard through the server
    TAppObject* object = client->AppObjects()->Add();
    object->SetAppObjectType(otCommand);
    object->SetMenuPath("Client");
    object->SetCaption("From a client");
    object->RegisterObject();
    EXPECT_EQ(Entries("Client"), Texts{"From a client"});
    // Deleting the client takes its objects along, and with the only entry gone the menu "Client"
    // goes too.
    delete client;
    EXPECT_TRUE(MenuBarTitles().empty());
}

// Menus.

TEST_F(AppObjectUiTest, MenusAreMadeOnDemandAndGoWithTheirLastEntry) {
    // One path makes the whole chain of menus: "A", "A/B" and "A/B/C". A menu made this way has
    // the last part of its path as its title.
    TAppObject* deep = Add(otCommand, "A/B/C", "Deep");
    TAppObject* shallow = Add(otCommand, "A", "Shallow");
    ASSERT_NE(Ui->MenuAt("A/B/C"), nullptr);
    EXPECT_EQ(Ui->MenuAt("A")->title(), "A");
    EXPECT_EQ(Ui->MenuAt("A/B")->title(), "B");
    // The submenu comes first because the deep command, registered first, made it.
    EXPECT_EQ(Entries("A"), (Texts{"B", "Shallow"}));
    deep->UnregisterObject();
    // Removal works upwards: "C" loses its last entry and goes, which leaves "B" empty, so it goes
    // as well. "A" stays because "Shallow" is still in it.
    EXPECT_EQ(Ui->MenuAt("A/B"), nullptr);
    EXPECT_EQ(Ui->MenuAt("A/B/C"), nullptr);
    EXPECT_EQ(Entries("A"), Texts{"Shallow"});
    shallow->UnregisterObject();
    EXPECT_EQ(Ui->MenuAt("A"), nullptr);
    EXPECT_TRUE(MenuBarTitles().empty());
}

TEST_F(AppObjectUiTest, ADeclaredMenuStaysWhileDeclaredAndKeepsItsPlace) {
    TAppObject* file = Add(otMenu, "File", "&File");
    TAppObject* tools = Add(otMenu, "Tools", "&Tools");
    TAppObject* command = Add(otCommand, "Tools", "Run");
    EXPECT_EQ(MenuBarTitles(), (Texts{"&File", "&Tools"}));
    command->UnregisterObject();
    EXPECT_EQ(MenuBarTitles(), (Texts{"&File", "&Tools"})) << "a declared menu stays empty";

    command->RegisterObject();
    // The command still needs the menu, so withdrawing the declaration must not remove it. Only
    // the caption "&Tools" is lost, the title falls back to the path's "Tools", and the place
    // after "&File" stays.
    tools->UnregisterObject();
    EXPECT_EQ(MenuBarTitles(), (Texts{"&File", "Tools"})) << "undeclared, it is a menu made on demand";
    // Now the menu is undeclared and empty, so it goes as any other menu made on demand does.
    command->UnregisterObject();
    EXPECT_EQ(MenuBarTitles(), Texts{"&File"});
    file->UnregisterObject();
    EXPECT_TRUE(MenuBarTitles().empty());
}

TEST_F(AppObjectUiTest, ASecondDeclarationTakesOverWhenTheFirstGoes) {
    TAppObject* first = Add(otMenu, "Tools", "&First");
    TAppObject* second = Add(otMenu, "Tools", "&Second");
    // Two menus are declared for one path. The first keeps the title, and the second waits without
    // an action of its own although it is registered.
    EXPECT_EQ(MenuBarTitles(), Texts{"&First"});
    EXPECT_EQ(Ui->ActionOf(second), nullptr);
    first->UnregisterObject();
    EXPECT_EQ(MenuBarTitles(), Texts{"&Second"});
    // After taking over, the second object has the action of the menu that stands at the path.
    EXPECT_EQ(Ui->ActionOf(second), Ui->MenuAt("Tools")->menuAction());
}

TEST(MenuPath, IsNormalised) {
    // Empty parts between slashes are dropped, so "/" becomes an empty path. Blanks are part of a
    // name and stay.
    const std::pair<const char*, const char*> cases[] = {
        {"", ""},           {"/", ""},
        {"View", "View"},   {"/View//Clock/", "View/Clock"},
        {"a/b/c", "a/b/c"}, {"a b/c d", "a b/c d"},
    };
    for (const auto& [path, expected] : cases)
        EXPECT_EQ(NormalizeMenuPath(path), expected) << path;
}

// Commands.

TEST_F(AppObjectUiTest, TriggeringRunsExecuteWithTheObject) {
    TAppObject* object = Add(otCommand, "Tools", "Run");
    TObject* sender = nullptr;
    object->OnExecute = [&](TObject* s) { sender = s; };
    Ui->ActionOf(object)->trigger();
    EXPECT_EQ(sender, object);
}

TEST_F(AppObjectUiTest, AnErrorOfExecuteGoesToTheErrorReportAndTheCheckMarkFollowsTheObject) {
    // Has to exist before the command is triggered, because it is what records the error report
    // that the helper raises.
    TavikTest::DialogRecorder boxes;
    TAppObject* object = Add(otCommand, "Tools", "Toggle");
    object->SetCustomType("Toggle");
    // The exception must end in the helper: Qt does not support exceptions passing through its
    // signal delivery.
    object->OnExecute = [](TObject*) { throw Exception("Toggle refused"); };
    QAction* action = Ui->ActionOf(object);
    action->trigger(); // Qt checks it before it tells anyone
    EXPECT_EQ(boxes.Texts("ShowException"), Texts{"Toggle refused"});
    // Qt has already switched the check mark when the handler runs. Since the handler failed and
    // the object is still unchecked, the helper has to set the mark back.
    EXPECT_FALSE(action->isChecked()) << "the object stayed unchecked";

    object->OnExecute = [](TObject* sender) { static_cast<TAppObject*>(sender)->SetChecked(true); };
    action->trigger();
    EXPECT_TRUE(action->isChecked());
}

TEST_F(AppObjectUiTest, ExecuteMayWithdrawItsObject) {
    TAppObject* object = Add(otCommand, "Tools", "Go away");
    // The handler withdraws the object while its action is still in the middle of being triggered.
    // The helper must not destroy the action on the spot, nor rely on the entry once the handler
    // has returned.
    object->OnExecute = [](TObject* sender) { static_cast<TAppObject*>(sender)->UnregisterObject(); };
    QPointer<QAction> action = Ui->ActionOf(object);
    action->trigger();
    EXPECT_EQ(Ui->ActionOf(object), nullptr);
    EXPECT_TRUE(MenuBarTitles().empty());
}

TEST_F(AppObjectUiTest, ExecuteMayEndTheHelper) {
    TAppObject* object = Add(otCommand, "Tools", "Close");
    object->SetCustomType("Toggle");
    // The helper is destroyed inside a call that it made itself. After a toggle it would normally
    // bring the check mark in line with the object, so it first has to notice that it is gone.
    object->OnExecute = [this](TObject*) { Ui.reset(); };
    Ui->ActionOf(object)->trigger();
    EXPECT_EQ(Ui, nullptr);
    EXPECT_TRUE(MenuBarTitles().empty());
    object->SetCaption("No one listens"); // the server's handler is its own again
}

// Docks.

TEST_F(AppObjectUiTest, TheUserShowingAndClosingADockWritesVisible) {
    TAppObject* object = Add(otDockedForm, "View", "Panel");
    // A widget counts as visible only when its parents are shown too, so this test needs the
    // window on the (offscreen) screen.
    Window.show();
    QDockWidget* dock = Ui->DockOf(object);
    ASSERT_TRUE(dock->isVisible());
    // Closing comes from the user's side here, so the change has to travel back: the dock's state
    // is written to the object's Visible.
    dock->close();
    EXPECT_FALSE(object->Visible());
    Ui->ActionOf(object)->trigger();
    EXPECT_TRUE(object->Visible());
    EXPECT_TRUE(dock->isVisible());
    // Visible was written by the dock itself a moment ago. Applying another property must not
    // reset the dock to an older state.
    object->SetCaption("Panel 2"); // a write of another property leaves the dock as the user has it
    EXPECT_TRUE(dock->isVisible());
    Window.hide();
}

// A dock whose caption changes all the time, as a clock's does, keeps one entry in the menu.
TEST_F(AppObjectUiTest, ADocksMenuEntryKeepsTheCaptionItWasRegisteredWith) {
    TAppObject* object = Add(otDockedForm, "View", "Clock");
    QDockWidget* dock = Ui->DockOf(object);
    // Qt keeps the text of a dock's own toggle action equal to the window title. The helper has to
    // hold the entry's text fixed against that. The empty caption is the edge case: the title then
    // shows the object's ID, and the entry still says "Clock".
    for (const char* caption : {"Clock 14:05:09", "Clock 14:05:10", ""}) {
        SCOPED_TRACE(caption);
        object->SetCaption(caption);
        EXPECT_EQ(dock->windowTitle(),
                  *caption == '\0' ? QString::fromStdString(object->ObjectID()) : QString::fromUtf8(caption));
        EXPECT_EQ(Entries("View"), Texts{"Clock"});
    }
    // A title that reaches the dock another way (the platform's, for a floating dock) neither.
    dock->setWindowTitle(QStringLiteral("Renamed by the window system"));
    EXPECT_EQ(Entries("View"), Texts{"Clock"});
    // Registering again renames the entry.
    object->SetCaption("Timer");
    // The object is registered already. Registering it again makes no second entry but takes the
    // current caption as the entry's new text.
    object->RegisterObject();
    EXPECT_EQ(Entries("View"), Texts{"Timer"});
    object->SetCaption("Timer 0:01");
    EXPECT_EQ(Entries("View"), Texts{"Timer"});
    EXPECT_EQ(dock->windowTitle(), QStringLiteral("Timer 0:01"));
}

TEST_F(AppObjectUiTest, ADockRegisteredBeforeTheHelperTakesItsCaptionAtCatchUp) {
    Ui.reset();
    // No helper hears this registration, so the caption that fixes the menu entry can only be the
    // one found at CatchUp.
    TAppObject* object = Add(otDockedForm, "View", "Clock");
    Ui = std::make_unique<TAppObjectUi>(&Window, Server.get());
    Ui->CatchUp();
    object->SetCaption("Clock 14:05:09");
    EXPECT_EQ(Entries("View"), Texts{"Clock"});
    EXPECT_EQ(Ui->DockOf(object)->windowTitle(), QStringLiteral("Clock 14:05:09"));
}

// Icons in a menu: at every shown entry or at none, the tool bar keeping them.

struct MenuIconCase {
    const char* Name;
    /// The entries of the menu "Tools", one letter each: G a command with a glyph, N one
    /// without, H a hidden one without, D a dock with a glyph, S a submenu (made on demand
    /// for a command with a glyph), M a declared submenu with a glyph.
    const char* Entries;
    /// What then happens to the entries.
    std::function<void(const std::vector<TAppObject*>&)> Then;
    bool Shown; ///< the entries of "Tools" show their icons
};

class MenuIconTest : public AppObjectUiTest, public ::testing::WithParamInterface<MenuIconCase> {};

TEST_P(MenuIconTest, EveryEntryOrNoneShowsItsIcon) {
    const MenuIconCase& c = GetParam();
    const TBitmap glyph = Glyph();
    std::vector<TAppObject*> objects;
    for (const char* kind = c.Entries; *kind != '\0'; ++kind) {
        const std::string caption(1, *kind);
        TAppObject* object = nullptr;
        switch (*kind) {
        case 'D':
            object = Add(otDockedForm, "Tools", caption, false);
            break;
        case 'S':
            // The path goes one level deeper, so "Tools" gets a submenu "Sub" made on demand. That
            // submenu has no icon, even though the command in it has one.
            object = Add(otCommand, "Tools/Sub", caption, false);
            break;
        case 'M':
            object = Add(otMenu, "Tools/Menu", caption, false);
            break;
        default:
            object = Add(otCommand, "Tools", caption, false);
            break;
        }
        // Glyph and visibility are set before registration, so this loop tests how a menu is
        // built. Changes to a menu that already exists come from the case's Then.
        if (*kind != 'N' && *kind != 'H')
            object->SetGlyph(&glyph);
        object->SetVisible(*kind != 'H');
        object->RegisterObject();
        objects.push_back(object);
    }
    // A case that gives nullptr has an empty function, which must not be called.
    if (c.Then)
        c.Then(objects);
    QMenu* menu = Ui->MenuAt("Tools");
    ASSERT_NE(menu, nullptr);
    // This goes through hidden entries and submenus as well. A hidden command does not decide
    // whether icons are shown, but it gets the same setting as the others, ready for when it is
    // shown.
    for (const QAction* action : menu->actions()) {
        SCOPED_TRACE(action->text().toStdString());
        EXPECT_EQ(action->isIconVisibleInMenu(), c.Shown);
    }
    // The icons stay for the tool bar.
    for (TAppObject* object : objects)
        if (object->Registered() && object->ObjectType() == otCommand && !object->GetGlyph()->Empty()) {
            // Icons are switched off for menus only. Clearing the action's icon instead would hide
            // them in the menu too, but would also empty the tool bar. Withdrawn objects and those
            // without a glyph are skipped above, as they have no icon to check.
            EXPECT_FALSE(Ui->ActionOf(object)->icon().isNull());
            EXPECT_TRUE(OnToolBar(Ui->ActionOf(object)));
        }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MenuIconTest,
    ::testing::Values(MenuIconCase{"EveryCommandHasAGlyph", "GGG", nullptr, true},
                      MenuIconCase{"OneWithoutHidesThemAll", "GGN", nullptr, false},
                      MenuIconCase{"NoneHasAGlyph", "NN", nullptr, false},
                      MenuIconCase{"AHiddenCommandDoesNotCount", "GHG", nullptr, true},
                      MenuIconCase{"ShowingTheHiddenOneHidesThem", "GH",
                                   [](const std::vector<TAppObject*>& o) { o[1]->SetVisible(true); }, false},
                      MenuIconCase{"ADockWithAGlyphCounts", "GD", nullptr, true},
                      MenuIconCase{"ASubmenuWithoutAnIconCounts", "GS", nullptr, false},
                      MenuIconCase{"ADeclaredSubmenuWithAGlyphCounts", "GM", nullptr, true},
                      MenuIconCase{"TheOneWithoutGoes", "GNG",
                                   [](const std::vector<TAppObject*>& o) { o[1]->UnregisterObject(); }, true},
                      MenuIconCase{"TheOneWithoutGetsAGlyph", "GN",
                                   [](const std::vector<TAppObject*>& o) {
                                       const TBitmap glyph = Glyph();
                                       o[1]->SetGlyph(&glyph);
                                   },
                                   true},
                      MenuIconCase{"OneLosesItsGlyph", "GG",
                                   [](const std::vector<TAppObject*>& o) { o[0]->SetGlyph(nullptr); }, false},
                      MenuIconCase{"ACommandWithoutComes", "G",
                                   [](const std::vector<TAppObject*>& o) {
                                       // A case gets only the objects, so it reaches the server's
                                       // list through the first one.
                                       TAppObject* added = o[0]->GetBPLObject()->AppObjects()->Add();
                                       added->SetAppObjectType(otCommand);
                                       added->SetMenuPath("Tools");
                                       added->SetCaption("Divide");
                                       added->RegisterObject();
                                   },
                                   false},
                      MenuIconCase{"TheSubmenuWithoutAnIconGoes", "GS",
                                   [](const std::vector<TAppObject*>& o) { o[1]->UnregisterObject(); }, true},
                      MenuIconCase{"ACommandMovesToAnotherMenu", "GN",
                                   [](const std::vector<TAppObject*>& o) { o[1]->SetMenuPath("Edit"); },
                                   true}),
    TavikTest::CaseName());

// Widgets handed over by components.

struct HandBackCase {
    const char* Name;
    TAppObjectType Type;
    // The holder is passed by reference so that a case that deletes it can also clear the test's
    // pointer.
    std::function<void(AppObjectUiTest&, TAppObject&, TWidgetComponent*&)> End;
    bool WidgetSurvives;
};

class HandBackTest : public AppObjectUiTest, public ::testing::WithParamInterface<HandBackCase> {
public:
    // Makes the protected helper reachable, so that a case can end it.
    std::unique_ptr<TAppObjectUi>& Helper() { return Ui; }
};

TEST_P(HandBackTest, TheWidgetGoesBackToItsComponent) {
    const HandBackCase& c = GetParam();
    auto* holder = new TWidgetComponent(Server.get());
    // The pointer clears itself when the widget is destroyed, which is how the test can tell
    // afterwards whether the widget survived.
    QPointer<QWidget> widget = new QLabel(QStringLiteral("content"));
    holder->SetWidget(widget);
    TAppObject* object = Add(c.Type, "View", "Panel");
    // The component is set after registration, so the dock or page exists already and has to take
    // the widget in through the write.
    object->SetComponent(holder);
    ASSERT_EQ(Ui->WidgetOf(object), widget.data());
    // window() gives the outermost parent, which is the main window only once the widget sits in a
    // dock or a page.
    EXPECT_TRUE(widget->window() == &Window) << "shown inside the window";

    c.End(*this, *object, holder);
    // Empty in the case HelperDestroyed, where only the widget is left to check.
    if (Ui != nullptr) {
        if (widget)
            EXPECT_NE(Ui->WidgetOf(object), widget.data());
        else
            EXPECT_EQ(Ui->WidgetOf(object), nullptr) << "no dangling widget";
    }
    EXPECT_EQ(widget != nullptr, c.WidgetSurvives);
    if (widget) {
        // Without a parent, the widget is no longer destroyed together with the dock or page that
        // showed it. It is hidden too, or it would turn into a window of its own.
        EXPECT_EQ(widget->parent(), nullptr);
        EXPECT_TRUE(widget->isHidden());
        // The holder can be used here: the one case that deletes it takes the widget along and
        // does not reach this line.
        EXPECT_EQ(holder->Widget(), widget.data());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Ends, HandBackTest,
    ::testing::Values(
        HandBackCase{"DockComponentCleared", otDockedForm,
                     [](auto&, TAppObject& o, TWidgetComponent*&) { o.SetComponent(nullptr); }, true},
        HandBackCase{"ViewComponentCleared", otView,
                     [](auto&, TAppObject& o, TWidgetComponent*&) { o.SetComponent(nullptr); }, true},
        HandBackCase{"DockUnregistered", otDockedForm,
                     [](auto&, TAppObject& o, TWidgetComponent*&) { o.UnregisterObject(); }, true},
        HandBackCase{"ViewUnregistered", otView,
                     [](auto&, TAppObject& o, TWidgetComponent*&) { o.UnregisterObject(); }, true},
        HandBackCase{"DockReplaced", otDockedForm,
                     [](AppObjectUiTest&, TAppObject& o, TWidgetComponent*&) {
                         // The helper has to give the first widget back before it shows the
                         // second, and the first must stay with its own component.
                         auto* other = new TWidgetComponent(o.GetBPLObject());
                         other->SetWidget(new QLabel(QStringLiteral("other")));
                         o.SetComponent(other);
                     },
                     true},
        HandBackCase{"HolderDestroyed", otDockedForm,
                     [](auto&, TAppObject&, TWidgetComponent*& holder) {
                         // The component owns the widget and destroys it, although the widget is
                         // shown in a dock at that time. The helper must drop its reference.
                         delete holder;
                         holder = nullptr;
                     },
                     false},
        HandBackCase{"HelperDestroyed", otDockedForm,
                     [](AppObjectUiTest& t, TAppObject&, TWidgetComponent*&) {
                         static_cast<HandBackTest&>(t).Helper().reset();
                     },
                     true}),
    TavikTest::CaseName());

// The helper and its listener.

TEST_F(AppObjectUiTest, TheListenerGoingFirstLeavesNothingBehind) {
    Add(otCommand, "Tools", "Run");
    Add(otDockedForm, "View", "Panel");
    // The server ends while the helper still shows its objects. The helper has to clear the window
    // and forget its listener at that moment.
    Server.reset();
    EXPECT_EQ(Ui->Listener(), nullptr);
    EXPECT_TRUE(Ui->Objects().empty());
    EXPECT_TRUE(MenuBarTitles().empty());
    // Nothing is left to put back on the server, so the helper must end without touching it.
    Ui.reset();
}

TEST_F(AppObjectUiTest, AnEarlierHandlerKeepsRunningAndComesBack) {
    Ui.reset();
    int heard = 0;
    // Set while no helper exists, so the next helper finds a handler in place and has to pass each
    // notification on to it.
    Server->OnAppObjectNotification = [&](TObject*, TAppObject*, TAppObjectNotification) { ++heard; };
    Ui = std::make_unique<TAppObjectUi>(&Window, Server.get());
    TAppObject* object = Add(otCommand, "Tools", "Run");
    // Add writes three properties and then registers, yet only one notification came: writes to an
    // unregistered object are not announced.
    EXPECT_EQ(heard, 1);
    EXPECT_NE(Ui->ActionOf(object), nullptr);

    // A handler that took the helper's over outlives it and still passes on.
    const TOnAppObjectNotifyEvent helpers = Server->OnAppObjectNotification;
    int later = 0;
    Server->OnAppObjectNotification = [&](TObject* s, TAppObject* o, TAppObjectNotification n) {
        ++later;
        helpers(s, o, n);
    };
    object->SetCaption("Renamed");
    EXPECT_EQ(Ui->ActionOf(object)->text(), "Renamed");
    // Another handler sits on top now, so the helper must not put the old one back, which would
    // cut the newer one off. Its own handler may still be called through the copy and must then
    // skip the helper.
    Ui.reset();
    object->SetCaption("Again");
    // The top handler heard "Renamed" and "Again". The earliest one heard those two and the
    // registration, so it stands at three although the helper was gone for the last.
    EXPECT_EQ(later, 2);
    EXPECT_EQ(heard, 3);
}

TEST(AppObjectUi, RefusesMissingParts) {
    TDynBPLServer server(nullptr);
    QMainWindow window;
    // Each argument is refused in the constructor, so a helper that exists has started with both a
    // window and a listener.
    EXPECT_THROW(TAppObjectUi(nullptr, &server), Exception);
    EXPECT_THROW(TAppObjectUi(&window, nullptr), Exception);
}

// Packages that hand widgets of their own code over.

struct PackageCase {
    const char* Name;
    const char* Fixture;
    bool HelperFirst; ///< the helper goes before the package is unloaded
};

class PackageWidgetTest : public AppObjectUiTest, public ::testing::WithParamInterface<PackageCase> {};

TEST_P(PackageWidgetTest, TheWidgetIsGoneBeforeThePackageCloses) {
    const PackageCase& c = GetParam();
    Server->LoadCustomPackage(Fixture(c.Fixture), "");
    // The package registers two objects: the dock, which comes first, and the command "Refresh".
    ASSERT_EQ(Ui->Objects().size(), 2u);
    TAppObject* dock = Ui->Objects()[0];
    ASSERT_NE(Ui->DockOf(dock), nullptr);
    QPointer<QWidget> panel = Ui->WidgetOf(dock);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->objectName(), "DockPanel");
    // The dock's entry and the submenu made for "Refresh" stand side by side in "Panels".
    EXPECT_EQ(Entries("Panels"), (Texts{"Panel", "Tools"}));
    EXPECT_EQ(Entries("Panels/Tools"), Texts{"Refresh"});

    if (c.HelperFirst) {
        Ui.reset();
        // Ending the helper must release the widget and not destroy it: its component in the
        // package still owns it.
        EXPECT_EQ(panel->parent(), nullptr);
    }
    Server->UnloadAllPackages();
    // The widget's class lives in the package. If the widget outlived the package, destroying it
    // later would run code that is no longer in memory.
    EXPECT_EQ(panel, nullptr) << "the package destroyed its widget";
    if (Ui != nullptr) {
        EXPECT_TRUE(Ui->Objects().empty());
        EXPECT_TRUE(MenuBarTitles().empty());
        // The dock is deleted through Qt's event loop, which does not run in this test, so the
        // emptied dock may still be a child of the window.
        EXPECT_TRUE(Window.findChildren<QDockWidget*>(QString(), Qt::FindDirectChildrenOnly).size() <= 1)
            << "at most the one waiting for its deferred deletion";
        // Loading again builds everything anew.
        Server->LoadCustomPackage(Fixture(c.Fixture), "");
        EXPECT_EQ(Entries("Panels/Tools"), Texts{"Refresh"});
        Server->UnloadAllPackages();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Orders, PackageWidgetTest,
    ::testing::Values(PackageCase{"HolderGoesFirst", "qtui_dock_holderfirst", false},
                      PackageCase{"ClientGoesFirst", "qtui_dock_clientfirst", false},
                      PackageCase{"HelperGoesFirstHolderFirst", "qtui_dock_holderfirst", true},
                      PackageCase{"HelperGoesFirstClientFirst", "qtui_dock_clientfirst", true}),
    TavikTest::CaseName());

// Bitmaps as Qt images.

struct PixelCase {
    const char* Name;
    // A function and not a bitmap, so the bitmap is made inside the running test and not while the
    // cases are being registered.
    std::function<TBitmap()> Make;
    QPoint Where;
    // Transparent pixels keep their colour. The magenta corner is expected as 0x00FF00FF, with
    // alpha 0 over full red and blue.
    QRgb Expected; ///< ARGB
};

class BitmapImageTest : public ::testing::TestWithParam<PixelCase> {};

TEST_P(BitmapImageTest, GivesThePixel) {
    const PixelCase& c = GetParam();
    const QImage image = ImageFromBitmap(c.Make());
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.pixel(c.Where), c.Expected) << std::hex << image.pixel(c.Where);
}

INSTANTIATE_TEST_SUITE_P(
    Pixels, BitmapImageTest,
    ::testing::Values(PixelCase{"TransparentMagenta", [] { return Glyph(); }, QPoint(0, 0), 0x00FF00FFu},
                      PixelCase{"OpaqueInside", [] { return Glyph(); }, QPoint(5, 5), 0xFFFF0000u},
                      PixelCase{"NotTransparentKeepsMagenta",
                                [] {
                                    TBitmap b = Glyph();
                                    // With the switch off, the same magenta corner comes out
                                    // opaque: 0xFFFF00FF.
                                    b.SetTransparent(false);
                                    return b;
                                },
                                QPoint(0, 0), 0xFFFF00FFu},
                      PixelCase{"FixedTransparentColour",
                                [] {
                                    TBitmap b = Glyph();
                                    // An explicit colour replaces the default choice, so now the
                                    // inside of the square is transparent. Pixel (5, 5) lies in it
                                    // and becomes 0x00FF0000.
                                    b.SetTransparentColor(clRed);
                                    return b;
                                },
                                QPoint(5, 5), 0x00FF0000u},
                      PixelCase{"AlphaIsKept",
                                [] {
                                    TBitmap b(2, 2, pf32bit);
                                    b.SetPixels(1, 1, clBlue);
                                    // Set after the colour. Blue with alpha 0x40 must arrive as
                                    // 0x400000FF, with the colour not multiplied by the alpha.
                                    b.SetAlpha(1, 1, 0x40);
                                    b.SetTransparent(true); // alpha decides, not the colour
                                    return b;
                                },
                                QPoint(1, 1), 0x400000FFu},
                      PixelCase{"AlphaBlackStaysOpaque",
                                [] {
                                    TBitmap b(2, 2, pf32bit);
                                    // No pixel is drawn, so the bitmap is black throughout.
                                    // Transparent is on, and black would be the natural colour to
                                    // drop, but a 32-bit bitmap goes by its alpha and stays
                                    // opaque.
                                    b.SetTransparent(true);
                                    return b;
                                },
                                QPoint(0, 1), 0xFF000000u}),
    TavikTest::CaseName());

TEST(BitmapImage, EmptyGivesNullAndImagesComeBack) {
    EXPECT_TRUE(ImageFromBitmap(TBitmap()).isNull());
    EXPECT_TRUE(IconFromBitmap(TBitmap()).isNull());
    EXPECT_TRUE(BitmapFromImage(QImage()).Empty());

    QImage image(3, 2, QImage::Format_ARGB32);
    image.fill(qRgba(10, 20, 30, 200));
    // A fully transparent pixel with a colour of its own. A premultiplied format on the way would
    // lose 1, 2, 3, and the comparison of the whole images at the end would fail.
    image.setPixel(2, 1, qRgba(1, 2, 3, 0));
    const TBitmap bitmap = BitmapFromImage(image);
    EXPECT_EQ(bitmap.PixelFormat(), pf32bit);
    EXPECT_EQ(bitmap.Pixels(0, 0), RGB(10, 20, 30));
    EXPECT_EQ(bitmap.Alpha(0, 0), 200);
    EXPECT_EQ(bitmap.Alpha(2, 1), 0);
    EXPECT_EQ(ImageFromBitmap(bitmap), image);
}

TEST(BitmapImage, ADoubleWideGlyphHoldsTheDisabledImage) {
    const QIcon icon = IconFromBitmap(Glyph(32, clRed));
    // The format that a pixmap returns depends on the platform, so both images are brought to one
    // format before their size and pixels are compared.
    const QImage normal = icon.pixmap(16, 16, QIcon::Normal).toImage().convertToFormat(QImage::Format_ARGB32);
    const QImage disabled =
        icon.pixmap(16, 16, QIcon::Disabled).toImage().convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(normal.size(), QSize(16, 16));
    EXPECT_EQ(normal.pixel(5, 5), 0xFFFF0000u);
    EXPECT_EQ(disabled.pixel(5, 5), 0xFFFF0000u) << "the right half, as drawn, not Qt's greyed normal image";

    TBitmap strip = Glyph(32, clRed);
    // Paints only the right square grey, at x 20 to 27. Pixel (5, 5) of the disabled image is
    // column 21 of the strip, so it must be grey, which shows that the right half is used.
    for (int y = 4; y < 12; ++y)
        for (int x = 20; x < 28; ++x)
            strip.SetPixels(x, y, RGB(128, 128, 128));
    const QIcon two = IconFromBitmap(strip);
    EXPECT_EQ(two.pixmap(16, 16, QIcon::Disabled).toImage().pixel(5, 5), 0xFF808080u);
}

} // namespace

namespace {

// The tool bar keeps each component's commands together and a separator between two
// components, whatever order the commands come and go in.
TEST_F(AppObjectUiTest, TheToolBarSetsEachComponentsCommandsApart) {
    // The commands get no menu path: the glyph alone brings them to the tool bar. The owner may be
    // the server or a client, and it decides the group.
    const auto commandOf = [](TDynBPLBase& owner, const std::string& caption) {
        TAppObject* object = owner.AppObjects()->Add();
        object->SetAppObjectType(otCommand);
        object->SetCaption(caption);
        const TBitmap glyph = Glyph();
        object->SetGlyph(&glyph);
        object->RegisterObject();
        return object;
    };
    const auto bar = [this] {
        Texts texts;
        for (const QAction* action : Ui->ToolBar()->actions())
            texts.push_back(action->isSeparator() ? "|" : action->text().toStdString());
        return texts;
    };
    // Both clients have no owner, so the test decides when each one ends.
    auto first = std::make_unique<TDynBPLClient>(nullptr);
    auto second = std::make_unique<TDynBPLClient>(nullptr);
    commandOf(*Server, "Open");
    commandOf(*first, "Add");
    commandOf(*Server, "Save");
    TAppObject* pause = commandOf(*second, "Pause");
    commandOf(*first, "Sqrt");
    // Groups stand in the order in which each component's first command came, and a later command
    // joins its own group. "Save" came third but stands next to "Open", and "Sqrt" came last but
    // stands before "Pause".
    EXPECT_EQ(bar(), (Texts{"Open", "Save", "|", "Add", "Sqrt", "|", "Pause"}));

    pause->UnregisterObject();
    EXPECT_EQ(bar(), (Texts{"Open", "Save", "|", "Add", "Sqrt"})) << "no separator is left at the end";
    // Ending the client removes its commands, and the separator in front of them has to go as
    // well.
    first.reset();
    EXPECT_EQ(bar(), (Texts{"Open", "Save"}));
    // The second client still exists, so its command can return. It forms a group again and gets a
    // new separator.
    pause->RegisterObject();
    EXPECT_EQ(bar(), (Texts{"Open", "Save", "|", "Pause"}));
}

} // namespace
