/*
 * Builds, sums and prints a tree of quantities and values. Callers first create the nodes through
 * FindOrInsertChild or AppendChild and fill the leaves, then run SumGroupTree so that parents hold
 * the sums of their children. PrintGroupTree computes no sums: it reads what is stored in the
 * nodes, so it has to come last.
 */
#include "closing/reports/report_group_tree.h"

#include <algorithm>
#include <cmath>

#include "closing/reports/report_money.h"
#include "documents/jobs/print_job.h"
#include "foundation/format/numbers.h"

namespace {

constexpr double kZero = 1e-6;
// At depth d a line takes d + (21 - d) + (19 - d) = 40 - d columns: the value ends in column 40 at
// depth 0 and in column 38 at depth 2.
constexpr int kCaptionWidth = 21;
constexpr int kValueWidth = 19;
constexpr int kMaxCaptionText = 32;
constexpr int kArticleDepth = 2;
constexpr int kMaxDepthPrintingEveryLevel = 5;

String Caption(const ReportGroupNode& node) {
    if (node.name.StartsWith("#")) return String(node.name.View().substr(1, kMaxCaptionText));
    String caption = FormatCompact(node.quantity);
    caption += ' ';
    caption += node.name;
    return caption;
}

}  // namespace

ReportGroupNode::ReportGroupNode(std::string_view node_name, int node_code)
    : name(node_name.substr(0, kMaxName)), code(node_code) {}

// The binary search needs children already sorted by code, so AppendChild must not break that
// order on the same node. An existing child keeps its name; child_name serves a new one only. The
// reference survives later insertions because the vector moves pointers, not nodes.
ReportGroupNode& ReportGroupNode::FindOrInsertChild(int child_code, std::string_view child_name) {
    auto at = std::lower_bound(
        children.begin(), children.end(), child_code,
        [](const std::unique_ptr<ReportGroupNode>& child, int wanted) { return child->code < wanted; });
    if (at != children.end() && (*at)->code == child_code) return **at;
    return **children.insert(at, std::make_unique<ReportGroupNode>(child_name, child_code));
}

ReportGroupNode& ReportGroupNode::AppendChild(std::string_view child_name, int child_code) {
    children.push_back(std::make_unique<ReportGroupNode>(child_name, child_code));
    return *children.back();
}

bool CompareGroupNodes(const ReportGroupNode& a, const ReportGroupNode& b) { return a.code < b.code; }

void SumGroupTree(ReportGroupNode& node) {
    if (node.children.empty()) return;
    node.quantity = 0;
    node.value = 0;
    for (const std::unique_ptr<ReportGroupNode>& child : node.children) {
        SumGroupTree(*child);
        node.value += child->value;
        node.quantity += child->quantity;
    }
}

void PrintGroupTree(const ReportGroupNode& node, PrintJob& job, int max_depth, int depth,
                    bool quantities_only) {
    // Sums that cancel hide their parts: articles of 3 for 10.00 and -3 for -10.00 give a family
    // of 0 and 0, and neither article prints.
    if (std::fabs(node.quantity) <= kZero && std::fabs(node.value) <= kZero) return;
    if (depth >= max_depth) return;

    if (!node.name.IsEmpty() && (max_depth <= kMaxDepthPrintingEveryLevel || depth == kArticleDepth)) {
        const String caption = Caption(node);
        String line = String::Repeat(" ", std::max(depth, 0));
        if (quantities_only) {
            line.AppendFormat("%-*s", kCaptionWidth - depth, caption.CStr());
        } else {
            line.AppendFormat("%-*s%*s", kCaptionWidth - depth, caption.CStr(), kValueWidth - depth,
                              FormatReportMoney(node.value).CStr());
        }
        const bool bold = depth == 0 && max_depth > 1;
        if (bold) job.AddControl(PrintCode::RedOn);
        job.AddText(line);
        if (bold) job.AddControl(PrintCode::RedOff);
        job.AddControl(PrintCode::LineFeed);
    }

    for (const std::unique_ptr<ReportGroupNode>& child : node.children) {
        PrintGroupTree(*child, job, max_depth, depth + 1, quantities_only);
    }

    if (depth == 0 && max_depth > 2 && std::fabs(node.quantity) > kZero) job.AddControl(PrintCode::LineFeed);
}
