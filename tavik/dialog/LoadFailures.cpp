/*
 * Builds and runs a modal dialog from a TLoadFailureSummary. Each failure becomes a list row with
 * a shortened one-line reason and, in a text pane that starts hidden, an entry with its whole
 * message; guard problems follow the failures in both. Sizing comes last, because it depends on
 * the filled columns and the finished layout. The result only says whether the Module List was
 * asked for; opening it is left to the caller.
 */
#include <tavik/dialog/LoadFailures_p.h>

#include <tavik/platform/base/FileNames.h>
#include <tavik/platform/base/SysUtils.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace Tavik {

namespace {

QString ToQt(const std::string& text) {
    // Passing the length keeps a NUL inside the text from ending it early.
    return QString::fromUtf8(text.data(), static_cast<int>(text.size()));
}

// The framework's line breaks ("\r\n" or a lone "\r") as Qt shows them.
QString Lines(const std::string& text) {
    // The pair has to go first: replacing the lone "\r" first would turn "a\r\nb" into "a\n\nb",
    // with an empty line in between.
    return ToQt(text)
        .replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
        .replace(QLatin1Char('\r'), QLatin1Char('\n'));
}

// A tool tip is read as rich text when it looks like markup; a message or a path is shown as
// it is, each line whole, never broken inside a path.
QString PlainToolTip(const std::string& text) {
    return QStringLiteral("<p style='white-space:pre'>") + Lines(text).toHtmlEscaped() +
           QStringLiteral("</p>");
}

// The reason without the "Cannot load package <file>: " (or "Cannot read ...") that most load
// errors begin with: the row names the file already.
std::string ShortReason(const TLoadFailure& failure) {
    const std::string& reason = failure.Reason;
    // Without a line break find_first_of gives npos, and min turns that into the length of the
    // whole text.
    const std::size_t firstLine = std::min(reason.find_first_of("\r\n"), reason.size());
    for (const std::string& named : {QuotedForMessage(failure.FileName) + ": ", failure.FileName + ": "}) {
        const std::size_t at = reason.find(named);
        // The name must end within the first line, so a mention further down cuts nothing off, and
        // some text must follow it, so a reason never shrinks to nothing. An empty file name would
        // make ": " match at any colon. For the file a.bpl, "Cannot load package a.bpl: no memory"
        // has "a.bpl: " at 20, and the text from 27 on, "no memory", is returned.
        if (!failure.FileName.empty() && at != std::string::npos && at + named.size() <= firstLine &&
            at + named.size() < reason.size())
            return reason.substr(at + named.size());
    }
    return reason;
}

// The whole messages, each under the file it names, every line as the error gave it.
QString DetailText(const TLoadFailureSummary& summary) {
    QString text;
    // Empty lines inside a message are kept, as lines of four spaces.
    const auto indented = [&text](const std::string& lines) {
        for (const QString& line : Lines(lines).split(QLatin1Char('\n')))
            text += QStringLiteral("    ") + line + QLatin1Char('\n');
    };
    for (const TLoadFailure& failure : summary.Failures) {
        // Both values go into one arg call, so a "%2" inside a file name is not taken for a place
        // marker.
        text += QCoreApplication::translate("TLoadFailureWindow", "%1 (group %2)")
                    .arg(ToQt(failure.FileName), ToQt(failure.Group)) +
                QLatin1Char('\n');
        indented(failure.Reason);
        text += QLatin1Char('\n');
    }
    if (!summary.GuardProblems.empty()) {
        text += QCoreApplication::translate("TLoadFailureWindow",
                                            "The start-up guard did not watch this start:") +
                QLatin1Char('\n');
        for (const std::string& problem : summary.GuardProblems)
            indented(problem);
    }
    // Drops the blank line that follows the last entry.
    return text.trimmed();
}

QString HeaderText(std::size_t count) {
    const QString counted =
        count == 1 ? QCoreApplication::translate("TLoadFailureWindow",
                                                 "One package of the configuration was not loaded.")
                   : QCoreApplication::translate("TLoadFailureWindow",
                                                 "%1 packages of the configuration were not loaded.")
                         .arg(count);
    return counted + QLatin1Char(' ') +
           QCoreApplication::translate("TLoadFailureWindow",
                                       "They stay in the configuration, in their groups: the Module List "
                                       "shows them, and there you can remove them or add them again.");
}

QTreeWidget* FailureList(const TLoadFailureSummary& summary, QWidget* parent) {
    auto* list = new QTreeWidget(parent);
    list->setObjectName(QStringLiteral("Failures"));
    list->setColumnCount(3);
    list->setHeaderLabels({QCoreApplication::translate("TLoadFailureWindow", "Package"),
                           QCoreApplication::translate("TLoadFailureWindow", "Group"),
                           QCoreApplication::translate("TLoadFailureWindow", "Reason")});
    list->setRootIsDecorated(false);
    list->setUniformRowHeights(true);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setTextElideMode(Qt::ElideRight);
    for (const TLoadFailure& failure : summary.Failures) {
        auto* item = new QTreeWidgetItem(list);
        const std::string name = ExtractFileName(failure.FileName);
        // A name that ends in a folder separator has no file part; the row then shows the whole of
        // it rather than nothing.
        item->setText(0, ToQt(name.empty() ? failure.FileName : name));
        item->setToolTip(0, PlainToolTip(failure.FileName));
        item->setText(1, ToQt(failure.Group));
        // OneLine keeps the row to a single line, which setUniformRowHeights relies on; the tool
        // tip has the line breaks.
        item->setText(2, ToQt(OneLine(ShortReason(failure))));
        item->setToolTip(2, PlainToolTip(failure.Reason));
    }
    for (const std::string& problem : summary.GuardProblems) {
        // These rows leave the Group column empty, as a guard problem belongs to no group.
        auto* item = new QTreeWidgetItem(list);
        item->setText(0, QCoreApplication::translate("TLoadFailureWindow", "Start-up guard"));
        item->setText(2, ToQt(OneLine(problem)));
        item->setToolTip(2, PlainToolTip(problem));
    }
    // The columns are fitted only now that the rows are in, and WantedListSize adds up the
    // resulting widths.
    list->header()->setStretchLastSection(true);
    for (int column = 0; column < 3; ++column)
        list->resizeColumnToContents(column);
    if (list->topLevelItemCount() > 0)
        list->setCurrentItem(list->topLevelItem(0));
    return list;
}

// The list as wide as its rows (within most of the screen) and as high as a dozen of them.
QSize WantedListSize(const QTreeWidget& list) {
    // Room for the vertical scroll bar is set aside even when all rows fit, so that its appearance
    // does not cover the reasons.
    int width = 2 * list.frameWidth() + list.verticalScrollBar()->sizeHint().width();
    for (int column = 0; column < list.columnCount(); ++column)
        width += list.header()->sectionSize(column);
    // One failure still gets the height of 3 rows; 40 failures get that of 12, and the rest
    // scroll.
    const int rows = std::clamp(list.topLevelItemCount(), 3, 12);
    // An empty list answers -1 for row 0; the font height plus 4 then stands in, and it is the
    // least height in other cases.
    const int rowHeight = std::max(list.sizeHintForRow(0), list.fontMetrics().height() + 4);
    const int height = 2 * list.frameWidth() + list.header()->sizeHint().height() + rows * rowHeight;
    return {width, height};
}

} // namespace

