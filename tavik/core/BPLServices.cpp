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

// Cuts the first part and its full stop off `text`.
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

// Hands `take` each part of `text` up to the first empty one, the parts the pattern rule
// compares. A pattern ends there as a service text does: its empty part could only meet a
// part of the service text, which is never empty, and so never match it.
template <class F> void ForEachPart(std::string_view text, F&& take) {
    for (std::string_view part = CutPart(text); !part.empty(); part = CutPart(text))
        take(part);
}

// True while `target` may still be read after handlers have run. A handler that breaks
// the rule can free components; the destroy generation tells cheaply whether any went,
// and only then is the target looked up again. A target that is not in the registry
// (a direct offer to an unattached component) cannot be proven alive, so it counts as gone.
bool StillThere(const TDynBPLBase* target, std::uint64_t generation) {
    return generation == Detail::Registry.DestroyGeneration || Detail::IsInRegistry(target);
}

// The parts of a service text, as views into the text, for the pattern rule.
class TTextParts {
public:
    explicit TTextParts(std::string_view text) {
        ForEachPart(text, [this](std::string_view part) {
            if (FCount < InlineParts)
                FInline[FCount] = part;
            else {
                if (FMore.empty())
                    FMore.assign(FInline, FInline + InlineParts);
                FMore.push_back(part);
            }
            ++FCount;
        });
    }
    std::size_t Count() const { return FCount; }
    const std::string_view* Parts() const { return FMore.empty() ? FInline : FMore.data(); }

private:
    static constexpr std::size_t InlineParts = 8;
    std::string_view FInline[InlineParts];
    std::vector<std::string_view> FMore;
    std::size_t FCount = 0;
};

// A service text as every offer of one call reads it: its case-folded hash for the exact
// look-up, and its parts for the pattern rule.
struct TCallText {
    explicit TCallText(const std::string& text) : Text(text), Hash(FoldedHash(text)), Parts(text) {}

    const std::string& Text;
    const std::size_t Hash;
    const TTextParts Parts;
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
    /// Entry j's parts are Parts[Begin[j]] .. Parts[Begin[j + 1] - 1]; none for an empty
    /// entry or one that begins with a full stop.
    std::vector<std::uint32_t> Begin = {0};
    std::vector<TPart> Parts;
    std::string Bytes;
    /// Where entry j's text starts in Bytes, and how long it is.
    std::vector<TPart> Entries;

    void Make(const TStringList& services) {
        const int count = services.Count();
        Hashes.clear();
        Begin.assign(1, 0);
        Parts.clear();
        Bytes.clear();
        Entries.clear();
        // Sized at once rather than grown entry by entry, which leaves the arrays that
        // every call reads scattered among the freed ones they grew out of.
        Hashes.reserve(count);
        Begin.reserve(count + 1);
        Entries.reserve(count);
        for (int j = 0; j < count; ++j)
            Add(services.Strings(j));
        MadeAt = services.ChangeCount();
    }

    /// Appends `entry` as the next entry.
    void Add(std::string_view entry) {
        const auto offset = static_cast<std::uint32_t>(Bytes.size());
        Bytes += entry;
        Entries.push_back({offset, static_cast<std::uint32_t>(entry.size()), false});
        Hashes.push_back(FoldedHash(entry));
        ForEachPart(entry, [&](std::string_view part) {
            Parts.push_back({static_cast<std::uint32_t>(offset + (part.data() - entry.data())),
                             static_cast<std::uint32_t>(part.size()), part == "*"});
        });
        Begin.push_back(static_cast<std::uint32_t>(Parts.size()));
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
    bool Matches(std::size_t j, const TTextParts& text) const {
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
    // The same object for as long as the target lives; a nested call may make it anew.
    Detail::TPreparedServices& prepared = PreparedServices(slot, services);
    if (const int exact = prepared.FindExact(call); exact >= 0) {
        RunServiceHandler(caller, target, call.Text, exact, subject, handled);
        return handled;
    }
    const std::uint64_t generation = Detail::Registry.DestroyGeneration;
    for (int j = 0; j < count; ++j) {
        // Prepared anew after a handler edited the list: the rest of the scan reads the
        // list as it stands.
        if (prepared.MadeAt != services.ChangeCount())
            prepared.Make(services);
        if (!prepared.Matches(static_cast<std::size_t>(j), call.Parts))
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
    // The pattern prepared as one entry of a list, the text split as a call splits it.
    Detail::TPreparedServices pattern;
    pattern.Add(Pattern);
    return pattern.Matches(0, TTextParts(ServiceText));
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
    // Packages that load on first use and declare a service the text matches load before
    // the walk starts (from inside a handler they count as not there).
    if (registry.StandIns != nullptr && registry.ActivateForCall != nullptr)
        registry.ActivateForCall(text);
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
