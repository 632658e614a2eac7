/*
 * Totals the day's sold lines in a tree of group family, family and article, and prints it for the
 * whole day or area by area. Each line that passes the selection finds its article's leaf through
 * a cache and adds its value and quantity there; one summing pass at the end fills the levels
 * above. Every printed section builds its own tree, so the area report reads the day's lines again
 * for each existing area.
 */
#include "closing/reports/family_totals.h"

#include <algorithm>
#include <cmath>

#include "closing/reports/report_money.h"
#include "closing/reports/sold_lines.h"
#include "data/catalogue/local_records.h"
#include "data/catalogue/product_records.h"
#include "documents/day/day_documents.h"
#include "documents/jobs/print_job.h"
#include "foundation/scheduler/scheduler.h"
#include "foundation/translation/translate.h"

namespace {

constexpr double kZero = 1e-6;
constexpr int kFirstArea = 1;
constexpr int kLastArea = 99;

// The article leaves met so far, by product code, so that each line needs one binary search.
class ArticleCache {
  public:
    // Null means the product has not been met yet or could not be placed in the tree.
    ReportGroupNode* Find(int product) const {
        auto at = LowerBound(product);
        return at != entries_.end() && at->code == product ? at->leaf : nullptr;
    }
    // Inserting at the lower bound keeps the entries sorted, which the search depends on. The
    // leaves belong to the tree, so its nodes must keep their addresses while the cache is in use.
    void Add(int product, ReportGroupNode* leaf) { entries_.insert(LowerBound(product), {product, leaf}); }

  private:
    struct Entry {
        int code;
        ReportGroupNode* leaf;
    };
    std::vector<Entry>::const_iterator LowerBound(int product) const {
        return std::lower_bound(entries_.begin(), entries_.end(), product,
                                [](const Entry& entry, int code) { return entry.code < code; });
    }
    std::vector<Entry> entries_;
};

// The leaf of the line's article, hung under its group family and family on first use; the
// "Invalid" leaf when one of the three is unknown.
ReportGroupNode* LeafFor(ReportGroupNode& root, ArticleCache& cache, ReportGroupNode* invalid, int product) {
    if (ReportGroupNode* cached = cache.Find(product)) return cached;
    const Table* products = Table::Lookup(ProductRecord::kTableName);
    const Table* families = Table::Lookup(FamilyRecord::kTableName);
    if (!products || !families) return invalid;
    const std::optional<ProductRecord> article = products->GetByCode<ProductRecord>(product);
    if (!article) return invalid;
    const std::optional<FamilyRecord> family = families->GetByCode<FamilyRecord>(article->family_code);
    // Integer division drops the last two digits: family 342 belongs to group 300, and family 300
    // is its own group.
    const int group_code = article->family_code / 100 * 100;
    const std::optional<FamilyRecord> group = families->GetByCode<FamilyRecord>(group_code);
    // Tested before any node is inserted, so an article that cannot be placed leaves no half-built
    // branch behind.
    if (!family || !group) return invalid;

    ReportGroupNode& group_node = root.FindOrInsertChild(group_code, group->short_name);
    ReportGroupNode& family_node = group_node.FindOrInsertChild(article->family_code, family->short_name);
    // Appends without looking for an existing leaf. The cache lookup at the top is what keeps an
    // article from getting two.
    ReportGroupNode* leaf = &family_node.AppendChild(article->short_name, product);
    cache.Add(product, leaf);
    return leaf;
}

// Discount and Offer never count the same line: a discount of 3 on 10 leaves a net of 7 and goes
// to Discount, while one of 10 leaves 0 and goes to Offer.
double LineValue(const LineItem& line, FamilyTotalKind kind) {
    const double net = line.NetValue();
    const double discount = line.DiscountAmount();
    switch (kind) {
        case FamilyTotalKind::Net:
            return net;
        case FamilyTotalKind::Discount:
            return std::fabs(discount) > kZero && std::fabs(net) > kZero ? discount : 0;
        case FamilyTotalKind::Offer:
            if (std::fabs(discount) > kZero && std::fabs(net) <= kZero) {
                const double offer = line.OfferAmount();
                // The discount stands in when the line has no offer amount.
                return offer != 0 ? offer : discount;
            }
            return 0;
    }
    return 0;
}

const char* KindTitle(FamilyTotalKind kind) {
    switch (kind) {
        case FamilyTotalKind::Discount:
            return Translate("DISCOUNT TOTALS");
        case FamilyTotalKind::Offer:
            return Translate("OFFER TOTALS");
        case FamilyTotalKind::Net:
            break;
    }
    return Translate("NET TOTALS");
}

// Holds the tests that need only the line; those on the area and the document type need the header
// and follow in the loop of BuildFamilyTree.
bool InSelection(const LineItem& line, const FamilySelection& selection) {
    return line.operation_type == kSoldOperation && line.abs_number >= selection.from_abs &&
           line.abs_number < selection.to_abs &&
           (selection.employee == 0 || line.employee_code == selection.employee) &&
           (selection.origin == -1 || line.source == selection.origin);
}

}  // namespace

