#pragma once

// tavik-pkginfo's metadata lines and its --json form.

#include <tavik/platform/packagefiles/PackageRecords.h>

#include <ostream>
#include <string>
#include <vector>

namespace TavikTools {

/// The lines of what the package declares, each "  <field>: <value>" (version, vendor,
/// copyright, license, then "needs: <requirement>" per required package); nothing for a
/// package that declares nothing.
void PrintMetadata(std::ostream& out, const Tavik::TPackageInfo& info);

/// `text` as a JSON string, quotes included.
std::string JsonString(const std::string& text);

/// What --json prints for one file.
struct TJsonFile {
    std::string File;
    bool Read = false;
    std::string Error;                ///< when it was not read
    Tavik::TPackageInfo Info;         ///< when it was
    bool Checked = false;             ///< --check: Missing and Incompatible hold its answers
    std::vector<std::string> Missing; ///< required libraries the loader would not find
    std::string Incompatible;         ///< the interface version's refusal, or empty
    bool Resources = false;           ///< --resources: the records are listed
};

/// The files as one JSON array of objects, one per file, in order.
void PrintJson(std::ostream& out, const std::vector<TJsonFile>& files);

} // namespace TavikTools
