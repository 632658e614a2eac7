/*
 * Prints four blocks of an employee's report from one day's tables, each limited to a range of
 * operation numbers. Cancellations, offers and consumption walk the stored detail lines through
 * one shared visitor, test each line, print it when details are wanted and add up its value in the
 * same pass. Their section title waits for the first matching line, so a detailed section without
 * matches prints nothing. The payments block instead joins document headers to footers by process
 * number. Offers and consumption end by taking off the employee's free allowance, and can book
 * what remains as a cash movement.
 */
#include "closing/reports/employee_sections.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "cashday/movements/cash_movements.h"
#include "closing/reports/report_money.h"
#include "data/catalogue/document_records.h"
#include "data/catalogue/payment_records.h"
#include "data/catalogue/product_records.h"
#include "data/params/parameters.h"
#include "data/site/products.h"
#include "data/tables/table.h"
#include "documents/day/day_documents.h"
#include "documents/jobs/print_job.h"
#include "foundation/format/numbers.h"
#include "foundation/scheduler/scheduler.h"
#include "foundation/translation/translate.h"
#include "sales/lines/line_item.h"

namespace {

// Amounts are sums of doubles and seldom land on exactly 0, so anything this close to it counts as
// zero.
constexpr double kZero = 1e-6;
constexpr int kPaymentMethods = 100;
constexpr const char* kAttributionParam = "ABREFX";
constexpr int kByClosingEmployee = 0;
constexpr int kByOpeningEmployee = 1;
constexpr int kBySoldLines = 2;

constexpr int kSaleLine = 1;
constexpr int kCancelLine = 2;
constexpr int kMarkedCancelLine = 3;
constexpr int kConsumptionLine = 4;

// Codes of the extra texts that can replace a line's own employee and operation number when an
// offer is assigned.
constexpr int kOfferEmployeeExtra = 307;
constexpr int kOfferNumberExtra = 308;
constexpr int kChargeLength = 18;
constexpr int kMinutesPerDay = 1440;

struct AbsRange {
    int from;
    int to;  // exclusive; INT_MAX for no upper bound
    // Half-open, so two sessions that share a boundary never both count an operation: with 100 to
    // 200, number 199 is in and 200 belongs to the next range.
    bool Contains(int abs) const { return abs >= from && abs < to; }
};
AbsRange MakeRange(int from_abs, std::optional<int> to_abs) { return {from_abs, to_abs.value_or(INT_MAX)}; }

// Leaves out the types 4, 7 and 21, and everything below 1 or above 24.
bool IsInvoicedType(int doc_type) {
    return doc_type == 1 || doc_type == 2 || doc_type == 3 || doc_type == 5 || doc_type == 6 ||
           (doc_type >= 8 && doc_type <= 20) || (doc_type >= 22 && doc_type <= 24);
}

// Copies the stored record over the front of a LineItem so that its methods, such as NetValue, can
// work on it. This relies on LineItem starting with the same layout as the record; the assert
// checks only that the record fits. Fields beyond the record keep their zero initialisation.
LineItem ToLineItem(const DocDetailRecord& detail) {
    LineItem line{};
    static_assert(sizeof(DocDetailRecord) <= sizeof(LineItem));
    std::memcpy(static_cast<void*>(&line), &detail, sizeof(DocDetailRecord));
    return line;
}

// Every stored line of the table, in table order.
template <class Visit>
void ForEachLine(const Table* details, Visit&& visit) {
    // A missing table is treated like an empty one, so callers need no test of their own.
    if (!details) return;
    for (int i = 0; i < details->Count(); ++i) {
        QuickScheduler();
        if (const std::optional<DocDetailRecord> detail = details->GetAt<DocDetailRecord>(i)) {
            visit(ToLineItem(*detail));
        }
    }
}

// Gives no value both when the product table is missing and when the code is unknown; callers then
// fall back to a plain number format or the line's own price.
std::optional<ProductRecord> FindArticle(int code) {
    const Table* products = Table::Lookup(ProductRecord::kTableName);
    return products ? products->GetByCode<ProductRecord>(code) : std::nullopt;
}

String QuantityText(double quantity, const std::optional<ProductRecord>& article) {
    return article ? FormatQuantity(quantity, &*article) : FormatCompact(quantity);
}

// The leading digits of a text as a number, 0 when there are none.
int LeadingInteger(std::string_view text) {
    // Stops at the first character that is not a digit: "12ab" gives 12, while " 12" gives 0
    // because of the blank. The cast to unsigned char is needed because isdigit is undefined for
    // negative char values.
    long value = 0;
    for (char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c))) break;
        value = std::min<long>(value * 10 + (c - '0'), INT_MAX);
    }
    return static_cast<int>(value);
}

