#include <tavik/core/Requirements_i.h>

#include <tavik/core/RegistryState_p.h>
#include <tavik/core/Requirements_p.h>
#include <tavik/platform/base/FileNames.h>
#include <tavik/platform/base/SysUtils.h>

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace Tavik {

namespace {

using Detail::Registry;

// Whether any registered record needs another: without links every order question has
// the plain answer, found without building the graph.
bool AnyNeeds() {
    for (int i = 0; i < Registry.Packages->Count(); ++i)
        if (!Registry.Packages->Items<TPackageRec>(i)->Needs.empty())
            return true;
    return false;
}

// The direct dependants of every registered record that has any, each list in the order of
// Packages.
std::unordered_map<const TPackageRec*, std::vector<PPackageRec>> DependantsMap() {
    std::unordered_map<const TPackageRec*, std::vector<PPackageRec>> map;
    for (int i = 0; i < Registry.Packages->Count(); ++i) {
        auto* const record = Registry.Packages->Items<TPackageRec>(i);
        for (const TPackageRec* need : record->Needs)
            if (std::find(map[need].begin(), map[need].end(), record) == map[need].end())
                map[need].push_back(record);
    }
    return map;
}

// Appends `record` to `order` after its dependants (each of them after its own), later
// ones of Packages first.
void Visit(const std::unordered_map<const TPackageRec*, std::vector<PPackageRec>>& dependants,
           PPackageRec record, std::unordered_set<const TPackageRec*>& seen,
           std::vector<PPackageRec>& order) {
    if (!seen.insert(record).second)
        return;
    if (const auto it = dependants.find(record); it != dependants.end())
        for (auto d = it->second.rbegin(); d != it->second.rend(); ++d)
            Visit(dependants, *d, seen, order);
    order.push_back(record);
}

} // namespace

std::string PackageNameOf(const std::string& fileName) {
    std::string name = ExtractFileName(fileName);
    if (name.size() > 4 && AnsiSameText(name.substr(name.size() - 4), ".bpl"))
        name.resize(name.size() - 4);
    return name;
}

std::vector<PPackageRec> PackageDependants(const TPackageRec* record) {
    Registry.CheckThread("PackageDependants");
    std::vector<PPackageRec> found;
    if (!Registry.Exists() || record == nullptr)
        return found;
    for (int i = 0; i < Registry.Packages->Count(); ++i) {
        auto* const other = Registry.Packages->Items<TPackageRec>(i);
        // Its list first: most records need nothing, and their state is not read then. One
        // whose unload is over but for its event no longer holds on to what it needed.
        if (std::find(other->Needs.begin(), other->Needs.end(), record) != other->Needs.end() &&
            other->State != rsUnloaded)
            found.push_back(other);
    }
    return found;
}

std::vector<PPackageRec> AllPackageDependants(const TPackageRec* record) {
    Registry.CheckThread("AllPackageDependants");
    std::vector<PPackageRec> order;
    if (!Registry.Exists() || record == nullptr || !AnyNeeds())
        return order;
    const auto dependants = DependantsMap();
    std::unordered_set<const TPackageRec*> seen{record};
    if (const auto it = dependants.find(record); it != dependants.end())
        for (auto d = it->second.rbegin(); d != it->second.rend(); ++d)
            Visit(dependants, *d, seen, order);
    return order;
}

std::vector<PPackageRec> PackageUnloadOrder() {
    Registry.CheckThread("PackageUnloadOrder");
    std::vector<PPackageRec> order;
    if (!Registry.Exists())
        return order;
    const int count = Registry.Packages->Count();
    order.reserve(static_cast<std::size_t>(count));
    if (!AnyNeeds()) {
        for (int i = count - 1; i >= 0; --i)
            order.push_back(Registry.Packages->Items<TPackageRec>(i));
        return order;
    }
    const auto dependants = DependantsMap();
    std::unordered_set<const TPackageRec*> seen;
    for (int i = count - 1; i >= 0; --i)
        Visit(dependants, Registry.Packages->Items<TPackageRec>(i), seen, order);
    return order;
}

std::string PackageFileNames(const std::vector<PPackageRec>& records) {
    std::string names;
    for (const TPackageRec* record : records)
        names += (names.empty() ? "" : ", ") + ExtractFileName(record->FileName);
    return names;
}

namespace Detail {

void RefuseNeeded(const TPackageRec& record) {
    const std::vector<PPackageRec> dependants = PackageDependants(&record);
    if (dependants.empty())
        return;
    throw EPackageError("Cannot unload package " + record.FileName + ": " + PackageFileNames(dependants) +
                        (dependants.size() == 1 ? " needs" : " need") +
                        " it (unload the packages that need it first)");
}

} // namespace Detail

} // namespace Tavik
