// The keyboard requests screen: the state of the order being keyed, the commands of the
// function-key table and the checks each of them makes first.
#include "sales/keyboard/requests_by_keyboard.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <optional>

#include "cashday/employees/login_password.h"
#include "cashday/sessions/clock_in.h"
#include "data/access/access_checks.h"
#include "data/access/current_employee.h"
#include "data/catalogue/employee_records.h"
#include "data/catalogue/local_options.h"
#include "data/catalogue/local_records.h"
#include "data/catalogue/parameter_records.h"
#include "data/catalogue/product_records.h"
#include "data/params/parameters.h"
#include "data/site/products.h"
#include "data/site/site_lookups.h"
#include "data/tables/table.h"
#include "foundation/log/log.h"
#include "foundation/messages/message_queue.h"
#include "foundation/regex/range_set.h"
#include "foundation/settings/terminal_identity.h"
#include "foundation/text/fixed_text.h"
#include "foundation/text/string.h"
#include "foundation/time/clocks.h"
#include "foundation/translation/translate.h"
#include "sales/keyboard/keyboard_lists.h"
#include "sales/keyboard/partial_payment.h"
#include "sales/lines/order_line_list.h"
#include "sales/lines/request_result.h"
#include "sales/maps/default_table.h"
#include "sales/registers/consult_registers.h"
#include "sales/screens/sales_screen_parts.h"
#include "sales/tablemap/map_rules.h"
#include "sales/tables/mesa.h"
#include "sales/tables/table_list.h"
#include "ui/components/edit.h"
#include "ui/components/label.h"
#include "ui/components/list_box.h"
#include "ui/dialogs/message_boxes.h"
#include "ui/help/help_viewer.h"
#include "ui/input/card_data.h"
#include "ui/input/key_ring.h"
#include "ui/input/keyboard_layout.h"
#include "ui/input/speaker.h"
#include "ui/input/user_event.h"
#include "ui/window/dialog_loop.h"
#include "ui/window/toolbar_state.h"
#include "ui/window/window.h"

