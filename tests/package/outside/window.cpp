// A Qt host: a main window made from the app objects of the package named on its command
// line by TAppObjectUi. It prints what the window shows of them, uses them as a user would
// (the command's action), calls the package's service and unloads it again.

#include <tavik/core/AppObject.h>
#include <tavik/platform/containers/StringList.h>
#include <tavik/qtui/AppObjectUi.h>
#include <tavik/server/BPLServer.h>

#include <QApplication>
#include <QDockWidget>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

#include <exception>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>

namespace {

// Takes the first match in the order of ui.Objects(). It throws rather than return null, so main
// can use the result unchecked; the exception ends in main's catch with status 1.
Tavik::TAppObject* FirstOf(const Tavik::TAppObjectUi& ui, Tavik::TAppObjectType type) {
    for (Tavik::TAppObject* object : ui.Objects())
        if (object->ObjectType() == type)
            return object;
    throw std::runtime_error("the window shows no app object of the type " + std::to_string(type));
}

// The cast gives null for a null widget as well as for one of another class, so both print "(no
// label)".
std::string LabelText(QWidget* widget) {
    auto* label = qobject_cast<QLabel*>(widget);
    return label ? label->text().toStdString() : "(no label)";
}

} // namespace

// The application object comes before the argument check because QApplication takes its own
// options out of argc and argv; what is left must be the program name and one package. It also has
// to exist before the first widget.
int main(int argc, char** argv) {
    QApplication application(argc, argv);
    if (argc != 2) {
        std::cerr << "usage: hello-window PACKAGE\n";
        return 2;
    }
    try {
        // Declared first and so destroyed last: ui goes before the server it was given, and both
        // go before the window.
        QMainWindow window;
        std::unique_ptr<Tavik::TDynBPLServer> server(new Tavik::TDynBPLServer(nullptr));
        Tavik::TAppObjectUi ui(&window, server.get());
        ui.CatchUp();
        Tavik::PPackageRec package = server->LoadCustomPackage(argv[1], "");

        // The look-up name has no ampersand, while the title printed below keeps it: "Hello" finds
        // "&Hello".
        QMenu* menu = ui.MenuAt("Hello");
        std::cout << "menu: " << (menu ? menu->title().toStdString() : "(none)") << "\n";
        Tavik::TAppObject* command = FirstOf(ui, Tavik::otCommand);
        QAction* action = ui.ActionOf(command);
        std::cout << "command: " << action->text().toStdString() << ", in the menu "
                  << (menu && menu->actions().contains(action)) << ", with an icon "
                  << !action->icon().isNull() << "\n";
        Tavik::TAppObject* dock = FirstOf(ui, Tavik::otDockedForm);
        QDockWidget* dockWidget = ui.DockOf(dock);
        std::cout << "dock: " << dockWidget->windowTitle().toStdString() << ", on the left "
                  << (window.dockWidgetArea(dockWidget) == Qt::LeftDockWidgetArea)
                  << ", notes: " << dock->Text();
        std::cout << "dock shows: " << LabelText(ui.WidgetOf(dock)) << "\n";
        // The handler runs inside trigger(), so the label can be read straight afterwards without
        // an event loop. With the plug-in's handler each call appends " Hello!", and two turn
        // "Greetings:" into "Greetings: Hello! Hello!".
        action->trigger();
        action->trigger();
        std::cout << "after two clicks: " << LabelText(ui.WidgetOf(dock)) << "\n";

        Tavik::TStringList reply;
        std::cout << "handled: " << server->CallService("Hello.Greet", &reply, false) << "\n";
        std::cout << "reply: " << reply.Text();

        // From here on menu, action, command and the dock pointers are not used again; the lines
        // below ask ui and the window afresh.
        server->UnloadCustomPackage(package);
        // What the helper removed it may delete later.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // No event loop ever runs in this program, so without the explicit delivery above a dock
        // waiting for its deferred deletion would still be a child of the window and be counted
        // here.
        std::cout << "after unload: menu " << (ui.MenuAt("Hello") ? "still there" : "gone") << ", objects "
                  << ui.Objects().size() << ", docks " << window.findChildren<QDockWidget*>().size() << "\n";
    } catch (const std::exception& e) {
        std::cerr << "hello-window: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