// Minutes since midnight: "07:45" gives 7 * 60 + 45 = 465. Without a colon the number is taken as
// hours, so "07" gives 420, and an empty text gives 0. Seconds after a second colon are ignored.
int MinutesOfDay(const char* time) {
    const std::string_view text(time);
    const size_t colon = text.find(':');
    if (colon == std::string_view::npos) return LeadingInteger(text) * 60;
    return LeadingInteger(text.substr(0, colon)) * 60 + LeadingInteger(text.substr(colon + 1));
}

void PrintSectionTitle(PrintJob& job, const char* title, const char* columns) {
    job.AddCentredLine(title);
    job.AddControl(PrintCode::LineFeed);
    job.AddControl(PrintCode::UnderlineOn);
    job.AddText(columns);
    job.AddControl(PrintCode::UnderlineOff);
    job.AddControl(PrintCode::LineFeed);
    job.AddControl(PrintCode::Separator);
}

// Reached only after at least one detail row has gone through NextHeading. The result is passed
// in, not worked out here, so the printed total is the same amount that the caller returns and
// books.
void PrintChargeTotals(PrintJob& job, double sum, double base, double result) {
    job.CloseHeading();
    job.AddRightLine(String::Format(Translate("SubTotal %11s"), FormatReportMoney(sum).CStr()));
    job.AddRightLine(String::Format(Translate("Base     %11s"), FormatReportMoney(base).CStr()));
    job.AddRightLine(String::Format(Translate("Total    %11s"), FormatReportMoney(result).CStr()));
    job.AddControl(PrintCode::LineFeed);
    job.AddRule(1);
}

// Books what the employee is charged to his account, against sales.
void RegisterCharge(const EmployeeRecord& employee, double amount, const char* format, bool quiet) {
    CashMovement movement{};
    movement.doc_type = kTillTransfer;
    movement.debt_entity_type = kEmployeeAccount;
    movement.debt_entity_number = employee.code;
    movement.credit_entity_type = kHouseEndpoint;
    movement.credit_entity_number = kSalesAccount;
    movement.pay_method = 1;
    movement.cashier_value = amount;
    const String description = String::Format(format, employee.internal_name);
    // Cuts the text to 18 characters whatever the length of the name: the untranslated "Offer "
    // takes six of them and leaves twelve for the name. The sizeof bound keeps the write inside
    // the field.
    std::snprintf(movement.description, sizeof movement.description, "%.*s", kChargeLength,
                  description.CStr());
    (void)RegisterCashMovement(movement, quiet, nullptr, 0, false);
}

// The payments of every document, by process, from one pass over the footers.
std::unordered_map<int, std::vector<DocFooterRecord>> PaymentsByProcess(const Table* footers) {
    std::unordered_map<int, std::vector<DocFooterRecord>> out;
    if (!footers) return out;
    for (int i = 0; i < footers->Count(); ++i) {
        if (const std::optional<DocFooterRecord> payment = footers->GetAt<DocFooterRecord>(i)) {
            // A document paid with several methods keeps all its payments, in table order, so each
            // can go to the sum of its own method.
            out[payment->process].push_back(*payment);
        }
    }
    return out;
}

