/*
 * Lists a day's closed documents through filters and shows the lines of the selected one, with
 * buttons that act on it. ConsultRegisters asks for the day; RegistersScreen must then be opened
 * before it is run, because Open fills the day_ tables that the rest reads. Run loops: it refills
 * the list if needed, loads the selected document into mesa_ and payments_, waits for a code and
 * hands it to Act, whose answer says whether to refill. loaded_process_ tells which document is
 * held; -1 makes the next turn read it again. On the current business day table listeners reach
 * the screen through shown_screen, while another day is held under a network lock.
 */
#include "sales/registers/consult_registers.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

#include "cashday/sessions/clock_in.h"
#include "data/access/access_checks.h"
#include "data/access/current_employee.h"
#include "data/catalogue/employee_records.h"
#include "data/catalogue/local_records.h"
#include "data/memory/remembered_values.h"
#include "data/params/doc_series.h"
#include "data/params/parameters.h"
#include "data/site/business_day.h"
#include "data/site/site_lookups.h"
#include "devices/configuration/device_tree.h"
#include "documents/chain/doc_sign.h"
#include "documents/day/consult_day_list.h"
#include "documents/day/day_documents.h"
#include "documents/jobs/print_job.h"
#include "foundation/core/error_types.h"
#include "foundation/settings/program_settings.h"
#include "foundation/settings/terminal_identity.h"
#include "foundation/translation/translate.h"
#include "net/counters/counters.h"
#include "net/locks/network_locks.h"
#include "sales/documents/document_lookups.h"
#include "sales/documents/document_types.h"
#include "sales/pricing/prices.h"
#include "sales/printing/document_printing.h"
#include "sales/registers/day_document_loading.h"
#include "sales/registers/document_revision.h"
#include "sales/registers/record_ranges.h"
#include "sales/registers/register_actions.h"
#include "sales/registers/register_list.h"
#include "sales/registers/register_listing.h"
#include "sales/tables/mesa.h"
#include "ui/components/bevel.h"
#include "ui/components/button.h"
#include "ui/components/edit.h"
#include "ui/components/label.h"
#include "ui/components/list_box.h"
#include "ui/dialogs/input_dialogs.h"
#include "ui/dialogs/message_boxes.h"
#include "ui/forms/fiscal_data_dialog.h"
#include "ui/help/help_viewer.h"
#include "ui/input/card_data.h"
#include "ui/input/key_ring.h"
#include "ui/screen/screen_geometry.h"
#include "ui/window/dialog_loop.h"
#include "ui/window/toolbar_state.h"
#include "ui/window/window.h"