namespace {

// Prices and quantities are doubles, so anything below this tolerance counts as zero. It decides
// whether a typed price or quantity was really given.
constexpr double kEpsilon = 1e-6;
// Limits both the entry box and typed_, which Type fills by itself, so the two have to agree.
constexpr int kEntryLength = 19;
// Exclusive upper bound: SetPrice takes 999999.99 and beeps at 1000000.
constexpr double kPriceLimit = 1000000;
// Passed as the fallback for both QTMAXP and QTMAXN.
constexpr int kDefaultQuantityLimit = 9999;
constexpr int kHelpPage = 5065;
constexpr int kListPage = 8;
constexpr int kEscapeCharacter = 27;
constexpr int kNoEmployee = 0;
// The registration flag that sends the lines to their print zones.
constexpr int kRouteToKitchen = 1;

// The functions of the key table (mtec_func).
enum Function : int {
    // These numbers are compared with the mtec_func read from the key table, so renumbering one
    // changes what keys already configured do. The "Again" entries run the same command as their
    // plain partners but do not by themselves send the screen back to the default table.
    kSelectTable = 1,
    kSelectEmployee = 2,
    kAddProduct = 3,
    kProductByFamily = 4,
    kQuantity = 5,
    kRemove = 6,
    kEmptyRequest = 7,
    kSend = 8,
    kPrintBill = 9,
    kPay = 10,
    kPrice = 11,
    kCancelRequest = 12,
    kTransfer = 16,
    kRegisters = 17,
    kPartialPayment = 20,
    kDiscount = 21,
    kPersons = 22,
    kSendAgain = 23,
    kCancelAgain = 24,
    kPrintBillAgain = 25,
    kLogOut = 26,
    kDeliveryCheck = 27,
};

// Access operations.
enum Op : int {
    kOpOpenOthersConsumption = 307,
    kOpRemoveRequested = 308,
    kOpRequestBlocked = 309,
    kOpSend = 311,
    kOpCancel = 312,
    kOpCancelAfterSubtotal = 313,
    kOpClose = 314,
    kOpPrintBill = 316,
    kOpTransfer = 302,
    kOpDiscount = 318,
    kOpRegisters = 408,
    kOpCloseBeforeSubtotal = 323,
};

// The keys of the typing row that the key table may give functions instead ('1' to '0', '.').
bool IsTypingRowKey(int code) { return (code >= 2 && code <= 11) || code == 52; }

// Looked up on each call from the terminal number, so bills, registrations and cancellations carry
// this terminal's origin.
int ThisOrigin() { return FindOrigin(OriginKind::Terminal, ThisTerminal.number); }

// An absent product table and an unknown code give the same empty result, so callers need a single
// test for both.
std::optional<ProductRecord> FindProduct(int code) {
    const Table* products = Table::Lookup(ProductRecord::kTableName);
    return products ? products->GetByCode<ProductRecord>(code) : std::nullopt;
}

// Bindings are keyed by terminal and key together, so the same key can run different functions on
// two terminals.
std::optional<FunctionKeyRecord> KeyBinding(int key) {
    const Table* keys = Table::Lookup(FunctionKeyRecord::kTableName);
    return keys ? keys->Get<FunctionKeyRecord>({ThisTerminal.number, key}) : std::nullopt;
}

// Products with a nonzero accounting type are limited by QTMAXP, the others by QTMAXN. The choice
// needs the product, which is why SetQuantity can only make a looser check before one is known.
double QuantityLimit(const ProductRecord& product) {
    return GetParamInt(product.accounting_type != 0 ? "QTMAXP" : "QTMAXN", kDefaultQuantityLimit);
}

// Text that does not parse as a range set contains nothing, so a malformed setting refuses every
// value instead of admitting it.
bool InSet(const String& text, int value) {
    RangeSet set;
    return set.Parse(text.CStr()) && set.Contains(value);
}

bool WeighingEnabled() { return Scale().present; }

// Holds an order that is keyed here and reaches the table only through SendOrCancel. Most commands
// have two meanings, chosen by list_focus_: with the entry focused they prepare the next product,
// with the list focused they change the selected line. Commands that change request_ finish with
// ShowRequest, which rebuilds the rows, the total and the focus marks together.
class KeyboardRequests {
  public:
    explicit KeyboardRequests(int employee)
        : window_(0, 0, 71, 56, Translate("Requests by Keyboard")),
          table_lines_(&window_, 1, 1, 40, 20, Translate("Consumption"), -1),
          table_caption_(&window_, 43, 1, Translate("Table\achair"), 1, -1, 0, 0),
          table_number_(&window_, 43, 3, "", 4, -1, 0, 0),
          table_name_(&window_, 43, 8, "", 2, -1, 0, 0),
          employee_caption_(&window_, 43, 12, Translate("Employee"), 1, -1, 0, 0),
          employee_name_(&window_, 43, 14, "", 3, -1, 0, 0),
          request_list_(&window_, 1, 23, 69, 18, "", -1),
          quantity_(&window_, 1, 43, 9, "1", static_cast<int>(EditType::Calculator), false, -1,
                    Translate("Qt"), 0, 9, false, 0),
          price_(&window_, 11, 43, 12, "0", static_cast<int>(EditType::Money), false, -1, Translate("Pr"), 0,
                 12, false, 0),
          request_total_(&window_, 24, 43, 14, "0", static_cast<int>(EditType::Money), false, -1,
                         Translate("Total on Request"), 0, 12, false, 0),
          table_total_(&window_, 39, 43, 14, "0", static_cast<int>(EditType::Money), false, -1,
                       Translate("Total at Table"), 0, 12, false, 0),
          entry_(&window_, 54, 43, 16, "", static_cast<int>(EditType::Text), false, -1,
                 Translate("Introduction of Data"), 0, kEntryLength, false, 0),
          help_top_(&window_, 1, 49, "", 1, -1, 0, 0),
          help_bottom_(&window_, 1, 52, "", 1, -1, 0, 0) {
        const String heading =
            String::Format("%s\t%s\t%s\t%s\t%s", Translate("Code"), Translate("Product"), Translate("Qtd."),
                           Translate("Unit price."), Translate("Total price."));
        // The five tab-separated headings must stay in step with the five stops of kRequestStops
        // and with the row format in ShowRequest.
        request_list_.SetCaption(heading.CStr());
        // Numbers are aligned on their right edge.
        static constexpr int kRight = 0x20000;
        static constexpr int kRequestStops[] = {0, 64, 330 | kRight, 420 | kRight, 510 | kRight};
        request_list_.SetTabs(5, kRequestStops);
        static constexpr int kLineStops[] = {0, 46, 200 | kRight, 285 | kRight, 295, 340};
        table_lines_.SetTabs(6, kLineStops);
        quantity_.SetPrecision(3);
        // The employee comes before the table because SelectTable checks access with
        // employee_code_. No table is selected yet, so the table checks in SelectEmployee are
        // skipped, and the false argument means no password is asked here.
        SelectEmployee(employee, false);
        ResetEntryFields();
        ShowFocus();
        BuildHelpLines();
        // A default of 0 leaves the screen without a table, and commands that need one then ask
        // for it.
        SelectTable(DefaultTable());
    }
    KeyboardRequests(const KeyboardRequests&) = delete;
    KeyboardRequests& operator=(const KeyboardRequests&) = delete;
    ~KeyboardRequests() {
        // The table object is not owned here and still points at table_lines_ and table_total_. It
        // must let go of them before those members are destroyed.
        if (table_) Unbind(*table_);
        window_.hide();
    }

    void Run() {
        for (;;) {
            // Drops any reading left from before, so that the test after the wait sees only what
            // arrived during it.
            ClearCardData();
            // While lines are keyed the toolbar does not end the wait: its requests come as keys.
            (void)Window::DoEvents(&window_, request_.IsEmpty() ? 1 : 0,
                                   static_cast<int>(DialogMode::EveryKeyBack), 0);
            if (CardDataPending() && CardDataIs(kCardBarCode)) {
                const String code = CardDataText();
                // The text is copied out first, because clearing discards the pending reading.
                // Clearing before AddByBarcode keeps that reading from being handled twice if the
                // call opens a box.
                ClearCardData();
                AddByBarcode(code);
            }
            while (KeyAvailable() && PendingToolbarCommand == kToolbarNone) ProcessKey(GetKey());
            // A finished wait without a toolbar command was just keys or a card, so the loop waits
            // again. Escape also arrives here, since ProcessKey turns it into a toolbar command.
            if (PendingToolbarCommand == kToolbarNone) continue;
            // The only way out of the loop: the screen cannot be left while keyed lines are
            // waiting to be sent or emptied.
            if (request_.IsEmpty()) return;
            // The request is dropped before the box, whose own wait would end on it.
            PendingToolbarCommand = kToolbarNone;
            (void)ErrorBox(ErrorType::Access, Translate("There are products left."));
        }
    }