// A text of more than a line's 40 columns gives up leading blanks first, so that an amount padded
// into a wide field is never cut.
String FitLine(const String& text) {
    // The view points into the argument and only moves its start; the shortened text is built
    // separately in out.
    std::string_view view = text.View();
    while (view.size() > static_cast<size_t>(PrintJob::kLineWidth) && view.front() == ' ')
        view.remove_prefix(1);
    // What is still too much once the leading blanks are gone: 45 characters with 3 leading blanks
    // come down to 42, which leaves an excess of 2.
    size_t excess =
        view.size() > static_cast<size_t>(PrintJob::kLineWidth) ? view.size() - PrintJob::kLineWidth : 0;
    // Blanks between the caption and the amount go next.
    String out;
    for (size_t i = 0; i < view.size(); ++i) {
        // Drops a blank only when another blank stands before it, so each gap keeps one and words
        // never run together. With an excess of 2, "A   9" becomes "A 9". A text without such gaps
        // stays longer than the line, since no other character is removed.
        if (excess > 0 && i > 0 && view[i] == ' ' && view[i - 1] == ' ') {
            --excess;
            continue;
        }
        out.Append(view.substr(i, 1));
    }
    return out;
}

// Keeps the index inside the sums array: a negative method adds to slot 0 and one above 99 to slot
// 99.
int MethodSlot(int method) { return std::clamp(method, 0, kPaymentMethods - 1); }

}  // namespace

// Lists the purse movements first, then multiplies each payment of a document by the employee's
// share of that document and adds it to its method. With attribution 0 or 1 the share is all or
// nothing; from 2 upwards it is a fraction.
void PrintFundsAndPayments(int from_abs, std::optional<int> to_abs, const DayDocuments& docs, bool convert,
                           PrintJob& job, const EmployeeRecord& employee, bool funds_mode) {
    const AbsRange range = MakeRange(from_abs, to_abs);
    if (docs.cashier) {
        for (int i = 0; i < docs.cashier->Count(); ++i) {
            const std::optional<CashMovement> movement = docs.cashier->GetAt<CashMovement>(i);
            if (!movement || !range.Contains(movement->abs_number)) continue;
            // All three must match: a purse on the debt side, this employee as its number, and a
            // cashier on the credit side.
            if (movement->debt_entity_type != kPurseEndpoint ||
                movement->debt_entity_number != employee.code ||
                movement->credit_entity_type != kCashierEndpoint) {
                continue;
            }
            const String amount = FormatReportMoney(movement->cashier_value);
            if (funds_mode) {
                job.AddDoubleLine(String::Format(Translate("FUNDS %14s"), amount.CStr()));
                job.AddControl(PrintCode::LineFeed);
            } else {
                job.AddControl(PrintCode::RedOn);
                job.AddText(String::Format(Translate("REMAIN%34s"), amount.CStr()));
                job.AddControl(PrintCode::RedOff);
                job.AddControl(PrintCode::LineFeed);
            }
        }
    }

    std::array<double, kPaymentMethods> sums{};
    double total = 0;
    const int attribution = GetParamInt(kAttributionParam, kByClosingEmployee);
    const std::unordered_map<int, std::vector<DocFooterRecord>> payments = PaymentsByProcess(docs.fdocfooter);

    // The employee's share of each document: the whole of it, or the net of his own sale lines.
    std::unordered_map<int, double> shares;
    // Worked out before the headers are read, because a document's share needs the sum of all his
    // lines in it. The range is applied to each line here, so only the part he sold inside the
    // range counts.
    if (attribution >= kBySoldLines) {
        ForEachLine(docs.fdocdetail, [&](const LineItem& line) {
            if (line.employee_code == employee.code && line.operation_type == kSaleLine &&
                range.Contains(line.abs_number)) {
                shares[line.process] += line.NetValue();
            }
        });
    }
    if (docs.fdocheader) {
        for (int i = 0; i < docs.fdocheader->Count(); ++i) {
            QuickScheduler();
            const std::optional<DocHeaderRecord> header = docs.fdocheader->GetAt<DocHeaderRecord>(i);
            // Skipping totals of zero also protects the division by the total further down.
            if (!header || header->canceled || !IsInvoicedType(header->doc_type) ||
                std::fabs(header->total) <= kZero) {
                continue;
            }
            double share = 1;
            if (attribution >= kBySoldLines) {
                // Only the lower bound is tested on the header. The upper bound was already
                // applied to the lines, so a document numbered past the end still counts when he
                // sold part of it within the range.
                if (header->abs_number < range.from) continue;
                const auto own = shares.find(header->process);
                if (own == shares.end() || std::fabs(own->second) <= kZero) continue;
                // With own lines of 30 in a document of 120 the share is 0.25, so a payment of 80
                // adds 20 and one of 40 adds 10.
                share = own->second / header->total;
            } else {
                if (!range.Contains(header->abs_number)) continue;
                const int holder = attribution == kByClosingEmployee   ? header->closing_emp
                                   : attribution == kByOpeningEmployee ? header->opening_emp
                                                                       : 0;
                // A negative parameter attributes documents to nobody. Without that test, the
                // holder 0 would match an employee whose code is 0.
                if (attribution < 0 || holder != employee.code) continue;
            }
            const auto paid = payments.find(header->process);
            if (paid == payments.end()) continue;
            for (const DocFooterRecord& payment : paid->second) {
                const double amount = payment.pay_value * share;
                sums[MethodSlot(payment.pay_method)] += amount;
                total += amount;
            }
        }
    }

    const String total_text = FormatReportMoney(total);
    if (funds_mode) {
        job.AddDoubleLine(String::Format(Translate("INVOICED  %10s"), total_text.CStr()));
    } else {
        job.AddText(String::Format(Translate("Received  %30s\aLEN 40"), total_text.CStr()));
        job.AddControl(PrintCode::LineFeed);
    }

    const Table* methods = Table::Lookup(PaymentMethodRecord::kTableName);
    // Methods print in order of their code. One whose payments cancel out is skipped, which leaves
    // the printed lines still adding up to the total.
    for (int method = 0; method < kPaymentMethods; ++method) {
        const double sum = sums[method];
        if (std::fabs(sum) <= kZero) continue;
        // A method without a record still prints its amount, under a general caption, so that no
        // part of the total goes unlisted.
        const std::optional<PaymentMethodRecord> record =
            methods ? methods->GetByCode<PaymentMethodRecord>(method) : std::nullopt;
        if (record) {
            job.AddText(String::Format(" %-19s%19s", record->name, FormatReportMoney(sum).CStr()));
            // A rate of zero or below counts as 1, which avoids a division by zero and also
            // suppresses the converted line.
            const double rate = record->rate < kZero ? 1 : record->rate;
            if (convert && std::fabs(rate - 1) > kZero) {
                job.AddControl(PrintCode::LineFeed);
                // The rate is the value of one unit of the method's currency, hence the division:
                // 100 at a rate of 1.25 prints 80.00.
                job.AddRight(String::Format(Translate("converted %26.2f"), sum / rate));
            }
        } else {
            job.AddRight(
                String::Format(Translate("Unknown option     %19s\aLEN 40"), FormatReportMoney(sum).CStr()));
        }
        job.AddControl(PrintCode::LineFeed);
    }
}

