/*
 * Builds the cashier report, the shift report and the cashier count as print jobs from session
 * records and cash movements. A session's opening and closing records give a range of operation
 * numbers, and movements are assigned to a cashier by that range and by the side of the movement
 * the cashier stands on. TotalsPass turns them into receipts, outgoings and the balance on the
 * till, once in plain amounts and, if wanted, once converted. The Build functions report an error
 * and return no job when the cashier or shift was not used; the Print functions around them choose
 * the printer and send the job.
 */
#include "closing/reports/cashier_reports.h"

#include <array>
#include <climits>
#include <cmath>
#include <vector>

#include "cashday/cashiers/cashiers.h"
#include "cashday/movements/cash_movements.h"
#include "closing/reports/report_money.h"
#include "closing/reports/sold_lines.h"
#include "data/catalogue/cash_records.h"
#include "data/catalogue/employee_records.h"
#include "data/catalogue/parameter_records.h"
#include "data/catalogue/payment_records.h"
#include "data/params/parameters.h"
#include "data/site/business_day.h"
#include "documents/day/day_documents.h"
#include "documents/jobs/print_job.h"
#include "documents/templates/document_context.h"
#include "documents/templates/template_printing.h"
#include "foundation/messages/message_queue.h"
#include "foundation/scheduler/scheduler.h"
#include "foundation/time/clocks.h"
#include "foundation/translation/translate.h"
#include "ui/dialogs/message_boxes.h"

