#pragma once

// Shared by the app-object tests: a host with a server that loads the publishing
// fixture packages, and a recorder that writes every notification its listeners
// receive as one line, so that a test compares whole walks at once.

#include "tests/support/TempFolder.h"
#include <tavik/core/AppObject.h>
#include <tavik/core/BPLClient.h>
#include <tavik/server/BPLServer.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace TavikTest {

using Lines = std::vector<std::string>;

inline std::string AppObjFixture(char letter) {
    return std::string(TAVIK_FIXTURE_DIR) + "/appobj_" + letter + ".bpl";
}

inline const char* NotificationName(Tavik::TAppObjectNotification n) {
    switch (n) {
    case Tavik::noRegister:
        return "noRegister";
    case Tavik::noUnregister:
        return "noUnregister";
    case Tavik::noChanged:
        return "noChanged";
    case Tavik::noComponentAssigned:
        return "noComponentAssigned";
    case Tavik::noComponentUnassigning:
        return "noComponentUnassigning";
    case Tavik::noIterate:
        return "noIterate";
    case Tavik::noTakeOver:
        return "noTakeOver";
    }
    return "?";
}

inline std::string NameOf(const Tavik::TObject* object) {
    if (object == nullptr)
        return "nil";
    if (const auto* component = dynamic_cast<const Tavik::TComponent*>(object))
        return component->Name();
    return object->ClassName();
}

/// Records notifications as "<receiver>: <object id> <notification>", adding " [<component>]"
/// to the component notifications (the Component held during the call) and " from <sender>"
/// to replays (noIterate) and to any call whose Sender is not the receiver.
class NotificationRecorder {
public:
    /// Makes `receiver` record into Log; `extra` runs after the line is written.
    void Listen(Tavik::TDynBPLBase* receiver,
                std::function<void(Tavik::TAppObject*, Tavik::TAppObjectNotification)> extra = {}) {
        receiver->OnAppObjectNotification = [this, receiver, extra](Tavik::TObject* sender,
                                                                    Tavik::TAppObject* object,
                                                                    Tavik::TAppObjectNotification n) {
            std::string line = receiver->Name() + ": " + object->ObjectID() + " " + NotificationName(n);
            if (n == Tavik::noComponentAssigned || n == Tavik::noComponentUnassigning)
                line += " [" + NameOf(object->Component()) + "]";
            if (sender != receiver || n == Tavik::noIterate)
                line += " from " + NameOf(sender);
            Log.push_back(line);
            if (extra)
                extra(object, n);
        };
    }
    /// The lines so far; the log is empty afterwards.
    Lines Take() {
        Lines taken;
        taken.swap(Log);
        return taken;
    }

    Lines Log;
};

/// The registered client of that name, or nullptr.
inline Tavik::TDynBPLClient* FindClient(const std::string& name) {
    using namespace Tavik;
    if (Packages == nullptr)
        return nullptr;
    for (int i = 0; i < Packages->Count(); ++i) {
        const TPackageRec* record = Packages->Items<TPackageRec>(i);
        if (record->Clients == nullptr)
            continue;
        for (int j = 0; j < record->Clients->Count(); ++j)
            if (record->Clients->Items(j)->Name() == name)
                return dynamic_cast<TDynBPLClient*>(record->Clients->Items(j));
    }
    return nullptr;
}

/// The process-wide registry is gone: no server, no lists, no base component.
inline void ExpectNoRegistry() {
    ASSERT_EQ(Tavik::Server, nullptr);
    ASSERT_EQ(Tavik::Packages, nullptr);
    ASSERT_EQ(Tavik::BaseInstanceCount, 0);
}

/// A host: a server named "Server" and the publishing packages it loads ('a', 'b', 'c').
class AppObjectsHost {
public:
    AppObjectsHost() {
        Server = new Tavik::TDynBPLServer(nullptr);
        Server->SetName("Server");
    }
    ~AppObjectsHost() { delete Server; }
    AppObjectsHost(const AppObjectsHost&) = delete;
    AppObjectsHost& operator=(const AppObjectsHost&) = delete;

    Tavik::PPackageRec Load(char letter) { return Server->LoadCustomPackage(AppObjFixture(letter), ""); }
    void Unload(char letter) { Server->UnloadCustomPackage(AppObjFixture(letter)); }

    /// The app object at `index` of the registered client `client`.
    static Tavik::TAppObject* Object(const std::string& client, int index) {
        Tavik::TDynBPLClient* c = FindClient(client);
        return c != nullptr ? c->AppObjects()->GetObject(index) : nullptr;
    }

    Tavik::TDynBPLServer* Server;
};

} // namespace TavikTest