void PrintCancellations(int from_abs, std::optional<int> to_abs, const DayDocuments& docs, PrintJob& job,
                        const EmployeeRecord& employee, bool details) {
    const AbsRange range = MakeRange(from_abs, to_abs);
    double sum = 0;
    bool any = false;
    ForEachLine(docs.fdocdetail, [&](const LineItem& line) {
        if (line.employee_code != employee.code || !range.Contains(line.abs_number)) return;
        if (line.operation_type != kCancelLine && line.operation_type != kMarkedCancelLine) return;
        const double value = line.NetValue();
        if (details) {
            if (!any) {
                PrintSectionTitle(job, Translate("CANCELATIONS"),
                                  Translate("Descript. Tbl  Qtd Cancel Time     Value"));
            }
            // Time between the line's related time and its cancellation. A negative difference
            // means midnight lies between them: 23:50 to 00:10 gives 10 - 1430 = -1420, and adding
            // 1440 makes it 20 minutes.
            int minutes = MinutesOfDay(line.operation_time) - MinutesOfDay(line.relation_time);
            if (minutes < 0) minutes += kMinutesPerDay;
            std::optional<DocHeaderRecord> header;
            // The line itself is not used for the table number; it comes from the document's
            // header and prints as 0 when there is none.
            if (docs.fdocheader) header = docs.fdocheader->GetByCode<DocHeaderRecord>(line.process);
            const std::string_view description(line.description);
            job.NextHeading(String::Format(
                "%c%-8s %3d%5s %5s %02d:%02d %9s", line.operation_type == kMarkedCancelLine ? '*' : ' ',
                String(description.substr(0, 8)).CStr(), header ? header->table_id : 0,
                QuantityText(line.qnt, FindArticle(line.product_code)).CStr(), line.relation_time,
                minutes / 60, minutes % 60, FormatReportMoney(value).CStr()));
        }
        any = true;
        sum += value;
    });
    if (!details) {
        // The untranslated caption and its padded field make 13 + 28 = 41 characters, one more
        // than a line holds, so FitLine takes one padding blank out. A sum that is not positive
        // prints nothing here, while the detailed form prints its total whenever a line was
        // listed.
        if (sum > kZero)
            job.AddRightLine(
                FitLine(String::Format(Translate("Cancelations %28s"), FormatReportMoney(sum).CStr())));
    } else if (any) {
        job.CloseHeading();
        job.AddRightLine(String::Format(Translate("Total %11s"), FormatReportMoney(sum).CStr()));
        job.AddControl(PrintCode::LineFeed);
        job.AddRule(1);
    }
}