namespace {

// Amounts are doubles, so sums that should cancel can leave a tiny rest; anything up to this size
// is treated as zero.
constexpr double kZero = 1e-6;
// Sizes the arrays indexed by payment method, so valid methods are 0 to 99. BuildShiftReport uses
// it as the upper bound for cashier numbers too.
constexpr int kMethods = 100;
constexpr int kCounterPartyKinds = 8;
constexpr int kSalesKind = 4;
constexpr int kCountTemplateKey = 4096;  // the template of the count print: type 16, index 0
// One past the last payment method, so the count's row loop reaches the total after all methods
// have been added up.
constexpr int kTotalRow = 100;

// Indexed by the result of CounterPartyKind: the first four entries follow the endpoint types, the
// last four the house accounts. The order must change together with that function.
const char* const kCounterPartyLabels[kCounterPartyKinds] = {
    "CASHIERS", "PURSES", "CLIENTS", "EMPLOYEES", "SALES", "PURCHASE", "TRANSPORT", "COMPENSATE",
};

std::function<int()>& SystemPrinterSource() {
    // A static inside the function is created at first use, so the source can be set from other
    // start-up code whatever the order of initialisation.
    static std::function<int()> source;
    return source;
}

// A cashier's operation numbers in the shift: [from, to).
struct CashierRange {
    int cashier = 0;
    int from = 0;
    // A session without a closing record keeps the range open at the top. The closing number
    // itself is outside: opened at 120 and closed at 180, the range holds 120 and 179 but not 180.
    int to = INT_MAX;
    bool Holds(int abs_number) const { return abs_number >= from && abs_number < to; }
};

std::optional<PaymentMethodRecord> FindMethod(int method) {
    const Table* methods = Table::Lookup(PaymentMethodRecord::kTableName);
    return methods ? methods->GetByCode<PaymentMethodRecord>(method) : std::nullopt;
}

// Factors by which each method's amounts are counted in one pass of the totals.
using Factors = std::array<double, kMethods>;

Factors PlainFactors() {
    Factors factors;
    factors.fill(1);
    return factors;
}

// 1 / rate for the foreign-currency methods, 0 for the others; nullopt when there is none.
std::optional<Factors> ConvertedFactors() {
    // Starts at 0 for each method, so methods without a foreign rate add nothing to the converted
    // totals.
    Factors factors{};
    bool any = false;
    for (int m = 0; m < kMethods; ++m) {
        const std::optional<PaymentMethodRecord> method = FindMethod(m);
        // A rate of 1.25 gives a factor of 0.8. Rates of about 0 are left out, which also prevents
        // a division by zero, and so are rates of about 1, which mark no foreign currency.
        if (method && method->rate > kZero && std::fabs(method->rate - 1) > kZero) {
            factors[m] = 1 / method->rate;
            any = true;
        }
    }
    if (!any) return std::nullopt;
    return factors;
}

// Copies the movements once, so the many passes over them work on memory and not on the table. A
// missing table gives an empty list, and a record that cannot be read is left out.
std::vector<CashMovement> LoadMovements(const Table* table) {
    std::vector<CashMovement> out;
    if (!table) return out;
    out.reserve(table->Count());
    for (int i = 0; i < table->Count(); ++i) {
        QuickScheduler();
        if (auto movement = table->GetAt<CashMovement>(i)) out.push_back(*movement);
    }
    return out;
}

// The cashier on the debt side receives the money; on the credit side, tested by the next
// function, it gives it out. One movement between two cashiers is thus a receipt of one and
// outgoing for the other.
bool IsReceiptOf(const CashMovement& m, int cashier) {
    return m.debt_entity_type == kCashierEndpoint && m.debt_entity_number == cashier;
}
bool IsOutgoingOf(const CashMovement& m, int cashier) {
    return m.credit_entity_type == kCashierEndpoint && m.credit_entity_number == cashier;
}

// The counter-party kind 0..7 of the other endpoint, or -1 for any other.
int CounterPartyKind(int type, int number) {
    // These endpoint types already are the kinds and index the labels directly.
    if (type >= kCashierEndpoint && type <= kEmployeeAccount) return type;
    // House accounts come after the four endpoint types: account number 2 gives 4 + 2 = 6, the
    // label TRANSPORT.
    if (type == kHouseEndpoint && number >= kSalesAccount && number <= kCompensationAccount)
        return kSalesKind + number;
    return -1;
}

String MethodName(const std::optional<PaymentMethodRecord>& method) {
    return method ? String(method->name) : String();
}

// "%s%*s": the text and the amount right-aligned so the line is width columns.
String Aligned(const String& text, const String& amount, int width) {
    // With width 40 and a text of 8 characters the amount is padded to 32. A text longer than the
    // width gives 0, and the amount then follows directly: the line grows, but no digit is cut.
    const int room = std::max(0, width - static_cast<int>(text.Length()));
    return String::Format("%s%*s", text.CStr(), room, amount.CStr());
}

// Returns the first match in table order, or nothing when the table is missing or the cashier has
// no such operation in the shift. Callers take a missing closing record to mean that the session
// is still open.
std::optional<SessionRecord> FindSession(const Table* sessions, int type, int cashier, int shift) {
    if (!sessions) return std::nullopt;
    for (int i = 0; i < sessions->Count(); ++i) {
        const auto record = sessions->GetAt<SessionRecord>(i);
        if (record && record->operation_type == type && record->cashier_code == cashier &&
            record->shift_number == shift)
            return record;
    }
    return std::nullopt;
}

// Prints two different dates: the business day being reported, and the clock date and time of the
// printing.
void PrintReportTimes(PrintJob& job, DayNumber day, int shift) {
    job.AddControl(PrintCode::LineFeed);
    job.AddCentredLine(TranslateFormat("Date %s    Shift %d", FormatDate(day).CStr(), shift).View());
    job.AddControl(PrintCode::LineFeed);
    const DayAndTime now = CurrentDayAndTime();
    job.AddCentredLine(TranslateFormat("Report - date %s  hour %02d:%02d", FormatDate(now.day).CStr(),
                                       now.time.hours, now.time.minutes)
                           .View());
    job.AddRule(1);
}

void PrintOpenClose(PrintJob& job, const String& open, const std::optional<String>& close) {
    const String line = close ? TranslateFormat("Open %s   Close %s", open.CStr(), close->CStr())
                              : TranslateFormat("Open %s", open.CStr());
    job.AddCentredLine(line.View());
}

// How one pass of the totals differs between the cashier and the shift report.
struct TotalsStyle {
    bool shift = false;
    bool details = false;  // lines per movement under the counter-parties
};

// One object serves one Print call: balance_ starts at zero, is filled by PrintDirection and read
// by PrintOnTill, so a second Print would add to the first. The job, movements, ranges and factors
// are held by reference and must outlive the object.
class TotalsPass {
  public:
    TotalsPass(PrintJob& job, const std::vector<CashMovement>& movements,
               const std::vector<CashierRange>& ranges, const Factors& factors, bool converted,
               TotalsStyle style)
        : job_(job),
          movements_(movements),
          ranges_(ranges),
          factors_(factors),
          converted_(converted),
          style_(style) {}