namespace {

constexpr const char* kPastDayLock = "EditarMestre8";
constexpr int kHelpPage = 5013;

// A portrait screen is 60 columns wide: the filters and the movements give up three, and the
// buttons on the right move in by as much.
int Narrow() { return ScreenTurned ? 3 : 0; }

// Button codes, all below 15. Run takes a code that leaves 15 when divided by 16 for a changed
// filter, and a code from kRegisterCodeBase up for a line of the list, so a new button must stay
// clear of both.
enum Code : int {
    kSubTotal = 2,
    kReprint = 3,
    kDelete = 4,
    kHelp = 5,
    kClearFilter = 6,
    kPrintListing = 7,
    kDetails = 8,
    kReprintMeals = 9,
    kCreditNote = 10,
    kValidate = 11,
    kOk = 1,
};

// Functions of the terminal's keys.
enum KeyFunction : int {
    kKeySubTotal = 9,
    kKeyReprint = 18,
    kKeyReprintMeals = 28,
    kKeyDelete = 12,
};

enum Right : int {
    kSubTotalRight = 316,
    kTicketRight = 317,
    kMealsRight = 327,
    kPrintRight = 410,
    kCancelRight = 411,
    kListingRight = 412,
    kDetailsRight = 416,
    kOtherDaysRight = 528,
    kReRegisterRight = 529,
    kCreditRight = 530,
};

// Button colours that show the printer and the information glyphs.
constexpr int kPrintPicture = 0x08FF;
constexpr int kInfoPicture = 0x09FF;
// This mask and the next are tested against CountryFlags with a plain "and", so one common bit is
// enough. The bits of kSignedSeries are all in kSubTotalHidden too.
constexpr uint32_t kSubTotalHidden = 0x5400;
constexpr uint32_t kSignedSeries = 0x4400;
constexpr int kSubTotalDocumentType = 31;
constexpr int kTpaClass = 4;
constexpr int kTpaReceipt = 21;
constexpr int kElectronicReceiptExtra = 312;

bool Printable(int type) {
    return type == 1 || type == 2 || type == 3 || type == 5 || type == 6 || (type >= 9 && type <= 20) ||
           type == 22 || type == 23 || type == 24;
}

// Narrower than Printable: types 9, 17, 18, 20, 22, 23 and 24 can be printed again but not
// credited.
bool Creditable(int type) {
    return type == 1 || type == 2 || type == 3 || type == 5 || type == 6 || (type >= 10 && type <= 16) ||
           type == 19;
}

// The type a document takes when it is printed again. A type without a case, such as 6 or 14, is
// its own copy type. Apply it once per reprint: a second pass would take 3 to 1 and then on to 6.
int CopyType(int type) {
    switch (type) {
        case 1:
            return 6;
        case 2:
            return 5;
        case 3:
            return 1;
        case 11:
            return 14;
        case 12:
            return 15;
        case 13:
            return 16;
        case 17:
            return 23;
        case 18:
            return 24;
        default:
            return type;
    }
}

// Reprint passes the copy type here, not the type the document was loaded with. The meals form
// replaces the other kinds, except that of manual and recovered documents, which keep their own
// form.
int ReprintKind(int type, bool meals) {
    int kind = kPrintDocument;
    if (IsCreditDocument(type)) {
        kind = kPrintCreditNote;
    } else if (type == kDocInvoice5) {
        kind = kPrintInvoiceForm;
    } else if (type == kDocManualInvoice || type == kDocRecoveredInvoice) {
        kind = kPrintManualOrRecovered;
    }
    if (meals && kind != kPrintManualOrRecovered) kind = kPrintForm6;
    return kind;
}

String HourText(int hour) { return String::Format("%02d:00", hour); }

class RegistersScreen;
// The table listeners are plain functions without a screen argument, so they find the screen here.
// Set while Run shows the current business day and null otherwise.
RegistersScreen* shown_screen = nullptr;

// Owns the opened day, the document loaded from it and the controls. The destructor gives the lock
// back, so the object can be dropped after any outcome of Open.
class RegistersScreen {
  public:
    // Without the listing right the printer controls below the register list are hidden by SetUp,
    // and the list grows into their place: it starts at row 22 and ends at 22 + 21 = 43, where the
    // printers begin, or at 22 + 30 = 52 when they are gone.
    explicit RegistersScreen(int employee)
        : employee_(employee),
          may_list_(EmployeeMayDo(employee, kListingRight)),
          may_detail_(EmployeeMayDo(employee, kDetailsRight)),
          may_meals_(EmployeeMayDo(employee, kMealsRight)),
          window_(0, 1, 63 - Narrow(), 53, Translate("Consult Registers")),
          registers_(&window_, 1, 22, 27, may_list_ ? 21 : 30, Translate("Registers"), 0),
          movements_(&window_, 29, 18, 21 - Narrow(), 27, Translate("Movements"), 0),
          filter_label_(&window_, 1, 0, Translate("Filter"), 2, -1, 0, 0),
          client_(&window_, 29, 46, 21 - Narrow(), "", static_cast<int>(EditType::Text), false, 0,
                  Translate("Client"), 0, 0, false, 0),
          frame_(&window_, 1, 2, 61 - Narrow(), 15, 1, 1),
          employees_(&window_, 2, 3, 16 - Narrow(), 13, Translate("Employee"), 15),
          first_table_(&window_, 19 - Narrow(), 3, 8, "0", static_cast<int>(EditType::WholeNumber), true, 31,
                       Translate("First Table"), 0, 5, false, 0),
          last_table_(&window_, 19 - Narrow(), 10, 8, "99999", static_cast<int>(EditType::WholeNumber), true,
                      47, Translate("Last Table"), 0, 5, false, 0),
          first_hour_(&window_, 28 - Narrow(), 3, 12, 6, Translate("Inicial Time"), 63),
          last_hour_(&window_, 28 - Narrow(), 10, 12, 6, Translate("Final Time"), 79),
          first_doc_(&window_, 41 - Narrow(), 3, 8, "0", static_cast<int>(EditType::WholeNumber), true, 95,
                     Translate("First Doc."), 0, 8, false, 0),
          last_doc_(&window_, 41 - Narrow(), 10, 8, "99999999", static_cast<int>(EditType::WholeNumber), true,
                    111, Translate("Last Doc."), 0, 8, false, 0),
          locals_(&window_, 50 - Narrow(), 3, 11, 6, Translate("Local"), 127),
          clear_(&window_, 50 - Narrow(), 10, 11, 6, Translate("Clear\\Filter"), kClearFilter, 0xFF, 0),
          help_(&window_, 57 - Narrow(), 46, 5, 6, "", kHelp, kHelpButtonColour, kKeyF1),
          printers_(&window_, 1, 43, 20, 6, Translate("Printer"), 0),
          print_listing_(&window_, 22, 43, 6, 6, "", kPrintListing, kPrintPicture, 0),
          print_mode_(&window_, 1, 49, 27, 4, "", 0),
          count_(&window_, 1, 18, 27, "0", static_cast<int>(EditType::Text), false, 0, Translate("Registers"),
                 0, 0, false, 12),
          details_(&window_, 51 - Narrow(), 46, 6, 6, "", kDetails, kInfoPicture, kKeyF1 + 1),
          subtotal_(&window_, 51 - Narrow(), 18, 11, 6, Translate("Sub\\Total"), kSubTotal, 0xFF,
                    KeyForFunction(kKeySubTotal)),
          credit_(&window_, 51 - Narrow(), 18, 11, 6, Translate("Credit\\Note"), kCreditNote, 0xFF, 0),
          print_(&window_, 51 - Narrow(), 25, 11, 6, Translate("Print"), kReprint, 0xFF,
                 KeyForFunction(kKeyReprint)),
          print_meals_(&window_, 51 - Narrow(), 32, 11, 6, Translate("Print\\N.Desc."), kReprintMeals, 0xFF,
                       KeyForFunction(kKeyReprintMeals)),
          delete_(&window_, 51 - Narrow(), 39, 11, 6, Translate("Delete\acashier"), kDelete, 0xFF,
                  KeyForFunction(kKeyDelete)),
          validate_(&window_, 51 - Narrow(), 39, 11, 6, Translate("Validate\\Signatures"), kValidate, 0xFF,
                    0) {
        // The toggle keeps its own state. Pressing it only makes Act ask for a refill, and Refill
        // then reads the state to decide whether the signatures are checked.
        validate_.SetType(kButtonToggle);
        registers_.MakeTableList();
    }