bool ShowLoadFailureWindow(const TLoadFailureSummary& summary, QWidget* parent) {
    // Lives on the stack and owns the widgets created below. The toggled handler may therefore
    // hold references to it: the connection ends with the window.
    QDialog window(parent);
    window.setObjectName(QStringLiteral("TavikLoadFailures"));
    window.setWindowTitle(QCoreApplication::translate("TLoadFailureWindow", "Packages not loaded"));
    window.setSizeGripEnabled(true);

    auto* icon = new QLabel(&window);
    const int iconSize = window.style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, &window);
    icon->setPixmap(
        window.style()->standardIcon(QStyle::SP_MessageBoxWarning, nullptr, &window).pixmap(iconSize));
    icon->setAlignment(Qt::AlignTop);
    // Only the failures are counted; guard problems have rows in the list but no share in this
    // number.
    auto* header = new QLabel(HeaderText(summary.Failures.size()), &window);
    header->setObjectName(QStringLiteral("Header"));
    header->setTextFormat(Qt::PlainText);
    header->setWordWrap(true);
    auto* top = new QHBoxLayout;
    top->addWidget(icon);
    top->addWidget(header, 1);

    QTreeWidget* list = FailureList(summary, &window);

    // The whole messages, line by line as the errors gave them: nothing is wrapped, and what
    // is wider than the window scrolls.
    auto* details = new QPlainTextEdit(&window);
    details->setObjectName(QStringLiteral("Details"));
    details->setReadOnly(true);
    details->setLineWrapMode(QPlainTextEdit::NoWrap);
    details->setPlainText(DetailText(summary));
    // Hidden before window.sizeHint() is asked for below, so the first size leaves the details
    // out.
    details->setVisible(false);

    auto* buttons = new QDialogButtonBox(&window);
    // Kept out of the button box, so that pressing it neither accepts nor rejects the dialog.
    auto* detailsButton =
        new QPushButton(QCoreApplication::translate("TLoadFailureWindow", "&Details"), &window);
    detailsButton->setObjectName(QStringLiteral("DetailsButton"));
    detailsButton->setCheckable(true);
    detailsButton->setToolTip(
        QCoreApplication::translate("TLoadFailureWindow", "Shows the whole message of each failure"));
    auto* moduleList = buttons->addButton(
        QCoreApplication::translate("TLoadFailureWindow", "&Module List..."), QDialogButtonBox::AcceptRole);
    moduleList->setObjectName(QStringLiteral("ModuleListButton"));
    moduleList->setToolTip(QCoreApplication::translate(
        "TLoadFailureWindow", "Opens the Module List, where the packages that did not load are listed"));
    // Close has the reject role: like Escape, it ends exec() with Rejected, and the function
    // returns false.
    QPushButton* close = buttons->addButton(QDialogButtonBox::Close);
    close->setObjectName(QStringLiteral("CloseButton"));
    close->setDefault(true);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &window, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &window, &QDialog::reject);

    auto* layout = new QVBoxLayout(&window);
    layout->addLayout(top);
    layout->addWidget(list);
    layout->addWidget(details, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(detailsButton);
    bottom->addStretch(1);
    bottom->addWidget(buttons);
    layout->addLayout(bottom);

    // Hiding the details leaves the height as it is; only showing them resizes the window.
    QObject::connect(detailsButton, &QPushButton::toggled, &window, [&window, details](bool shown) {
        details->setVisible(shown);
        // The window grows for the details and keeps the width the user gave it.
        if (!shown)
            return;
        // A window that the user has already made taller than its hint does not shrink.
        int height = std::max(window.height(), window.sizeHint().height());
        const QScreen* screen = window.screen();
        if (screen == nullptr) {
            window.resize(window.width(), height);
            return;
        }
        // Within the screen: no taller than it, and moved up where the bottom would leave it.
        const QRect room = screen->availableGeometry();
        // resize() takes the size without the frame, while the screen has to hold the frame too.
        // With 1040 pixels available and a frame of 40, a wanted height of 1100 becomes 1000.
        const int frame = window.frameGeometry().height() - window.height();
        window.resize(window.width(), std::min(height, room.height() - frame));
        // Both bottoms are the last row inside their rectangle, so the difference is the exact
        // overhang: 1100 against 1039 moves the window up by 61. The max with room.top() keeps the
        // title bar on the screen.
        if (const int below = window.frameGeometry().bottom() - room.bottom(); below > 0)
            window.move(window.x(), std::max(room.top(), window.y() - below));
    });

    // Wide enough for the rows, within the screen; the header wraps within that width.
    QSize wanted = window.sizeHint();
    const QSize listSize = WantedListSize(*list);
    // The list keeps room for its rows (a dozen at most) when the details open under it.
    list->setMinimumHeight(listSize.height());
    const QMargins margins = layout->contentsMargins();
    // The list's width does not include the layout's margins, so they are added here.
    wanted.setWidth(std::max(wanted.width(), listSize.width() + margins.left() + margins.right()));
    // Without a parent the primary screen sets the bound; with no screen at all the size stays
    // unbounded.
    if (const QScreen* screen = parent != nullptr ? parent->screen() : QGuiApplication::primaryScreen()) {
        // An available area of 1920 by 1040 allows 1536 by 832. A list cut narrower by this
        // shortens its reasons with "…".
        const QSize room = screen->availableGeometry().size() * 4 / 5;
        wanted = wanted.boundedTo(room);
    }
    // A narrower window wraps the header into more lines, so the height is worked out from the
    // final width. It may exceed the bound above, as the max below gives the wrapped text its
    // room.
    const int height = layout->hasHeightForWidth() ? layout->totalHeightForWidth(wanted.width()) : 0;
    window.resize(wanted.width(), std::max(wanted.height(), height));
    return window.exec() == QDialog::Accepted;
}

} // namespace Tavik
