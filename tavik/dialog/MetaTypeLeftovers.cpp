// The Qt side of the check before a package is closed. Qt's registry of meta-types keeps, for
// every type registered in it (qRegisterMetaType, a type that a queued connection carries),
// the address of the type's interface, which lies in the library that registered it: once a
// package that registered one is closed, the next look-up by name (QMetaType::fromName, a
// queued connection, a QVariant of the type) reads unmapped memory. The check therefore keeps
// such a package mapped and names the type. Qt 5 shows no such address; there nothing is found.

#include <tavik/platform/packages/ModuleLeftovers_i.h>

#include <QMetaType>
#include <QtGlobal>

#include <string>
#include <vector>

namespace Tavik {

namespace {

#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)

void FindMetaTypes(const PackageLoading::TPackageSegments& package, std::vector<std::string>& found) {
    // Ids are handed out one after the other from QMetaType::User + 1, and an id given back
    // is the next one handed out: a run of free ids marks the end of those in use.
    constexpr int FreeRun = 64;
    try {
        for (int id = QMetaType::User + 1, free = 0; free < FreeRun; ++id) {
            if (!QMetaType::isRegistered(id)) {
                ++free;
                continue;
            }
            free = 0;
            const QMetaType type(id);
            if (package.Holds(type.iface()))
                found.push_back(std::string("meta-type ") + type.name() + " registered by it");
        }
    } catch (...) {
        // Out of memory: what was found so far stands.
    }
}

// Set as the library is loaded: nothing else of the framework exists yet, and the hook only
// answers the check.
const bool MetaTypeHookSet = (PackageLoading::SetLeftoverHook(&FindMetaTypes), true);

#endif

} // namespace

} // namespace Tavik