    // Opens the day; false when the screen cannot be shown (the box said why).
    bool Open(int day) {
        day_number_ = day;
        // Decided once, at opening. It governs the lock here, the listeners in Run, the Delete
        // button and whether Act refills after a cancellation.
        live_ = day == CurrentBusinessDay();
        if (!live_) {
            if (TryLockAndReturn(kPastDayLock, 1) != TryLockResult::Granted) {
                (void)ErrorBox(ErrorType::Access, Translate("This file in use by other terminal."));
                return false;
            }
            // Set before the tables are examined, so that the destructor also releases the lock
            // when the day turns out to have no registers.
            locked_ = true;
        }
        day_.OpenDay(day);
        // Headers, details and footers must all exist and hold records. The other tables of the
        // day, such as signatures, cashier movements and archived receipts, may be absent and are
        // tested where they are used.
        if (!day_.fdocheader || day_.fdocheader->IsEmpty() || !day_.fdocdetail ||
            day_.fdocdetail->IsEmpty() || !day_.fdocfooter || day_.fdocfooter->IsEmpty()) {
            (void)ErrorBox(ErrorType::Database, Translate("Registers do not exist."));
            return false;
        }
        return true;
    }

    void Run() {
        SetUp();
        // The listeners go in after SetUp, so that a refresh finds the filters filled. Those added
        // here must be taken off at the end of Run, or they would stay on the tables after the
        // screen is gone.
        if (live_) {
            shown_screen = this;
            if (Table* headers = Table::Lookup(DocHeaderRecord::kTableName))
                headers->AddListener(RefreshRegisterList);
            if (Table* hashes = Table::Lookup(DocSignRecord::kTableName))
                hashes->AddListener(RefreshRegisterList);
        }
        // The first fill selects the last register of the list; later fills pass false.
        bool refill = true;
        bool first = true;
        for (;;) {
            if (refill) {
                Refill(first);
                first = false;
                refill = false;
            }
            // Runs on each turn, before the wait, so a new selection needs no handling of its own.
            // The document is read again only when the selected process differs from
            // loaded_process_.
            ShowSelected();
            const int code = Window::DoEvents(&window_, 1, 0, 0);
            // The way out of the loop is a pending toolbar command. Any other negative code just
            // starts another turn, in which the selection is examined again.
            if (code == kNoDialogCode && PendingToolbarCommand != kToolbarNone) break;
            if (code < 0) continue;
            // The codes given to the filter controls (15, 31, 47 up to 127) and the item codes of
            // hours and locals all leave 15 when divided by 16. The bound comes first because a
            // register's code may leave 15 as well, and selecting a register must not refill the
            // list.
            if (code < kRegisterCodeBase && code % 16 == 15) {
                refill = true;
                continue;
            }
            refill = Act(code);
        }
        // Escape is used up by leaving this screen. Another toolbar command stays pending, for the
        // caller to act on.
        if (PendingToolbarCommand == kToolbarEscape) PendingToolbarCommand = kToolbarNone;
        window_.hide();
        const int terminal = ThisTerminal.number;
        // The local is remembered without its code form: item code 63 is stored as 63 / 16 = 3,
        // and "All", code 15, as 0. FillLocals does the reverse.
        RememberInt(false, std::max(locals_.SelectedCode(), 0) / 16, "CONSREG_PT%d", terminal);
        RememberInt(false, printers_.SelectedCode(), "CONSREGIMP%d", terminal);
        if (live_) {
            if (Table* headers = Table::Lookup(DocHeaderRecord::kTableName))
                headers->RemoveListener(RefreshRegisterList);
            if (Table* hashes = Table::Lookup(DocSignRecord::kTableName))
                hashes->RemoveListener(RefreshRegisterList);
            shown_screen = nullptr;
        }
    }