    void Print(const DayDocuments& docs, bool sales_line) {
        if (converted_) {
            job_.AddRule(2);
            job_.AddControl(PrintCode::LineFeed);
        } else {
            job_.AddRule(1);
        }
        job_.AddCentredLine(Translate(style_.shift ? "TOTALS" : "PARTIAL TOTALS"));
        // Both directions have to run before PrintOnTill, because they build up the balances it
        // prints.
        PrintDirection(true);
        PrintDirection(false);
        PrintOnTill();
        if (sales_line) PrintSales(docs);
        job_.AddControl(PrintCode::LineFeed);
    }

  private:
    String Money(double amount) const {
        return converted_ ? FormatPlainAmount(amount) : FormatReportMoney(amount);
    }
    double Value(const CashMovement& m) const {
        // A method outside 0 to 99 is counted as method 0, here and in the balance, so its value
        // stays in the totals and the array index stays valid.
        const int method = m.pay_method >= 0 && m.pay_method < kMethods ? m.pay_method : 0;
        return m.cashier_value * factors_[method];
    }
    // The kind of the other endpoint when the movement is a receipt (outgoing) of a cashier whose
    // range holds it; nullopt when it is not; -1 for an other endpoint of no listed kind.
    std::optional<int> Side(const CashMovement& m, bool receipts) const {
        for (const CashierRange& range : ranges_) {
            if (!range.Holds(m.abs_number)) continue;
            if (receipts && IsReceiptOf(m, range.cashier))
                return CounterPartyKind(m.credit_entity_type, m.credit_entity_number);
            if (!receipts && IsOutgoingOf(m, range.cashier))
                return CounterPartyKind(m.debt_entity_type, m.debt_entity_number);
        }
        return std::nullopt;
    }

    void PrintDirection(bool receipts) {
        double total = 0;
        for (const CashMovement& m : movements_) {
            QuickScheduler();
            // Tests whether there is a side at all, not its value: a kind of -1 passes and is
            // counted in the total, which later leaves it in the line for the others.
            if (!Side(m, receipts)) continue;
            const double value = Value(m);
            total += value;
            const int method = m.pay_method >= 0 && m.pay_method < kMethods ? m.pay_method : 0;
            // Receipts add and outgoings subtract, so after both directions balance_ holds what
            // should remain for each method.
            balance_[method] += receipts ? value : -value;
        }
        const String amount = Money(total);
        job_.AddControl(PrintCode::LineFeed);
        if (style_.shift) {
            job_.AddControl(PrintCode::DoubleOn);
            job_.AddText(TranslateFormat(receipts ? "RECEIPTS%12s" : "OUTGNG  %12s", amount.CStr()).View());
            job_.AddControl(PrintCode::DoubleOff);
            job_.AddControl(PrintCode::LineFeed);
        } else {
            job_.AddDoubleLine(
                TranslateFormat(receipts ? "RECEIPTS%12s" : "OUTGNG %13s", amount.CStr()).View());
        }

        for (int kind = 0; kind < kCounterPartyKinds; ++kind) {
            double sum = 0;
            int count = 0;
            for (const CashMovement& m : movements_) {
                QuickScheduler();
                const std::optional<int> side = Side(m, receipts);
                if (!side || *side != kind) continue;
                sum += Value(m);
                ++count;
            }
            // Decided by the number of movements and not by the sum, so a kind whose movements
            // cancel out still gets its line.
            if (count == 0) continue;
            // Money given out against the sales account is a sale taken back, hence the other
            // label in this direction.
            const char* label = kind == kSalesKind && !receipts ? "CANCELATIONS" : kCounterPartyLabels[kind];
            job_.AddControl(PrintCode::LineFeed);
            job_.AddLine(Aligned(String(Translate(label)), Money(sum), PrintJob::kLineWidth).View());
            job_.AddControl(PrintCode::LineFeed);
            // Takes each printed kind off the total; what remains after the loop is the part
            // without a listed kind. With 100 received, 60 from clients and 30 from sales, 10 is
            // left and is printed as OTHER.
            total -= sum;
            // Sales stay a single sum even when details are wanted; the other kinds list their
            // movements below their line.
            if (!style_.details || kind == kSalesKind) continue;
            for (const CashMovement& m : movements_) {
                const std::optional<int> side = Side(m, receipts);
                if (!side || *side != kind) continue;
                job_.AddLine(
                    (" " + Aligned(String(m.description), Money(Value(m)), PrintJob::kLineWidth - 1)).View());
                job_.AddControl(PrintCode::LineFeed);
            }
        }
        // What went to or came from elsewhere (the safe bag, say) is never dropped, whatever its sign.
        if (std::fabs(total) > kZero) {
            const char* format = style_.shift ? "OTHERS %32s" : "OTHER %32s";
            const String line = TranslateFormat(format, Money(total).CStr());
            if (style_.shift) {
                job_.AddRightLine(line.View());
            } else {
                job_.AddLine(line.View());
            }
            job_.AddControl(PrintCode::LineFeed);
        }
    }

