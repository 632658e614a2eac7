/*
 * Exercises an array of pointers through insertion, sorting, searching, grouping and transfer. The
 * items live on the stack or in vectors that do not grow while a list points into them, and the
 * list must not free them. Results are mostly compared through Tags, which shows the order of the
 * items by their tags.
 */
#include "foundation/containers/ptr_array.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// key decides the order and tag tells items with equal keys apart, which makes the stability of a
// sort visible.
struct Item {
    int key;
    int tag;
};

// The subtraction relies on the small keys used here; its result must fit in an int.
int ByKey(const Item* a, const Item* b) { return a->key - b->key; }

std::vector<int> Tags(const PtrArray<Item>& list) {
    std::vector<int> tags;
    // A null entry shows as -1 instead of being followed.
    for (Item* item : list) tags.push_back(item ? item->tag : -1);
    return tags;
}

}  // namespace

TEST(PtrArray, InsertRemoveAndIterate) {
    Item a{1, 0}, b{2, 1}, c{3, 2};
    PtrArray<Item> list;
    list.Append(&a);
    list.InsertAt(&c, 50);  // past the end appends
    list.InsertAt(&b, 1);
    // The list goes from a, c to a, b, c and now to c, a, b, c, with the same pointer held twice.
    list.Prepend(&c);
    EXPECT_EQ(Tags(list), (std::vector<int>{2, 0, 1, 2}));
    EXPECT_EQ(list.IndexOf(&c), 0);
    // Remove takes out the first match alone, which leaves a, b, c; index 3 is then out of range.
    EXPECT_TRUE(list.Remove(&c));
    EXPECT_FALSE(list.RemoveAt(3));
    EXPECT_EQ(list.Pop(), &c);
    EXPECT_EQ(list.Get(-1), nullptr);
    EXPECT_EQ(list.Get(2), nullptr);

    // First/Next stop at the first null item even when items follow it.
    list.SetCount(4);
    list.Set(3, &c);
    int it;
    int seen = 0;
    for (Item* item = list.First(it); item; item = list.Next(it)) ++seen;
    EXPECT_EQ(seen, 2);
    list.Pack();
    EXPECT_EQ(Tags(list), (std::vector<int>{0, 1, 2}));
    EXPECT_TRUE(list.SeekIterator(it, &b));
    EXPECT_EQ(it, 1);
    // A failed search still writes the iterator, setting it to 0.
    EXPECT_FALSE(list.SeekIterator(it, nullptr));
    EXPECT_EQ(it, 0);
}

TEST(PtrArray, SortIsStableAndSearchable) {
    std::vector<Item> items = {{3, 0}, {1, 1}, {3, 2}, {2, 3}, {1, 4},
                               {3, 5}, {0, 6}, {2, 7}, {1, 8}, {3, 9}};
    PtrArray<Item> list;
    for (Item& item : items) list.Append(&item);
    list.Sort(ByKey);
    EXPECT_EQ(Tags(list), (std::vector<int>{6, 1, 4, 8, 3, 7, 0, 2, 5, 9}));
    Item key{2, -1};
    // Two items have key 2 and the search may land on either, so the key is checked and not the
    // tag.
    int found = list.BinarySearch(&key, ByKey);
    ASSERT_GE(found, 0);
    EXPECT_EQ(list[found]->key, 2);
    Item missing{5, -1};
    EXPECT_EQ(list.BinaryFind(&missing, ByKey), nullptr);

    // An equal item found goes in before it.
    Item inserted{1, 99};
    list.InsertSorted(&inserted, ByKey);
    EXPECT_EQ(list[list.IndexOf(&inserted) + 1]->key, 1);
    Item largest{9, 100};
    list.InsertSorted(&largest, ByKey);
    EXPECT_EQ(list.Last(), &largest);

    PtrArray<Item> part;
    for (int i = 0; i < 5; ++i) part.Append(&items[4 - i]);  // tags 4, 3, 2, 1, 0
    // Positions 1 to 3 hold keys 2, 3, 1 and are put in the order 1, 2, 3, so tags 3, 2, 1 become
    // 1, 3, 2.
    part.SortRange(1, 3, ByKey);
    EXPECT_EQ(Tags(part), (std::vector<int>{4, 1, 3, 2, 0}));
}

TEST(PtrArray, GroupByKeepsFirstMemberOrder) {
    std::vector<Item> items = {{1, 0}, {2, 1}, {1, 2}, {3, 3}, {2, 4}, {1, 5}};
    PtrArray<Item> list;
    for (Item& item : items) list.Append(&item);
    // The callback tells just whether two items belong together, so groups follow their first
    // members: tags 0, 2, 5, then 1, 4, then 3.
    list.GroupBy([](const Item* a, const Item* b) { return a->key == b->key; });
    EXPECT_EQ(Tags(list), (std::vector<int>{0, 2, 5, 1, 4, 3}));
}

TEST(PtrArray, PredicatesSwapsAndTransfers) {
    std::vector<Item> items = {{1, 0}, {2, 1}, {3, 2}, {4, 3}};
    PtrArray<Item> list;
    for (Item& item : items) list.Append(&item);
    auto even = [](const Item* i) { return i->key % 2 == 0; };
    EXPECT_EQ(list.FindIf(even), 1);
    // The second argument is the first index tried, so the match at 1 is passed over.
    EXPECT_EQ(list.FindIf(even, 2), 3);
    // Matches are counted from 0, so 1 asks for the second even key.
    EXPECT_EQ(list.NthIf(even, 1), &items[3]);
    EXPECT_EQ(list.NthIf(even, 2), nullptr);
    EXPECT_TRUE(list.AnyIf(even));
    list.SwapItems(&items[0], &items[3]);
    EXPECT_EQ(Tags(list), (std::vector<int>{3, 1, 2, 0}));
    list.Reverse();
    EXPECT_EQ(Tags(list), (std::vector<int>{0, 2, 1, 3}));

    PtrArray<Item> target, other;
    target.TakeAll(list);  // an empty target takes the list whole
    EXPECT_TRUE(list.IsEmpty());
    other.Append(&items[0]);
    other.TakeAll(target);
    // The items taken go after the one already there, and tag 0 appears twice because duplicates
    // are kept.
    EXPECT_EQ(Tags(other), (std::vector<int>{0, 0, 2, 1, 3}));
    EXPECT_TRUE(target.IsEmpty());
    PtrArray<Item> copy = other;
    other.AppendTo(copy);
    EXPECT_EQ(copy.Count(), 10);
}
