#pragma once

// What a package says about itself beyond its description: its version, vendor,
// copyright and licence texts, and the packages it requires, each with an optional
// minimum version. tavik_add_package stores them in the package's METADATA record; a
// package without that record declares nothing.

#include <tavik/platform/base/Export.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Tavik {

/// A version major.minor.patch; components compare as numbers, the major first.
struct TAVIK_API TPackageVersion {
    std::uint32_t Major = 0; ///< the first component, which decides a comparison first
    std::uint32_t Minor = 0; ///< the second component; 0 when the text named only the major
    std::uint32_t Patch = 0; ///< the third component; 0 when the text did not name it
    /// Whether all three components are equal.
    bool operator==(const TPackageVersion&) const = default;
    /// Whether this version comes before `other`: the major decides, then the minor, then the patch.
    bool operator<(const TPackageVersion& other) const {
        if (Major != other.Major)
            return Major < other.Major;
        if (Minor != other.Minor)
            return Minor < other.Minor;
        return Patch < other.Patch;
    }
    /// Whether this version is `other` or comes after it: what a minimum version asks of a package.
    bool operator>=(const TPackageVersion& other) const { return !(*this < other); }
    /// "major.minor.patch".
    std::string ToString() const;
};

/// Reads "major", "major.minor" or "major.minor.patch" (plain decimal numbers without
/// leading zeros, each below 10^9); the missing components are 0. False, with `version`
/// unchanged, for anything else.
TAVIK_API bool ParsePackageVersion(std::string_view text, TPackageVersion& version);

/// One required package: its name (the file `<Name>.bpl`) and the lowest version that
/// satisfies the requirement.
struct TAVIK_API TPackageRequirement {
    /// The package's name: its file name without folder and ".bpl", compared ignoring
    /// ASCII letter case.
    std::string Name;
    bool HasMinVersion = false; ///< false: any version, a package that declares none included
    /// The lowest version that satisfies it; meaningful only with HasMinVersion.
    TPackageVersion MinVersion;
    /// "Name" or "Name>=1.2" as it was declared (the minimum as written).
    std::string Text;
    /// Whether a package of version `version` satisfies it; `declared` false means the
    /// package declares no version, which satisfies only a requirement without a minimum.
    bool SatisfiedBy(bool declared, const TPackageVersion& version) const {
        return !HasMinVersion || (declared && version >= MinVersion);
    }
};

/// Reads "Name" or "Name>=version" (a package name is letters, digits and _ . + -).
/// False for anything else.
TAVIK_API bool ParsePackageRequirement(std::string_view text, TPackageRequirement& requirement);

/// When a package is to be loaded: at the host's start, or when one of its declared
/// contributions is first used.
enum TPackageActivation : std::uint8_t {
    paAtStart,  ///< loaded at start (the default, and what a package that declares nothing gets)
    paOnDemand, ///< its declarations are shown at start and it loads when one is used
};

/// The declared metadata of a package. Every field is empty (and HasVersion false) for a
/// package that declares nothing, such as one built before packages could declare it.
struct TAVIK_API TPackageMetadata {
    /// Whether the package declares a version (VERSION of tavik_add_package); without one it
    /// satisfies only requirements without a minimum.
    bool HasVersion = false;
    TPackageVersion Version; ///< the declared version; meaningful only with HasVersion
    std::string Vendor;      ///< who makes the package (VENDOR); empty: not declared
    std::string Copyright;   ///< its copyright line (COPYRIGHT); empty: not declared
    std::string License;     ///< its licence, a name or a short text (LICENSE); empty: not declared
    /// The required packages, in declared order.
    std::vector<TPackageRequirement> Requires;
    /// When the package wants to be loaded (ACTIVATION of tavik_add_package); paAtStart unless declared.
    TPackageActivation Activation = paAtStart;

    /// Whether anything at all is declared (an activation other than at start counts).
    bool Declared() const {
        return HasVersion || !Vendor.empty() || !Copyright.empty() || !License.empty() || !Requires.empty() ||
               Activation != paAtStart;
    }
    /// The version as text, or empty when none is declared.
    std::string VersionText() const { return HasVersion ? Version.ToString() : std::string(); }
};

/// Reads the bytes of a METADATA record: lines "Key=Value" (Version, Vendor, Copyright,
/// License, Requires once per requirement, and Activation=on-demand; a value of Activation
/// other than on-demand reads as at-start); lines of other keys are skipped, so that
/// later keys do not make older readers refuse the package. Returns an empty text when the
/// record is well formed, otherwise why it is not (a bad version or requirement).
TAVIK_API std::string ParsePackageMetadata(std::string_view bytes, TPackageMetadata& metadata);

} // namespace Tavik
