#pragma once

/// \file
/// The modal message boxes, input and file dialogs behind a replaceable backend.

#include <tavik/platform/base/Export.h>
#include <tavik/platform/base/SysUtils.h>

#include <exception>
#include <string>
#include <vector>

namespace Tavik {

/// The kind of a message box, which picks its icon and title.
enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };

/// One button of a message box.
enum TMsgDlgBtn { mbYes = 1 << 0, mbNo = 1 << 1, mbOK = 1 << 2, mbCancel = 1 << 3 };
/// A set of TMsgDlgBtn values, or-ed together.
using TMsgDlgButtons = unsigned;

/// Modal results of the message boxes.
enum TModalResult { mrNone = 0, mrOk = 1, mrCancel = 2, mrYes = 6, mrNo = 7 };

/// A file a file dialog offers beside its own list, such as a package found in its folder.
struct TAVIK_API TOpenDialogOffer {
    std::string FileName;  ///< the full name the dialog gives back when the offer is chosen
    std::string Caption;   ///< what the offer is called ("Charts 2.0.0")
    std::string Detail;    ///< what it is (a description), or why it cannot be chosen
    bool Choosable = true; ///< false: listed, greyed, and cannot be chosen (a package it cannot load)
};

/// What a file dialog is asked to show and what it gives back.
struct TAVIK_API TOpenDialogRequest {
    std::string Title;             ///< the window title; empty: the backend's default
    std::string InitialDir;        ///< the folder the dialog opens in; empty: the backend's choice
    std::string Filter;            ///< "Description|*.ext" pairs separated by "|"
    bool AllowMultiSelect = false; ///< whether several files may be chosen at once
    bool FileMustExist = true;     ///< whether only existing files are accepted
    /// Files offered beside the dialog's own list, in order; empty: none.
    std::vector<TOpenDialogOffer> Offers;
};

/// One package of a configuration that a start did not load, as the summary of the start
/// lists it.
struct TAVIK_API TLoadFailure {
    std::string FileName; ///< the file the load tried, or the name the configuration gives
    std::string Group;    ///< the configuration group that lists it
    std::string Reason;   ///< the error's whole message, line breaks and all
};

/// What went wrong while a configuration loaded, reported in one window after its last package.
struct TAVIK_API TLoadFailureSummary {
    std::vector<TLoadFailure> Failures; ///< in the order the configuration lists them
    /// What kept the start-up guard from watching the start, one line each; empty when it worked.
    std::vector<std::string> GuardProblems;
};

/// The summary as plain text: a line that counts the packages, each package's file, group and
/// reason (a reason of several lines indented under it), then the guard's problems.
TAVIK_API std::string LoadFailureText(const TLoadFailureSummary& summary);

/// The modal boxes of the framework. The default backend writes each box as one
/// line on standard error and answers as a user who dismisses it would; a GUI
/// host installs one that shows real dialogs, tests install one that scripts
/// the answers and records what was shown.
class TAVIK_API TDialogBackend {
public:
    virtual ~TDialogBackend();
    /// A notice with one OK button.
    virtual void ShowMessage(const std::string& text) = 0;
    /// A message box of the given kind and buttons; returns the TModalResult of the button pressed.
    virtual int MessageDlg(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons,
                           int helpContext) = 0;
    /// An edit box with OK and Cancel; on OK returns true and leaves the edited text in `value`.
    virtual bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value) = 0;
    /// A file dialog; on confirmation returns true and the chosen full file names in `files`.
    virtual bool OpenFiles(const TOpenDialogRequest& request, std::vector<std::string>& files) = 0;
    /// The application's error report: shows the text of an error that ended a user action.
    virtual void ShowException(const std::string& message) = 0;
    /// The packages a start did not load, in one window; returns true when the user asked
    /// for the "Module List" dialog from it. Unless a backend shows a window of its own,
    /// the summary goes to its error report as LoadFailureText, and the answer is false.
    virtual bool ShowLoadFailures(const TLoadFailureSummary& summary);
};

/// Installs a backend (not owned) and returns the one it replaces; nullptr restores the default.
TAVIK_API TDialogBackend* SetDialogBackend(TDialogBackend* backend);
/// The backend in use.
TAVIK_API TDialogBackend& DialogBackend();

/// Shows a notice with one OK button through the backend in use (TDialogBackend::ShowMessage).
/// @throws what the backend raises.
TAVIK_API void ShowMessage(const std::string& text);
/// A message box through the backend in use; returns the TModalResult of the button pressed.
/// @throws what the backend raises.
TAVIK_API int MessageDlg(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons, int helpContext);
/// An edit box through the backend in use; on OK returns true with the edited text in `value`.
/// @throws what the backend raises.
TAVIK_API bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value);
/// Shows the summary of a start's failures through the backend in use
/// (TDialogBackend::ShowLoadFailures); true when the user asked for the "Module List".
/// @throws what the backend raises.
TAVIK_API bool ShowLoadFailures(const TLoadFailureSummary& summary);
/// Reports an error through the application's error report; never throws.
TAVIK_API void ShowException(const std::exception& error) noexcept;

/// Runs `step`; an error it raises goes to the application's error report instead of to the
/// caller, for places where no caller can take it (destructors, Qt's event loop). `unknown` is
/// the text reported for an error that is no std::exception.
template <class Step> void ReportingErrors(Step&& step, const char* unknown) noexcept {
    try {
        step();
    } catch (const std::exception& error) {
        ShowException(error);
    } catch (...) {
        ShowException(Exception(unknown));
    }
}

} // namespace Tavik
