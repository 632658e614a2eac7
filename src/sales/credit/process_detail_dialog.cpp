// The "Process Detail" window of a closed document and the two small choosers it opens.
#include <array>

#include "cashday/sessions/clock_in.h"
#include "data/access/access_checks.h"
#include "data/catalogue/cash_records.h"
#include "data/catalogue/document_records.h"
#include "data/catalogue/employee_records.h"
#include "data/catalogue/payment_records.h"
#include "data/catalogue/product_records.h"
#include "data/params/doc_series.h"
#include "data/site/products.h"
#include "data/tables/table.h"
#include "documents/chain/chain_check.h"
#include "documents/day/day_documents.h"
#include "documents/templates/field_codes.h"
#include "foundation/format/money.h"
#include "foundation/translation/translate.h"
#include "sales/credit/closed_document_change.h"
#include "sales/tables/mesa.h"
#include "sales/tables/table_list.h"
#include "ui/components/button.h"
#include "ui/components/edit.h"
#include "ui/components/list_box.h"
#include "ui/dialogs/message_boxes.h"
#include "ui/window/dialog_loop.h"
#include "ui/window/toolbar_state.h"
#include "ui/window/window.h"

namespace {

enum ChooserCode : int { kChooserOk = 1, kChooserCancel = 2 };
enum DetailCode : int { kChangeOpening = 3, kChangeClosing = 4, kChangeMethod = 5 };
enum DetailOperation : int { kOpChangeEmployees = 417, kOpChangeMethod = 418 };
constexpr int kCancelledColour = 180;
constexpr int kBrokenChainColour = 185;
constexpr int kNormalColour = 0;
constexpr char kIconPrefix = 31;

// The small window of a list and "OK" / "Cancel" that both choosers use; the chosen item's code, or
// nullopt on "Cancel".
class ListChooser {
  public:
    ListChooser(const char* title, int left, int top)
        : window_(left, top, 32, 23, title),
          list_(&window_, 1, 1, 19, 21, "", 0),
          ok_(&window_, 21, 1, 10, 6, Translate("OK"), kChooserOk, kOkButtonColour, 0),
          cancel_(&window_, 21, 8, 10, 6, Translate("Cancel"), kChooserCancel, kCancelButtonColour, 0) {}

    ListBox& List() { return list_; }

    std::optional<int> Run() {
        int code = kNoDialogCode;
        while (code != kChooserOk && code != kChooserCancel) code = Window::DoEvents(&window_, 0, 0, 0);
        PendingToolbarCommand = kToolbarNone;
        window_.hide();
        if (code != kChooserOk || !list_.SelectedItem()) return std::nullopt;
        return list_.SelectedCode();
    }

