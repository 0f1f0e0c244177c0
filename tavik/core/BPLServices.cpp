// Service calls: the pattern rule, offering a call to one component, and the walk
// that offers it across the registry.
#include <tavik/core/BPLBase.h>

#include <tavik/core/BPLBase_p.h>
#include <tavik/core/RegistryWalk_p.h>
#include <tavik/platform/base/SysUtils.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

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

// A service text as every offer of one call reads it: its case-folded hash for the exact
// look-up, and its parts up to the first empty one (the parts the pattern rule compares).
class TCallText {
public:
    explicit TCallText(const std::string& text) : Text(text), Hash(FoldedHash(text)) {
        std::string_view rest = text;
        for (std::string_view part = CutPart(rest); !part.empty(); part = CutPart(rest)) {
            if (FCount < InlineParts)
                FInline[FCount] = part;
            else {
                if (FMore.empty())
                    FMore.assign(FInline, FInline + InlineParts);
                FMore.push_back(part);
            }
            ++FCount;
        }
    }
    std::size_t Count() const { return FCount; }
    const std::string_view* Parts() const { return FMore.empty() ? FInline : FMore.data(); }

    const std::string& Text;
    const std::size_t Hash;

private:
    static constexpr std::size_t InlineParts = 8;
    std::string_view FInline[InlineParts];
    std::vector<std::string_view> FMore;
    std::size_t FCount = 0;
};

} // namespace

// A component's Services in the form the walk reads: each entry's case-folded hash, and
// each entry split into its parts, over a copy of the entries' bytes. Made anew when the
// list's ChangeCount moved since, so that a call pays one comparison for it.
struct Detail::TPreparedServices {
    struct TPart {
        std::uint32_t Offset;
        std::uint32_t Size;
        bool Star;
    };
    std::uint64_t MadeAt = 0;
    std::vector<std::size_t> Hashes;
    /// Entry j's parts are Parts[Begin[j]] .. Parts[Begin[j + 1] - 1]; none for an empty entry.
    std::vector<std::uint32_t> Begin;
    std::vector<TPart> Parts;
    std::string Bytes;
    /// Where entry j's text starts in Bytes, and how long it is.
    std::vector<TPart> Entries;

    void Make(const TStringList& services) {
        const int count = services.Count();
        Hashes.clear();
        Begin.clear();
        Parts.clear();
        Bytes.clear();
        Entries.clear();
        for (int j = 0; j < count; ++j) {
            const std::string& entry = services.Strings(j);
            const auto offset = static_cast<std::uint32_t>(Bytes.size());
            Bytes += entry;
            Entries.push_back({offset, static_cast<std::uint32_t>(entry.size()), false});
            Hashes.push_back(FoldedHash(entry));
            Begin.push_back(static_cast<std::uint32_t>(Parts.size()));
            if (entry.empty())
                continue;
            std::size_t start = 0;
            for (;;) {
                const std::size_t stop = entry.find('.', start);
                const std::size_t end = stop == std::string::npos ? entry.size() : stop;
                Parts.push_back({static_cast<std::uint32_t>(offset + start),
                                 static_cast<std::uint32_t>(end - start),
                                 end - start == 1 && entry[start] == '*'});
                if (stop == std::string::npos)
                    break;
                start = stop + 1;
            }
        }
        Begin.push_back(static_cast<std::uint32_t>(Parts.size()));
        MadeAt = services.ChangeCount();
    }

    /// The position of the first entry equal to the text without regard to case, or -1.
    int FindExact(const TCallText& text) const {
        const std::size_t count = Hashes.size();
        const std::size_t* hashes = Hashes.data();
        for (std::size_t j = 0; j < count; ++j)
            if (hashes[j] == text.Hash &&
                AnsiSameText(std::string_view(Bytes.data() + Entries[j].Offset, Entries[j].Size), text.Text))
                return static_cast<int>(j);
        return -1;
    }

