#pragma once
// The routines and small dialogs of the sales screen: the rights that enable its buttons, the
// client-count rule, the scale that turns a weight into a quantity, the price, request-by-code,
// extras and local dialogs. Each takes what it works on as arguments and keeps no screen state.
#include <optional>

#include "data/catalogue/employee_records.h"
#include "data/catalogue/local_records.h"
#include "data/catalogue/product_records.h"
#include "foundation/text/string.h"

class Button;
class Edit;
class Mesa;
class OrderLine;
class OrderLineList;

// A product asked for by a button, a key, a code or a bar code.
struct ArticleRequest {
    static constexpr double kPriceUnknown = -1e12;
    int product = 0;
    double quantity = 0;  // 0: none given
    double price = kPriceUnknown;
    String serial;
    bool price_from_code = false;
};

// The buttons whose rights EnableSalesButtons sets; any may be null.
struct SalesButtons {
    Edit* quantity = nullptr;
    Button* delete_line = nullptr;
    Button* transfer = nullptr;
    Button* pay = nullptr;
    Button* discount = nullptr;
    Button* cancel = nullptr;
    Button* subtotal = nullptr;
    Button* request = nullptr;
};
// The colour words of the discount button; without the enabled look a press asks for a product code.
inline constexpr int kDiscountEnabledLook = 0x22FF;
inline constexpr int kDiscountDisabledLook = 0x7CFF;
// Enables the screen's buttons by the employee's access level, the exclusions of the table's local
// and this terminal, credit-note areas and refund locals; transfer_rights is the delivery local.
void EnableSalesButtons(const EmployeeRecord& employee, const SalesButtons& buttons, const Mesa& table,
                        bool transfer_rights);

// Whether the number of clients is to be asked before these lines are requested (automatic
// products that count per guest).
bool WantsClientCount(const Mesa& table, const OrderLineList& lines);

// Whether the article's tax exemption reason is valid where the certified-document rules are in
// force: a zero-rate tax code needs a reason "M" and two digits ("MIVA"). Always valid elsewhere
// and without a table.
bool CheckTaxExemption(const Mesa* table, int product);

// Gives a line the serial number of its article: the request code takes the serial's number (its
// last 9 characters when longer, the whole serial then kept as extra record 101), and each '#' of
// the description, from the right, a character of the serial from the right ('0' past its start).
void StampSerial(OrderLine& line, const String& serial);

// The weighing scale as the sales screen sees it; the scale driver reports readings through
// ScaleWeightChanged.
struct ScaleState {
    bool present = false;
    Edit* target = nullptr;  // the field that shows the weighed quantity, or null
    double tare = 0;
    double unit_weight = 0;  // 0 shows the weight itself
    double weight = 0;
    bool weight_valid = false;
};
ScaleState& Scale();
// The quantity a reading stands for (tare taken off, units counted, at most 999 units).
double ScaleQuantity(double reading, double tare, double unit_weight);
// Takes a reading: sets the weight, and the target field to the quantity it stands for.
void ScaleWeightChanged(double weight);
// Counts units on the scale; the units counted, 0 when cancelled or without a valid weight.
int WeighUnitsDialog(double unit_weight, double tare);

// The price dialog: the typed price (with the local's prices kept without tax, the typed value
// plus the product's tax).
double AskPrice(double price, const LocalRecord& local, const ProductRecord& product);
double AskPriceWithoutTax(const LocalRecord& local, const ProductRecord& product, int tax_free_count);

// The "Request" dialog: a product by bar code, order code or list, with a quantity. nullopt when
// cancelled.
std::optional<ArticleRequest> RequestByCodeDialog(int local, int employee);
// The "Extras" dialog: the add-ons of the product's size; the chosen add-on, or nullopt.
std::optional<int> ExtrasDialog(int product, const Mesa& table);
// The "Choose Local" dialog of the search mode: the local chosen, 0 for all, nullopt when cancelled.
std::optional<int> ChooseLocalDialog();
