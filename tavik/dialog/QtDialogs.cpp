/*
 * Shows the framework's modal boxes as Qt dialogs and falls back to standard error while no
 * QApplication exists. A host calls InstallQtDialogBackend after creating its application; it puts
 * the one backend object in place only if the default backend is in use. From then on a call into
 * the backend first checks for an application, which also installs the translators, then builds a
 * dialog over the active window, runs it and turns the outcome into the framework's result codes.
 * Texts arrive as UTF-8 std::string with the framework's line breaks and filter syntax, and the
 * two converters at the end bring them into Qt's form.
 */
#include <tavik/dialog/QtDialogs.h>

#include <tavik/dialog/LoadFailures_p.h>
#include <tavik/dialog/Translations_i.h>

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QInputDialog>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>

#include <cstdio>

namespace Tavik {

namespace {

// Passing the size keeps text behind an embedded NUL, which a plain C string conversion would cut
// off.
QString ToQt(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<int>(text.size()));
}

// A box is a window of the library: the first one installs its translators.
bool HaveApplication() {
    // A console or GUI-only application object does not count, since widgets need a QApplication;
    // with no instance at all the cast gives null too.
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr)
        return false;
    // Has to run before a box is built, because Tr looks texts up at once. It does nothing when
    // this application already has the translators, so calling it for each box is cheap.
    InstallTranslatorsOnShow();
    return true;
}

// The boxes' own texts are translated in the context "TQtDialogBackend".
QString Tr(const char* text) {
    return QCoreApplication::translate("TQtDialogBackend", text);
}

// Boxes are modal over whatever the user is looking at: the open dialog, or the host's window.
QWidget* BoxParent() {
    if (QWidget* modal = QApplication::activeModalWidget())
        return modal;
    // Null when no window of the application is active; the box then opens without a parent.
    return QApplication::activeWindow();
}

QString ApplicationTitle() {
    const QString title = QGuiApplication::applicationDisplayName();
    return title.isEmpty() ? Tr(QT_TRANSLATE_NOOP("TQtDialogBackend", "Error")) : title;
}

// Every text in a box can come from outside (file names, package descriptions,
// error messages): none may be read as markup.
void ShowPlain(QMessageBox& box, const std::string& text) {
    // The default format, AutoText, lets Qt guess markup from the content. Callers construct the
    // box with an empty text so that the format is set before the real text arrives.
    box.setTextFormat(Qt::PlainText);
    box.setText(ToQt(QtLineBreaks(text)));
}

// The offers as a list beside the file dialog's own ("Offers"): choosing offers puts their
// files into the dialog's choice, so that Open takes them as if picked from its list. Only
// the dialog drawn by Qt has room for it.
void AddOffers(QFileDialog& box, const std::vector<TOpenDialogOffer>& offers) {
    if (offers.empty())
        return;
    // Comes before layout() is asked for: a native dialog has no Qt grid to add the list to.
    box.setOption(QFileDialog::DontUseNativeDialog, true);
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    if (grid == nullptr)
        return;
    auto* list = new QListWidget(&box);
    list->setObjectName(QStringLiteral("Offers"));
    // Follows the dialog's file mode, so the caller must set that mode before adding offers.
    list->setSelectionMode(box.fileMode() == QFileDialog::ExistingFiles ? QAbstractItemView::ExtendedSelection
                                                                        : QAbstractItemView::SingleSelection);
    for (const TOpenDialogOffer& offer : offers) {
        auto* item =
            new QListWidgetItem(ToQt(offer.Caption + (offer.Detail.empty() ? "" : " - " + offer.Detail)));
        item->setData(Qt::UserRole, ToQt(offer.FileName));
        item->setToolTip(ToQt(offer.FileName));
        // An offer that can't be chosen stays visible, greyed out, with its detail still readable.
        if (!offer.Choosable)
            item->setFlags(item->flags() & ~(Qt::ItemIsSelectable | Qt::ItemIsEnabled));
        list->addItem(item);
    }
    // One name is handed over bare, several as quoted names in one string: a.bpl and b.bpl become
    // "a.bpl" "b.bpl". Clearing the selection leaves the dialog's choice as it was.
    QObject::connect(list, &QListWidget::itemSelectionChanged, &box, [list, &box] {
        QStringList names;
        for (const QListWidgetItem* item : list->selectedItems())
            names << QStringLiteral("\"%1\"").arg(QFileInfo(item->data(Qt::UserRole).toString()).fileName());
        if (names.size() == 1)
            box.selectFile(
                QFileInfo(list->selectedItems().front()->data(Qt::UserRole).toString()).fileName());
        else if (!names.isEmpty())
            box.selectFile(names.join(QLatin1Char(' ')));
    });
    // columnCount() is the first column past the existing ones, so the list stands to their right
    // and spans all rows.
    grid->addWidget(list, 0, grid->columnCount(), grid->rowCount(), 1);
}