std::unique_ptr<ReportGroupNode> BuildFamilyTree(const DayDocuments& docs, const FamilySelection& selection) {
    auto root = std::make_unique<ReportGroupNode>();
    if (selection.area != 0) {
        if (const Table* areas = Table::Lookup(LocalRecord::kTableName)) {
            if (const std::optional<LocalRecord> area = areas->GetByCode<LocalRecord>(selection.area)) {
                // The '#' counts towards the maximum length of the name, so a long description
                // loses one character more.
                root->name = String(
                    String::Format("#%s", area->description).View().substr(0, ReportGroupNode::kMaxName));
            }
        }
    }
    const char* invalid_name = Translate("Invalid");
    // Created before any line is read, so that LeafFor has a leaf to return for every line, even
    // when the product or family table is missing.
    ReportGroupNode* invalid = &root->FindOrInsertChild(ReportGroupNode::kInvalidCode, invalid_name)
                                    .FindOrInsertChild(ReportGroupNode::kInvalidCode, invalid_name)
                                    .AppendChild(invalid_name, ReportGroupNode::kInvalidCode);
    ArticleCache cache;

    SoldLineReader reader(docs);
    while (const std::optional<SoldLine> sold = reader.Next()) {
        QuickScheduler();
        const LineItem& line = sold->line;
        if (!InSelection(line, selection)) continue;
        if (selection.area != 0 && sold->header->local != selection.area) continue;
        if (!PassesExternalsTest(*sold->header, selection.externals)) continue;

        ReportGroupNode* leaf = LeafFor(*root, cache, invalid, line.product_code);
        const double value = LineValue(line, selection.kind);
        leaf->value += value;
        // For discounts and offers a value of 0 means that the line is not of that kind, so its
        // quantity is left out too. In the net totals such a line still counts unless
        // separate_zero is set.
        if (std::fabs(value) > kZero ||
            (!selection.separate_zero && selection.kind == FamilyTotalKind::Net)) {
            leaf->quantity += line.qnt;
        }
    }
    // Until here only the leaves hold amounts, so this has to follow the last line and precede any
    // use of the root's totals.
    SumGroupTree(*root);
    return root;
}

double PrintFamilyTotals(PrintJob& job, const DayDocuments& docs, int max_depth,
                         const FamilySelection& selection) {
    const bool every_area = selection.area == 0;
    if (every_area) job.AddCentredLine(KindTitle(selection.kind));

    const std::unique_ptr<ReportGroupNode> root = BuildFamilyTree(docs, selection);
    if (!every_area) {
        // The area's own line takes up one level, hence the extra depth. PrintAreaResults passes
        // its level less one, so its level 2 arrives here as 1 and prints the area and its group
        // families.
        PrintGroupTree(*root, job, max_depth + 1, 0, false);
    } else {
        // The headings depend on the quantity and not on the value, so goods sold at 0 can still
        // bring them out.
        if (std::fabs(root->quantity) > kZero) {
            if (selection.employee != 0) job.AddCentredLine(Translate("MOVMENTS"));
            job.AddCentredLine(Translate("PER FAMILY"));
        }
        PrintGroupTree(*root, job, max_depth, -1, false);
    }

    const double total = root->value;
    if (selection.origin != -1) {
        job.AddControl(PrintCode::LineFeed);
        job.AddDoubleLine(String::Format(Translate("TOTAL %14s"), FormatReportMoney(total).CStr()));
    }
    if (every_area) job.AddControl(PrintCode::LineFeed);
    return total;
}

void PrintAreaResults(PrintJob& job, const DayDocuments& docs, int level, FamilyTotalKind kind,
                      bool externals) {
    job.AddCentredLine(Translate("RESULTS BY AREA\aLEN 40"));
    const Table* areas = Table::Lookup(LocalRecord::kTableName);
    if (areas) {
        for (int code = kFirstArea; code <= kLastArea; ++code) {
            if (!areas->FindByCode(code)) continue;
            // A fresh selection for each area leaves employee, range and origin at their defaults,
            // so every block covers the whole day.
            FamilySelection selection;
            selection.area = code;
            selection.kind = kind;
            selection.externals = externals;
            PrintFamilyTotals(job, docs, level - 1, selection);
        }
    }
    job.AddControl(PrintCode::LineFeed);
}