    /// The pattern rule on entry j: the text's parts against the entry's, "*" for any one;
    /// an entry with fewer parts than the text never matches, one with more may.
    bool Matches(std::size_t j, const TCallText& text) const {
        const std::size_t first = Begin[j];
        const std::size_t parts = Begin[j + 1] - first;
        const std::size_t count = text.Count();
        if (count == 0 || parts < count)
            return false;
        const TPart* pattern = Parts.data() + first;
        const std::string_view* t = text.Parts();
        for (std::size_t i = 0; i < count; ++i) {
            if (pattern[i].Star)
                continue;
            if (pattern[i].Size != t[i].size() ||
                std::char_traits<char>::compare(Bytes.data() + pattern[i].Offset, t[i].data(), t[i].size()) !=
                    0)
                return false;
        }
        return true;
    }
};

void Detail::FreePreparedServices(TPreparedServices* prepared) {
    delete prepared;
}

namespace {

// The prepared form of `target`'s Services, made anew when the list changed.
Detail::TPreparedServices& PreparedServices(Detail::TPreparedServices*& slot, const TStringList& services) {
    if (slot == nullptr) {
        slot = new Detail::TPreparedServices;
        slot->Make(services);
    } else if (slot->MadeAt != services.ChangeCount())
        slot->Make(services);
    return *slot;
}

// Runs the service handler of `target` for its entry `number`: the one bound to that entry,
// else OnServiceCall; an error it raises is noted with its name.
void RunServiceHandler(TDynBPLBase* caller, TDynBPLBase* target, const std::string& serviceText, int number,
                       TObject* subject, bool& handled) {
    // Held for the call: the handler may rebind its own entry.
    const std::shared_ptr<Detail::TServiceBinding> binding =
        target->HasServiceHandlers() ? Detail::TServiceBindings::Find(*target, number) : nullptr;
    try {
        if (binding)
            Detail::RunServiceBinding(*binding, *target, caller, serviceText, number, subject, handled);
        else if (target->OnServiceCall)
            target->OnServiceCall(caller, serviceText, number, subject, handled);
    } catch (...) {
        Detail::Registry.NoteHandlerFailure(binding ? "OnService" : "OnServiceCall", target);
        throw;
    }
}

// InternalCallService on a service text the caller holds for the whole call. `caller` is
// only compared, never read, unless it is the target itself: a handler may have freed it.
bool OfferCall(TDynBPLBase* caller, TDynBPLBase* target, const TCallText& call, TObject* subject,
               Detail::TPreparedServices*& slot) {
    if (target == caller && !target->SelfService())
        return false;
    if (!target->OnServiceCall && !target->HasServiceHandlers())
        return false;
    const TStringList& services = target->Services();
    int count = services.Count();
    if (count == 0)
        return false;
    bool handled = false;
    const Detail::TPreparedServices* prepared = &PreparedServices(slot, services);
    if (const int exact = prepared->FindExact(call); exact >= 0) {
        RunServiceHandler(caller, target, call.Text, exact, subject, handled);
        return handled;
    }
    const std::uint64_t generation = Detail::Registry.DestroyGeneration;
    for (int j = 0; j < count; ++j) {
        // A handler that edited the list leaves the prepared form behind it: the rest of
        // the scan reads the list itself, as it stands.
        const bool match = prepared != nullptr && prepared->MadeAt == services.ChangeCount()
                               ? prepared->Matches(static_cast<std::size_t>(j), call)
                               : PartsMatch(call.Text, services.Strings(j));
        if (!match)
            continue;
        RunServiceHandler(caller, target, call.Text, j, subject, handled);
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
    return OfferCall(this, Target, TCallText(text), Subject, Target->FPreparedServices);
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
    const TCallText call(text);
    const Detail::TDispatchScope dispatch(__builtin_frame_address(0));
    // The count stops at its largest value rather than turning negative.
    const auto answered = [&count] {
        if (count < std::numeric_limits<std::int16_t>::max())
            ++count;
    };
    if (fromClient && OfferCall(caller, registry.Server, call, Subject, registry.Server->FPreparedServices)) {
        answered();
        if (!All)
            return count;
    }
    Detail::ForEachRegisteredClient([&](TDynBPLBase* client) {
        if (!OfferCall(caller, client, call, Subject, client->FPreparedServices))
            return false;
        answered();
        return !All;
    });
    return count;
}

} // namespace Tavik