    // Covers the exits that do not go through the end of Run, such as a failed Open. The lock is
    // released only if this screen took it.
    ~RegistersScreen() {
        if (shown_screen == this) shown_screen = nullptr;
        if (locked_) ReleaseLock(kPastDayLock);
    }

    // Today's tables changed: the set is read again and the list refilled as the filters stand.
    void Refresh() {
        // The same DayDocuments object is reopened, so records must be looked up again after this
        // call; pointers into the old tables must not be kept.
        day_.Close();
        day_.OpenDay(day_number_);
        Refill(false);
        // The selected register may be the same one with new contents, so the held document is
        // dropped and ShowSelected loads it again on the next turn.
        loaded_process_ = -1;
        SignalCardEvent();
    }

  private:
    void SetUp() {
        // Sub Total and Credit Note occupy the same place on the window, so one of them has to be
        // hidden here. When the credit note is the one left but no handler for it is registered,
        // it is hidden too and the place stays empty.
        if ((CountryFlags & kSubTotalHidden) != 0) {
            subtotal_.Hide();
        } else {
            credit_.Hide();
        }
        if (!RegistersCreditNote()) credit_.Hide();
        if (!RegistersProcessDetail()) details_.Hide();
        // Delete and Validate Signatures also share one place, and the country's flag picks which
        // of the two is shown.
        if ((CountryFlags & kChainWithLinesDigest) != 0) {
            delete_.Hide();
        } else {
            validate_.Hide();
        }
        FillEmployees();
        FillHours();
        FillLocals();
        AddPrintersToList(printers_, true, false);
        (void)printers_.SetSelected(RecallInt("CONSREGIMP%d", ThisTerminal.number));
        print_mode_.AddItem(Translate("Print No Details"), 0, 0);
        print_mode_.AddItem(Translate("Print Movement Details"), 1, 0);
        print_mode_.AddItem(Translate("Print Payment Details"), 2, 0);
        print_mode_.AddItem(Translate("Print All Details"), 3, 0);
        print_mode_.SelectFirst();
        if (!may_list_) {
            printers_.Hide();
            print_listing_.Hide();
            print_mode_.Hide();
        }
        details_.SetEnableState(may_detail_);
        print_meals_.SetEnableState(may_meals_);
    }