  private:
    // ---------------------------------------------------------------- keys

    void ProcessKey(const KeyEvent& key) {
        // The idle timeout is set by the first key and not on opening, so until then the timer
        // keeps the length it had. TIMEO3 is in seconds and is widened to 64 bits before the
        // multiplication, so the product in ticks does not overflow an int.
        if (!first_key_seen_) {
            first_key_seen_ = true;
            IdleLogoutTimer().length = int64_t{GetTerminalParamInt("TIMEO3", 0)} * kTicksPerSecond;
        }
        // Tested before the key table is read, so a binding on F1 can never hide the help.
        if (key.code == kKeyF1) {
            ShowHelpPage(kHelpPage);
            return;
        }
        const auto binding = KeyBinding(key.code);
        const int c = key.character;
        const bool typing = c == 8 || c == '.' || (c >= '0' && c <= '9');
        // A digit, point or backspace is typed unless it comes from a typing-row key that has a
        // function. For example, '5' on that row is code 6: bound, it runs its function; unbound,
        // it types 5. A '5' from another key below 256 is typed even if that key is bound.
        if (typing && key.code < 256 && !(binding && IsTypingRowKey(key.code))) {
            Type(static_cast<char>(c));
            return;
        }
        // Comes before the binding is used, so Escape keeps its meaning even on a terminal that
        // gives the key a function.
        if (c == kEscapeCharacter) {
            PendingToolbarCommand = kToolbarEscape;
            return;
        }
        // Only unbound keys move the focus. An arrow key that has a function runs it and no longer
        // moves through the list.
        if (!binding) {
            MoveFocus(key.code);
            return;
        }
        Log(LogCategory::Gui, 2, "keyboard function %d, value %d, typed \"%s\"", binding->mtec_func,
            binding->mtec_valo, typed_.c_str());
        RunFunction(binding->mtec_func, binding->mtec_valo);
    }

    // Accepts one decimal point and at most kEntryLength characters; whatever does not fit is
    // dropped silently. After "1.5" another point leaves "1.5", and a backspace on empty text does
    // nothing.
    void Type(char c) {
        if (c == 8) {
            if (!typed_.empty()) typed_.pop_back();
        } else if (static_cast<int>(typed_.size()) < kEntryLength &&
                   !(c == '.' && typed_.find('.') != std::string::npos)) {
            typed_.push_back(c);
        }
        entry_.SetText(typed_.c_str());
    }

    // The typed text read as a number; the entry is cleared.
    double TakeTyped() {
        // Nothing typed gives 0, and the callers rely on it: 0 means no table in SelectTable, no
        // employee in SelectEmployee and "try the scale" in SetQuantity.
        const double value = typed_.empty() ? 0 : std::strtod(typed_.c_str(), nullptr);
        // Cleared before the command makes its checks, so after a refusal the number has to be
        // typed again.
        typed_.clear();
        entry_.SetText("");
        return value;
    }

    // Treats the entry as the place just below the last row. Up from the entry enters the list at
    // its last row, and Down on the last row returns to the entry; the page keys move only inside
    // the list.
    void MoveFocus(int code) {
        const int last = request_list_.Count() - 1;
        switch (code) {
            case kKeyUp:
                if (!list_focus_) {
                    // An empty list cannot take the focus, because the commands would then have no
                    // line to work on.
                    if (last < 0) return;
                    list_focus_ = true;
                    request_list_.SetSelectedIndex(last);
                } else if (request_list_.SelectedIndex() > 0) {
                    request_list_.SetSelectedIndex(request_list_.SelectedIndex() - 1);
                }
                break;
            case kKeyPageUp:
                // Stops at the first row: from row 5, a step of 8 gives max(0, -3) = 0.
                if (list_focus_)
                    request_list_.SetSelectedIndex(std::max(0, request_list_.SelectedIndex() - kListPage));
                break;
            case kKeyDown:
                if (!list_focus_) return;
                // Leaves the selected index as it is. Only the focus changes, and ShowFocus then
                // hides the selection.
                if (request_list_.SelectedIndex() >= last)
                    list_focus_ = false;
                else
                    request_list_.SetSelectedIndex(request_list_.SelectedIndex() + 1);
                break;
            case kKeyPageDown:
                // Stops at the last row without leaving the list: with ten rows, from row 5,
                // min(9, 13) gives 9.
                if (list_focus_)
                    request_list_.SetSelectedIndex(std::min(last, request_list_.SelectedIndex() + kListPage));
                break;
            default:
                return;
        }
        // Reached only by the four movement keys. The display is refreshed too, because it shows
        // either the selected line or the values being entered, depending on the focus.
        request_list_.ScrollIntoView();
        ShowFocus();
        ShowOnDisplay();
    }

    // ---------------------------------------------------------------- commands

