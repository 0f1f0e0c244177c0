#pragma once

// tavik-pkginfo's metadata lines and its --json form.

#include "tools/pkginfo/PackageCheck.h"

#include <tavik/platform/packagefiles/PackageRecords.h>

#include <ostream>
#include <string>
#include <vector>

namespace TavikTools {

/// The lines of what the package declares, each "  <field>: <value>" named as --json names
/// the field (version, vendor, copyright, license, then "requires: <requirement>" per
/// required package, then "activation: on-demand" when it is); nothing for a package that
/// declares nothing.
void PrintMetadata(std::ostream& out, const Tavik::TPackageInfo& info);

/// `text` as a JSON string, quotes included, always valid UTF-8: a byte that is not part of
/// a well-formed UTF-8 sequence is written as \udcNN (NN its value in hex, 80 to ff), the
/// escape by which Python's "surrogateescape" reads such bytes back.
std::string JsonString(const std::string& text);

/// What --json prints for one file.
struct TJsonFile {
    std::string File;
    bool Read = false;
    std::string Error;                    ///< when it was not read
    Tavik::TPackageInfo Info;             ///< when it was
    bool Checked = false;                 ///< --check: Check holds its answers
    TCheckAnswers Check;                  ///< what --check found
    bool Resources = false;               ///< --resources: the records are listed
    bool DeclaredOnly = false;            ///< --declared: only the activation and the declarations
    bool Compared = false;                ///< --compare-declared: only the differences
    std::vector<std::string> Differences; ///< what --compare-declared found
};

/// The files as one JSON array of objects, one per file, in order.
void PrintJson(std::ostream& out, const std::vector<TJsonFile>& files);

} // namespace TavikTools