// An offer can belong to another employee and operation than the line it was given on, so both are
// settled for each line before the range and the employee are tested.
double PrintEmployeeOffers(int from_abs, std::optional<int> to_abs, const DayDocuments& docs, PrintJob& job,
                           const EmployeeRecord& employee, bool details, bool register_charge, bool quiet) {
    const AbsRange range = MakeRange(from_abs, to_abs);
    // The integer of a line's extra text of that code, from the line or else its menu.
    auto extra_of = [&](const LineItem& line, int parent, int code) -> std::optional<int> {
        if (!docs.docdetailextra) return std::nullopt;
        // The line's own text wins over that of its menu. The parent is 0 for a line outside a
        // menu or without an info record, and is then passed over.
        for (const int seq : {line.seq_number, parent}) {
            if (seq == 0) continue;
            if (const std::optional<DocDetailExtraRecord> extra =
                    docs.docdetailextra->Get<DocDetailExtraRecord>({line.process, seq, code, 0})) {
                // A text without leading digits yields 0 and not an absent value, so the caller
                // does not fall back to the line's own number in that case.
                return LeadingInteger(extra->value);
            }
            if (line.promotion == 0) break;
        }
        return std::nullopt;
    };

    double sum = 0;
    bool any = false;
    ForEachLine(docs.fdocdetail, [&](const LineItem& line) {
        if (line.offer <= kZero) return;
        std::optional<DocDetailInfoRecord> info;
        if (docs.docdetailinfo)
            info = docs.docdetailinfo->Get<DocDetailInfoRecord>({line.process, line.seq_number});
        const int parent = line.promotion != 0 && info ? info->parent_id : 0;
        // The recorded number decides the session: a line of operation 120 whose extra text says
        // 205 counts in the range 200 to 300 and not in 100 to 200.
        const int offer_number = extra_of(line, parent, kOfferNumberExtra).value_or(line.abs_number);
        const int offered_by = extra_of(line, parent, kOfferEmployeeExtra).value_or(line.employee_code);
        if (!range.Contains(offer_number) || offered_by != employee.code) return;

        if (details && !any) {
            PrintSectionTitle(job, Translate("OFFERS"), Translate("Description  Qtd Hour  %Desc.     Value"));
        }
        any = true;
        const std::optional<ProductRecord> article = FindArticle(line.product_code);
        double price = line.base_price;
        // Codes 1 to 5 pick one of the article's price levels, so 3 reads price3. Any other code,
        // or an unknown article, leaves the line's base price.
        if (article && employee.offer_price_code >= 1 && employee.offer_price_code <= 5) {
            const double levels[] = {article->price1, article->price2, article->price3, article->price4,
                                     article->price5};
            price = levels[employee.offer_price_code - 1];
        }
        const double offer_perc = info ? info->offer_perc : 0;
        // Both percentages are whole numbers, so 0.0001 undoes the two factors of 100: 2 pieces at
        // 4.00, offered at 50% and charged at 50%, give 4 * 2 * 50 * 50 * 0.0001 = 2.00. Without
        // an info record the value is 0.
        const double value = price * line.qnt * offer_perc * employee.perc_offer_price * 0.0001;
        if (details) {
            const String money = FormatReportMoney(value);
            job.NextHeading(article ? String::Format("%-13s%5s %5s %5.1f %9s", line.description,
                                                     FormatQuantity(line.qnt, &*article).CStr(),
                                                     line.operation_time, offer_perc, money.CStr())
                                    : String::Format("%-13s%.1f %5s %5.1f %9s", line.description, line.qnt,
                                                     line.operation_time, offer_perc, money.CStr()));
        }
        sum += value;
    });

    // The allowance applies to the whole sum, not per line: 30 with an allowance of 20 charges 10,
    // and 15 charges 0, as an unused allowance is never paid out.
    const double result = std::max(0.0, sum - employee.base_offer);
    if (!details) {
        if (result > kZero)
            job.AddRightLine(String::Format(Translate("Offers  %32s"), FormatReportMoney(result).CStr()));
    } else if (any) {
        PrintChargeTotals(job, sum, employee.base_offer, result);
    }
    // Depends on the flag alone and not on what was printed. Each call with it set hands over a
    // new movement, so a reprint must leave it off.
    if (register_charge) RegisterCharge(employee, result, Translate("Offer %s\aLEN 18"), quiet);
    return result;
}

