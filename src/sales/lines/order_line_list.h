#pragma once
// OrderLineList: the ordered lines of a document, each owned by the list, with a flags word. Its
// compact binary image travels inside the table image; reading one never reads past the bytes
// given, and a damaged image is refused.
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "foundation/core/byte_reader.h"
#include "foundation/text/string.h"
#include "sales/lines/order_line.h"
#include "sales/lines/request_result.h"

class Mesa;

class ListBox;
class Mesa;
class Table;
class XmlNode;

// Bits of OrderLineList::flags.
enum OrderLineListFlags : int32_t {
    kNoSpecialProducts = 1,     // special products are not recomputed and no service charge is added
    kServiceChargeRemoved = 2,  // the service charge is removed for this document
};

class OrderLineList {
  public:
    static constexpr int kMaxLines = (1 << 24) - 1;

    OrderLineList() = default;
    // Copies flattened, flags, flags_fixed and a clone of every line.
    OrderLineList(const OrderLineList& other);
    OrderLineList& operator=(const OrderLineList& other);
    OrderLineList(OrderLineList&&) noexcept = default;
    OrderLineList& operator=(OrderLineList&&) noexcept = default;
    ~OrderLineList() = default;

    // Destroys every line; flattened, flags and flags_fixed become 0.
    void Clear();

    int Count() const { return static_cast<int>(lines_.size()); }
    bool IsEmpty() const { return lines_.empty(); }
    OrderLine& At(int i) { return *lines_[i]; }
    const OrderLine& At(int i) const { return *lines_[i]; }
    // Appends a line (owned from now on) and returns it; null when the list holds kMaxLines.
    OrderLine* Append(std::unique_ptr<OrderLine> line);
    OrderLine* Append(const LineItem& item) { return Append(std::make_unique<OrderLine>(item)); }
    // Removes and destroys line i.
    void RemoveAt(int i);

    // Calls function(line) for every line in order.
    template <class Function>
    void ForEachLine(Function&& function) {
        for (auto& line : lines_) function(*line);
    }
    template <class Function>
    void ForEachLine(Function&& function) const {
        for (const auto& line : lines_) function(static_cast<const OrderLine&>(*line));
    }
    // Calls function(item) for every line's main item and then its components, line by line.
    template <class Function>
    void ForEachItem(Function&& function) {
        for (auto& line : lines_) line->ForEachItem(function);
    }
    template <class Function>
    void ForEachItem(Function&& function) const {
        for (const auto& line : lines_) static_cast<const OrderLine&>(*line).ForEachItem(function);
    }

    // Sums over the lines in order; NetTotal is the document total.
    double NetTotal() const;
    double DiscountTotal() const;
    double OfferTotal() const;
    double BeforeTaxTotal() const;
    double UnroundedTotal() const;
    double ArticleQuantity(int article) const;

    // The first line whose main item is the article, or null.
    OrderLine* FindArticle(int article);
    bool HasComponents() const;
    bool HasPromotions() const;
    void SetEmployee(int code);
    void SetOperationType(int kind);
    // Gives every item, main item first and then its components, process and the next seq_number
    // from first; returns the number after the last one given.
    int Number(int first, int process);
    // The next free line number for process: one above the highest seq_number of its items.
    int NextSeqNumber(int process) const;

    // The table-image form: appends to out / reads from the reader. Reading clears the list first;
    // false (list left empty, reader failed) when the image is short or malformed.
    void WriteImage(String& out) const;
    [[nodiscard]] bool ReadImage(ByteReader& reader);
    // Upper bound of the bytes WriteImage writes.
    size_t ImageSize() const;
    // The row form of the order-monitor files: under element, one "row" element per line holding a
    // "main" element and one "addon" element per component, each with the item's named values.
    void WriteRows(XmlNode& element) const;
    // Replaces the list by the rows under element (missing values read as 0, the quantity and the
    // kind of entry as 1). False, with the list left empty, when element is not an element.
    bool ReadRows(const XmlNode& element);

