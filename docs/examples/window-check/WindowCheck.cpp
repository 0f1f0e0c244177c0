// Unit WindowCheck: once the host's event loop runs, prints the window's menus and docks and
// quits the application, so that the host goes on to save its configuration and exit.

#include <tavik/platform/packagefiles/PackageUnits.h>

#include <QApplication>
#include <QDockWidget>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTimer>

#include <iostream>

namespace {

void PrintWindow() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        const auto* window = qobject_cast<QMainWindow*>(widget);
        if (window == nullptr)
            continue;
        for (const QAction* menu : window->menuBar()->actions()) {
            std::cout << "menu " << menu->text().toStdString() << ":";
            for (const QAction* entry : menu->menu()->actions())
                std::cout << " '" << entry->text().toStdString() << "'";
            std::cout << "\n";
        }
        for (const QDockWidget* dock : window->findChildren<QDockWidget*>())
            std::cout << "dock '" << dock->windowTitle().toStdString() << "' "
                      << (window->dockWidgetArea(const_cast<QDockWidget*>(dock)) == Qt::LeftDockWidgetArea
                              ? "on the left"
                              : "elsewhere")
                      << (dock->findChild<QPlainTextEdit*>() != nullptr ? ", showing the notes pad"
                                                                        : ", empty")
                      << "\n";
    }
    QApplication::quit();
}

void StartWindowCheck() {
    QTimer::singleShot(0, qApp, PrintWindow); // runs in the event loop, after the load
}

void StopWindowCheck() {}

} // namespace

TAVIK_UNIT(WindowCheck, StartWindowCheck, StopWindowCheck)