    // "All" goes in first with code 0, which Filters also gives when nothing is selected. It is
    // added before the sorted names and so stays on top of them.
    void FillEmployees() {
        employees_.AddItem(Translate("All"), 0, 0);
        struct Named {
            String name;
            int code;
        };
        std::vector<Named> named;
        if (const Table* employees = Table::Lookup(EmployeeRecord::kTableName)) {
            for (int i = 0; i < employees->Count(); ++i) {
                if (const auto employee = employees->GetAt<EmployeeRecord>(i))
                    named.push_back({String(employee->internal_name), employee->code});
            }
        }
        // Employees with equal names keep the order of the table, so the list looks the same each
        // time it is filled.
        std::stable_sort(named.begin(), named.end(),
                         [](const Named& a, const Named& b) { return a.name < b.name; });
        for (const Named& employee : named) employees_.AddItem(employee.name.CStr(), employee.code, 0);
        employees_.SelectFirst();
    }

    // An hour is coded as hour * 16 + 15 and read back by dividing by 16: hour 8 gives 143, and
    // 143 / 16 is 8 again. The first hour runs from 0 to 23 and the last from 1 to 24, so the
    // initial selection spans the whole day.
    void FillHours() {
        for (int hour = 0; hour < 24; ++hour) first_hour_.AddItem(HourText(hour).CStr(), hour * 16 + 15, 0);
        for (int hour = 1; hour <= 24; ++hour) last_hour_.AddItem(HourText(hour).CStr(), hour * 16 + 15, 0);
        first_hour_.SelectFirst();
        last_hour_.SelectLast();
    }

    // Locals use the same coding as the hours, and "All" is the code of local 0. A remembered
    // local 3 is selected again as 3 * 16 + 15 = 63.
    void FillLocals() {
        locals_.AddItem(Translate("All"), 15, 0);
        if (const Table* locals = Table::Lookup(LocalRecord::kTableName)) {
            for (int i = 0; i < locals->Count(); ++i) {
                if (const auto local = locals->GetAt<LocalRecord>(i))
                    locals_.AddItem(local->description, local->code * 16 + 15, 0);
            }
        }
        locals_.SelectFirst();
        (void)locals_.SetSelected(RecallInt("CONSREG_PT%d", ThisTerminal.number) * 16 + 15);
    }

    // Puts back the values the constructor and the fill methods start with; a changed default has
    // to be changed in both places. The list itself follows when Act returns true.
    void ClearFilters() {
        employees_.SelectFirst();
        first_table_.SetText("0");
        last_table_.SetText("99999");
        first_hour_.SelectFirst();
        last_hour_.SelectLast();
        first_doc_.SetText("0");
        last_doc_.SetText("99999999");
        locals_.SelectFirst();
    }

    // Turns the controls into plain numbers: codes of hours and locals are divided by 16, and a
    // negative code, meaning no selection, becomes 0.
    RegisterFilters Filters() const {
        RegisterFilters filters;
        filters.employee = std::max(employees_.SelectedCode(), 0);
        filters.first_table = first_table_.GetInt();
        filters.last_table = last_table_.GetInt();
        filters.first_hour = std::max(first_hour_.SelectedCode(), 0) / 16;
        filters.last_hour = std::max(last_hour_.SelectedCode(), 0) / 16;
        filters.first_doc = first_doc_.GetInt();
        filters.last_doc = last_doc_.GetInt();
        filters.local = std::max(locals_.SelectedCode(), 0) / 16;
        return filters;
    }

    void Refill(bool select_last) {
        FillRegisterList(day_, registers_, Filters(), select_last, validate_.GetState() != 0);
        count_.SetInt(registers_.Count());
    }

    // For when no document is loaded. The filter, help, listing and signature controls are left
    // alone, since they do not depend on a selected document.
    void DisableAll() {
        movements_.Clear();
        for (Button* button : {&subtotal_, &print_, &print_meals_, &delete_, &details_, &credit_})
            button->Disable();
    }

    void ShowSelected() {
        const int code = registers_.SelectedCode();
        if (registers_.Count() == 0 || code < kRegisterCodeBase) {
            // Forgetting the process here makes the next selected register load even if it is the
            // one that was held before the list became empty.
            loaded_process_ = -1;
            loaded_ = false;
            DisableAll();
            return;
        }
        const int process = code - kRegisterCodeBase;
        // The process is noted before the load is known to succeed. A document that cannot be
        // loaded is thus not read again on each turn; loaded_ stays false and keeps its buttons
        // disabled.
        if (process != loaded_process_) {
            loaded_process_ = process;
            loaded_ = LoadDocument(day_, mesa_, process, &payments_);
            movements_.Clear();
            if (loaded_) {
                mesa_.ShowLines(movements_, false);
                movements_.SetCaption(DocumentIdText(day_, process, false).CStr());
                client_.SetText(RegisterClientText(mesa_.header.client_code).CStr());
            }
        }
        if (!loaded_) {
            DisableAll();
            return;
        }
        // Done on each turn, even without a new load, so that the buttons follow a change of the
        // stored header or of the employee's clock-in.
        DecideButtons();
    }