    void PrintOnTill() {
        double on_till = 0;
        for (double b : balance_) on_till += b;
        if (std::fabs(on_till) <= kZero) return;
        const String line = TranslateFormat("ON TILL %12s", Money(on_till).CStr());
        job_.AddControl(PrintCode::LineFeed);
        if (style_.shift) {
            job_.AddDoubleRightLine(line.View());
            job_.AddControl(PrintCode::LineFeed);
        } else {
            job_.AddControl(PrintCode::DoubleOn);
            job_.AddText(line.View());
            job_.AddControl(PrintCode::DoubleOff);
            job_.AddControl(PrintCode::LineFeed);
            job_.AddControl(PrintCode::LineFeed);
        }
        for (int m = 0; m < kMethods; ++m) {
            // Methods whose receipts and outgoings balance are left out. One with a balance but no
            // record is still printed, as an invalid method, so that the lines add up to the sum
            // above.
            if (std::fabs(balance_[m]) <= kZero) continue;
            const std::optional<PaymentMethodRecord> method = FindMethod(m);
            const String amount = Money(balance_[m]);
            job_.AddRightLine(method ? Aligned(MethodName(method), amount, PrintJob::kLineWidth - 1).View()
                                     : TranslateFormat("Invalid method %23s", amount.CStr()).View());
        }
    }

    // Sums the sold lines of the day's documents and not cash movements, so neither the cashier
    // ranges nor the conversion factors affect this figure.
    void PrintSales(const DayDocuments& docs) {
        double sales = 0;
        SoldLineReader reader(docs);
        while (const std::optional<SoldLine> sold = reader.Next()) {
            QuickScheduler();
            if (sold->line.operation_type == kSoldOperation) sales += sold->line.NetValue();
        }
        job_.AddControl(PrintCode::LineFeed);
        job_.AddRule(1);
        job_.AddControl(PrintCode::LineFeed);
        job_.AddDoubleLine(TranslateFormat("SALES%14s", Money(sales).CStr()).View());
    }