    void RunFunction(int function, int value) {
        // The value comes from the key's binding: nonzero presets the table, employee or product,
        // while 0 means that the typed number or a list supplies it.
        switch (function) {
            case kSelectTable:
                // TakeTyped runs only when the key has no preset value, so digits typed before a
                // preset key stay in the entry.
                SelectTable(value != 0 ? value : static_cast<int>(TakeTyped()));
                return;
            case kSelectEmployee:
                // Asks for the password check, unlike the selection made when the screen opens;
                // SelectEmployee still decides by the toolbar option.
                SelectEmployee(value != 0 ? value : static_cast<int>(TakeTyped()), true);
                return;
            case kAddProduct:
                AddByKey(value);
                return;
            case kProductByFamily:
                // A result of 0 from either list means that no product was chosen, and nothing is
                // added. Without a table the lists receive local 0, and AddProduct then refuses
                // the choice.
                if (const int product = value != 0 ? ProductListDialog(value, TableLocal(), true)
                                                   : FamilyListDialog(TableLocal()))
                    AddProduct(product);
                return;
            case kQuantity:
                SetQuantity(TakeTyped());
                return;
            case kRemove:
                // With the entry focused this only puts quantity and price back to 1 and 0, which
                // needs no access right. Touching a keyed line does need one.
                if (!list_focus_) {
                    ResetEntryFields();
                    ShowOnDisplay();
                } else if (MayDo(kOpRemoveRequested, nullptr)) {
                    (void)request_.RemoveSelectedQuantity(request_list_, 1, false);
                    ShowRequest();
                }
                return;
            case kEmptyRequest:
                // Empties only what is keyed on this screen; lines already registered at the table
                // are not touched.
                if (MayDo(kOpRemoveRequested, nullptr)) {
                    request_.Clear();
                    list_focus_ = false;
                    ShowRequest();
                }
                return;
            case kSend:
            case kSendAgain:
            case kCancelRequest:
            case kCancelAgain:
                SendOrCancel(function);
                return;
            case kPrice:
                SetPrice(TakeTyped());
                return;
            case kPrintBill:
            case kPrintBillAgain:
            case kPay:
            case kPartialPayment:
            case kPersons:
            case kTransfer:
            case kDiscount:
                TableCommand(function);
                return;
            case kRegisters:
                if (MayDo(kOpRegisters, nullptr)) ConsultRegisters(employee_code_);
                return;
            case kLogOut:
                // Logging out takes the path for no employee, which makes no checks and leaves the
                // table and the keyed lines in place.
                SelectEmployee(kNoEmployee, false);
                return;
            case kDeliveryCheck:
                // Only warns: nothing is stored or blocked, and the same question is asked afresh
                // at the next key.
                if (table_ && (table_->LocalAutoFlags() & kLocalDelivery) != 0 &&
                    employee_code_ == kNoEmployee)
                    (void)ErrorBox(ErrorType::Access, Translate("Must specify the employee."));
                return;
            default:
                return;
        }
    }

    // The commands on the selected table, after the checks they share.
    void TableCommand(int function) {
        // Employee and table are settled here once, so the cases below can use employee_ and
        // table_ without testing them.
        if (employee_code_ == kNoEmployee) {
            (void)ErrorBox(ErrorType::Access, Translate("Must specify employee."));
            return;
        }
        if (!table_) {
            (void)ErrorBox(ErrorType::Access, Translate("Must specify a table."));
            return;
        }
        const bool own_consumption_refused = function == kPrintBill || function == kPay ||
                                             function == kPersons || function == kPrintBillAgain ||
                                             function == kTransfer || function == kDiscount;
        if (own_consumption_refused && table_->employee_consumption) {
            (void)ErrorBox(ErrorType::Access,
                           Translate("On self-request tables you can only request or cancel."));
            return;
        }
        switch (function) {
            case kPrintBill:
            case kPrintBillAgain:
                if (!MayDo(kOpPrintBill, nullptr)) return;
                // A table that is not open has nothing printed, but the command still goes on to
                // refresh the views and change table.
                if (table_->state.is_open) table_->PrintSubtotal(employee_code_, false, ThisOrigin());
                break;
            case kPay:
            case kPartialPayment:
                if (!MayClose()) return;
                if (function == kPay)
                    (void)table_->Pay(employee_, PayLock::Take);
                else
                    (void)PartialPaymentDialog(table_, &employee_, true);
                break;
            case kTransfer:
                if (!MayDo(kOpTransfer, nullptr)) return;
                table_->TransferDialog(employee_);
                break;
            case kDiscount:
                if (!MayDo(kOpDiscount, nullptr)) return;
                table_->DiscountDialog(employee_);
                break;
            case kPersons: {
                // The count is only remembered here and goes into the table header at the next
                // send. Nothing at the table has changed, so the refresh below is skipped.
                const int persons = static_cast<int>(TakeTyped());
                if (persons > 0) persons_ = persons;
                return;
            }
            default:
                return;
        }
        // The command may have changed lines, total or state through its own dialogs, so the bound
        // list and total are brought up to date before the table is possibly left.
        table_->RefreshViews();
        // Returns to the default table after a plain bill, or when the command left the table
        // closed, as a full payment can. After kPrintBillAgain an open table stays selected.
        if (function == kPrintBill || !table_->state.is_open) SelectTable(DefaultTable());
    }

    // Paying needs the right to close, and without a printed bill the right to close before it.
    bool MayClose() {
        // Without a printed bill both rights are needed, and the one for closing early is asked
        // first, so its message is the one shown. After a bill only kOpClose counts.
        if (!table_->state.subtotal_printed &&
            !MayDo(kOpCloseBeforeSubtotal, Translate("You can not close tables before print subtotal.")))
            return false;
        return MayDo(kOpClose, Translate("You can not close tables."));
    }

