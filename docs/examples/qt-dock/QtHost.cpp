// A complete Qt host: its window follows the app objects of the packages it loads, its
// configuration file remembers which those are, and File > Module List changes them.
//
//     qt-host [CONFIGURATION]      (by default ~/.qt-host.ini)

#include <tavik/dialog/QtDialogs.h>
#include <tavik/qtui/AppObjectUi.h>
#include <tavik/server/BPLServer.h>

#include <QApplication>
#include <QDir>
#include <QMainWindow>
#include <QMenuBar>

int main(int argc, char** argv) {
    QApplication app(argc, argv);    // takes Qt's own options (-style, -platform, ...)
    Tavik::InstallQtDialogBackend(); // messages and errors in dialog boxes, not on the terminal
    QMainWindow window;
    Tavik::TDynBPLServer server(nullptr);
    server.SetIniFileName(argc > 1 ? argv[1] : QDir::homePath().toStdString() + "/.qt-host.ini");
    Tavik::TAppObjectUi ui(&window, &server); // destroyed before the server it listens to

    QMenu* file = window.menuBar()->addMenu(QStringLiteral("&File"));
    QObject::connect(file->addAction(QStringLiteral("&Module List...")), &QAction::triggered,
                     [&server] { server.ConfigDialog(); });
    QObject::connect(file->addAction(QStringLiteral("&Quit")), &QAction::triggered, &app,
                     &QApplication::quit);

    server.LoadFromIniFile(); // a package that does not load is reported and stays listed
    window.show();
    const int status = QApplication::exec();
    server.SaveToIniFile();
    return status;
}
