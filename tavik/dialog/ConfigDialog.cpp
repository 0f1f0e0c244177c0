// The server's ConfigDialog lives with the dialog, so that the server never
// depends on the dialog's toolkit.

#include <tavik/dialog/BPLForm.h>
#include <tavik/dialog/QtDialogs.h>
#include <tavik/platform/base/SysUtils.h>
#include <tavik/server/BPLServer.h>

#include <QApplication>

#include <memory>

namespace Tavik {

namespace {

// While the dialog runs, its boxes are real Qt dialogs, unless the host or a test
// has put a backend of its own in place, which is left alone.
class TQtBoxesWhileOpen {
public:
    TQtBoxesWhileOpen() : FInstalled(InstallQtDialogBackend()) {}
    ~TQtBoxesWhileOpen() {
        if (FInstalled)
            SetDialogBackend(nullptr);
    }
    TQtBoxesWhileOpen(const TQtBoxesWhileOpen&) = delete;
    TQtBoxesWhileOpen& operator=(const TQtBoxesWhileOpen&) = delete;

private:
    bool FInstalled;
};

} // namespace

void TDynBPLServer::ConfigDialog() {
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr)
        throw Exception(
            "ConfigDialog needs a QApplication: the host creates the Qt application object before it "
            "opens the \"Module List\" dialog");
    const TQtBoxesWhileOpen boxes;
    const std::unique_ptr<TDynBPLForm> form(new TDynBPLForm(this, QApplication::activeWindow()));
    form->CopyFromServer();
    form->exec();
    form->CopyToServer();
}

} // namespace Tavik