    void DecideButtons() {
        subtotal_.SetEnableState(EmployeeMayDo(employee_, kSubTotalRight));
        details_.SetEnableState(may_detail_);
        bool no_print = false;
        bool no_credit = false;
        // The header comes from the day's table and not from mesa_, whose type and persons Reprint
        // changes.
        const std::optional<DocHeaderRecord> header =
            day_.fdocheader->Get<DocHeaderRecord>({mesa_.header.process});
        const int type = header ? header->doc_type : 0;
        if (!header) {
            // Credit needs no mention here: without a header the type stays 0, which is not
            // Creditable, so the last test below refuses it.
            no_print = true;
        } else if (header->canceled != 0) {
            no_print = no_credit = true;
        } else {
            if (!Printable(type)) no_print = true;
            if (type == kDocEmployeeConsumption) no_credit = true;
        }
        if (!EmployeeMayDo(employee_, kCreditRight)) no_credit = true;
        // Sale tickets have a print right of their own, checked on the next line; the general
        // print right governs the other printable types.
        if (!EmployeeMayDo(employee_, kPrintRight) && type != kDocSaleTicket && Printable(type))
            no_print = true;
        if (type == kDocSaleTicket && !EmployeeMayDo(employee_, kTicketRight)) no_print = true;
        // The exclusion is looked up only while a credit note is still possible, and with the
        // document's own local, not the one chosen in the filter.
        if (!no_credit && header &&
            IsOperationExcluded(ExcludedOperation::CancelClosed, header->local, ThisTerminal.number,
                                employee_))
            no_credit = true;
        if (!no_credit && (type >= 20 || !Creditable(type))) no_credit = true;

        print_.SetEnableState(!no_print);
        print_meals_.SetEnableState(!no_print && may_meals_);
        // Cancelling is offered on the current business day alone, and there
        // MayCancelClosedDocument has the last word.
        delete_.SetEnableState(live_ && header && MayCancelClosedDocument(*header, day_, employee_));
        credit_.SetEnableState(!no_credit && EmployeeClockedIn(employee_));
    }

    // True when the list must be refilled.
    bool Act(int code) {
        // Choosing a register needs no action here; ShowSelected picks up the new selection on the
        // next turn.
        if (code >= kRegisterCodeBase) return false;
        switch (code) {
            case kHelp:
                ShowHelpPage(kHelpPage);
                return false;
            case kClearFilter:
                ClearFilters();
                return true;
            case kSubTotal:
                if (loaded_) PrintSubTotal();
                return false;
            case kReprint:
            case kReprintMeals:
                if (loaded_) Reprint(code == kReprintMeals);
                // Reprint changes the type, and perhaps the persons, in mesa_ even when it stops
                // before printing. The document is therefore read again before anything else uses
                // it.
                loaded_process_ = -1;
                return false;
            case kDelete:
                if (loaded_) {
                    (void)CancelClosedDocument(mesa_, day_, payment_set_, employee_, payments_);
                    loaded_process_ = -1;
                }
                // On the current day the change to the header table reaches Refresh through the
                // listener, which refills the list. Another day has no listener, so the refill is
                // asked for here.
                return !live_;
            case kPrintListing:
                PrintListing();
                return false;
            case kDetails:
                if (RegistersProcessDetail() && loaded_)
                    RegistersProcessDetail()(mesa_.header.process, day_, live_, employee_);
                loaded_process_ = -1;
                return true;
            case kCreditNote:
                if (RegistersCreditNote() && loaded_) RegistersCreditNote()(mesa_, day_, employee_);
                loaded_process_ = -1;
                return false;
            // The button has already changed its state by now; the refill reads it.
            case kValidate:
                return true;
            default:
                return false;
        }
    }