    PrintJob& job_;
    const std::vector<CashMovement>& movements_;
    const std::vector<CashierRange>& ranges_;
    const Factors& factors_;
    bool converted_;
    TotalsStyle style_;
    MethodAmounts balance_{};
};

void PrintTotals(PrintJob& job, const DayDocuments& docs, const std::vector<CashMovement>& movements,
                 const std::vector<CashierRange>& ranges, bool convert, TotalsStyle style, bool sales_line) {
    // Named here because TotalsPass keeps only a reference to its factors.
    const Factors plain = PlainFactors();
    TotalsPass(job, movements, ranges, plain, false, style).Print(docs, sales_line);
    if (!convert) return;
    // The second pass is skipped when no method has a foreign rate. It uses a new TotalsPass, so
    // its balances start again from zero and do not mix with the plain ones.
    if (const std::optional<Factors> converted = ConvertedFactors())
        TotalsPass(job, movements, ranges, *converted, true, style).Print(docs, sales_line);
}

// Makes one pass over the movements per payment method, printing the net amount and then the
// single movements. Methods outside 0 to 99 do not appear here, while TotalsPass counts them under
// method 0.
void PrintDocuments(PrintJob& job, const std::vector<CashMovement>& movements, const CashierRange& range,
                    bool hide_details) {
    job.AddRule(1);
    job.AddCentredLine(Translate("DOCUMENTS"));
    for (int m = 0; m < kMethods; ++m) {
        double amount = 0;
        int count = 0;
        for (const CashMovement& movement : movements) {
            QuickScheduler();
            if (movement.pay_method != m || !range.Holds(movement.abs_number)) continue;
            const bool receipt = IsReceiptOf(movement, range.cashier);
            const bool outgoing = IsOutgoingOf(movement, range.cashier);
            if (receipt) amount += movement.cashier_value;
            if (outgoing) amount -= movement.cashier_value;
            // A movement from the cashier to itself is counted although its amounts cancel, so the
            // method can be printed with 0.
            if (receipt || outgoing) ++count;
        }
        if (count == 0) continue;
        const std::optional<PaymentMethodRecord> method = FindMethod(m);
        const String total = FormatReportMoney(amount);
        job.AddControl(PrintCode::LineFeed);
        job.AddLine(method ? Aligned(MethodName(method), total, PrintJob::kLineWidth).View()
                           : TranslateFormat("Unknown %27s", total.CStr()).View());
        job.AddControl(PrintCode::LineFeed);
        // Cash is shown as a sum without its movements, whatever the options say.
        if (m == kCashMethod || hide_details) continue;
        for (const CashMovement& movement : movements) {
            if (movement.pay_method != m || !range.Holds(movement.abs_number)) continue;
            const bool receipt = IsReceiptOf(movement, range.cashier);
            const bool outgoing = IsOutgoingOf(movement, range.cashier);
            // Equal flags mean that the movement does not concern this cashier or that it stands
            // on both sides; neither case has a single sign to print.
            if (receipt == outgoing) continue;
            job.AddLine(String::Format(receipt ? " %-26s %10s +" : " %-26s %10s -", movement.description,
                                       FormatReportMoney(movement.cashier_value).CStr())
                            .View());
            job.AddControl(PrintCode::LineFeed);
        }
    }
}

}  // namespace

// Printer 1 serves until a source has been set; afterwards the source is asked on each call, so a
// changed setting takes effect at once.
int ReportSystemPrinter() { return SystemPrinterSource() ? SystemPrinterSource()() : 1; }

void SetReportSystemPrinterSource(std::function<int()> source) { SystemPrinterSource() = std::move(source); }