    // Whether the selected employee may do the operation; the refusal says so with text (or the
    // common text).
    bool MayDo(int operation, const char* text) {
        // A missing employee is reported separately from a missing right, so callers need no
        // employee test of their own.
        if (employee_code_ == kNoEmployee) {
            (void)ErrorBox(ErrorType::Access, Translate("Must specify the employee."));
            return false;
        }
        if (EmployeeMayDo(employee_code_, operation)) return true;
        (void)ErrorBox(ErrorType::Access, text ? text : Translate("Access to this option is not allowed."));
        return false;
    }

    // ---------------------------------------------------------------- table and employee

    void SelectTable(int number) {
        if (request_.Count() > 1) {
            (void)ErrorBox(ErrorType::Access, Translate("Cannot alter table with articles to request."));
            return;
        }
        // The choice is worked out in next and table_ changes only after every check, so a refusal
        // leaves the former table selected and bound.
        Mesa* next = nullptr;
        // Number 0 skips the lookup and the checks, leaves next null and so deselects the table.
        if (number != 0) {
            next = FindMesa(number);
            if (!next) {
                Beep();
                return;
            }
            // An employee without the right to open others' consumption is sent to their own table
            // instead of being refused: for employee 7 that is consumption_base + 7, whichever
            // consumption table was asked for. Ordinary tables must lie in LIMMES, by default 1 to
            // 999999, and also admit the employee.
            if (next->employee_consumption && !EmployeeMayDo(employee_code_, kOpOpenOthersConsumption)) {
                next = FindMesa(Mesa::consumption_base + employee_code_);
                // The number alone is not enough: the table found must also be marked as employee
                // consumption.
                if (!next || !next->employee_consumption) {
                    Beep();
                    return;
                }
            } else if (!next->employee_consumption &&
                       (!InSet(GetTerminalParamText("LIMMES", "1:999999"), next->state.table_number) ||
                        !next->MayAccess(employee_code_))) {
                (void)ErrorBox(ErrorType::Access, Translate("Cannot access this table."));
                return;
            }
        }
        // The old table lets go of the widgets before the new one takes them, otherwise both would
        // write to the same list and total. Choosing the same table again simply unbinds and binds
        // it.
        if (table_) Unbind(*table_);
        table_ = next;
        if (table_) {
            table_->BindLinesList(&table_lines_);
            table_->BindTotalField(&table_total_);
            table_number_.SetCaption(String::FromInt(table_->state.table_number).CStr());
            table_name_.SetCaption(table_->DisplayName().CStr());
        } else {
            // With no table bound nobody else refreshes these fields, so they are cleared by hand.
            table_lines_.Clear();
            table_total_.SetDouble(0);
            table_number_.SetCaption("");
            table_name_.SetCaption("");
        }
        ShowOnDisplay();
    }

    void Unbind(Mesa& table) {
        table.UnbindLinesList();
        table.UnbindTotalField();
    }

    // Checks everything before changing anything: a refusal at any step keeps the former employee.
    // Code 0 logs out and needs no checks.
    void SelectEmployee(int code, bool check_password) {
        if (code == kNoEmployee) {
            employee_code_ = kNoEmployee;
            employee_ = EmployeeRecord{};
            // The employee is also published outside this screen, so logging out has to clear it
            // there as well as in the members.
            SetCurrentEmployee(0, true);
            employee_name_.SetCaption("");
            return;
        }
        const Table* exclusions = Table::Lookup(ExclusionRecord::kTableName);
        constexpr int kBarredAtTerminal = 0, kEmployeeEntity = 1;
        const auto employee = FindEmployee(code);
        // An employee is barred by an exclusion record for this terminal. If there is no exclusion
        // table, nobody is barred this way.
        if (!employee || (exclusions && exclusions->Exists({ThisTerminal.number, kBarredAtTerminal, code,
                                                            kEmployeeEntity, 0, 0}))) {
            Beep();
            return;
        }
        if (!EmployeeClockedIn(code)) {
            (void)ErrorBox(ErrorType::Access, Translate("Must clock-in to make requests."));
            return;
        }
        // The password is asked only when the caller wants it and the toolbar option has this bit
        // set. CheckLoginPassword is the last operand, so it is not called when either condition
        // fails.
        if (check_password && (GetToolbarOption(3) & 4) != 0 &&
            CheckLoginPassword(code, false) != LoginResult::Accepted)
            return;
        // A new employee must be entitled to the table already on screen, both by the table group
        // of the record and by the table itself. Otherwise the former employee stays. With no
        // table selected, SelectTable checks the table's own access later.
        if (table_) {
            RangeSet group;
            if (!group.Parse(TrimmedText(employee->table_group).CStr()) ||
                !group.Contains(table_->state.table_number)) {
                (void)ErrorBox(ErrorType::Access, Translate("Access to this table is not allowed."));
                return;
            }
            if (!table_->MayAccess(code)) {
                (void)ErrorBox(ErrorType::Access, Translate("The table is blocked to this employee."));
                return;
            }
        }
        // The record and the code are set together, because some commands pass the one and some
        // the other.
        employee_ = *employee;
        employee_code_ = code;
        SetCurrentEmployee(code, true);
        String text = String::Format("%d %s", code, TrimmedText(employee->internal_name).CStr());
        employee_name_.SetCaption(text.ToUpper().CStr());
    }

    // Local 0 stands for no table, which lets the product lists be opened before one is chosen.
    int TableLocal() const { return table_ ? table_->state.local_code : 0; }

