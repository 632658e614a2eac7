#pragma once
// The options of a line merge: bits that each relax one rule of LineItem::Mergeable and
// OrderLine::MergeInto. Callers and settings ("MERGE_TRANSFER") give them as plain numbers.
#include <cstdint>

enum MergeOption : int32_t {
    kMergeEmployeesDiffer = 0x1,
    kMergeSourcesDiffer = 0x2,
    kMergeNumbersDiffer = 0x4,       // registration numbers (abs_number)
    kMergeTimesDiffer = 0x8,         // registration times
    kMergeByWeight = 0x10,           // articles sold by weight or measure
    kMergeChangeablePrice = 0x20,    // articles whose price is asked at the sale
    kMergeWithComponents = 0x40,     // lines with components, pair by pair
    kMergePricesDiffer = 0x80,       // unit prices (the merged price is the weighted mean)
    kMergeDiscounted = 0x100,        // items with a discount or an offer
    kMergeComponentTree = 0x200,     // lines whose component sets differ, as one tree of sizes
    kMergePromotionsDiffer = 0x400,  // lines of different menus (promotion)
};

// MergeEqualLines with this value leaves the list as it is.
inline constexpr int kNoMerge = -1;
