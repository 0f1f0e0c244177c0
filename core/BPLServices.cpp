// Service calls: the pattern rule, offering a call to one component, and the walk
// that offers it across the registry.
#include "core/BPLBase.h"

#include "core/RegistryWalk_p.h"

#include <limits>

namespace Tavik {

namespace {

// Cuts the first part and its full stop off `text`. Views instead of strings, so that
// the pattern scan, which splits every entry anew at every comparison, allocates nothing.
std::string_view CutPart(std::string_view& text) {
    const std::size_t stop = text.find('.');
    if (stop == std::string_view::npos) {
        const std::string_view part = text;
        text = {};
        return part;
    }
    const std::string_view part = text.substr(0, stop);
    text.remove_prefix(stop + 1);
    return part;
}

// The pattern rule. Kept here rather than only in the exported member, so that the scan
// inlines it instead of calling through the library's symbol table for every entry.
bool PartsMatch(std::string_view serviceText, std::string_view pattern) {
    if (serviceText.empty() || pattern.empty())
        return false;
    std::string_view t = CutPart(serviceText);
    if (t.empty())
        return false;
    std::string_view p = CutPart(pattern);
    do {
        if (p != "*" && p != t)
            return false;
        t = CutPart(serviceText);
        p = CutPart(pattern);
    } while (!t.empty());
    return true;
}

// True while `target` may still be read after handlers have run. A handler that breaks
// the rule can free components; the destroy generation tells cheaply whether any went,
// and only then is the target looked up again. A target that is not in the registry
// (a direct offer to an unattached component) cannot be proven alive, so it counts as gone.
bool StillThere(const TDynBPLBase* target, std::uint64_t generation) {
    return generation == Detail::Registry.DestroyGeneration || Detail::IsInRegistry(target);
}

// Runs the service handler of `target`; an error it raises is noted with its name.
void RunServiceHandler(TDynBPLBase* caller, TDynBPLBase* target, const std::string& serviceText, int number,
                       TObject* subject, bool& handled) {
    try {
        target->OnServiceCall(caller, serviceText, number, subject, handled);
    } catch (...) {
        Detail::Registry.NoteHandlerFailure("OnServiceCall", target);
        throw;
    }
}

// InternalCallService on a service text the caller holds for the whole call. `caller` is
// only compared, never read, unless it is the target itself: a handler may have freed it.
bool OfferCall(TDynBPLBase* caller, TDynBPLBase* target, const std::string& serviceText, TObject* subject) {
    if (target == caller && !target->SelfService())
        return false;
    if (!target->OnServiceCall)
        return false;
    bool handled = false;
    const TStringList& services = target->Services();
    if (services.Count() > 0) {
        const int exact = services.IndexOf(serviceText);
        if (exact >= 0) {
            RunServiceHandler(caller, target, serviceText, exact, subject, handled);
            return handled;
        }
    }
    int count = services.Count();
    const std::uint64_t generation = Detail::Registry.DestroyGeneration;
    for (int j = 0; j < count; ++j) {
        if (!PartsMatch(serviceText, services.Strings(j)))
            continue;
        RunServiceHandler(caller, target, serviceText, j, subject, handled);
        if (handled || !StillThere(target, generation))
            break;
        // Entries a handler removed end the scan at the list's present end; entries it
        // added are not looked at, since the number was taken once.
        if (services.Count() < count)
            count = services.Count();
    }
    return handled;
}

} // namespace

bool TDynBPLBase::ServiceMatches(std::string_view ServiceText, std::string_view Pattern) {
    return PartsMatch(ServiceText, Pattern);
}

std::string TDynBPLBase::NextToken(std::string& text) {
    const std::size_t stop = text.find('.');
    if (stop == std::string::npos) {
        std::string part;
        part.swap(text);
        return part;
    }
    std::string part = text.substr(0, stop);
    text.erase(0, stop + 1);
    return part;
}

void TDynBPLBase::GetTokens(const std::string& text, TStringList& tokens) {
    tokens.Clear();
    std::string rest = text;
    for (std::string part = NextToken(rest); !part.empty(); part = NextToken(rest))
        tokens.Add(part);
}

bool TDynBPLBase::InternalCallService(TDynBPLBase* Target, const std::string& ServiceText, TObject* Subject) {
    Detail::Registry.CheckThread("InternalCallService");
    if (Target == nullptr)
        return false;
    // A copy, so that a handler that edits the list the caller took the text from cannot
    // pull it away under the pattern scan.
    const std::string text = ServiceText;
    const Detail::TDispatchScope dispatch(__builtin_frame_address(0));
    return OfferCall(this, Target, text, Subject);
}

std::int16_t TDynBPLBase::CallService(const std::string& ServiceText, TObject* Subject, bool All) {
    std::int16_t count = 0;
    Detail::TRegistry& registry = Detail::Registry;
    registry.CheckThread("CallService");
    // Without a registry only design-state components exist, and they take no part in it:
    // nobody is offered the call, as without a server.
    if (registry.Server == nullptr || registry.Packages == nullptr)
        return 0;
    // Taken before any handler runs: `this` may be freed by one, and is only compared after.
    const bool fromClient = IsClient();
    TDynBPLBase* const caller = this;
    const std::string text = ServiceText;
    const Detail::TDispatchScope dispatch(__builtin_frame_address(0));
    // The count stops at its largest value rather than turning negative.
    const auto answered = [&count] {
        if (count < std::numeric_limits<std::int16_t>::max())
            ++count;
    };
    if (fromClient && OfferCall(caller, registry.Server, text, Subject)) {
        answered();
        if (!All)
            return count;
    }
    Detail::ForEachRegisteredClient([&](TDynBPLBase* client) {
        if (!OfferCall(caller, client, text, Subject))
            return false;
        answered();
        return !All;
    });
    return count;
}

} // namespace Tavik