    // ---------------------------------------------------------------- products

    void AddByKey(int value) {
        // A typed number counts forward from the key's preset order code, starting at 1: on a key
        // with value 100, typing 3 gives 100 + 3 - 1 = 102. Typing 1, 0 or nothing gives 100.
        if (value != 0) {
            const double typed = TakeTyped();
            const int n = static_cast<int>(typed);
            AddProduct(ProductCodeByOrderCode(n > 0 ? value + n - 1 : value));
            return;
        }
        // Nothing preset and nothing typed opens the product list. The table is required first, so
        // nobody picks a product that AddProduct would then refuse.
        if (typed_.empty()) {
            if (!table_) {
                (void)ErrorBox(ErrorType::Access, Translate("Must specify one table."));
                return;
            }
            if (const int product = ProductListDialog(0, TableLocal(), true)) AddProduct(product);
            return;
        }
        // Copied before TakeTyped empties it. The barcode search needs the characters themselves,
        // since a number would lose leading zeros; only when no barcode matches is the number used
        // as an order code.
        const std::string text = typed_;
        const double typed = TakeTyped();
        if (const auto match = FindProductByBarcode(text)) {
            AddProduct(match->product);
            return;
        }
        AddProduct(ProductCodeByOrderCode(static_cast<int>(typed)));
    }

    void AddByBarcode(const String& code) {
        const auto match = FindProductByBarcode(code.View());
        if (!match) {
            (void)ErrorBox(ErrorType::Database, Translate("Unknown product"));
            return;
        }
        // A quantity that comes with the barcode goes through SetQuantity, where AddProduct will
        // find it. Otherwise the quantity already entered stands.
        if (match->quantity > kEpsilon) SetQuantity(match->quantity);
        AddProduct(match->product);
    }

    // The common end of keys, lists and barcodes. It checks table, product and exclusions, then
    // either replaces the selected line or adds a new one with the entered quantity and price. A
    // refusal returns before the fields are reset, so they can be corrected and tried again.
    void AddProduct(int code) {
        if (!table_) {
            (void)ErrorBox(ErrorType::Access, Translate("Must specify one table."));
            return;
        }
        const auto product = FindProduct(code);
        if (code == 0 || !product ||
            ProductExcluded(product->code, product->family_code, table_->state.local_code,
                            ThisTerminal.number)) {
            Beep();
            return;
        }
        const double limit = QuantityLimit(*product);
        // Branches off before the entry fields are read: a replacement keeps the quantity of its
        // line.
        if (list_focus_) {
            ReplaceSelected(*product);
            return;
        }
        // The product's net weight is taken off the entered quantity: 1.250 with a net weight of
        // 0.050 gives 1.200. The limit below is compared with the result.
        double quantity = quantity_.GetDouble() - product->net_weight;
        // With a scale present, a product of accounting type 0 is entered as one unit, whatever
        // the quantity field holds.
        if (WeighingEnabled() && product->accounting_type == 0) quantity = 1;
        if (quantity > limit) {
            Beep();
            return;
        }
        const double typed_price = price_.GetDouble();
        // The table's price is the starting point, and a typed price replaces it only if the
        // product allows changes. With 2.50 at the table and 3.00 typed, such a product goes in at
        // 3.00 and any other at 2.50.
        double price = table_->ArticlePrice(employee_code_, product->code);
        if (product->change_sale_price && typed_price > kEpsilon) {
            price = typed_price;
        } else if (product->change_sale_price && price <= kEpsilon && product->product_type != 2) {
            // Reached when the price may be changed but neither the entry nor the table gives one.
            // A table without a local record passes an empty one.
            const auto local = table_->Local();
            price = AskPrice(price, local ? *local : LocalRecord{}, *product);
            // A negative answer abandons the product; an answer of 0 is accepted as its price.
            if (price < -kEpsilon) return;
        }
        // The table's local can forbid joining a product to a line already keyed.
        const bool merge = (table_->LocalAutoFlags() & kLocalNoLineMerge) == 0;
        if (!request_.AddArticle(product->code, quantity, price, employee_code_, &request_list_, merge)) {
            Beep();
            return;
        }
        // Quantity and price apply to one product only, so the next starts again from 1 and no
        // price.
        ResetEntryFields();
        ShowRequest();
    }

    // With the list focused, the selected line becomes the product when both are of one kind.
    void ReplaceSelected(const ProductRecord& product) {
        // AddProduct has already checked table_, which is used below without a test. The line
        // itself may be missing and is tested.
        OrderLine* line = request_.SelectedLine(request_list_);
        const auto current = line ? FindProduct(line->main.product_code) : std::nullopt;
        if (!line || !current || current->product_type != product.product_type) {
            Beep();
            return;
        }
        // Code, order code, description and price all follow the new product. The price is read
        // from the table again, so one typed for the old product is not carried over.
        line->main.product_code = product.code;
        line->main.request_code = product.order_code;
        SetFixedText(line->main.description, TrimmedText(product.short_name).View());
        line->main.base_price = table_->ArticlePrice(employee_code_, product.code);
        // Runs before ShowRequest, which reads the net values of the lines and the total.
        request_.Recalculate();
        ShowRequest();
    }

