/*
 * Prints an answer given to a radio hand-held on the printer set in the parameters.
 * PrintRadioError decides from the kind of copy whether anything is printed, then sends the lines
 * of RadioErrorLines as one job. Those lines name the employee or the terminal, box the text and,
 * for a detailed copy, describe the request. The request is read through CurrentRadioRequest, so
 * the call belongs inside the RadioRequestScope that set it. A missing product, employee or
 * payment method changes or omits a line and does not stop the copy.
 */
#include "devices/radio/radio_error_print.h"

#include <cstring>
#include <optional>

#include "data/catalogue/cash_records.h"
#include "data/catalogue/employee_records.h"
#include "data/catalogue/parameter_records.h"
#include "data/catalogue/payment_records.h"
#include "data/catalogue/product_records.h"
#include "data/params/parameters.h"
#include "data/site/products.h"
#include "data/tables/table.h"
#include "documents/jobs/print_job.h"
#include "foundation/translation/translate.h"

namespace {

constexpr int kMaxItemLines = 32;

// Record fields are fixed arrays that may be full with no closing NUL, so the search for the end
// is bounded by the array size.
String Field(const char* text, size_t size) { return String(std::string_view(text, strnlen(text, size))); }

template <size_t N>
String Field(const char (&text)[N]) {
    return Field(text, N);
}

// The employee clocked in on the hand-held, or the one the request names.
std::optional<String> EmployeeName(const RadioRequestRecord* request, int terminal) {
    const Table* employees = Table::Lookup(EmployeeRecord::kTableName);
    if (!employees) return std::nullopt;
    // The request's employee is the fallback. The first session row with this terminal in comando
    // replaces it, even when its codigo is 0 and no name results.
    int employee = request ? request->employee : 0;
    if (const Table* sessions = Table::Lookup(CurSessionRecord::kTableName); sessions && terminal != 0) {
        for (int i = 0; i < sessions->Count(); ++i) {
            const auto session = sessions->GetAt<CurSessionRecord>(i);
            if (session && session->numero != 0 && session->comando == terminal) {
                employee = session->codigo;
                break;
            }
        }
    }
    if (employee == 0) return std::nullopt;
    const auto record = employees->GetByCode<EmployeeRecord>(employee);
    if (!record) return std::nullopt;
    return Field(record->internal_name);
}

String ProductLine(const RadioItem& item) {
    const Table* products = Table::Lookup(ProductRecord::kTableName);
    const int code = ProductCodeByOrderCode(item.code);
    const auto product = products && code > 0 ? products->GetByCode<ProductRecord>(code) : std::nullopt;
    if (!product) return String::Format("Invalid >%d< %4d", item.code, item.quantity);
    // 15 places for the name, a blank and 4 for the quantity make 20 columns; a quantity above
    // 9999 makes the line longer.
    return String::Format("%-15.15s %4d", Field(product->short_name).CStr(), item.quantity);
}

void AddPaymentLine(std::vector<String>& lines, int aux) {
    // The low two bits pick the method, with 0 read as 1: aux 129 gives 1, 130 gives 2 and 128
    // gives 1.
    const int method = (aux & 3) == 0 ? 1 : aux & 3;
    const Table* methods = Table::Lookup(PaymentMethodRecord::kTableName);
    if (!methods) return;
    if (const auto record = methods->GetByCode<PaymentMethodRecord>(method))
        lines.push_back(String::Format(Translate("Pay option %s\aL20"), Field(record->name).CStr()));
}

// The meaning of aux depends on the type: a waste flag for 'A', a payment method for 'C', 'S' and
// 'G', a percentage for 'D', persons for 'P', the target table for 'T'. Types without a case add
// no lines.
void AddDetails(std::vector<String>& lines, const RadioRequestRecord& request) {
    const int table = request.table;
    bool items = false;
    switch (request.type) {
        case 'A':
            // Returns before any line is added, so this copy has no details.
            if (request.items.size() == 1 && request.items[0].code == 0) return;  // the whole table
            lines.push_back(String::Format(Translate("Cancel. Table %d\aL20"), table));
            lines.push_back(Translate(request.aux == 1 ? "with waste" : "without waste"));
            items = true;
            break;
        case 'C':
            lines.push_back(String::Format(Translate("Table %d Bill\aL20"), table));
            AddPaymentLine(lines, request.aux);
            return;
        case 'S':
            lines.push_back(String::Format(Translate("Table %d SubTotal\aL20"), table));
            AddPaymentLine(lines, request.aux);
            return;
        case 'G':
            lines.push_back(String::Format(Translate("Parcial P.Table %d\aL20"), table));
            AddPaymentLine(lines, request.aux);
            items = true;
            break;
        case 'D':
            lines.push_back(String::Format(Translate("Discount Table %d"), table));
            lines.push_back(String::Format(Translate("percentage %d%%"), request.aux));
            return;
        case 'E':
            lines.push_back(String::Format(Translate("Edit Table %d\aL20"), table));
            items = true;
            break;
        case 'P':
            lines.push_back(String::Format(Translate("Request T. %d\aL20"), table));
            lines.push_back(String::Format(Translate("persons %d"), request.aux));
            items = true;
            break;
        case 'T':
            lines.push_back(String::Format(Translate("Transf.Table %d\aL20"), table));
            lines.push_back(String::Format(Translate("to Table %d\aL20"), request.aux));
            items = true;
            break;
        default:
            return;
    }
    if (!items) return;
    int shown = 0;
    for (const RadioItem& item : request.items) {
        // Compared before the increment: items 1 to 32 are printed, and a 33rd ends the loop.
        if (shown++ == kMaxItemLines) break;
        lines.push_back(ProductLine(item));
    }
}

}  // namespace