    // Prices, recalculation and menus.
    // Prices the special products, then the withholding. Every change of a list ends with it.
    void Recalculate();
    // Consumption (minimum charge) and percentage (service tax) lines from the rest of the
    // document; nothing under kNoSpecialProducts. keep_charge stops a folded consumption charge
    // from rising.
    void PriceSpecialProducts(bool keep_charge);
    // The last withholding line becomes minus its percentage of the other lines before tax; any
    // other withholding line is dropped.
    void PriceWithholding();
    // The price of the first consumption line; 0 when none.
    double MinimumConsumption() const;
    // Removes every withholding line and hands over the last one (null when none).
    std::unique_ptr<OrderLine> TakeWithholding();
    // A copy of the main item of the first withholding line.
    std::optional<LineItem> WithholdingItem() const;
    // Appends one service-charge line (state 2) per service article of the lines' locals ("TXSERV");
    // false when none was added, under the flags, or when the list already has one.
    bool AddServiceCharge(bool with_tax);
    // Removes the automatic service-charge lines, unless the flags keep the list as it is.
    void RemoveServiceCharge();
    // Appends the tax-free compensation line of the terminal ("TXFREE") and adds its value to the
    // first payment.
    void AddTaxFreeLine(class PaymentSet& payments, int terminal);
    // The tax code shared by every item when all are exempt (tax 0): direct_tax codes when direct.
    std::optional<int> CommonExemptTax(bool direct) const;
    // Rebuilds every line when key macros are configured.
    void RebuildMacros();
    // Gives every line the discount amount NetValue x factor.
    void DiscountByFactor(double factor);
    // OrderLine::ApplyOfferFactor on every line.
    void ApplyOfferFactor(double factor = 0, int reason = 0, int reason2 = 0);
    // Steps that prepare the per-item menu and campaign fields before a document is issued.
    void UpdatePercentages();
    void ComputeTotals();
    void SpreadMenuDiscounts();
    void ApplyCampaignFactors();
    void FoldConsumptionDiscounts();
    // The steps in the order a document is issued: totals, percentages, campaign factors and, when
    // menu prices are spread as discounts (country rule, without "LegacyMenus"), the spread and the
    // totals again.
    void PrepareMenusForIssue();
    // Gives every line an extra record of the code with a stamp of now, one microsecond apart.
    void StampAll(int code);

    // Adding, merging, splitting and subtracting.
    // Each of these recalculates the list after its change (Append above does not). Merge options
    // are MergeOption bits.

    // Adds article: an add-on becomes a component of the line selected in list, after the selected
    // position; any other article a new line (description, when given, replaces the article's),
    // merged into an equal line when merge is set. With a list the lines are shown again and the
    // receiving item selected. Returns the line that received the article; null for an unknown
    // article, an add-on without a selected line, or a line that cannot take another component.
    OrderLine* AddArticle(int article, double quantity, double price, int employee, ListBox* list, bool merge,
                          const char* description = nullptr);
    // Merges line into the first line that accepts it, or appends it; returns the line that holds it
    // (null only when the list is full).
    OrderLine* AppendMerging(std::unique_ptr<OrderLine> line, int options);
    // AppendMerging of every line of other, in order; other is left empty.
    void AppendAllMerging(OrderLineList& other, int options);
    // Merges every later line that an earlier one accepts into it. kNoMerge does nothing at all.
    void MergeEqualLines(int options);
    // Takes line out of the list and hands it to the caller; null when it is not in the list.
    std::unique_ptr<OrderLine> Remove(const OrderLine& line);
    // Moves every line of other to the end of this list; other is left empty.
    void TakeAll(OrderLineList& other);
    // The line's index in the list, or -1.
    int IndexOf(const OrderLine& line) const;
    // Takes quantity off the item selected in list: a selected component loses one unit (a menu part
    // gives its price back to the menu line instead) unless the line is a menu and inside_menus is
    // false; otherwise the line loses quantity, and a menu's parts with it. Items left empty are
    // removed. The list is shown again with the nearest remaining item selected. Returns the line,
    // or null when nothing was selected or the line is gone.
    OrderLine* RemoveSelectedQuantity(ListBox& list, double quantity, bool inside_menus);