    void SetQuantity(double quantity) {
        // With nothing typed the scale supplies the quantity, but only while its weight is valid.
        // A typed quantity takes precedence over the scale.
        if (quantity < kEpsilon && WeighingEnabled() && Scale().weight_valid) quantity = Scale().weight;
        // Still zero, so there is nothing to set; the former quantity stays, without a beep.
        if (quantity < kEpsilon) return;
        if (!list_focus_) {
            // The product is not known yet, so only a quantity above both limits is refused. With
            // QTMAXP 50 and QTMAXN 200, 100 passes here and AddProduct later beeps if the product
            // falls under QTMAXP.
            if (quantity > GetParamInt("QTMAXP", kDefaultQuantityLimit) &&
                quantity > GetParamInt("QTMAXN", kDefaultQuantityLimit)) {
                Beep();
                return;
            }
            quantity_.SetDouble(quantity);
            ShowOnDisplay();
            return;
        }
        OrderLine* line = request_.SelectedLine(request_list_);
        if (!line) return;
        const auto product = FindProduct(line->main.product_code);
        // The selected line names its product, so its own limit applies.
        if (product && quantity > QuantityLimit(*product)) {
            Beep();
            return;
        }
        line->main.qnt = quantity;
        request_.Recalculate();
        ShowRequest();
    }

    void SetPrice(double price) {
        if (price >= kPriceLimit || price < 0) {
            Beep();
            return;
        }
        // No product is known yet, so the price is only noted; AddProduct decides whether the
        // product accepts it. Entering 0 takes a noted price back.
        if (!list_focus_) {
            price_.SetDouble(price);
            ShowOnDisplay();
            return;
        }
        OrderLine* line = request_.SelectedLine(request_list_);
        const auto product = line ? FindProduct(line->main.product_code) : std::nullopt;
        // An existing line takes a new price only if its product allows changes and is not of type
        // 2, the type AddProduct also leaves out when it asks for a price.
        if (!product || !product->change_sale_price || product->product_type == 2) {
            Beep();
            return;
        }
        line->main.base_price = price;
        request_.Recalculate();
        ShowRequest();
    }

    // ---------------------------------------------------------------- sending and cancelling

    void SendOrCancel(int function) {
        // Both directions use the keyed lines: sending registers them at the table, cancelling
        // takes them off it. The shared steps are rights, table, lock, work, unlock and clearing.
        const bool cancel = function == kCancelRequest || function == kCancelAgain;
        if (employee_code_ == kNoEmployee) {
            (void)ErrorBox(ErrorType::Access, Translate("Must specify the employee."));
            return;
        }
        if (cancel && !EmployeeMayDo(employee_code_, kOpCancel)) {
            (void)ErrorBox(ErrorType::Access, Translate("Not permitted to cancel requests."));
            return;
        }
        if (!cancel && !EmployeeMayDo(employee_code_, kOpSend)) {
            (void)ErrorBox(ErrorType::Access, Translate("Access to this option is not allowed."));
            return;
        }
        if (!table_) {
            (void)ErrorBox(ErrorType::Access, Translate("Must specify a table."));
            return;
        }
        // The lock is held before the table's state is read, so the checks below and the change
        // see the same state. From here every way out must unlock. If the lock is refused, the
        // keyed lines stay for another try.
        if (table_->RetryLockWhileShort(0) != TableLockResult::Held) {
            QueueError(ErrorType::Share, Translate("Table being used by another terminal."));
            return;
        }
        bool write = true;
        // With nothing keyed the table is just locked and unlocked, so the plain send key also
        // serves to return to the default table.
        if (!request_.IsEmpty()) {
            if (cancel) {
                if (table_->State() == TableState::SubtotalPrinted &&
                    !EmployeeMayDo(employee_code_, kOpCancelAfterSubtotal)) {
                    // The refusals unlock without writing, since nothing was changed, and return
                    // before the request is cleared. The lock is released before the box, which
                    // would otherwise hold the table while it waits.
                    table_->Unlock(false);
                    (void)ErrorBox(ErrorType::Access,
                                   Translate("You can not cancel after printing a subtotal."));
                    return;
                }
                if (table_->CancelLines(request_, employee_code_, ThisOrigin(), false, false, "", 0) != 0) {
                    table_->Unlock(false);
                    (void)ErrorBox(ErrorType::Database, Translate("Invalid articles exist in cancelation."));
                    return;
                }
            } else {
                if (table_->State() == TableState::SubtotalPrinted &&
                    !EmployeeMayDo(employee_code_, kOpRequestBlocked)) {
                    table_->Unlock(false);
                    (void)ErrorBox(ErrorType::Access, Translate("This table is blocked."));
                    return;
                }
                // Read before registering, because the registration can open the table and the
                // call must be told how it stood beforehand.
                const bool was_open = table_->state.is_open != 0;
                const RequestResult result = table_->RegisterIfClockedIn(
                    request_, employee_code_, 0, ThisOrigin(), was_open ? 0 : 1, kRouteToKitchen);
                if (result != RequestResult::Ok) {
                    QueueError(ErrorType::Access, RegistrationMessage(result));
                    Beep();
                }
                // The keyed count goes in only while the header still holds 1, so a number of
                // persons already set at the table is not overwritten.
                if (table_->state.is_open && table_->header.persons == 1 && persons_ > 1)
                    table_->header.persons = persons_;
                // The count belongs to one send; the next order starts from one person again.
                persons_ = 1;
                // A local that closes its tables on request sent the close: the master writes the image.
                if (!table_->state.is_open && (table_->LocalAutoFlags() & kLocalRequestClosesTable) != 0)
                    write = false;
            }
        }
        table_->Unlock(write);
        // Cleared before the table change below, because SelectTable can refuse while lines are
        // waiting.
        request_.Clear();
        list_focus_ = false;
        ShowRequest();
        // The plain commands return to the default table; kSendAgain and kCancelAgain keep the
        // table for the next order.
        if (function == kSend || function == kCancelRequest) SelectTable(DefaultTable());
    }