  private:
    Window window_;
    ListBox list_;
    Button ok_;
    Button cancel_;
};

// The payment method for the document, 0 when none was chosen.
int ChoosePayMethod() {
    ListChooser chooser(Translate("Pay Method"), 10, 10);
    if (const Table* methods = Table::Lookup(PaymentMethodRecord::kTableName))
        for (const RecordRef& ref : methods->Records())
            if (const auto method = Table::CopyAs<PaymentMethodRecord>(ref.Bytes()))
                if (method->forpay && !method->deleted)
                    chooser.List().AddItem(String::Format("%d %s", method->code, method->name).CStr(),
                                           method->code, 0);
    return chooser.Run().value_or(0);
}

std::optional<String> EmployeeName(int code) {
    const Table* employees = Table::Lookup(EmployeeRecord::kTableName);
    const auto employee = employees ? employees->GetByCode<EmployeeRecord>(code) : std::nullopt;
    if (!employee) return std::nullopt;
    return String(employee->name);
}

String MethodName(int code) {
    const Table* methods = Table::Lookup(PaymentMethodRecord::kTableName);
    const auto method = methods ? methods->GetByCode<PaymentMethodRecord>(code) : std::nullopt;
    return method ? String(method->name) : String(Translate("Invalid"));
}

char OperationIcon(int operation_type) {
    switch (operation_type) {
        case 1:
            return 'b';
        case 2:
            return 'd';
        case 3:
            return 'T';
        case 4:
            return 'e';
        default:
            return 'c';
    }
}

// The type's title, or for the first types their plain name.
String DocumentTitle(int type) {
    String title = DocumentTypeTitle(type, 0);
    if (!title.IsEmpty() || type < 0 || type > 7) return title;
    static constexpr std::array<const char*, 8> kNames = {"Empty",        "Receipt", "Invoice", "Receipt",
                                                          "Self-Request", "Receipt", "Invoice", "Stock"};
    return Translate(kNames[static_cast<size_t>(type)]);
}

class ProcessDetailWindow {
  public:
    ProcessDetailWindow(int process, DayDocuments& day, bool current_day, int employee)
        : process_(process),
          day_(day),
          current_day_(current_day),
          employee_(employee),
          window_(1, 1, 60, 53, Translate("Process Detail")),
          header_(&window_, 1, 1, 31, 13, Translate("Header"), 0),
          opening_(&window_, 33, 1, 20, "", static_cast<int>(EditType::Text), false, 0,
                   Translate("Opening Employee"), 0, 40, false, 0),
          change_opening_(&window_, 53, 1, 6, 6, "", kChangeOpening, kOkButtonColour, 0),
          closing_(&window_, 33, 8, 20, "", static_cast<int>(EditType::Text), false, 0,
                   Translate("Closing Employee"), 0, 40, false, 0),
          change_closing_(&window_, 53, 8, 6, 6, "", kChangeClosing, kOkButtonColour, 0),
          lines_(&window_, 1, 15, 58, 30, Translate("Type\tQt.\tProduct\tPrice\tDiscount\tHour\tEmployee"),
                 0),
          payments_(&window_, 1, 46, 31, 6, Translate("Pay Methods"), 0),
          change_method_(&window_, 32, 46, 6, 6, "", kChangeMethod, kOkButtonColour, 0),
          total_(&window_, 45, 46, 14, "", static_cast<int>(EditType::Money), false, 0, Translate("Total"), 0,
                 12, false, 0) {
        static constexpr std::array<int, 7> kStops = {0,   50 | 0x20000, 54, 210 | 0x20000, 280 | 0x20000,
                                                      284, 330};
        lines_.SetTabs(static_cast<int>(kStops.size()), kStops.data());
    }

    void Run() {
        if (!ReadHeader()) {
            window_.hide();
            return;
        }
        FillHeaderAndLines();
        SetButtons();
        Refresh();
        for (;;) {
            const int code = Window::DoEvents(&window_, 1, 0, 0);
            if (code == kNoDialogCode && PendingToolbarCommand != kToolbarNone) break;
            if (code == kChangeOpening || code == kChangeClosing || code == kChangeMethod) Change(code);
        }
        if (PendingToolbarCommand == kToolbarEscape) PendingToolbarCommand = kToolbarNone;
        window_.hide();
    }

  private:
    bool ReadHeader() {
        const auto header =
            day_.fdocheader ? day_.fdocheader->Get<DocHeaderRecord>({process_}) : std::nullopt;
        if (!header) return false;
        header_record_ = *header;
        return true;
    }

    void FillHeaderAndLines() {
        const DocHeaderRecord& header = header_record_;
        const bool chain_valid = CheckDocumentSignature(process_, day_);
        const int header_colour = header.canceled ? kCancelledColour
                                  : chain_valid   ? kNormalColour
                                                  : kBrokenChainColour;
        header_.Clear();
        header_.AddItem(
            TranslateFormat("Opened %s  Closed %s", header.opening_hour, header.closing_hour).CStr(), 0,
            header_colour);
        const Mesa* table = FindMesa(header.table_id);
        const String table_name = table ? table->DisplayName() : String::Format("%d", header.table_id);
        header_.AddItem(TranslateFormat("Shift %d  Table %s", header.shift, table_name.CStr()).CStr(), 0,
                        header_colour);
        const String title = DocumentTitle(header.doc_type);
        if (!title.IsEmpty())
            header_.AddItem(
                String::Format("%s %s/%d", title.CStr(), DocSeriesForCode(process_).CStr(), header.doc_number)
                    .CStr(),
                0, header_colour);
        header_.AddItem(TranslateFormat("%d persons", header.persons).CStr(), 0, header_colour);

        lines_.Clear();
        const Table* products = Table::Lookup(ProductRecord::kTableName);
        if (day_.fdocdetail)
            for (const RecordRef& ref : day_.fdocdetail->Records()) {
                const auto detail = Table::CopyAs<DocDetailRecord>(ref.Bytes());
                if (!detail || detail->process != process_) continue;
                const auto article =
                    products ? products->GetByCode<ProductRecord>(detail->product_code) : std::nullopt;
                const String quantity = FormatQuantity(detail->qnt, article ? &*article : nullptr);
                const String employee =
                    EmployeeName(detail->employee_code).value_or(String(Translate("Invalid")));
                String text;
                text.AppendChar(kIconPrefix);
                text.Append(String::Format("%c\t%s\t%s\t%s\t%s\t%s\t%s",
                                           OperationIcon(detail->operation_type), quantity.CStr(),
                                           detail->description, FormatMoney(detail->base_price).CStr(),
                                           FormatMoney(detail->discount + detail->offer).CStr(),
                                           detail->operation_time, employee.CStr())
                                .View());
                lines_.AddItem(text.CStr(), 0, chain_valid ? kNormalColour : kBrokenChainColour);
            }
        total_.SetDouble(header.total);
    }