// The day documents must already be open, as the day, the sessions and the movements are all read
// from them. Errors are queued as messages, and the caller gets no job.
std::optional<PrintJob> BuildCashierReport(const DayDocuments& docs, int shift, int cashier,
                                           const CashierReportOptions& options) {
    const std::optional<CashierDefRecord> till = FindCashier(cashier);
    if (!till) {
        QueueError(ErrorType::Database, Translate("Unknown cashier."));
        return std::nullopt;
    }
    const DayNumber day = docs.Day();
    // The opening record is indispensable: its number starts the cashier's range, and without it
    // there is no way to tell which movements belong to the shift.
    const std::optional<SessionRecord> opening = FindSession(docs.session, kCashierOpened, cashier, shift);
    if (!opening) {
        QueueError(ErrorType::Database, TranslateFormat("Cashier %d was not used on shift %d of day %s.",
                                                        cashier, shift, FormatDate(day).CStr())
                                            .CStr());
        return std::nullopt;
    }
    const std::optional<SessionRecord> closing = FindSession(docs.session, kCashierClosed, cashier, shift);
    CashierRange range{cashier, opening->abs_number, closing ? closing->abs_number : INT_MAX};

    // Set before the first amount is formatted, since the money format depends on the day being
    // reported.
    SetReportMoneyMode(day);
    PrintJob job;
    job.SetTitle(String::Format("%s [%s]", Translate("Cashier Report"), FormatDate(day).CStr()).View());
    job.AddControl(PrintCode::StartDocument);
    // An open session gets the plain heading whatever the options say. With a closing record,
    // options.closing tells the print made as part of the closure from a later one.
    const char* heading = !closing          ? "CASHIER REPORT"
                          : options.closing ? "CASHIER CLOSE"
                                            : "CLOSED CASHIER REP.";
    job.AddDoubleCentredLine(Translate(heading));
    job.AddControl(PrintCode::LineFeed);
    job.AddRule(1);
    job.AddCentredLine(till->dscr);
    PrintReportTimes(job, day, shift);
    PrintOpenClose(job, String(opening->session_hour),
                   closing ? std::optional<String>(String(closing->session_hour)) : std::nullopt);

    const std::vector<CashMovement> movements = LoadMovements(docs.cashier);
    if (options.documents) PrintDocuments(job, movements, range, options.hide_details);
    if (options.partial_totals) {
        const bool sales_line = GetParamInt("GAP25", 0) != 0;
        // The braces around range make a temporary vector that lives until PrintTotals returns,
        // long enough for the references held by its passes.
        PrintTotals(job, docs, movements, {range}, options.convert, {false, !options.hide_details},
                    sales_line);
    }
    job.AddControl(PrintCode::EndDocument);
    return job;
}

void PrintCashierReport(DayNumber day, int shift, int cashier, const CashierReportOptions& options,
                        int printer) {
    DayDocuments docs;
    docs.OpenDay(day);
    std::optional<PrintJob> job = BuildCashierReport(docs, shift, cashier, options);
    if (job) {
        // A job exists only if BuildCashierReport found the cashier, which is why the record is
        // used here without another test.
        if (printer == kDefaultReportPrinter) printer = FindCashier(cashier)->impr;
        job->Send(printer);
    }
    docs.Close();
}

// Works like the cashier report but with one range for each cashier that was opened in the shift,
// numbers 1 to 99. No such cashier means the shift was not used, and an error is queued.
std::optional<PrintJob> BuildShiftReport(const DayDocuments& docs, int shift,
                                         const ShiftReportOptions& options) {
    const DayNumber day = docs.Day();
    std::vector<CashierRange> ranges;
    std::optional<SessionRecord> first_open;
    std::optional<SessionRecord> last_close;
    bool open = false;
    for (int cashier = 1; cashier < kMethods; ++cashier) {
        const std::optional<SessionRecord> opening =
            FindSession(docs.session, kCashierOpened, cashier, shift);
        if (!opening) continue;
        const std::optional<SessionRecord> closing =
            FindSession(docs.session, kCashierClosed, cashier, shift);
        ranges.push_back({cashier, opening->abs_number, closing ? closing->abs_number : INT_MAX});
        // Operation numbers and not clock times decide which opening was first and which closing
        // was last.
        if (!first_open || opening->abs_number < first_open->abs_number) first_open = opening;
        if (!closing) {
            // One open cashier is enough for the whole shift to count as open, which changes the
            // heading and drops the closing time.
            open = true;
        } else if (!last_close || closing->abs_number > last_close->abs_number) {
            last_close = closing;
        }
    }
    if (ranges.empty()) {
        QueueError(ErrorType::Database,
                   TranslateFormat("Shift %d was not used on day %s.", shift, FormatDate(day).CStr()).CStr());
        return std::nullopt;
    }

    SetReportMoneyMode(day);
    PrintJob job;
    job.SetTitle(String::Format("%s [%s]", Translate("Shift Report"), FormatDate(day).CStr()).View());
    job.AddControl(PrintCode::StartDocument);
    const char* heading = open ? "SHIFT REPORT" : options.closing ? "SHIFT CLOSURE" : "CLOSED SHIFT REPORT";
    job.AddDoubleCentredLine(Translate(heading));
    job.AddControl(PrintCode::LineFeed);
    job.AddRule(1);
    PrintReportTimes(job, day, shift);
    // last_close is read only when no cashier is open. Since ranges is not empty, at least one
    // closing has then been stored, so it has a value.
    PrintOpenClose(job, String(first_open->session_hour),
                   open ? std::nullopt : std::optional<String>(String(last_close->session_hour)));

    // Loaded once for all cashiers; the ranges sort out afterwards which movements belong to the
    // shift.
    const std::vector<CashMovement> movements = LoadMovements(docs.cashier);
    PrintTotals(job, docs, movements, ranges, options.convert, {true, options.distinguish_movements}, false);
    job.AddControl(PrintCode::EndDocument);
    return job;
}