double PrintEmployeeConsumption(int from_abs, std::optional<int> to_abs, const Table* fdocdetail,
                                PrintJob& job, const EmployeeRecord& employee, bool details,
                                bool register_charge, bool quiet) {
    const AbsRange range = MakeRange(from_abs, to_abs);
    double sum = 0;
    bool any = false;
    ForEachLine(fdocdetail, [&](const LineItem& line) {
        if (line.employee_code != employee.code || line.operation_type != kConsumptionLine ||
            !range.Contains(line.abs_number)) {
            return;
        }
        const double net = line.NetValue();
        if (details) {
            if (!any) {
                PrintSectionTitle(job, Translate("CONSUMPTION"),
                                  Translate("Description      Qtd Hour          Value"));
            }
            // The price before discount is rebuilt from the net value, and the percentage shows
            // what is left to pay: net 6 with a discount of 4 prints 10 at 60%. A gross of zero
            // would divide by zero, so it shows 0%.
            const double gross = net + line.DiscountAmount();
            const double percentage = std::fabs(gross) <= kZero ? 0 : net * 100 / gross;
            const std::optional<ProductRecord> article = FindArticle(line.product_code);
            const String money = FormatReportMoney(gross);
            job.NextHeading(article ? String::Format("%-13s%6s%6s%10sx%3.0f%%", line.description,
                                                     FormatQuantity(line.qnt, &*article).CStr(),
                                                     line.operation_time, money.CStr(), percentage)
                                    : String::Format("%-13s%6.2f%6s%10sx%3.0f%%", line.description, line.qnt,
                                                     line.operation_time, money.CStr(), percentage));
        }
        any = true;
        // The sum takes the net value although the row shows the gross amount and a percentage, so
        // rounding in the printed percentage does not reach the charge.
        sum += net;
    });

    const double result = std::max(0.0, sum - employee.base_consumption);
    if (!details) {
        // Shows the charge after the allowance, so consumption within it prints no line. The
        // untranslated caption and field take 12 + 32 = 44 characters, and FitLine removes four
        // blanks of padding.
        if (result > kZero) {
            job.AddLine(
                FitLine(String::Format(Translate("Consumption %32s"), FormatReportMoney(result).CStr())));
        }
    } else if (any) {
        PrintChargeTotals(job, sum, employee.base_consumption, result);
    }
    if (register_charge) RegisterCharge(employee, result, Translate("Cons. %s\aLEN 18 Consumption"), quiet);
    return result;
}