std::vector<String> RadioErrorLines(const String& text, RadioCopy copy, const RadioRequestRecord* request) {
    std::vector<String> lines;
    lines.push_back(Translate("ERROR MESSAGE\aC20"));
    lines.push_back("");
    const int terminal = request ? request->terminal : 0;
    // With no request both employee and terminal are 0, and the line reads "Remote 0".
    if (const std::optional<String> name = EmployeeName(request, terminal))
        lines.push_back(String::Format("Emp.%s", name->CStr()));
    else
        lines.push_back(String::Format("Remote %d", terminal));
    lines.push_back("");
    lines.push_back("  ----------------  ");
    // Padding to 32 gives both halves of the box 16 characters: a 12-character text leaves the
    // second line blank, and the last 8 of a 40-character text are not printed.
    const String padded = String::Format("%-32s", text.CStr());
    lines.push_back(String::Format(" |%.16s|", padded.CStr()));
    lines.push_back(String::Format(" |%.16s|", padded.CStr() + std::min(padded.Length(), 16)));
    lines.push_back("  ----------------  ");
    lines.push_back("");
    if (copy != RadioCopy::Plain && request) AddDetails(lines, *request);
    return lines;
}

void PrintRadioError(const String& text, RadioCopy copy) {
    if (copy == RadioCopy::None) return;
    const bool detailed = copy == RadioCopy::Detailed;
    if (GetParamInt(detailed ? "ERRCHM" : "ERRCHS", 0) == 0) return;
    const char* printer_code = detailed ? "ERRIMM" : "ERRIMS";
    const Table* params = ParamTable();
    // GetParamInt gives 0 both for a missing parameter and for one set to 0, so the record itself
    // is looked up; without it nothing is printed.
    if (!params || !params->Get<ParamRecord>({0, printer_code})) return;
    const int printer = GetParamInt(printer_code, 0);

    PrintJob job;
    job.AddControl(PrintCode::StartDocument);
    bool first = true;
    for (const String& line : RadioErrorLines(text, copy, CurrentRadioRequest().request)) {
        job.AddControl(PrintCode::DoubleOn);
        // Red covers the heading alone, while double is switched on and off around each line.
        if (first) job.AddControl(PrintCode::RedOn);
        job.AddText(line.View());
        job.AddControl(PrintCode::DoubleOff);
        if (first) job.AddControl(PrintCode::RedOff);
        job.AddControl(PrintCode::LineFeed);
        first = false;
    }
    job.AddControl(PrintCode::EndDocument);
    job.Send(printer);
}
