#pragma once

/// \file
/// The file dialog of the "Module List" dialog, shown through the replaceable dialog backend.

#include <tavik/platform/base/Export.h>
#include <tavik/platform/dialogs/Dialogs.h>

#include <QObject>

#include <string>
#include <vector>

namespace Tavik {

/// Options of TOpenDialog.
enum TOpenOption : unsigned {
    ofHideReadOnly = 1u << 0,     ///< no read-only box
    ofAllowMultiSelect = 1u << 1, ///< several files may be chosen at once
    ofPathMustExist = 1u << 2,    ///< only existing folders are accepted
    ofFileMustExist = 1u << 3,    ///< only existing files are accepted
    ofEnableSizing = 1u << 4,     ///< the dialog can be resized
};
/// A set of TOpenOption values, or-ed together.
using TOpenOptions = unsigned;

/// The file dialog in which the user picks files to open. It is shown through the
/// replaceable dialog backend (platform/dialogs/Dialogs.h), so tests script its answers.
class TAVIK_API TOpenDialog : public QObject {
    Q_OBJECT
public:
    /// A dialog with no folder, filter or title, the options ofHideReadOnly and ofEnableSizing,
    /// owned by `parent` as Qt objects are.
    explicit TOpenDialog(QObject* parent = nullptr);
    ~TOpenDialog() override;

    /// The folder the dialog opens in; empty: the backend's choice.
    const std::string& InitialDir() const { return FInitialDir; }
    /// Sets the folder the dialog opens in.
    void SetInitialDir(const std::string& value) { FInitialDir = value; }
    /// "Description|pattern" pairs separated by "|", such as "Package Library|*.bpl".
    const std::string& Filter() const { return FFilter; }
    /// Sets the filter; see Filter.
    void SetFilter(const std::string& value) { FFilter = value; }
    /// The window title; empty: the backend's default.
    const std::string& Title() const { return FTitle; }
    /// Sets the window title.
    void SetTitle(const std::string& value) { FTitle = value; }
    /// The options; ofAllowMultiSelect and ofFileMustExist reach the backend's request.
    TOpenOptions Options() const { return FOptions; }
    /// Sets the options.
    void SetOptions(TOpenOptions value) { FOptions = value; }
    /// Files offered beside the dialog's own list (see TOpenDialogRequest::Offers).
    const std::vector<TOpenDialogOffer>& Offers() const { return FOffers; }
    /// Sets the offered files, in the order the dialog lists them; an empty list shows
    /// the dialog without offers.
    void SetOffers(std::vector<TOpenDialogOffer> value) { FOffers = std::move(value); }

    /// Shows the dialog; true when the user confirmed a choice. Files() then holds the
    /// full names chosen, in the dialog's order; on cancel it is empty.
    /// @throws what the dialog backend raises.
    bool Execute();
    /// The files of the last confirmed Execute.
    const std::vector<std::string>& Files() const { return FFiles; }

    /// What Execute asks the backend to show.
    TOpenDialogRequest Request() const;

private:
    std::string FInitialDir;
    std::string FFilter;
    std::string FTitle;
    TOpenOptions FOptions = ofHideReadOnly | ofEnableSizing;
    std::vector<std::string> FFiles;
    std::vector<TOpenDialogOffer> FOffers;
};

} // namespace Tavik
