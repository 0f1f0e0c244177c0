/*
 * Packs the dialog's fields into a request, has the backend show it and keeps the files chosen.
 */
#include <tavik/dialog/OpenDialog.h>

namespace Tavik {

TOpenDialog::TOpenDialog(QObject* parent) : QObject(parent) {}

TOpenDialog::~TOpenDialog() = default;

TOpenDialogRequest TOpenDialog::Request() const {
    TOpenDialogRequest request;
    request.Title = FTitle;
    request.InitialDir = FInitialDir;
    request.Filter = FFilter;
    request.AllowMultiSelect = (FOptions & ofAllowMultiSelect) != 0;
    request.FileMustExist = (FOptions & ofFileMustExist) != 0;
    request.Offers = FOffers;
    return request;
}

bool TOpenDialog::Execute() {
    std::vector<std::string> files;
    const bool confirmed = DialogBackend().OpenFiles(Request(), files);
    // Names written by a cancelled call are dropped; if OpenFiles throws, the earlier list stays.
    FFiles = confirmed ? std::move(files) : std::vector<std::string>{};
    return confirmed;
}

} // namespace Tavik
