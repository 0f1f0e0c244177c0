/*
 * Renders what is known of one package as an HTML table, with one function for each source: a
 * loaded record, an entry that did not load, and a declared entry. Each fills a TDetailsTable in
 * the order the rows are to appear and returns its Html(). The table escapes what it is given and
 * skips empty values, so callers pass absent data without checking. Only NotLoadedDetails goes
 * back to the package file.
 */
#include <tavik/dialog/PackageDetails_p.h>

#include <tavik/core/BPLBase.h>
#include <tavik/core/Requirements_i.h>
#include <tavik/dialog/ModuleRows_p.h>
#include <tavik/platform/base/FileNames.h>
#include <tavik/platform/base/SysUtils.h>
#include <tavik/platform/packagefiles/PackageRecords.h>

#include <QCoreApplication>
#include <QStringList>

namespace Tavik {

namespace {

QString ToQt(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<int>(text.size()));
}

// The details are a table of two columns: what, and its value, which wraps; each value is
// plain text, its lines kept.
class TDetailsTable {
public:
    void Add(const QString& label, const QString& value) {
        // This is what makes a row optional: no vendor, no "Vendor" row.
        if (value.isEmpty())
            return;
        // The value is escaped before its line breaks become tags; the other way round the "<br/>"
        // would show as text. Both parts go into a single arg call, so a "%2" inside a label or
        // value is left alone.
        FRows += QStringLiteral("<tr><td style=\"padding-right:8px\"><b>%1</b></td><td>%2</td></tr>")
                     .arg(label.toHtmlEscaped(),
                          value.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br/>")));
    }
    QString Html() const { return QStringLiteral("<table cellspacing=\"0\">%1</table>").arg(FRows); }

private:
    QString FRows;
};

QString Lines(const std::vector<std::string>& lines) {
    QStringList shown;
    for (const std::string& line : lines)
        shown.push_back(ToQt(line));
    // An empty list joins to an empty string, for which Add makes no row.
    return shown.join(QLatin1Char('\n'));
}

// What the package's records declare: version, vendor, copyright, licence, requirements.
void AddMetadata(TDetailsTable& table, const TPackageMetadata& metadata) {
    // The requirements are left to the callers, since a loaded record can pair each one with the
    // package that meets it.
    table.Add(QCoreApplication::translate("TDynBPLForm", "Version"), ToQt(metadata.VersionText()));
    table.Add(QCoreApplication::translate("TDynBPLForm", "Vendor"), ToQt(metadata.Vendor));
    table.Add(QCoreApplication::translate("TDynBPLForm", "Copyright"), ToQt(metadata.Copyright));
    table.Add(QCoreApplication::translate("TDynBPLForm", "Licence"), ToQt(metadata.License));
}

void AddFile(TDetailsTable& table, const std::string& fileName) {
    table.Add(QCoreApplication::translate("TDynBPLForm", "File"), ToQt(ExtractFileName(fileName)));
    table.Add(QCoreApplication::translate("TDynBPLForm", "Folder"), ToQt(ExtractFilePath(fileName)));
}

QString Milliseconds(double milliseconds) {
    // Short times get a second decimal: 3.456 shows as "3.46" and 123.46 as "123.5". The choice is
    // made before rounding, so 9.996 shows as "10.00".
    return QString::number(milliseconds, 'f', milliseconds < 10 ? 2 : 1);
}

} // namespace

// Splits at line breaks and after each "; ", keeping the semicolon. "a; b\r\nc" gives "a;", "b"
// and "c": the "\n" after the "\r" ends an empty line, which finish drops.
std::vector<std::string> ReasonLines(const std::string& reason) {
    std::vector<std::string> lines;
    std::string line;
    const auto finish = [&] {
        // Strips leading spaces, such as the one left over from "; ", and skips a line that is
        // empty or all spaces.
        if (const auto start = line.find_first_not_of(' '); start != std::string::npos)
            lines.push_back(line.substr(start));
        line.clear();
    };
    for (std::size_t i = 0; i < reason.size(); ++i) {
        const char c = reason[i];
        if (c == '\r' || c == '\n') {
            // Only a semicolon followed by a space splits, so "x;y" stays in one piece.
            finish();
        } else if (c == ';' && i + 1 < reason.size() && reason[i + 1] == ' ') {
            line += c;
            finish();
        } else {
            line += c;
        }
    }
    // The last line has no break after it to end it.
    finish();
    return lines;
}

QString RecordDetails(const TPackageRec& record) {
    TDetailsTable table;
    table.Add(QCoreApplication::translate("TDynBPLForm", "Name"), ToQt(PackageNameOf(record.FileName)));
    table.Add(QCoreApplication::translate("TDynBPLForm", "Description"), ToQt(record.Description));
    AddMetadata(table, record.Metadata);
    // What it requires, as declared, and the loaded packages that satisfy it.
    std::vector<std::string> required;
    for (std::size_t i = 0; i < record.Metadata.Requires.size(); ++i) {
        // Needs is read in step with Metadata.Requires: entry i has to be the package that meets
        // requirement i, and its pointer must not be null. Where Needs is shorter, the requirement
        // stands alone.
        std::string line = record.Metadata.Requires[i].Text;
        if (i < record.Needs.size())
            line += ": " + ExtractFileName(record.Needs[i]->FileName);
        required.push_back(line);
    }
    table.Add(QCoreApplication::translate("TDynBPLForm", "Requires"), Lines(required));
    std::vector<std::string> requiredBy;
    // Worked out by PackageDependants at each call, unlike the "Loaded for" row, which shows the
    // one name stored in the record.
    for (const TPackageRec* dependant : PackageDependants(&record))
        requiredBy.push_back(ExtractFileName(dependant->FileName));
    table.Add(QCoreApplication::translate("TDynBPLForm", "Required by"), Lines(requiredBy));
    if (!record.RequiredBy.empty())
        table.Add(QCoreApplication::translate("TDynBPLForm", "Loaded for"),
                  ToQt(ExtractFileName(record.RequiredBy)));
    AddFile(table, record.FileName);
    table.Add(QCoreApplication::translate("TDynBPLForm", "Group"), ToQt(record.Group));
    // Each number is rounded by itself, so the parts shown need not add up to the total shown.
    const TPackageLoadTimes& times = record.LoadTimes;
    table.Add(QCoreApplication::translate("TDynBPLForm", "Start-up"),
              QCoreApplication::translate("TDynBPLForm",
                                          "%1 ms (reading %2, opening %3, initialising %4, the host %5)")
                  .arg(Milliseconds(times.Total()), Milliseconds(times.Read), Milliseconds(times.Open),
                       Milliseconds(times.Initialise), Milliseconds(times.Loaded)));
    table.Add(QCoreApplication::translate("TDynBPLForm", "State"), RowStateWord(rkLoaded));
    return table.Html();
}

QString NotLoadedDetails(const TNotLoadedPackage& entry, const QString& state) {
    TDetailsTable table;
    // An entry without a file name is shown under its configured name, and the reading below is
    // skipped for it.
    const std::string& fileName = entry.FileName.empty() ? entry.ConfiguredName : entry.FileName;
    table.Add(QCoreApplication::translate("TDynBPLForm", "Name"), ToQt(PackageNameOf(fileName)));
    table.Add(QCoreApplication::translate("TDynBPLForm", "Description"), ToQt(entry.Description));
    // Its records tell what it is, when the file is there to be read; no code of it runs.
    if (!entry.FileName.empty()) {
        try {
            // The read comes before the rows that depend on it: when it throws an Exception, none
            // of them has been added, and the table goes on with the file, group, state and
            // reason.
            const TPackageInfo info = ReadPackageInfo(entry.FileName);
            AddMetadata(table, info.Metadata);
            std::vector<std::string> required;
            for (const TPackageRequirement& requirement : info.Metadata.Requires)
                required.push_back(requirement.Text);
            table.Add(QCoreApplication::translate("TDynBPLForm", "Requires"), Lines(required));
        } catch (const Exception&) {
            // The reason below says what is wrong with the file.
        }
    }
    AddFile(table, fileName);
    table.Add(QCoreApplication::translate("TDynBPLForm", "Group"), ToQt(entry.Group));
    // The caller supplies the word here, while the other two functions have a fixed state,
    // rkLoaded or rkOnDemand.
    table.Add(QCoreApplication::translate("TDynBPLForm", "State"), state);
    table.Add(QCoreApplication::translate("TDynBPLForm", "Reason"), Lines(ReasonLines(entry.Reason)));
    return table.Html();
}

QString DeclaredDetails(const TDeclaredPackage& entry) {
    TDetailsTable table;
    table.Add(QCoreApplication::translate("TDynBPLForm", "Name"), ToQt(PackageNameOf(entry.FileName)));
    table.Add(QCoreApplication::translate("TDynBPLForm", "Description"), ToQt(entry.Description));
    // What the entry declares, as the start read it: the file is not opened again.
    std::vector<std::string> clients;
    std::vector<std::string> services;
    std::vector<std::string> objects;
    for (const TDeclaredClient& client : entry.Declarations.Clients) {
        if (!client.Name.empty())
            clients.push_back(client.Name);
        // Not tied to the name check above: a client without a name still contributes its services
        // and app objects.
        services.insert(services.end(), client.Services.begin(), client.Services.end());
        for (const TDeclaredAppObject& object : client.AppObjects)
            for (const auto& [name, value] : object.Properties)
                if (name == "Caption") {
                    // An object is listed by its "Caption"; one without such a property does not
                    // appear.
                    objects.push_back(value);
                    // Leaves only the loop over the properties, so an object gives at most one
                    // line and the next object is still looked at.
                    break;
                }
    }
    table.Add(QCoreApplication::translate("TDynBPLForm", "Declared clients"), Lines(clients));
    table.Add(QCoreApplication::translate("TDynBPLForm", "Declared services"), Lines(services));
    table.Add(QCoreApplication::translate("TDynBPLForm", "Declared app objects"), Lines(objects));
    AddFile(table, entry.FileName);
    table.Add(QCoreApplication::translate("TDynBPLForm", "Group"), ToQt(entry.Group));
    table.Add(QCoreApplication::translate("TDynBPLForm", "State"), RowStateWord(rkOnDemand));
    return table.Html();
}

} // namespace Tavik