void PrintShiftReport(DayNumber day, int shift, const ShiftReportOptions& options, int printer) {
    DayDocuments docs;
    docs.OpenDay(day);
    // The job is built and sent while the documents are open; Close follows whether or not there
    // was a job, so an early return here would skip it.
    if (std::optional<PrintJob> job = BuildShiftReport(docs, shift, options))
        job->Send(printer == kDefaultReportPrinter ? ReportSystemPrinter() : printer);
    docs.Close();
}

// Compares what the movements say should be in the till with what was counted. It reads the
// current tables through Table::Lookup and takes the shift from the cashier's record, whereas the
// reports work on the documents of a chosen day. Errors appear in a box at once and are not
// queued.
std::optional<PrintJob> BuildCashierCount(int cashier, bool show_theoretical, int employee,
                                          double transport) {
    const std::optional<CashierDefRecord> till = FindCashier(cashier);
    if (!till) {
        ErrorBox(ErrorType::Database, Translate("Unknown cashier."));
        return std::nullopt;
    }
    const DayNumber day = CurrentBusinessDay();
    const std::optional<SessionRecord> opening =
        FindSession(Table::Lookup(SessionRecord::kTableName), kCashierOpened, cashier, till->turno);
    if (!opening) {
        ErrorBox(ErrorType::Database, TranslateFormat("Cashier %d was not used on shift %d of day %s.",
                                                      cashier, till->turno, FormatDate(day).CStr())
                                          .CStr());
        return std::nullopt;
    }

    SetReportMoneyMode(day);
    PrintJob job;
    job.AddControl(PrintCode::StartDocument);
    const DocumentContext context;
    AddTemplateSection(job, kCountTemplateKey, false, context);
    job.AddDoubleCentredLine(Translate("ACTUAL VALUES"));
    job.AddRule(1);
    job.AddDoubleCentredLine(till->dscr);
    job.AddRule(1);
    job.AddCentredLine(TranslateFormat("Date %s    Shift %d", FormatDate(day).CStr(), till->turno).View());
    job.AddControl(PrintCode::LineFeed);

    MethodAmounts theoretical{};
    MethodAmounts counted{};
    for (const CashMovement& m : LoadMovements(Table::Lookup(CashMovement::kTableName))) {
        // There is no upper limit, so everything from the opening on is taken. Method 0 is dropped
        // here together with the numbers outside the arrays.
        if (m.abs_number < opening->abs_number || m.pay_method < 1 || m.pay_method >= kMethods) continue;
        if (show_theoretical) {
            if (IsReceiptOf(m, cashier)) theoretical[m.pay_method] += m.cashier_value;
            if (IsOutgoingOf(m, cashier)) theoretical[m.pay_method] -= m.cashier_value;
        }
        // The counted amounts are the movements credited to the safe bag under this cashier's
        // number, except those whose description begins with '1'. They are collected even when the
        // theoretical values are not shown.
        if (m.credit_entity_type == kSafeBagEndpoint && m.credit_entity_number == cashier &&
            m.description[0] != '1')
            counted[m.pay_method] += m.cashier_value;
    }

    double total_theoretical = 0;
    double total_counted = 0;
    for (int row = 0; row <= kTotalRow; ++row) {
        double t = 0;
        double c = 0;
        String label;
        if (row == kTotalRow) {
            // The transport is taken off once here, because the running sum was built before the
            // cash row's deduction. With 500 in cash, 200 by card and 100 transport, the cash row
            // shows 400 and the total 700 - 100 = 600.
            t = show_theoretical ? total_theoretical - transport : 0;
            c = total_counted;
            label = Translate("TOTAL");
        } else {
            t = theoretical[row];
            c = counted[row];
            // Added before the transport is subtracted and before empty rows are skipped; moving
            // the deduction above this line would count the transport twice in the total.
            total_theoretical += t;
            total_counted += c;
            if (row == kCashMethod && show_theoretical) t -= transport;
            // The cash row is printed even when both values are zero; other methods need at least
            // one value that is not.
            if (row != kCashMethod && std::fabs(t) <= kZero && std::fabs(c) <= kZero) continue;
            const std::optional<PaymentMethodRecord> method = FindMethod(row);
            label = method ? String(MethodName(method).View().substr(0, 20))
                           : String(Translate("Invalid pay method"));
        }
        job.AddControl(PrintCode::LineFeed);
        job.AddDouble(label.View());
        job.AddControl(PrintCode::LineFeed);
        if (show_theoretical) {
            job.AddRightLine(TranslateFormat("Theoretical %26s", FormatReportMoney(t).CStr()).View());
            // Underlines the counted amount like the last line of a subtraction, so it is switched
            // on only when a theoretical value stands above it and a difference follows.
            job.AddControl(PrintCode::UnderlineOn);
        }
        job.AddRight(TranslateFormat("Cashier     %26s", FormatReportMoney(c).CStr()).View());
        if (show_theoretical) job.AddControl(PrintCode::UnderlineOff);
        job.AddControl(PrintCode::LineFeed);
        if (show_theoretical) {
            job.AddControl(PrintCode::Separator);
            // Counted minus theoretical, so a shortage is negative: 390 counted against 400 gives
            // -10.
            job.AddRightLine(TranslateFormat("Difference  %26s", FormatReportMoney(c - t).CStr()).View());
            // Only the cash and total rows had the transport deducted, so only these two show it.
            if (row == kCashMethod || row == kTotalRow)
                job.AddRightLine(
                    TranslateFormat("Transport   %26s", FormatReportMoney(transport).CStr()).View());
        }
    }
    job.AddControl(PrintCode::LineFeed);

    const Table* employees = Table::Lookup(EmployeeRecord::kTableName);
    // Employee 0 asks for a print without signature; an unknown number or a missing table has the
    // same effect, and the block below is skipped.
    const std::optional<EmployeeRecord> signer =
        employee != 0 && employees ? employees->GetByCode<EmployeeRecord>(employee) : std::nullopt;
    if (signer) {
        const Table* typed = Table::Lookup(TypedParamRecord::kTableName);
        // The role text is stored as a typed parameter under "NACS" and the employee number
        // written as text. If it is missing, only that line is left out and the signature is still
        // printed.
        const std::optional<TypedParamRecord> role =
            typed ? typed->Get<TypedParamRecord>({"NACS", String::Format("%d", employee).View()})
                  : std::nullopt;
        if (role) job.AddCentredLine(role->description);
        job.AddControl(PrintCode::LineFeed);
        job.AddControl(PrintCode::LineFeed);
        job.AddLine("Ass.____________________________________");
        job.AddControl(PrintCode::LineFeed);
        job.AddCentredLine(signer->name);
    }
    // Uses the same template key as the start of the print, this time with the flag true, and must
    // come before the end of the document.
    AddTemplateSection(job, kCountTemplateKey, true, context);
    job.AddControl(PrintCode::EndDocument);
    return job;
}

void PrintCashierCount(int cashier, bool show_theoretical, int employee, double transport) {
    // The count goes to the cashier's own printer. The record can be read without a test because a
    // job is built only for a cashier that was found.
    if (std::optional<PrintJob> job = BuildCashierCount(cashier, show_theoretical, employee, transport))
        job->Send(FindCashier(cashier)->impr);
}
