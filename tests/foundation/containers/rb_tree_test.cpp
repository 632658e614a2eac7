/*
 * Checks a red-black tree of pointers to int against known sequences and a std::set that undergoes
 * the same changes. The tree keeps the caller's pointers, so the ints must stay in place and keep
 * their values while they are in it. Validate checks the tree's own rules, and InOrder lists the
 * values in sorted order for comparison.
 */
#include "foundation/containers/rb_tree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <vector>

namespace {

// Comparing instead of subtracting keeps the sign right for any two ints.
int ByValue(const int* a, const int* b) { return *a < *b ? -1 : *a > *b ? 1 : 0; }

std::vector<int> InOrder(const RbTree<int>& tree) {
    std::vector<int> values;
    for (RbTreeIterator<int> it(tree); it.Valid(); it.Next()) values.push_back(*it.Item());
    return values;
}

}  // namespace

TEST(RbTree, SequentialInsertKeepsBalanceAndRanks) {
    std::vector<int> values(1000);
    // Rising values are the worst case for a tree that does not rebalance: it would become a chain
    // of 1000 nodes.
    for (int i = 0; i < 1000; ++i) values[i] = i + 1;
    RbTree<int> tree(ByValue);
    for (int& v : values) EXPECT_TRUE(tree.Insert(&v));
    EXPECT_EQ(tree.Count(), 1000);
    EXPECT_TRUE(tree.Validate());
    // ItemAt counts ranks from 0, so rank i holds the value i + 1.
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(*tree.ItemAt(i), i + 1);
    EXPECT_EQ(tree.ItemAt(1000), nullptr);
    EXPECT_EQ(*tree.MinItem(), 1);

    int duplicate = 500;
    EXPECT_FALSE(tree.Insert(&duplicate));
    EXPECT_EQ(tree.Count(), 1000);
    // Find compares by value but returns the pointer that was inserted, not the key passed in; the
    // refused duplicate did not replace it.
    EXPECT_EQ(tree.Find(&duplicate), &values[499]);
    EXPECT_EQ(tree.Find(nullptr), nullptr);
    EXPECT_FALSE(tree.Insert(nullptr));
}

TEST(RbTree, RandomRemovalsMatchASetAndKeepTheRules) {
    std::mt19937 random(7);
    std::vector<int> values(600);
    // Multiples of 3 leave gaps, so a value plus 1 is certain not to be in the tree when removals
    // of absent items are tried.
    for (int i = 0; i < 600; ++i) values[i] = i * 3;
    std::shuffle(values.begin(), values.end(), random);
    RbTree<int> tree(ByValue);
    std::set<int> model;
    for (int& v : values) {
        // The tree takes addresses inside values, so the vector must not be reordered or resized
        // from here on.
        tree.Insert(&v);
        model.insert(v);
    }
    // The tree points into values, so the removal order is shuffled separately.
    std::vector<int*> order;
    for (int& v : values) order.push_back(&v);
    std::shuffle(order.begin(), order.end(), random);
    for (size_t i = 0; i < order.size(); ++i) {
        if (!model.count(*order[i])) continue;  // already taken by RemoveMin or RemoveMax
        int absent = *order[i] + 1;
        ASSERT_FALSE(tree.Remove(&absent));
        // The set is changed right after the tree, so the two hold the same values whenever they
        // are compared.
        ASSERT_TRUE(tree.Remove(order[i]));
        model.erase(*order[i]);
        if (i % 50 == 0) {
            ASSERT_TRUE(tree.Validate());
            ASSERT_EQ(InOrder(tree), std::vector<int>(model.begin(), model.end()));
        }
        if (i % 97 == 0 && !model.empty()) {
            // The item returned lives in values, so it can still be read after it has left the
            // tree.
            ASSERT_EQ(*tree.RemoveMin(), *model.begin());
            model.erase(model.begin());
            ASSERT_EQ(*tree.RemoveMax(), *model.rbegin());
            model.erase(std::prev(model.end()));
            ASSERT_TRUE(tree.Validate());
        }
        if (model.empty()) break;
        ASSERT_EQ(tree.Count(), static_cast<int>(model.size()));
    }
    while (tree.RemoveMin()) {
    }
    EXPECT_TRUE(tree.IsEmpty());
    EXPECT_EQ(tree.Count(), 0);
    // Removing from an empty tree gives null instead of failing.
    EXPECT_EQ(tree.RemoveMax(), nullptr);
}

TEST(RbTree, IteratorAndClearLeaveItemsAlone) {
    RbTree<int> tree(ByValue);
    // An iterator over an empty tree starts at its end, so a loop on Valid does not run.
    EXPECT_TRUE(RbTreeIterator<int>(tree).AtEnd());
    int values[] = {3, 1, 5, 2, 4};
    for (int& v : values) tree.Insert(&v);
    EXPECT_EQ(InOrder(tree), (std::vector<int>{1, 2, 3, 4, 5}));
    tree.Clear();
    EXPECT_TRUE(tree.IsEmpty());
    EXPECT_EQ(values[0], 3);  // the items are untouched

    // Without a compare callback items are ordered by address.
    RbTree<int> by_address;
    for (int& v : values) by_address.Insert(&v);
    // Addresses rise along an array, so values[0] comes first although it holds 3 and a smaller
    // value follows.
    EXPECT_EQ(by_address.MinItem(), &values[0]);
    EXPECT_EQ(by_address.Find(&values[3]), &values[3]);
}
