#pragma once
// The tree of grouped totals that the cash reports print: group families under the root, their
// families under them and the articles under those. A node owns its children; dropping the root
// frees the whole tree.
#include <memory>
#include <string_view>
#include <vector>

#include "foundation/text/string.h"

class PrintJob;

struct ReportGroupNode {
    static constexpr int kMaxName = 63;
    static constexpr int kInvalidCode = -1;  // the chain of lines whose article or family is unknown

    ReportGroupNode() = default;
    // name is cut to kMaxName bytes. A name starting with '#' is a caption printed without quantity.
    ReportGroupNode(std::string_view name, int code);

    double quantity = 0;
    double value = 0;
    String name;
    int code = 0;  // of the group family, family or article
    // Group and family levels are kept sorted by code (FindOrInsertChild); leaves are appended.
    std::vector<std::unique_ptr<ReportGroupNode>> children;

    // The child of that code, inserted in code order with zero sums when there is none.
    ReportGroupNode& FindOrInsertChild(int child_code, std::string_view child_name);
    // A new last child.
    ReportGroupNode& AppendChild(std::string_view child_name, int child_code);
};

// Orders nodes by code.
bool CompareGroupNodes(const ReportGroupNode& a, const ReportGroupNode& b);

// Sets the quantity and value of every node that has children to the sums of its children, bottom up;
// leaves keep theirs.
void SumGroupTree(ReportGroupNode& node);

// Prints node and its subtree on the 40-column report. A node whose quantity and value are both
// within 1e-6 of 0 is left out with its subtree, and nothing at depth max_depth or deeper prints.
// A named node prints when max_depth <= 5, or at depth 2 (the articles) whatever max_depth: so 1
// prints the top level, 2 two levels, 3 all three, 6 and more only the articles. The line is indented
// by depth blanks and holds the caption (quantity and name, or the text after '#') in 21 - depth
// columns and, unless quantities_only, the value in 19 - depth columns. Top-level lines are bold
// when more than one level prints, and followed by a blank line when all three do. Start at depth
// -1 for a root without a caption.
void PrintGroupTree(const ReportGroupNode& node, PrintJob& job, int max_depth, int depth,
                    bool quantities_only);
