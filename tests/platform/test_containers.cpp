#include <tavik/platform/containers/Classes.h>

#include <gtest/gtest.h>

#include <vector>

#include <memory>

using namespace Tavik;

namespace {

TEST(Bits, OpenBitIsTheLowestClearBit) {
    struct Case {
        std::vector<int> Set;
        std::vector<int> Clear;
        int Open;
        int Size;
    };
    const Case cases[] = {
        {{}, {}, 0, 0},  {{0}, {}, 1, 1},        {{0, 1, 2}, {}, 3, 3}, {{0, 1, 2}, {1}, 1, 3},
        {{5}, {}, 0, 6}, {{0, 1}, {0, 1}, 0, 2}, {{0}, {7}, 1, 1}, // clearing beyond the size changes nothing
    };
    for (const auto& c : cases) {
        TBits bits;
        for (int i : c.Set)
            bits.Set(i, true);
        for (int i : c.Clear)
            bits.Set(i, false);
        EXPECT_EQ(bits.OpenBit(), c.Open);
        EXPECT_EQ(bits.Size(), c.Size);
    }
    TBits bits;
    EXPECT_THROW(bits.Get(0), EListError);
    EXPECT_THROW(bits.Set(-1, true), EListError);
}

TEST(List, IndexErrorsNameTheIndex) {
    TList list;
    int a = 0, b = 0, c = 0;
    list.Add(&a);
    list.Add(&b);
    list.Add(&c);
    list.Move(0, 2);
    EXPECT_EQ(list.Get(0), &b);
    EXPECT_EQ(list.Get(2), &a);
    EXPECT_EQ(list.IndexOf(&c), 1);
    EXPECT_EQ(list.Remove(&c), 1);
    EXPECT_EQ(list.Remove(&c), -1);
    try {
        list.Get(5);
        FAIL();
    } catch (const EListError& e) {
        EXPECT_STREQ(e.what(), "List index out of bounds (5)");
    }
    EXPECT_THROW(list.Delete(-1), EListError);
    EXPECT_THROW(list.Insert(3, &a), EListError);
}

TEST(StringList, KeepsOrderAndDuplicatesAndLooksUpWithoutCase) {
    TStringList list{"File.Open", "Edit.*", "file.open"};
    EXPECT_EQ(list.IndexOf("FILE.OPEN"), 0);
    EXPECT_EQ(list.IndexOf("edit.*"), 1);
    EXPECT_EQ(list.IndexOf("Edit"), -1);
    EXPECT_EQ(list.Count(), 3);

    TObject marker;
    list.PutObject(1, &marker);
    list.Move(1, 2);
    EXPECT_EQ(list[2], "Edit.*");
    EXPECT_EQ(list.Objects(2), &marker);
    EXPECT_EQ(list.IndexOfObject(&marker), 2);

    TStringList copy;
    copy.Add("old");
    copy.Assign(&list);
    EXPECT_EQ(copy, list);
    copy.Delete(0);
    EXPECT_EQ(list.Count(), 3); // a copy, not a share
    EXPECT_THROW(copy.Strings(2), EListError);

    TComponent notAList(nullptr);
    EXPECT_THROW(copy.Assign(&notAList), EConvertError);
}

TEST(StringList, TextRoundTrip) {
    TStringList list;
    list.SetText("a\r\nb\nc\rd");
    EXPECT_EQ(list.ToVector(), (std::vector<std::string>{"a", "b", "c", "d"}));
    EXPECT_EQ(list.Text(), "a\nb\nc\nd\n");
}

// Name=Value lines: the first "=" splits, names ignore case, lines without "=" have no name.
TEST(StringList, ReadsNameValueLines) {
    const TStringList list{"plain", "A=1", "Url=a=b", "=anonymous", "a=second", "Empty="};
    struct TLine {
        const char* Name;
        const char* Value;
    };
    const TLine lines[] = {{"", ""},          {"A", "1"},      {"Url", "a=b"},
                           {"", "anonymous"}, {"a", "second"}, {"Empty", ""}};
    ASSERT_EQ(list.Count(), static_cast<int>(std::size(lines)));
    for (int i = 0; i < list.Count(); ++i) {
        SCOPED_TRACE(list[i]);
        EXPECT_EQ(list.Names(i), lines[i].Name);
        EXPECT_EQ(list.ValueFromIndex(i), lines[i].Value);
    }

    struct TLookUp {
        const char* Name;
        int Index;
        const char* Value;
    };
    const TLookUp lookUps[] = {
        {"a", 1, "1"},        // the first of two lines of that name, in another case
        {"URL", 2, "a=b"},    // the value keeps the "=" after the first
        {"", 3, "anonymous"}, // "" finds the line that starts with "=", not the one without "="
        {"plain", -1, ""},    // a line without "=" is no name
        {"empty", 5, ""},     // a value may be empty
        {"Url=a", -1, ""},    // the name ends at the first "="
        {"missing", -1, ""},
    };
    for (const TLookUp& l : lookUps) {
        SCOPED_TRACE(l.Name);
        EXPECT_EQ(list.IndexOfName(l.Name), l.Index);
        EXPECT_EQ(list.Values(l.Name), l.Value);
    }

    for (const int index : {-1, 6}) {
        EXPECT_THROW(list.Names(index), EListError);
        EXPECT_THROW(list.ValueFromIndex(index), EListError);
    }
}

TEST(StringList, SetValueReplacesAppendsAndDeletes) {
    TObject marker;
    TStringList list{"plain", "A=1", "B=2", "a=3"};
    list.PutObject(1, &marker);

    list.SetValue("a", "one"); // the first line of that name keeps its place, its object and its other lines
    list.SetValue("C", "x=y"); // appended
    list.SetValue("B", "");    // deleted
    list.SetValue("D", "");    // nothing to delete
    EXPECT_EQ(list.ToVector(), (std::vector<std::string>{"plain", "a=one", "a=3", "C=x=y"}));
    EXPECT_EQ(list.Objects(1), &marker);

    list.SetValue("plain", "now"); // a line without "=" is no line of that name
    EXPECT_EQ(list[0], "plain");
    EXPECT_EQ(list[4], "plain=now");
}

TEST(ComponentList, DestroyedComponentsLeaveTheListAndFreeingItKeepsThemAlive) {
    auto* a = new TComponent(nullptr);
    auto* b = new TComponent(nullptr);
    auto* c = new TComponent(nullptr);
    {
        TComponentList list;
        list.Add(a);
        list.Add(b);
        list.Add(c);
        delete b;
        ASSERT_EQ(list.Count(), 2);
        EXPECT_EQ(list.Items(0), a);
        EXPECT_EQ(list.Items(1), c);
        TComponent unlisted(nullptr);
        EXPECT_EQ(list.Remove(&unlisted), -1);
        EXPECT_EQ(list.Count(), 2);
        EXPECT_EQ(list.Remove(a), 0);
        EXPECT_EQ(list.IndexOf(c), 0);
    }
    // The list is gone; the components live and are linked to nothing.
    delete a;
    delete c;
}

class Item : public TCollectionItem {
public:
    explicit Item(TCollection* c) : TCollectionItem(c) { Seen = Index(); }
    int Seen;
};

TEST(Collection, ItemsJoinAtTheEndAndLeaveWhenDestroyed) {
    TCollection collection(ItemClassOf<Item>);
    auto* first = static_cast<Item*>(collection.Add());
    auto* second = static_cast<Item*>(collection.Add());
    auto* third = new Item(&collection);
    EXPECT_EQ(first->Seen, 0);
    EXPECT_EQ(second->Seen, 1);
    EXPECT_EQ(third->Seen, 2);
    EXPECT_EQ(third->GetOwner(), &collection);
    delete second;
    EXPECT_EQ(collection.Count(), 2);
    EXPECT_EQ(third->Index(), 1);
    third->SetIndex(0);
    EXPECT_EQ(collection.GetItem(0), third);
    EXPECT_EQ(first->GetDisplayName(), "Item");
    EXPECT_THROW(collection.GetItem(2), EListError);
    // An item class without a copy operation refuses the assignment.
    EXPECT_THROW(collection.SetItem(0, first), EConvertError);
    collection.Delete(0);
    EXPECT_EQ(collection.GetItem(0), first);
}

// Every item knows its place after any mix of additions, moves and deletions, wherever
// they happen: checked against a plain vector doing the same.
TEST(Collection, EveryItemKnowsItsPlaceAfterMovesAndDeletions) {
    TCollection collection(ItemClassOf<Item>);
    std::vector<TCollectionItem*> model;
    for (int i = 0; i < 8; ++i)
        model.push_back(collection.Add());
    const auto move = [&](int from, int to) {
        collection.GetItem(from)->SetIndex(to);
        TCollectionItem* item = model[static_cast<std::size_t>(from)];
        model.erase(model.begin() + from);
        model.insert(model.begin() + to, item);
    };
    const auto remove = [&](int index) {
        collection.Delete(index);
        model.erase(model.begin() + index);
    };
    move(0, 7);
    move(6, 1);
    remove(3);
    move(2, 2);
    remove(0);
    model.push_back(collection.Add());
    remove(static_cast<int>(model.size()) - 1);
    move(4, 0);
    ASSERT_EQ(collection.Count(), static_cast<int>(model.size()));
    for (int i = 0; i < collection.Count(); ++i) {
        EXPECT_EQ(collection.GetItem(i), model[static_cast<std::size_t>(i)]) << i;
        EXPECT_EQ(model[static_cast<std::size_t>(i)]->Index(), i);
    }
    // An item that left its collection has no place.
    Item loose(nullptr);
    EXPECT_EQ(loose.Index(), -1);
}

// Every item knows its place after any mix of additions, moves and removals, wherever they
// happen: each case runs its steps on a collection and on a plain vector alike and compares
// them after every step. Removals from the front leave slots behind, which the collection
// gives back now and then: the cases cross that point, with additions and moves around it.
struct CollectionSteps {
    const char* Name;
    int Items;
    // '+' adds, 'f' / 'b' / 'm' delete the first, the last, the middle item, 'M' moves the
    // last item to the front, 'c' clears.
    const char* Steps;
};

class CollectionPlaces : public ::testing::TestWithParam<CollectionSteps> {};

TEST_P(CollectionPlaces, EveryItemKnowsItsPlaceAfterEveryStep) {
    const CollectionSteps& c = GetParam();
    TCollection collection(ItemClassOf<Item>);
    std::vector<TCollectionItem*> model;
    for (int i = 0; i < c.Items; ++i)
        model.push_back(collection.Add());
    const auto remove = [&](std::size_t index) {
        collection.Delete(static_cast<int>(index));
        model.erase(model.begin() + static_cast<std::ptrdiff_t>(index));
    };
    int step = 0;
    for (const char* s = c.Steps; *s != '\0'; ++s, ++step) {
        switch (*s) {
        case '+': {
            auto* item = static_cast<Item*>(collection.Add());
            EXPECT_EQ(item->Seen, static_cast<int>(model.size())) << "a new item's place, step " << step;
            model.push_back(item);
            break;
        }
        case 'f':
            remove(0);
            break;
        case 'b':
            remove(model.size() - 1);
            break;
        case 'm':
            remove(model.size() / 2);
            break;
        case 'M': {
            collection.GetItem(static_cast<int>(model.size()) - 1)->SetIndex(0);
            model.insert(model.begin(), model.back());
            model.pop_back();
            break;
        }
        case 'c':
            collection.Clear();
            model.clear();
            break;
        }
        ASSERT_EQ(collection.Count(), static_cast<int>(model.size())) << "step " << step;
        for (std::size_t i = 0; i < model.size(); ++i) {
            ASSERT_EQ(collection.GetItem(static_cast<int>(i)), model[i]) << "step " << step << ", item " << i;
            ASSERT_EQ(model[i]->Index(), static_cast<int>(i)) << "step " << step;
        }
        EXPECT_THROW(collection.GetItem(static_cast<int>(model.size())), EListError);
        EXPECT_THROW(collection.GetItem(-1), EListError);
    }
    // An item that left its collection has no place.
    Item loose(nullptr);
    EXPECT_EQ(loose.Index(), -1);
}

INSTANTIATE_TEST_SUITE_P(Cases, CollectionPlaces,
                         ::testing::Values(CollectionSteps{"FrontToBack", 9, "fffffffff"},
                                           CollectionSteps{"BackToFront", 6, "bbbbbb"},
                                           CollectionSteps{"FrontThenAdditions", 8, "ffff++ff+fff+fff"},
                                           CollectionSteps{"FrontThenMiddleAndBack", 10, "fffmbfMmf+fb"},
                                           CollectionSteps{"MovesAroundFrontRemovals", 8, "fMfMfM+Mfff"},
                                           CollectionSteps{"ClearAfterFrontRemovals", 6, "ff+c++f"},
                                           CollectionSteps{"MiddleOnly", 7, "mmmmmmm"}),
                         [](const ::testing::TestParamInfo<CollectionSteps>& info) {
                             return std::string(info.param.Name);
                         });

} // namespace
