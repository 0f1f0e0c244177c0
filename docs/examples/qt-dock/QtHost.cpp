// A Qt host whose window is made from the app objects of the packages it loads.
//
//     qt-host PACKAGE

#include <tavik/qtui/AppObjectUi.h>
#include <tavik/server/BPLServer.h>

#include <QApplication>
#include <QDockWidget>
#include <QMainWindow>
#include <QMenu>

#include <iostream>
#include <memory>

namespace {

// What the window shows for the packages' app objects.
void PrintWindow(const QMainWindow& window, const Tavik::TAppObjectUi& ui) {
    std::cout << "objects shown: " << ui.Objects().size() << "\n";
    for (const Tavik::TAppObject* object : ui.Objects())
        if (const QDockWidget* dock = ui.DockOf(object))
            std::cout << "dock '" << dock->windowTitle().toStdString() << "' "
                      << (window.dockWidgetArea(const_cast<QDockWidget*>(dock)) == Qt::LeftDockWidgetArea
                              ? "on the left"
                              : "elsewhere")
                      << ", showing a " << ui.WidgetOf(object)->metaObject()->className() << "\n";
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc != 2) {
        std::cerr << "usage: qt-host PACKAGE\n";
        return 2;
    }
    try {
        //! [host]
        QMainWindow window;
        auto server = std::make_unique<Tavik::TDynBPLServer>(nullptr);
        {
            Tavik::TAppObjectUi ui(&window, server.get());  // listens through the server
            ui.CatchUp();                                   // what was registered before
            server->LoadCustomPackage(argv[1], "Packages"); // what the package registers appears
            window.show();

            PrintWindow(window, ui);
            QMenu* view = ui.MenuAt("View");
            std::cout << "menu View: " << view->actions().size() << " action '"
                      << view->actions().front()->text().toStdString() << "'\n";

            server->UnloadAllPackages(); // what the package registered goes again
            PrintWindow(window, ui);
        } // the helper goes before the server it listens to
        //! [host]
    } catch (const Tavik::Exception& error) {
        std::cerr << "qt-host: " << error.Message << "\n";
        return 1;
    }
    return 0;
}
