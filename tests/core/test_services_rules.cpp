// The pattern rule, the splitting of service texts, and the offer of a call to one
// component: exact look-up first, then one handler run per matching pattern entry.
#include "tests/support/CaseNames.h"
#include <tavik/core/BPLBase.h>
#include <tavik/core/BPLClient.h>
#include <tavik/platform/base/SysUtils.h>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

using namespace Tavik;

namespace {

using TavikTest::CaseName;
using TavikTest::PrintTo;

// One row of the pattern rule, used by both tests of ServiceMatchesRule. Name goes to CaseName for
// the test's name, so a new row needs one that no other row has.
struct MatchCase {
    const char* Name;
    const char* ServiceText;
    const char* Pattern;
    // The answer of ServiceMatches alone. A call may still reach the handler where this is false,
    // because the exact look-up ignores letter case and the rule does not.
    bool Expected;
};

class ServiceMatchesRule : public ::testing::TestWithParam<MatchCase> {};

TEST_P(ServiceMatchesRule, ComparesPartByPart) {
    const MatchCase& c = GetParam();
    // The text comes first and the pattern second, and the order matters: "File" against
    // "File.Open" holds, while "File.Open" against "File" does not.
    EXPECT_EQ(TDynBPLBase::ServiceMatches(c.ServiceText, c.Pattern), c.Expected)
        << "service text \"" << c.ServiceText << "\", pattern \"" << c.Pattern << "\"";
}

// The same rule decides a call: a target whose only entry is the pattern runs its handler
// when the rule holds, or when the exact look-up, which ignores letter case, finds the entry
// before any pattern is tried.
TEST_P(ServiceMatchesRule, DecidesWhetherACallReachesTheHandler) {
    const MatchCase& c = GetParam();
    // Both clients are made without an owner, so the unique_ptr alone frees them.
    std::unique_ptr<TDynBPLClient> caller(new TDynBPLClient(nullptr));
    std::unique_ptr<TDynBPLClient> target(new TDynBPLClient(nullptr));
    target->SetServices(TStringList{c.Pattern});
    std::vector<int> numbers;
    target->OnServiceCall = [&numbers](TObject*, const std::string&, std::int32_t number, TObject*,
                                       bool& handled) {
        numbers.push_back(number);
        handled = true;
    };
    // The two conditions disagree in one row, LetterCaseCounts: "File.Open" against "file.open"
    // fails the rule, yet AnsiSameText finds them equal, so the handler is expected to run.
    const bool reached = c.Expected || AnsiSameText(c.ServiceText, c.Pattern);
    EXPECT_EQ(caller->InternalCallService(target.get(), c.ServiceText, nullptr), reached)
        << "service text \"" << c.ServiceText << "\", pattern \"" << c.Pattern << "\"";
    // The list {0} holds one element, the position of the target's only entry; it is not a list of
    // length zero. A handler run twice would fail here even though the call's result is right.
    EXPECT_EQ(numbers, reached ? std::vector<int>{0} : std::vector<int>{});
}

// The text decides how many parts are compared. "File" against "File.Open" holds after one part,
// whereas "File.Open.Recent" against "File.*" fails because its third part has nothing to meet. An
// empty part ends the text, so "File..Open" is compared as "File" alone. A text with no first part
// matches none of the patterns tried, although it leaves no part to compare.
INSTANTIATE_TEST_SUITE_P(
    Table, ServiceMatchesRule,
    ::testing::Values(MatchCase{"EveryPartEqual", "File.Open", "File.Open", true},
                      MatchCase{"StarTakesAPart", "File.Open", "File.*", true},
                      MatchCase{"EachStarTakesOnePart", "File.Open", "*.*", true},
                      MatchCase{"SecondPartMeetsNoStar", "File.Open", "*", false},
                      MatchCase{"SecondPartMeetsNoPart", "File.Open", "File", false},
                      MatchCase{"LetterCaseCounts", "File.Open", "file.open", false},
                      MatchCase{"StarInsideAPartIsOrdinary", "File.Open", "F*.Open", false},
                      MatchCase{"PatternPartsBeyondTheTextAreNotExamined", "File", "File.Open", true},
                      MatchCase{"StarFirstThenPartsBeyondTheText", "File", "*.Open", true},
                      MatchCase{"TextLongerThanThePattern", "File.Open.Recent", "File.*", false},
                      MatchCase{"StarInTheTextIsAnOrdinaryPart", "File.*", "File.Open", false},
                      MatchCase{"StarAgainstStarIsEqual", "File.*", "File.*", true},
                      MatchCase{"TrailingFullStopIgnored", "File.", "File", true},
                      MatchCase{"EmptyPartEndsTheText", "File..Open", "File.Save", true},
                      MatchCase{"TextWithAnEmptyFirstPart", ".Open", "*.Open", false},
                      MatchCase{"EmptyText", "", "*", false},
                      MatchCase{"EmptyPattern", "File.Open", "", false},
                      // "*" takes exactly one non-empty part.
                      MatchCase{"EmptyPartEndsTheTextBeforeAStar", "File..Open", "File.*.Open", true},
                      MatchCase{"EmptyPatternPartMeetsAPart", "File.Open", "File..Open", false},
                      MatchCase{"PatternWithAnEmptyFirstPart", "File.Open", ".Open", false},
                      MatchCase{"OneStarTextAgainstStar", "*", "*", true},
                      MatchCase{"OneStarTextIsNoWildcard", "*", "File", false},
                      MatchCase{"LongPatternMatchesAsFarAsTheTextGoes", "File.Open", "*.Open.Extra.Parts",
                                true},
                      MatchCase{"PatternPartShorterThanTheTextPart", "File.Open", "File.Ope", false},
                      MatchCase{"PatternPartLongerThanTheTextPart", "File.Ope", "File.Open", false}),
    CaseName());

struct TokensCase {
    const char* Text;
    std::vector<std::string> Parts;
};

// GoogleTest finds this overload through the type's namespace, so it must stay beside the struct.
// This table passes no CaseName, which makes the printed text the way to tell a failing row from
// its neighbours.
void PrintTo(const TokensCase& c, std::ostream* os) {
    *os << '"' << c.Text << '"';
}

class GetTokensRule : public ::testing::TestWithParam<TokensCase> {};

TEST_P(GetTokensRule, ReplacesTheListByThePartsUpToTheFirstEmptyOne) {
    const TokensCase& c = GetParam();
    // The list starts with entries so that the rows expecting no parts, ".a" and the empty text,
    // prove that GetTokens empties it. With an empty list to begin with, a version that only
    // appended would pass too.
    TStringList tokens{"left", "over"};
    TDynBPLBase::GetTokens(c.Text, tokens);
    EXPECT_EQ(tokens.ToVector(), c.Parts) << "text \"" << c.Text << "\"";
}

// "a..b" gives only "a": the part after the empty one is dropped, not moved up. The full stop at
// the end of "a.b." adds no empty third part.
INSTANTIATE_TEST_SUITE_P(Table, GetTokensRule,
                         ::testing::Values(TokensCase{"a.b.c", {"a", "b", "c"}}, TokensCase{"a..b", {"a"}},
                                           TokensCase{".a", {}}, TokensCase{"a.b.", {"a", "b"}},
                                           TokensCase{"", {}}, TokensCase{"one", {"one"}}));

struct NextTokenCase {
    const char* Text;
    // Results of successive calls, then what is left of the text after the last.
    std::vector<std::string> Results;
    // Depends on the number of calls as well as on Text: "File.Open" leaves "Open" after one call
    // and nothing after two or more.
    const char* Rest;
};

void PrintTo(const NextTokenCase& c, std::ostream* os) {
    *os << '"' << c.Text << "\" x" << c.Results.size();
}

class NextTokenRule : public ::testing::TestWithParam<NextTokenCase> {};

// Unlike GetTokens, NextToken does not stop at an empty part. Three calls on "File..Open" return
// "File", an empty string and "Open", so an empty result alone does not mean that the text is used
// up.
TEST_P(NextTokenRule, CutsOnePartAndItsFullStopPerCall) {
    const NextTokenCase& c = GetParam();
    // NextToken shortens the string it is given, so the row's text is copied into one that lives
    // across the calls.
    std::string text = c.Text;
    std::vector<std::string> results;
    // The length of the expected list sets the number of calls. Rows with extra empty strings at
    // the end therefore go on calling after the text has run out, and expect empty results and an
    // empty rest.
    for (std::size_t i = 0; i < c.Results.size(); ++i)
        results.push_back(TDynBPLBase::NextToken(text));
    EXPECT_EQ(results, c.Results) << "text \"" << c.Text << "\"";
    EXPECT_EQ(text, c.Rest);
}

// For ".Open" the first call returns an empty string but leaves "Open" behind. For "File.Open."
// the second call already takes the last full stop, so the third finds an empty text.
INSTANTIATE_TEST_SUITE_P(Table, NextTokenRule,
                         ::testing::Values(NextTokenCase{"File.Open", {"File"}, "Open"},
                                           NextTokenCase{"File.Open", {"File", "Open", "", ""}, ""},
                                           NextTokenCase{".Open", {"", "Open"}, ""},
                                           NextTokenCase{"File.Open.", {"File", "Open", ""}, ""},
                                           NextTokenCase{"File..Open", {"File", "", "Open"}, ""},
                                           NextTokenCase{"", {"", ""}, ""}));

// A target whose handler records each run and reports the call handled on the run given.
struct Recorded {
    // The five lists grow together, one element per run, so index i describes the same run in each
    // of them.
    std::vector<int> Numbers;
    std::vector<TObject*> Senders;
    std::vector<std::string> Texts;
    std::vector<TObject*> Subjects;
    // The value of handled as the handler received it, before it wrote its own answer.
    std::vector<bool> HandledOnEntry;
};

// The handler keeps a reference to log, so log must outlive every call made to the target. The run
// to handle on is copied.
void Record(TDynBPLBase& target, Recorded& log, int handleOnRun) {
    target.OnServiceCall = [&log, handleOnRun](TObject* sender, const std::string& text, std::int32_t number,
                                               TObject* subject, bool& handled) {
        // This must come before the assignment at the end, or the list would hold the handler's
        // own answer.
        log.HandledOnEntry.push_back(handled);
        log.Numbers.push_back(number);
        log.Senders.push_back(sender);
        log.Texts.push_back(text);
        log.Subjects.push_back(subject);
        // Numbers already contains the current run, so its size is the 1-based run number. With
        // handleOnRun 2, the first run compares 1 with 2 and reports false, the second compares 2
        // with 2 and reports true.
        handled = static_cast<int>(log.Numbers.size()) == handleOnRun;
    };
}

// Run numbers start at 1, so a negative value equals none of them and the handler declines each
// time.
constexpr int Never = -1;

struct OfferCase {
    const char* ServiceText;
    int HandleOnRun; // 1-based run that sets handled, or Never
    // The positions in the target's Services for which the handler is expected to run, in order;
    // empty when no entry fits.
    std::vector<int> Numbers;
    bool Result;
};

void PrintTo(const OfferCase& c, std::ostream* os) {
    *os << '"' << c.ServiceText << "\" handled on run " << c.HandleOnRun;
}

class InternalCallServiceRule : public ::testing::TestWithParam<OfferCase> {};

TEST_P(InternalCallServiceRule, TriesTheExactEntryFirstThenEveryMatchingPattern) {
    const OfferCase& c = GetParam();
    std::unique_ptr<TDynBPLClient> caller(new TDynBPLClient(nullptr));
    std::unique_ptr<TDynBPLClient> target(new TDynBPLClient(nullptr));
    // The order fixes the numbers in the table. "File.Save" fits only entry 0 and "Edit.Open" only
    // entry 2. "File" has no equal entry but fits all three patterns, since its single part meets
    // "File" or "*" and the rest is not examined.
    target->SetServices(TStringList{"File.*", "File.Open", "*.Open"});
    Recorded log;
    Record(*target, log, c.HandleOnRun);
    TObject subject;

    EXPECT_EQ(caller->InternalCallService(target.get(), c.ServiceText, &subject), c.Result);
    EXPECT_EQ(log.Numbers, c.Numbers) << "service text \"" << c.ServiceText << "\"";
    for (std::size_t i = 0; i < log.Numbers.size(); ++i) {
        EXPECT_EQ(log.Senders[i], caller.get());
        EXPECT_EQ(log.Texts[i], c.ServiceText);
        EXPECT_EQ(log.Subjects[i], &subject);
        // The flag is false at the start of each run, including later runs of the same scan, so a
        // handler that leaves it alone declines the call.
        EXPECT_FALSE(log.HandledOnEntry[i]);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, InternalCallServiceRule,
                         ::testing::Values(
                             // The exact entry is the only one tried, handled or not.
                             OfferCase{"File.Open", Never, {1}, false}, OfferCase{"File.Open", 1, {1}, true},
                             OfferCase{"file.open", Never, {1}, false}, OfferCase{"FILE.OPEN", 1, {1}, true},
                             OfferCase{"File.Save", Never, {0}, false}, OfferCase{"File.Save", 1, {0}, true},
                             OfferCase{"Edit.Open", Never, {2}, false}, OfferCase{"Edit.Open", 1, {2}, true},
                             // Every entry matches: one run each, until one sets handled.
                             OfferCase{"File", Never, {0, 1, 2}, false}, OfferCase{"File", 1, {0}, true},
                             OfferCase{"File", 2, {0, 1}, true}, OfferCase{"File", 3, {0, 1, 2}, true},
                             // No exact entry, and the pattern scan respects letter case.
                             OfferCase{"FILE.SAVE", Never, {}, false},
                             OfferCase{"Edit.Save", Never, {}, false}, OfferCase{"", Never, {}, false}));

// The exact look-up finds the first equal entry, also when a pattern before it would match.
TEST(InternalCallService, ExactLookUpTakesTheFirstEqualEntry) {
    std::unique_ptr<TDynBPLClient> caller(new TDynBPLClient(nullptr));
    std::unique_ptr<TDynBPLClient> target(new TDynBPLClient(nullptr));
    // "edit.copy" equals entries 1 and 2 when case is ignored, and "*.*" at 0 would match as a
    // pattern. The single run with 1 shows that the first equal entry wins and that declining it
    // starts no pattern scan.
    target->SetServices(TStringList{"*.*", "Edit.Copy", "EDIT.COPY"});
    Recorded log;
    Record(*target, log, Never);
    caller->InternalCallService(target.get(), "edit.copy", nullptr);
    EXPECT_EQ(log.Numbers, (std::vector<int>{1}));
    EXPECT_EQ(log.Subjects, (std::vector<TObject*>{nullptr}));
}

TEST(InternalCallService, DuplicatePatternEntriesRunTheHandlerOncePerEntry) {
    std::unique_ptr<TDynBPLClient> caller(new TDynBPLClient(nullptr));
    std::unique_ptr<TDynBPLClient> target(new TDynBPLClient(nullptr));
    // Equal entries keep their own positions: "View.Zoom" runs with 0 and then 2. Looking the
    // number up again by the entry's text would give 0 twice. The handler has to decline, or the
    // scan would end after the first run.
    target->SetServices(TStringList{"View.*", "Edit.*", "View.*"});
    Recorded log;
    Record(*target, log, Never);
    caller->InternalCallService(target.get(), "View.Zoom", nullptr);
    EXPECT_EQ(log.Numbers, (std::vector<int>{0, 2}));
}

struct SelfCase {
    const char* Name;
    bool SelfService;
    bool HasHandler;
    bool Self;
    bool Runs;
};

class InternalCallServiceGate : public ::testing::TestWithParam<SelfCase> {};

TEST_P(InternalCallServiceGate, RunsTheHandlerOnlyWhenAllowed) {
    const SelfCase& c = GetParam();
    std::unique_ptr<TDynBPLClient> caller(new TDynBPLClient(nullptr));
    std::unique_ptr<TDynBPLClient> other(new TDynBPLClient(nullptr));
    // In the self cases caller and target are one object, so the settings below go to the caller
    // itself.
    TDynBPLClient* target = c.Self ? caller.get() : other.get();
    target->SetServices(TStringList{"Tool.Run"});
    target->SetSelfService(c.SelfService);
    Recorded log;
    // Without this call OnServiceCall stays unassigned, and the offer must return false even to
    // another component.
    if (c.HasHandler)
        Record(*target, log, 1);
    // The handler reports handled on its first run, so the result is true exactly when it ran, and
    // one expected value serves both checks.
    EXPECT_EQ(caller->InternalCallService(target, "Tool.Run", nullptr), c.Runs);
    EXPECT_EQ(log.Numbers.size(), c.Runs ? 1U : 0U);
}

INSTANTIATE_TEST_SUITE_P(Cases, InternalCallServiceGate,
                         ::testing::Values(SelfCase{"SelfWithoutSelfService", false, true, true, false},
                                           SelfCase{"SelfWithSelfService", true, true, true, true},
                                           SelfCase{"OtherWithoutSelfService", false, true, false, true},
                                           SelfCase{"OtherWithoutHandler", true, false, false, false},
                                           SelfCase{"SelfWithoutHandler", true, false, true, false}),
                         CaseName());

TEST(InternalCallService, TargetWithoutServicesIsNeverRun) {
    std::unique_ptr<TDynBPLClient> caller(new TDynBPLClient(nullptr));
    std::unique_ptr<TDynBPLClient> target(new TDynBPLClient(nullptr));
    Recorded log;
    // The handler would accept on its first run, so a false result cannot come from a handler that
    // ran and declined.
    Record(*target, log, 1);
    EXPECT_FALSE(caller->InternalCallService(target.get(), "Anything", nullptr));
    // A null target is an allowed argument: the call returns false and raises nothing.
    EXPECT_FALSE(caller->InternalCallService(nullptr, "Anything", nullptr));
    EXPECT_TRUE(log.Numbers.empty());
}

// The handler gets the text as the caller passed it even when the caller took it from the
// very list the handler empties.
TEST(InternalCallService, TextTakenFromTheTargetsOwnListSurvivesTheHandlerClearingIt) {
    std::unique_ptr<TDynBPLClient> caller(new TDynBPLClient(nullptr));
    std::unique_ptr<TDynBPLClient> target(new TDynBPLClient(nullptr));
    // The second entry has 38 characters, more than common std::string implementations keep inside
    // the object, so clearing the list really releases its memory. The first entry has four parts
    // and does not match the six of the text.
    target->SetServices(TStringList{"Long.Service.Name.*", "Long.Service.Name.Beyond.Small.Strings"});
    std::vector<std::string> seen;
    target->OnServiceCall = [&](TObject*, const std::string& text, std::int32_t, TObject*, bool&) {
        // The list is cleared before text is read; in the other order the test would pass even if
        // text still referred to the freed entry.
        target->Services().Clear();
        seen.push_back(text);
    };
    // Held by reference on purpose: a copy made here would survive the clearing and hide the case
    // under test. It must not be read after the call, when the entry is gone.
    const std::string& text = target->Services().Strings(1);
    caller->InternalCallService(target.get(), text, nullptr);
    EXPECT_EQ(seen, (std::vector<std::string>{"Long.Service.Name.Beyond.Small.Strings"}));
}

} // namespace