    // The employee buttons offer the first session of the list, and only on today's documents.
    void SetButtons() {
        const Table* sessions = Table::Lookup(CurSessionRecord::kTableName);
        const auto first = sessions ? sessions->GetAt<CurSessionRecord>(0) : std::nullopt;
        const bool employees =
            first && first->numero != 0 && current_day_ && EmployeeMayDo(employee_, kOpChangeEmployees);
        opening_allowed_ = employees && CheckClosedDocumentChange(process_, first->codigo, 0, 0) ==
                                            ClosedDocumentCheck::Passes;
        closing_allowed_ = employees && CheckClosedDocumentChange(process_, 0, first->codigo, 0) ==
                                            ClosedDocumentCheck::Passes;
        change_method_.SetEnableState(CheckClosedDocumentChange(process_, 0, 0, 1) ==
                                          ClosedDocumentCheck::Passes &&
                                      EmployeeMayDo(employee_, kOpChangeMethod));
    }

    void Refresh() {
        if (const Table* headers = Table::Lookup(DocHeaderRecord::kTableName))
            if (const auto header = headers->Get<DocHeaderRecord>({process_})) header_record_ = *header;
        ShowEmployee(opening_, change_opening_, header_record_.opening_emp, opening_allowed_);
        ShowEmployee(closing_, change_closing_, header_record_.closing_emp, closing_allowed_);
        payments_.Clear();
        if (const Table* footers = Table::Lookup(DocFooterRecord::kTableName))
            for (const RecordRef& ref : footers->Records()) {
                const auto footer = Table::CopyAs<DocFooterRecord>(ref.Bytes());
                if (footer && footer->process == process_)
                    payments_.AddItem(String::Format("%s %s", MethodName(footer->pay_method).CStr(),
                                                     FormatMoney(footer->pay_value).CStr())
                                          .CStr(),
                                      0, 0);
            }
    }

    static void ShowEmployee(Edit& edit, Button& button, int code, bool allowed) {
        const std::optional<String> name = EmployeeName(code);
        edit.SetText(name ? name->CStr() : Translate("Invalid"));
        button.SetEnableState(allowed && name.has_value());
    }

    void Change(int code) {
        std::optional<String> refusal;
        if (code == kChangeMethod) {
            const int method = ChoosePayMethod();
            if (method == 0) return;
            refusal = ChangeClosedDocument(process_, 0, 0, method);
        } else {
            const int chosen = ChooseClockedInEmployee();
            if (chosen == 0) return;
            refusal = code == kChangeOpening ? ChangeClosedDocument(process_, chosen, 0, 0)
                                             : ChangeClosedDocument(process_, 0, chosen, 0);
        }
        if (refusal) (void)ErrorBox(ErrorType::Database, refusal->CStr());
        Refresh();
    }

    int process_;
    DayDocuments& day_;
    bool current_day_;
    int employee_;
    DocHeaderRecord header_record_;
    bool opening_allowed_ = false;
    bool closing_allowed_ = false;

    Window window_;
    ListBox header_;
    Edit opening_;
    Button change_opening_;
    Edit closing_;
    Button change_closing_;
    ListBox lines_;
    ListBox payments_;
    Button change_method_;
    Edit total_;
};

}  // namespace

int ChooseClockedInEmployee() {
    ListChooser chooser(Translate("Employee"), 10, 10);
    (void)ListClockedInEmployees(chooser.List(), false);
    return chooser.Run().value_or(0) / 16;
}

void ProcessDetailDialog(int process, DayDocuments& day, bool current_day, int employee) {
    ProcessDetailWindow(process, day, current_day, employee).Run();
}