    // One article keyed on a radio terminal. A menu composition that uses an entry in part leaves the
    // rest in quantity.
    struct Entry {
        int article = 0;
        double quantity = 0;
    };
    // The search for the cheapest assignment of chosen articles to the groups of a choice menu
    // visits at most this many partial assignments; past it the cheapest one found so far is taken,
    // and a composition with none found fails.
    static constexpr int kMaxMenuSearchSteps = 20000;
    // At most this many articles are chosen for the menus of one entry; more fail the composition.
    static constexpr int kMaxMenuChoices = 255;
    // Rebuilds the list from radio entries at table's prices: add-ons join the line before them,
    // choice menus are composed from the entries that follow them. Returns the number of bad
    // entries; when there is any the list is left empty.
    int BuildFromEntries(std::span<Entry> entries, int employee, const Mesa& table);
    // Takes the lines of take out of this list, best matches first (with_components: also the
    // components of take that no whole line gave); take becomes what was really taken, merged.
    // keep_extras copies the extra records of the lines taken from. Returns the number of lines and
    // components of take that could not be found in full.
    int Subtract(OrderLineList& take, int options, bool with_components, bool keep_extras);

    // Showing and selecting lines in a list box: an item's code is line index x 4096 + position x 16
    // (LineItemCode), its low four bits left to the caller.
    // Fills list with every line (optionally not those marked for a subtotal), keeping its position.
    void Show(ListBox& list, bool employee_colours, bool skip_subtotalled) const;
    // The line of the selected item; null without items or when the code names no line.
    OrderLine* SelectedLine(const ListBox& list);
    // The selected item itself (the main item at position 0, else that component), or null.
    LineItem* SelectedItem(const ListBox& list);
    // Selects the item of line at position (clamped to its components).
    void SelectLine(ListBox& list, const OrderLine& line, int position) const;
    // Reads each item's docdetailinfo part from info, by (process, seq_number); items without a
    // record keep theirs.
    void LoadDetailInfo(const Table& info);
    // How Show last filled a list box; the operations above refill it the same way.
    mutable bool shown_with_colours = false;
    mutable bool shown_without_subtotalled = false;

    // Registering ordered lines.
    // Registers the lines of pending (the table's lines still to order) into this list, the table's
    // lines: each is checked and stamped (OrderLine::Register) and moved here; then the promotion-only
    // rule and the table's total limit are checked. On a refusal this list is as it was and the
    // failing pending line is dropped from pending. With route the new lines go to the kitchen
    // (kitchen_factor multiplies the printed total). Registered pending lines are consumed.
    RequestResult RegisterPending(OrderLineList& pending, int number, int operation_kind, int source,
                                  Mesa& table, double kitchen_factor, bool route);
    // Adds the automatic products of the kinds (bits 1, 2, 4, 8 of the local's records; kind 1 also
    // the consumption card's product) and expands ordered articles that have automatic products.
    // Products taken from other tables are taken only when the whole step has passed.
    RequestResult AddAutomaticProducts(int kinds, int employee, Mesa& table, int local);
    // Appends the consumption product of a consumption-card table at the series' minimum.
    void AddCardConsumption(Mesa& table, int employee);
    // Prices the time-charged start line by its end line ("TimeProduct").
    void PriceTimeProduct();
    // Records each (line article, component article) pair of lines outside menus in the usage ranking.
    void RankAddons() const;
    // The number of lines whose main article may only be sold inside a promotion.
    int CountPromotionOnly() const;
    // The flattened form, one line per item: every component becomes a line of its own after its
    // parent (is_component 1, the parent's state and sub-numbers). Unflatten folds such lines back
    // into the line before them and drops those that have none.
    void Flatten();
    void Unflatten();

    // Registration and printing.

    int32_t flattened = 0;
    int32_t flags = 0;
    int32_t flags_fixed = 0;

  private:
    std::vector<std::unique_ptr<OrderLine>> lines_;
};
