#pragma once
// OrderLine: one ordered article on a table with its menu parts and add-ons (components), the
// sub-numbers written at registration and its coded texts. A line is owned by one OrderLineList.
// The table image counts components, sub-numbers and texts in one byte, so each holds at most 255.
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "data/catalogue/document_records.h"
#include "sales/lines/line_item.h"
#include "sales/lines/request_result.h"

class Mesa;
class OrderLineList;

class ListBox;
class Mesa;
class OrderLineList;

enum class LineState : int32_t {
    New = 0,            // not yet registered
    Registered = 1,     // sent to the kitchen / registered
    ServiceCharge = 2,  // the automatic service-charge line
    Held = 3,           // a held line: tax-free compensation, or an automatic product for another table
};

class OrderLine {
  public:
    static constexpr int kMaxComponents = 255;
    static constexpr int kMaxSubnumbers = 255;
    static constexpr int kMaxExtras = 255;

    OrderLine() = default;
    explicit OrderLine(const LineItem& item) : main(item) {}

    // Appends a component; false (nothing added) when the line already holds 255.
    [[nodiscard]] bool AddComponent(const LineItem& item);
    // Appends a sub-number unless 255 are held.
    void AddSubnumber(uint32_t value);
    // Appends a coded text (cut to 64 characters); false when 255 are held.
    bool AddExtra(int code, int index, std::string_view text, bool print);
    bool AddExtraNumber(int code, int index, double value, bool print);
    bool AddExtraInt(int code, int index, int value, bool print);
    // The first text of that code and index, or nullopt.
    std::optional<DocDetailExtraRecord> FindExtra(int code, int index) const;
    // Its value as a number; 0 when absent.
    double ExtraNumber(int code, int index) const;
    // Removes the first text of that code and index; true when one was removed.
    bool RemoveExtra(int code, int index);

    // Store one subdocdetail record per sub-number / one docdetailextra record per text in the
    // day's tables, under process and the main item's line number. The caller saves the tables.
    void WriteSubnumbers(int process) const;
    void WriteExtras(int process) const;

    // Frees the components and texts, empties the sub-numbers, zeroes main and the state.
    void Empty();

    void SetEmployee(int code);
    void SetOperationType(int kind);

    // Sums over the main item and every component.
    double NetValue() const;
    double DiscountAmount() const;
    double OfferAmount() const;
    double ValueBeforeTax() const;
    double UnroundedNet() const;
    double ArticleQuantity(int article) const;

    // Calls function(item) for the main item and then each component.
    template <class Function>
    void ForEachItem(Function&& function) {
        function(main);
        for (LineItem& component : components) function(component);
    }
    template <class Function>
    void ForEachItem(Function&& function) const {
        function(main);
        for (const LineItem& component : components) function(component);
    }

    // Prices, recalculation and menus.
    // Spreads an amount of discount (or offer) over the priced items, in exact cents.
    void SpreadDiscount(double amount);
    void SpreadOffer(double amount);
    // Discounts the items by the fractions of their discount groups, repricing at level (1..5, 0
    // keeps the prices); false when a discount had to be bent to keep a value from turning negative.
    bool ApplyDiscountTable(std::span<const double> fractions, int level);
    // Prices a menu line at level 0..4 from its menu model.
    void PriceMenuAtLevel(int level);
    // Sets the offer to factor x the value, with the reasons as extra records 307 and 308.
    void ApplyOfferFactor(double factor, int reason, int reason2);
    // Takes the current prices of the articles whose price is not asked at the sale.
    void RepriceAtCurrentPrices(int employee, const class Mesa& table);
    // Appends an extra record of the code with the 16-digit stamp as value.
    void AddStampExtra(int code, int64_t stamp);
    void AddStampExtraNow(int code);

    // Adding, merging, splitting and subtracting.
    // Makes this an empty line whose main item is quantity of article at price (order code, short
    // name cut to 13 characters); an unknown article is described "Invalid", article 0 not at all.
    void Init(int article, double quantity, double price, int employee, double pre_campaign_price = 0,
              double campaign_extra = 0);
    // A copy of this line (main item, state, marks, sub-numbers, texts and components) for another
    // list to own.
    std::unique_ptr<OrderLine> Clone() const { return std::make_unique<OrderLine>(*this); }
    // A copy of this line without its components.
    std::unique_ptr<OrderLine> CloneWithoutComponents() const;
    // Adds article as a component at the end. Unless direct, both articles must exist and be no
    // consumption or service product, and an automatic substitution (orvttaut code + 1000) applies.
    // Null when refused, or when the line already holds 255 components. The pointer lives until
    // the next change of the line.
    LineItem* AddComponent(int article, double quantity, double price, int employee, bool direct);
    // The same after the component at position (1 = first; 0 = the line itself). With merge, an
    // equal component near that position takes the quantity instead. position becomes the
    // position of the component that received the article.
    LineItem* AddComponent(int article, double quantity, double price, int employee, bool direct,
                           int& position, bool merge);
    // Merges other into this line when the rules allow (see the body); the caller then drops other.
    // False leaves both lines as they were.
    [[nodiscard]] bool MergeInto(OrderLine& other, int options);
    // Cuts the line into pieces of piece quantity, appended to destination with their share of the
    // components; this line ends with quantity 0. keep_addons gives every piece the add-ons of a
    // size it already has.
    void Split(OrderLineList& destination, double piece, bool keep_addons);
    // How well two lines match for a subtraction: 0 for none, at most 100.
    int MatchScore(const OrderLine& other, int options) const;

    // Showing lines and handing them over.
    // Adds one list item per item (main item first) with code (base + position) x 16; form 0 short,
    // 1 with time and employee, 2 with the unit price (LineListForm).
    void Show(ListBox& list, int base, int form, bool employee_colours) const;
    // Shows the line on this terminal's customer display: with a table its value and the table's
    // name over total, without one the line's value as the total.
    void ShowOnCustomerDisplay(double total, const Mesa* table) const;
    // Appends the line to the customer screen's list of the sale: the main item with the line's
    // value, then its components without one.
    void AddToDisplayList() const;
    bool IsByEmployee(int employee) const { return main.employee_code == employee; }
    // Every item of old_employee becomes new_employee's; a nonzero number becomes the main item's
    // abs_number when any item changed.
    void HandOver(int old_employee, int new_employee, int number);

    // Registering ordered lines.
    // Checks a new line (quantity, article, quantity limit, exclusions) and stamps the main item and
    // every component with the table's process, the number, kind, source, time, tax and warehouse.
    // A new line becomes registered and a copy joins registered (a held line too with "PAUTOR").
    RequestResult Register(int number, int operation_kind, int source, Mesa& table, double limit_by_unit,
                           double limit_by_weight, OrderLineList& registered);

    // Registration and printing.

    std::vector<LineItem> components;  // in position order; at most 255
    LineItem main;
    LineState state = LineState::New;
    int32_t subtotal_mark = 0;  // 1 for a line chosen for a partial subtotal
    int32_t is_component = 0;   // 1 in a flattened list for a line that stands for a component
    // Set while the line waits to be registered once the automatic products have run on it (it was
    // made by them, or its article's expansion was made or found empty), so that a later run adds
    // nothing for it again. Held in memory only; registration clears it.
    bool expanded = false;
    std::vector<uint32_t> subnumbers;
    std::vector<DocDetailExtraRecord> extras;
};