    // The counter belongs to the subtotal's own document type and the document's local, while
    // document_type keeps the type of the document shown. mesa_ is not changed, so nothing has to
    // be reloaded afterwards.
    void PrintSubTotal() {
        const CounterReply counter =
            GetDocumentCounter(kSubTotalDocumentType, 1, employee_, mesa_.header.local, 0);
        DocumentPrintRequest request;
        request.print_kind = kPrintBill;
        request.document_type = mesa_.header.doc_type;
        request.counter = counter;
        request.closing_employee = mesa_.header.closing_emp;
        request.client = mesa_.header.client_code;
        request.payments = payments_;
        PrintTableDocument(mesa_, request);
    }

    // The order matters: the answers of the employee and the copy type go into mesa_ and
    // tax_number first, ReviseClosedDocument works from them, and printing starts only once it has
    // succeeded. The type is saved at the top because the header's own is overwritten on the way.
    void Reprint(bool meals) {
        const int type = mesa_.header.doc_type;
        const int copy_type = CopyType(type);
        std::optional<String> tax_number;
        if (type == kDocSaleTicket) {
            // The fiscal data dialog opens only for a sale ticket whose cashier movement holds a
            // tax number. If it is left, tax_number stays unset and the reprint goes on without
            // it; otherwise at most 32 characters of the reference are passed on.
            if (const auto stored = CashierMovementTaxNumber(mesa_.header, day_);
                stored && !stored->IsEmpty()) {
                ClientFiscalData data;
                data.tax_number = *stored;
                FiscalDataRequest request;
                request.process = mesa_.header.process;
                request.client_code = mesa_.header.client_code;
                String reference;
                if (EditClientFiscalData(request, data, reference))
                    tax_number = String(reference.View().substr(0, 32));
            }
        }
        if (meals) {
            const int persons = InputNumberDialog(Translate("Meals"), 3);
            // A negative answer keeps the stored number of persons and does not stop the reprint.
            // Zero is accepted as an answer.
            if (persons >= 0) mesa_.header.persons = persons;
        }
        mesa_.header.doc_type = copy_type;
        if (!ReviseClosedDocument(mesa_, day_, payment_set_, employee_, false, tax_number, payments_)) return;

        // A local copy, since request.signature points at it: it has to live until
        // PrintTableDocument returns. It also supplies the series; a document without a signature
        // record gets the default one.
        DocSignRecord sign;
        bool has_sign = false;
        if (day_.fdochash) {
            if (const auto record = day_.fdochash->Get<DocSignRecord>({1, mesa_.header.process})) {
                sign = *record;
                has_sign = true;
            }
        }
        DocumentPrintRequest request;
        request.print_kind = ReprintKind(copy_type, meals);
        request.document_type = copy_type;
        request.counter.number = mesa_.header.doc_number;
        request.counter.series = has_sign ? SeriesOfSignRecord(sign) : DefaultDocSeries();
        request.closing_employee = mesa_.header.closing_emp;
        request.client = mesa_.header.client_code;
        request.payments = payments_;
        if (!payments_.empty()) request.first_payment_method = payments_.front().method;
        // A payment whose sign is opposite to the total's is change. With a total of 18 and
        // payments of 20 and -2, the product -2 * 18 is negative, so the change is 2. For a total
        // of -18 with -20 and 2 it is -2. The small margin leaves out zero values and rounding
        // remainders.
        double change = 0;
        for (const PaymentLine& payment : payments_)
            if (payment.value * mesa_.header.total < -1e-6) change -= payment.value;
        request.change = change;
        if (has_sign && (CountryFlags & kSignedSeries) != 0) request.signature = &sign;
        request.forced_printer = SystemPrinterNumber();
        PrintTableDocument(mesa_, request);
        ReprintCardReceipts();
    }

    // The receipts are collected by a pass over the whole archive, and before the question is
    // asked, so that a document without any is not followed by a needless question.
    void ReprintCardReceipts() {
        if (!day_.docarchiveheader || !day_.docarchivedetail) return;
        std::vector<DocArchiveHeaderRecord> receipts;
        for (int i = 0; i < day_.docarchiveheader->Count(); ++i) {
            const auto record = day_.docarchiveheader->GetAt<DocArchiveHeaderRecord>(i);
            if (record && record->process == mesa_.header.process && record->doc_class == kTpaClass &&
                record->doc_type == kTpaReceipt)
                receipts.push_back(*record);
        }
        if (receipts.empty()) return;
        if (!Confirm(Translate("Do you want to reprint the TPA receipts associated with this document?"),
                     nullptr))
            return;
        // Each receipt is a print job of its own, headed by the duplicate mark, with its lines
        // taken from the archive by the receipt's code.
        for (const DocArchiveHeaderRecord& receipt : receipts) {
            PrintJob job;
            job.AddControl(PrintCode::StartDocument);
            job.AddCentredLine(Translate("DUPLICATED\asecond print"));
            ForEachInRange<DocArchiveDetailRecord>(
                *day_.docarchivedetail, {receipt.code},
                [&](const DocArchiveDetailRecord& line) { job.AddLine(String(line.text).View()); });
            job.AddControl(PrintCode::EndDocument);
            job.Send(SystemPrinterNumber());
        }
    }