// Holds no state: each box lives on the stack of its method, and exec() blocks until the user
// closes it.
class TQtDialogBackend final : public TDialogBackend {
public:
    void ShowMessage(const std::string& text) override {
        if (!HaveApplication()) {
            std::fprintf(stderr, "%s\n", text.c_str());
            return;
        }
        QMessageBox box(QMessageBox::NoIcon, ApplicationTitle(), QString(), QMessageBox::Ok, BoxParent());
        ShowPlain(box, text);
        box.exec();
    }

    int MessageDlg(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons, int) override {
        if (!HaveApplication()) {
            std::fprintf(stderr, "%s\n", text.c_str());
            // Picks the most cautious answer on offer: Yes, No and Cancel together give mrNo, OK
            // and Cancel give mrCancel.
            return (buttons & mbNo) ? mrNo : (buttons & mbCancel) ? mrCancel : mrOk;
        }
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QString title = ApplicationTitle();
        switch (type) {
        case mtWarning:
            icon = QMessageBox::Warning;
            title = Tr(QT_TRANSLATE_NOOP("TQtDialogBackend", "Warning"));
            break;
        case mtError:
            icon = QMessageBox::Critical;
            title = Tr(QT_TRANSLATE_NOOP("TQtDialogBackend", "Error"));
            break;
        case mtInformation:
            icon = QMessageBox::Information;
            title = Tr(QT_TRANSLATE_NOOP("TQtDialogBackend", "Information"));
            break;
        case mtConfirmation:
            icon = QMessageBox::Question;
            title = Tr(QT_TRANSLATE_NOOP("TQtDialogBackend", "Confirmation"));
            break;
        case mtCustom:
            break;
        }
        QMessageBox::StandardButtons standard;
        if (buttons & mbYes)
            standard |= QMessageBox::Yes;
        if (buttons & mbNo)
            standard |= QMessageBox::No;
        if (buttons & mbOK)
            standard |= QMessageBox::Ok;
        if (buttons & mbCancel)
            standard |= QMessageBox::Cancel;
        // A set with none of the four buttons handled above still needs one to close the box.
        if (standard == QMessageBox::NoButton)
            standard = QMessageBox::Ok;
        QMessageBox box(icon, title, QString(), standard, BoxParent());
        ShowPlain(box, text);
        // Escape and the close box press the escape button, which Qt picks as Cancel,
        // else No, else the only button: a box closed without an answer says No.
        box.exec();
        switch (box.standardButton(box.clickedButton())) {
        case QMessageBox::Yes:
            return mrYes;
        case QMessageBox::No:
            return mrNo;
        case QMessageBox::Ok:
            return mrOk;
        case QMessageBox::Cancel:
            return mrCancel;
        default:
            // Reached when no button counts as clicked. No goes before Cancel here as well, but
            // with neither offered the result is mrNone.
            return (buttons & mbNo) ? mrNo : (buttons & mbCancel) ? mrCancel : mrNone;
        }
    }

    bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value) override {
        if (!HaveApplication()) {
            std::fprintf(stderr, "%s\n", prompt.c_str());
            return false;
        }
        QInputDialog box(BoxParent());
        box.setInputMode(QInputDialog::TextInput);
        box.setWindowTitle(ToQt(caption));
        box.setLabelText(ToQt(QtLineBreaks(prompt)));
        // QInputDialog has no text format setting, so its label is reached as a child. It must
        // exist by then, hence after setLabelText.
        for (QLabel* label : box.findChildren<QLabel*>())
            label->setTextFormat(Qt::PlainText);
        box.setTextValue(ToQt(value));
        if (box.exec() != QDialog::Accepted)
            return false;
        // Written only on acceptance; a cancelled box leaves the caller's value untouched.
        value = box.textValue().toStdString();
        return true;
    }

    bool OpenFiles(const TOpenDialogRequest& request, std::vector<std::string>& files) override {
        if (!HaveApplication()) {
            std::fprintf(stderr, "%s\n", request.Title.empty() ? "Open" : request.Title.c_str());
            return false;
        }
        QFileDialog box(BoxParent(),
                        request.Title.empty() ? Tr(QT_TRANSLATE_NOOP("TQtDialogBackend", "Open"))
                                              : ToQt(request.Title),
                        ToQt(request.InitialDir), ToQt(QtFileFilter(request.Filter)));
        box.setAcceptMode(QFileDialog::AcceptOpen);
        // Multiple selection takes precedence and implies existing files; only with both flags off
        // may the user type a name that does not exist.
        box.setFileMode(request.AllowMultiSelect ? QFileDialog::ExistingFiles
                        : request.FileMustExist  ? QFileDialog::ExistingFile
                                                 : QFileDialog::AnyFile);
        AddOffers(box, request.Offers);
        if (box.exec() != QDialog::Accepted)
            return false;
        // Cleared only after acceptance, so cancelling keeps the caller's list.
        files.clear();
        for (const QString& name : box.selectedFiles())
            files.push_back(name.toStdString());
        return true;
    }

    void ShowException(const std::string& message) override {
        if (!HaveApplication()) {
            std::fprintf(stderr, "%s\n", message.c_str());
            return;
        }
        QMessageBox box(QMessageBox::Critical, ApplicationTitle(), QString(), QMessageBox::Ok, BoxParent());
        ShowPlain(box, message);
        box.exec();
    }

    bool ShowLoadFailures(const TLoadFailureSummary& summary) override {
        if (!HaveApplication())
            return TDialogBackend::ShowLoadFailures(summary);
        return ShowLoadFailureWindow(summary, BoxParent());
    }
};

} // namespace

TDialogBackend& QtDialogBackend() {
    // Never destroyed: a box may still be asked for while the process ends.
    static auto* const backend = new TQtDialogBackend;
    return *backend;
}

bool DefaultDialogBackendInUse() {
    // SetDialogBackend hands back the backend in use, the default one included, and
    // with none installed DialogBackend() is the default: comparing the two tells.
    TDialogBackend* const inUse = SetDialogBackend(nullptr);
    TDialogBackend* const fallback = &DialogBackend();
    // If both are the same, the null set above already means the default and nothing has to be put
    // back.
    if (inUse != fallback)
        SetDialogBackend(inUse);
    return inUse == fallback;
}

bool InstallQtDialogBackend() {
    // A second call returns false as well, since the Qt backend is then in use and is not the
    // default.
    if (!DefaultDialogBackendInUse())
        return false;
    SetDialogBackend(&QtDialogBackend());
    return true;
}

// Splits at each bar, then joins the parts in pairs: "A|*.a|B" gives the parts A, *.a and B, and
// so "A (*.a);;B (*)".
std::string QtFileFilter(const std::string& filter) {
    std::vector<std::string> parts;
    std::string::size_type start = 0;
    while (true) {
        const auto bar = filter.find('|', start);
        parts.push_back(filter.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
        if (bar == std::string::npos)
            break;
        start = bar + 1;
    }
    // Splitting an empty filter still yields one empty part, which would become a nameless " (*)"
    // entry.
    if (filter.empty())
        return {};
    std::string out;
    for (std::size_t i = 0; i < parts.size(); i += 2) {
        std::string patterns = i + 1 < parts.size() ? parts[i + 1] : std::string("*");
        for (char& c : patterns)
            if (c == ';')
                c = ' ';
        if (!out.empty())
            out += ";;";
        out += parts[i] + " (" + patterns + ")";
    }
    return out;
}

// "a\r\nb\rc" becomes "a\nb\nc": the "\n" after a "\r" is skipped so that the pair counts as one
// break, while a lone "\n" is copied as it is.
std::string QtLineBreaks(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            out += '\n';
            if (i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

} // namespace Tavik