    // ---------------------------------------------------------------- showing

    void ResetEntryFields() {
        quantity_.SetDouble(1);
        price_.SetDouble(0);
    }

    void ShowFocus() {
        // Exactly one place is marked: the entry by its colour or the list by its selection, so
        // the user sees where the next command will act.
        entry_.SetBackColor(list_focus_ ? kDefaultWindowColor : kEntryFocusColour);
        request_list_.SetShowSelection(list_focus_ ? 1 : 0);
    }

    void ShowRequest() {
        // Read before Clear, which empties the list, so that the rebuilt list can select the same
        // place again.
        const int selected = request_list_.SelectedIndex();
        request_list_.Clear();
        for (int i = 0; i < request_.Count(); ++i) {
            const OrderLine& line = request_.At(i);
            const String row =
                String::Format("%d\t%s\t%.3g\t%.2f\t%.2f", line.main.request_code, line.main.description,
                               line.main.qnt, line.main.base_price, line.NetValue());
            request_list_.AddItem(row.CStr(), i * 4096, 0);
        }
        // Without rows the focus must go back to the entry, or the next command would look for a
        // selected line that does not exist.
        if (request_list_.Count() == 0) {
            list_focus_ = false;
        } else if (selected >= 0) {
            // Keeps the place within the shorter list: if the last of five rows, index 4, was
            // removed, min(4, 3) selects index 3.
            request_list_.SetSelectedIndex(std::min(selected, request_list_.Count() - 1));
        } else {
            request_list_.SelectLast();
        }
        request_total_.SetDouble(request_.NetTotal());
        ShowFocus();
        ShowOnDisplay();
    }

    void ShowOnDisplay() {
        const double total = request_.NetTotal();
        // With the entry focused, or no line selected, a temporary line with product code 0
        // carries the entered quantity and price. The total is that of the whole request in both
        // cases.
        if (const OrderLine* line = list_focus_ ? request_.SelectedLine(request_list_) : nullptr) {
            line->ShowOnCustomerDisplay(total, table_);
            return;
        }
        OrderLine typed;
        typed.Init(0, quantity_.GetDouble(), price_.GetDouble(), employee_code_);
        typed.ShowOnCustomerDisplay(total, table_);
    }

    // "F1 Help" and the bill, payment and transfer keys; then registers, partial payment and
    // discount: only the functions that have a key on this terminal.
    void BuildHelpLines() {
        struct Item {
            int function;
            const char* text;
        };
        static constexpr Item kTop[] = {{kPrintBill, "Consult"}, {kPay, "Account"}, {kTransfer, "Transfer"}};
        static constexpr Item kBottom[] = {
            {kRegisters, "Registers"}, {kPartialPayment, "Partial Payment"}, {kDiscount, "Discount"}};
        String top = Translate("F1 Help");
        String bottom;
        // Functions without a key on this terminal are left out. The gap is written only after
        // existing text, so the bottom line starts flush with whichever function comes first.
        auto add = [](String& line, const Item& item) {
            const int key = KeyForFunction(item.function);
            if (key == 0) return;
            line.Append(String::Format("%s%s %s", line.IsEmpty() ? "" : "   ", KeyName(key).CStr(),
                                       Translate(item.text))
                            .View());
        };
        for (const Item& item : kTop) add(top, item);
        for (const Item& item : kBottom) add(bottom, item);
        help_top_.SetCaption(top.CStr());
        help_bottom_.SetCaption(bottom.CStr());
    }

    static constexpr int kEntryFocusColour = 0x0E;

    // Must stay the first member: the widgets below take its address when built, and members are
    // built in declaration order and destroyed in reverse.
    Window window_;
    ListBox table_lines_;
    Label table_caption_;
    Label table_number_;
    Label table_name_;
    Label employee_caption_;
    Label employee_name_;
    ListBox request_list_;
    Edit quantity_;
    Edit price_;
    Edit request_total_;
    Edit table_total_;
    Edit entry_;
    Label help_top_;
    Label help_bottom_;

    // Null while no table is selected. The object comes from FindMesa and is only borrowed; while
    // it is set, it is bound to table_lines_ and table_total_.
    Mesa* table_ = nullptr;
    // Kept in step with employee_code_ by SelectEmployee, and an empty record when nobody is
    // selected.
    EmployeeRecord employee_{};
    int employee_code_ = kNoEmployee;
    OrderLineList request_;
    // The real text being typed; entry_ only shows it and must be updated with every change.
    std::string typed_;
    // True only while the list has rows: MoveFocus and ShowRequest keep it so, and SendOrCancel
    // and kEmptyRequest reset it when they clear the request.
    bool list_focus_ = false;
    // Persons for the next send; 1 means that none were given and leaves the table header alone.
    int persons_ = 1;
    bool first_key_seen_ = false;
};

}  // namespace

// Returns only when the user leaves with no lines keyed; the destructor then releases the table
// and hides the window. An employee of 0 opens the screen with nobody selected.
void RequestsByKeyboard(int employee) {
    KeyboardRequests screen(employee);
    screen.Run();
}