    // Prints what the list holds now. The filters go along with the names of the chosen employee
    // and local, and a list without a selected text gives an empty string.
    void PrintListing() {
        const RegisterFilters filters = Filters();
        PrintRegisterListing(printers_.SelectedCode(), day_, registers_, filters,
                             employees_.GetTextSelected() ? employees_.GetTextSelected() : "",
                             locals_.GetTextSelected() ? locals_.GetTextSelected() : "",
                             std::max(print_mode_.SelectedCode(), 0));
    }

    // Members are initialised in this order, not in that of the constructor's list. The rights
    // must stay above the controls, because registers_ takes its height from may_list_, and
    // window_ above everything that is placed on it.
    int employee_;
    bool may_list_;
    bool may_detail_;
    bool may_meals_;
    int day_number_ = 0;
    bool live_ = false;
    bool locked_ = false;
    bool loaded_ = false;
    // Process number of the document in mesa_, or -1 when there is none or it must be read again.
    int loaded_process_ = -1;
    Mesa mesa_{0, 0, true};
    PaymentSet payment_set_;
    // Payments of the loaded document, filled with mesa_ by LoadDocument. Cancelling and
    // reprinting rely on the two belonging to the same process.
    std::vector<PaymentLine> payments_;
    DayDocuments day_;

    Window window_;
    ListBox registers_;
    ListBox movements_;
    Label filter_label_;
    Edit client_;
    Bevel frame_;
    ListBox employees_;
    Edit first_table_;
    Edit last_table_;
    ListBox first_hour_;
    ListBox last_hour_;
    Edit first_doc_;
    Edit last_doc_;
    ListBox locals_;
    Button clear_;
    Button help_;
    ListBox printers_;
    Button print_listing_;
    ListBox print_mode_;
    Edit count_;
    Button details_;
    Button subtotal_;
    Button credit_;
    Button print_;
    Button print_meals_;
    Button delete_;
    Button validate_;
};

// Modal choice of a day, for one use: build it, call Run and take the day it returns.
class ConsultDayWindow {
  public:
    ConsultDayWindow()
        : window_(20, 10, 24, 30, Translate("Day to Consult")),
          date_(&window_, 1, 1, 22, 20, Translate("Date"), 0),
          ok_(&window_, 7, 22, 10, 6, Translate("OK"), kOk, kOkButtonColour, kKeyEnter) {}

    int Run() {
        FillConsultDayList(date_, false);
        // An empty list gives 0, and a single day is returned at once, before the event loop that
        // would show the window.
        if (date_.Count() == 0) return 0;
        if (date_.Count() == 1) return date_.CodeFromIndex(0);
        int chosen = 0;
        for (;;) {
            const int code = Window::DoEvents(&window_, 1, 0, 0);
            if (code == kNoDialogCode && PendingToolbarCommand != kToolbarNone) break;
            if (code == kOk) {
                // OK without a selected day gives 0, which ConsultRegisters takes as no day, just
                // like leaving the dialog.
                chosen = std::max(date_.SelectedCode(), 0);
                break;
            }
        }
        if (PendingToolbarCommand == kToolbarEscape) PendingToolbarCommand = kToolbarNone;
        window_.hide();
        return chosen;
    }

  private:
    Window window_;
    ListBox date_;
    Button ok_;
};

}  // namespace

int AskConsultDay() { return ConsultDayWindow().Run(); }

// The screen is built before Open, so each return from here on runs its destructor, which gives
// back the lock of a past day.
void ConsultRegisters(int employee) {
    const int day = AskConsultDay();
    if (day == 0) return;
    RegistersScreen screen(employee);
    if (!screen.Open(day)) return;
    screen.Run();
}

void RefreshRegisterList() {
    // Without a screen on the current day there is nothing to refresh and the call does nothing.
    if (shown_screen) shown_screen->Refresh();
}
