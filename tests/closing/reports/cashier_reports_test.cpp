// The cashier and shift reports of a small stored day of till movements, against sums made here
// from the fixture's own figures, and the exact text of a small report.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "cashday/movements/cash_movements.h"
#include "closing/reports/cashier_reports.h"
#include "closing/reports/report_money.h"
#include "data/catalogue/cash_records.h"
#include "data/catalogue/payment_records.h"
#include "documents/day/day_documents.h"
#include "documents/jobs/print_job.h"
#include "foundation/format/money.h"
#include "foundation/messages/message_queue.h"
#include "foundation/time/clocks.h"
#include "support/site_tables.h"

namespace {

// One till movement: the value goes to the debit side and comes from the credit side. Kind 0 with
// number n is the till of cashier n, and abs is the operation number that places the movement
// inside or outside a shift.
struct Move {
    int abs;
    int debit_kind, debit_number;
    int credit_kind, credit_number;
    int method;
    double value;
    const char* description;
};
// A till session event; in the table below type 21 opens a shift and 22 closes it.
struct Session {
    int abs;
    int type;
    int cashier;
    int shift;
    const char* hour;
};

// Cashier 1 runs shift 1 from operation 10 to 50 and opens shift 2 at 60; cashier 2 opens shift 1
// at 20 and never closes.
const Session kSessions[] = {
    {10, 21, 1, 1, "08:00"},
    {20, 21, 2, 1, "09:15"},
    {50, 22, 1, 1, "15:30"},
    {60, 21, 1, 2, "16:00"},
};
// The numbers are chosen around the shift limits: 5 lies before the first opening, and 55 falls
// between cashier 1's close at 50 and the next opening at 60. Movement 18 has a till on both
// sides, but cashier 2 opens at 20, so it counts for cashier 1 alone. Changing a number or value
// here shifts the sums in several tests.
const Move kMoves[] = {
    {5, 0, 1, 4, 0, 1, 99.00, "before opening"},  // outside every range
    {11, 0, 1, 4, 2, 1, 50.00, "Fund"},           // from transport
    {12, 0, 1, 4, 0, 1, 23.40, "Doc 1"},          // a cash sale
    {13, 0, 1, 4, 0, 2, 41.10, "Doc 2"},          // a card sale
    {14, 0, 1, 4, 0, 3, 20.00, "Doc 3"},          // paid in dollars
    {15, 4, 0, 0, 1, 1, 7.50, "Refund 1"},        // a cancellation back to sales
    {16, 0, 1, 2, 8, 1, 12.00, "Client 8"},       // a client pays his account
    {17, 9, 1, 0, 1, 1, 30.00, "Bag"},            // into the safe bag: no counter-party kind
    {18, 0, 1, 0, 2, 1, 10.00, "To bar"},         // to cashier 2
    {21, 0, 2, 4, 0, 1, 15.00, "Doc 4"},          // cashier 2's sale
    {22, 0, 2, 1, 5, 2, 6.00, "Purse 5"},         // from a purse
    {23, 3, 4, 0, 2, 1, 4.00, "Employee 4"},      // to an employee account
    {24, 0, 1, 4, 3, 1, 2.00, "Compensation"},    // compensation into cashier 1
    {55, 0, 1, 4, 0, 1, 8.00, "Doc 5"},           // after cashier 1 closed shift 1
    {61, 0, 1, 4, 1, 1, 3.00, "Purchase"},        // cashier 1, shift 2
};
// The converted pass divides by the rate, so the 20.00 paid in dollars becomes 25.00.
constexpr double kDollarRate = 0.8;

// Half a cent of tolerance, since the reports print two decimals and the sums here are made with
// doubles.
bool Near(double a, double b) { return std::fabs(a - b) < 0.005; }

// The operations of one cashier's shift: from is included, to is not. An open shift uses INT_MAX
// as its end.
struct Range {
    int cashier;
    int from;
    int to;
};

// Maps one side of a movement to an index into kKindLabels. Kinds 0 to 3 stay as they are, and
// kind 4 spreads over 4 to 7 by its number, so 4 with number 2 gives 6, TRANSPORT. The rest, such
// as the safe bag's kind 9, gives -1 and is summed as other.
int KindOf(int type, int number) {
    if (type >= 0 && type <= 3) return type;
    if (type == 4 && number >= 0 && number <= 3) return 4 + number;
    return -1;
}

// What the totals of one direction should show, summed from kMoves.
struct Expected {
    double total = 0;
    std::map<int, double> by_kind;  // counter-party kind -> sum
    double other = 0;
};
// Adds up one direction: receipts are movements that debit the cashier's till, outgoings those
// that credit it, and the kind comes from the opposite side. For cashier 1 in 10 to 50 the
// receipts are 50 + 23.40 + 41.10 + 20 + 12 + 10 + 2 = 158.50 and the outgoings 7.50 + 30 = 37.50.
Expected ExpectedDirection(const std::vector<Range>& ranges, bool receipts) {
    Expected e;
    for (const Move& m : kMoves) {
        for (const Range& r : ranges) {
            if (m.abs < r.from || m.abs >= r.to) continue;
            const bool mine = receipts ? (m.debit_kind == 0 && m.debit_number == r.cashier)
                                       : (m.credit_kind == 0 && m.credit_number == r.cashier);
            if (!mine) continue;
            e.total += m.value;
            const int kind =
                receipts ? KindOf(m.credit_kind, m.credit_number) : KindOf(m.debit_kind, m.debit_number);
            if (kind < 0) {
                e.other += m.value;
            } else {
                e.by_kind[kind] += m.value;
            }
            // Once a range has claimed the movement the search stops, so it counts once per
            // direction even if ranges overlap.
            break;
        }
    }
    return e;
}
// Nets the movements per payment method. Both sides are tested and no range ends the search, so a
// transfer between two tills that are both in range cancels out. For cashier 1 in 10 to 50 this
// gives cash 59.90, card 41.10 and dollars 20.00, together 121.00, which equals receipts less
// outgoings.
std::map<int, double> ExpectedOnTill(const std::vector<Range>& ranges) {
    std::map<int, double> out;
    for (const Move& m : kMoves) {
        for (const Range& r : ranges) {
            if (m.abs < r.from || m.abs >= r.to) continue;
            if (m.debit_kind == 0 && m.debit_number == r.cashier) out[m.method] += m.value;
            if (m.credit_kind == 0 && m.credit_number == r.cashier) out[m.method] -= m.value;
        }
    }
    return out;
}

// The printed lines of a job; a double-width text shows with a blank before each character.
std::vector<std::string> PrintedLines(const PrintJob& job) {
    XmlNode node(String("text"));
    job.ToTextLines(node);
    std::vector<std::string> out;
    for (const auto& child : node.Children()) out.emplace_back(child->Text().View());
    return out;
}
// Dropping the blanks makes double-width and normal text compare alike: both spellings of RECEIPTS
// become one word. It also joins a label to its amount, as in SALES64.50.
std::string Squeezed(const std::string& line) {
    std::string out;
    for (char c : line) {
        if (c != ' ') out += c;
    }
    return out;
}
// The figures of one pass as printed: label -> amount, per section.
struct PrintedPass {
    std::map<std::string, double> receipts;  // "RECEIPTS" holds the direction's total
    std::map<std::string, double> outgoings;
    std::map<std::string, double> till;  // "ONTILL" and the method names
};
// Reads the number right behind the label: for RECEIPTS64.50 and a length of 8 it returns 64.50.
// Text that is not a number gives 0.
double TrailingAmount(const std::string& squeezed, size_t label_length) {
    return std::strtod(squeezed.c_str() + label_length, nullptr);
}
// Walks the printed lines as a small state machine. A line equal to the heading opens a new pass,
// a direction or till line selects the section, and the labelled lines after it go into that
// section. Lines before the first heading are skipped. The heading must match whole, so TOTALS
// does not match PARTIALTOTALS.
std::vector<PrintedPass> ReadPasses(const PrintJob& job, const char* heading) {
    std::vector<PrintedPass> passes;
    std::map<std::string, double>* section = nullptr;
    // OTHERS must stand before OTHER, because the search takes the first label that the line
    // starts with and an OTHERS line starts with both.
    const char* labels[] = {"CASHIERS",  "PURSES",     "CLIENTS",      "EMPLOYEES", "SALES", "PURCHASE",
                            "TRANSPORT", "COMPENSATE", "CANCELATIONS", "OTHERS",    "OTHER"};
    for (const std::string& line : PrintedLines(job)) {
        const std::string s = Squeezed(line);
        if (s == heading) {
            passes.emplace_back();
            // The pointer aims into a pass inside the vector, which may move its elements when it
            // grows, so it is dropped here until the new pass names a section.
            section = nullptr;
            continue;
        }
        if (passes.empty()) continue;
        PrintedPass& pass = passes.back();
        if (s.rfind("RECEIPTS", 0) == 0) {
            section = &pass.receipts;
            (*section)["RECEIPTS"] = TrailingAmount(s, 8);
        } else if (s.rfind("OUTGNG", 0) == 0) {
            section = &pass.outgoings;
            (*section)["OUTGNG"] = TrailingAmount(s, 6);
        } else if (s.rfind("ONTILL", 0) == 0) {
            section = &pass.till;
            (*section)["ONTILL"] = TrailingAmount(s, 6);
        } else if (section == &pass.till) {
            for (const char* name : {"Cash", "Card", "Dollars"}) {
                if (s.rfind(name, 0) == 0) (*section)[name] = TrailingAmount(s, std::strlen(name));
            }
        } else if (section) {
            for (const char* label : labels) {
                if (s.rfind(label, 0) == 0) {
                    (*section)[label] = TrailingAmount(s, std::strlen(label));
                    break;
                }
            }
        }
    }
    return passes;
}

// Indexed by the result of KindOf, so the order must stay in step with it.
const char* const kKindLabels[] = {"CASHIERS", "PURSES",   "CLIENTS",   "EMPLOYEES",
                                   "SALES",    "PURCHASE", "TRANSPORT", "COMPENSATE"};

// Compares a printed pass with the sums from kMoves for the given ranges. The label for unknown
// kinds is a parameter because the cashier report prints OTHER and the shift report OTHERS.
void ExpectPass(const PrintedPass& pass, const std::vector<Range>& ranges, const char* other_label) {
    for (bool receipts : {true, false}) {
        SCOPED_TRACE(receipts ? "receipts" : "outgoings");
        const Expected e = ExpectedDirection(ranges, receipts);
        const std::map<std::string, double>& printed = receipts ? pass.receipts : pass.outgoings;
        std::map<std::string, double> want;
        // The totals are filled in first; among the outgoings kind 4 is then expected as
        // CANCELATIONS instead of SALES, the way movement 15 is printed.
        want[receipts ? "RECEIPTS" : "OUTGNG"] = e.total;
        for (const auto& [kind, sum] : e.by_kind)
            want[kind == 4 && !receipts ? "CANCELATIONS" : kKindLabels[kind]] = sum;
        if (!Near(e.other, 0)) want[other_label] = e.other;
        // Equal sizes plus the lookups below mean that a label printed without reason fails as
        // well as a missing one.
        ASSERT_EQ(printed.size(), want.size());
        for (const auto& [label, sum] : want) {
            ASSERT_TRUE(printed.count(label)) << label;
            EXPECT_TRUE(Near(printed.at(label), sum)) << label << " " << printed.at(label) << " != " << sum;
        }
    }
    const std::map<int, double> till = ExpectedOnTill(ranges);
    double on_till = 0;
    // Indexed by method code; codes start at 1, so the first entry is a filler.
    const char* names[] = {"", "Cash", "Card", "Dollars"};
    for (const auto& [method, sum] : till) {
        // Added before the zero check, so the total covers methods that need no line of their own.
        on_till += sum;
        if (Near(sum, 0)) continue;
        ASSERT_TRUE(pass.till.count(names[method])) << names[method];
        EXPECT_TRUE(Near(pass.till.at(names[method]), sum)) << names[method];
    }
    ASSERT_TRUE(pass.till.count("ONTILL"));
    EXPECT_TRUE(Near(pass.till.at("ONTILL"), on_till));
}

class CashierReportsTest : public testing::Test {
  protected:
    void SetUp() override {
        // The money settings are shared by the whole program; the copy is restored in TearDown,
        // together with the program clock.
        saved_money_ = CurrentMoneySettings();
        // The amounts need '.' as decimal mark, because TrailingAmount reads them back with
        // strtod.
        CurrentMoneySettings().formats[0] = {"", false, false, '.', 2, 0, 3};
        CurrentMoneySettings().current_currency = 0;
        SetReportMoneyMode(ReportMoneyMode::Current);
        // Of these rates, 1 for cash, 0 for card and 0.8 for dollars, the converted pass takes up
        // the dollars alone.
        PutMethod(1, "Cash", 1);
        PutMethod(2, "Card", 0);
        PutMethod(3, "Dollars", kDollarRate);
        PutCashier(1, "Front till");
        PutCashier(2, "Bar till");
        for (const Session& s : kSessions) PutSession(s);
        for (const Move& m : kMoves) PutMove(m);
        // docs_ keeps pointers to the tables inside site_, so site_ must live at least as long. It
        // also means that movements a test clears or adds later reach the reports without setting
        // docs_ again.
        docs_.session = &site_.Of<SessionRecord>();
        docs_.cashier = &site_.Of<CashMovement>();
        docs_.fdocheader = &site_.Of<DocHeaderRecord>();
        docs_.fdocdetail = &site_.Of<DocDetailRecord>();
        // Empties the shared message queue, since a message left by another test would be taken
        // for the one a test expects.
        while (TakeBufferedMessage()) {
        }
    }
    void TearDown() override {
        CurrentMoneySettings() = saved_money_;
        ClearProgramClock();
        while (TakeBufferedMessage()) {
        }
    }

    void PutMethod(int code, const char* name, double rate) {
        PaymentMethodRecord method;
        method.code = code;
        CopyText(method.name, name);
        method.rate = rate;
        site_.Put(method);
    }
    void PutCashier(int code, const char* name) {
        CashierDefRecord cashier;
        cashier.codigo = code;
        CopyText(cashier.dscr, name);
        cashier.impr = 1;
        cashier.turno = 1;
        site_.Put(cashier);
    }
    void PutSession(const Session& s) {
        SessionRecord record;
        record.abs_number = s.abs;
        record.operation_type = s.type;
        record.cashier_code = s.cashier;
        record.shift_number = s.shift;
        CopyText(record.session_hour, s.hour);
        site_.Put(record);
    }
    // The operation number also serves as document number, which keeps the documents distinct.
    void PutMove(const Move& m) {
        CashMovement movement;
        movement.doc_type = kTillReceipt;
        movement.doc_number = m.abs;
        movement.abs_number = m.abs;
        movement.debt_entity_type = m.debit_kind;
        movement.debt_entity_number = m.debit_number;
        movement.credit_entity_type = m.credit_kind;
        movement.credit_entity_number = m.credit_number;
        movement.pay_method = m.method;
        movement.cashier_value = m.value;
        CopyText(movement.description, m.description);
        site_.Put(movement);
    }

    SiteTables site_;
    DayDocuments docs_;
    MoneySettings saved_money_;
};

TEST_F(CashierReportsTest, CashierTotalsEqualTheSumsOfItsMovementsInRange) {
    struct Case {
        int cashier;
        int shift;
        Range range;
    };
    // The ranges follow from kSessions. Movement 55 belongs to cashier 1 but to neither of his
    // shifts, while cashier 2's range has no end because he never closes.
    const Case cases[] = {
        {1, 1, {1, 10, 50}},       // closed: the movements after its close stay out
        {2, 1, {2, 20, INT_MAX}},  // still open: every later movement counts
        {1, 2, {1, 60, INT_MAX}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "cashier " << c.cashier << " shift " << c.shift);
        CashierReportOptions options;
        // Leaves out the list of documents per method, so the job comes down to the totals that
        // ReadPasses looks for.
        options.documents = false;
        const std::optional<PrintJob> job = BuildCashierReport(docs_, c.shift, c.cashier, options);
        ASSERT_TRUE(job);
        const std::vector<PrintedPass> passes = ReadPasses(*job, "PARTIALTOTALS");
        ASSERT_EQ(passes.size(), 1u);
        ExpectPass(passes[0], {c.range}, "OTHER");
    }
}

TEST_F(CashierReportsTest, ShiftTotalsTakeEachCashierWithinItsOwnRange) {
    const std::optional<PrintJob> job = BuildShiftReport(docs_, 1, ShiftReportOptions{});
    ASSERT_TRUE(job);
    const std::vector<PrintedPass> passes = ReadPasses(*job, "TOTALS");
    ASSERT_EQ(passes.size(), 1u);
    // Each cashier is limited to his own range: movement 18 is a receipt of cashier 1, but not an
    // outgoing of cashier 2, who opens at 20.
    ExpectPass(passes[0], {{1, 10, 50}, {2, 20, INT_MAX}}, "OTHERS");
    // Cashier 2 never closed, so the shift is open from cashier 1's opening.
    std::vector<std::string> lines;
    for (const std::string& line : PrintedLines(*job)) lines.push_back(Squeezed(line));
    EXPECT_NE(std::find(lines.begin(), lines.end(), "SHIFTREPORT"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Open08:00"), lines.end());

    // Shift 2 holds cashier 1 alone, from operation 60.
    const std::optional<PrintJob> second = BuildShiftReport(docs_, 2, ShiftReportOptions{});
    ASSERT_TRUE(second);
    // at(0) throws when no pass was printed, so an empty report fails the test instead of reading
    // past the end.
    ExpectPass(ReadPasses(*second, "TOTALS").at(0), {{1, 60, INT_MAX}}, "OTHERS");
}

// With convert set a second pass follows the plain one. Movement 14 is the one paid in dollars, so
// the pass shows 20.00 / 0.8 = 25.00 as receipts and on the till, with no line for cash or card.
TEST_F(CashierReportsTest, ConvertedPassCountsOnlyForeignCurrencyAtItsRate) {
    CashierReportOptions options;
    options.documents = false;
    options.convert = true;
    const std::optional<PrintJob> job = BuildCashierReport(docs_, 1, 1, options);
    ASSERT_TRUE(job);
    const std::vector<PrintedPass> passes = ReadPasses(*job, "PARTIALTOTALS");
    ASSERT_EQ(passes.size(), 2u);
    EXPECT_TRUE(Near(passes[1].receipts.at("RECEIPTS"), 20.00 / kDollarRate));
    EXPECT_TRUE(Near(passes[1].till.at("Dollars"), 20.00 / kDollarRate));
    EXPECT_FALSE(passes[1].till.count("Cash"));
    EXPECT_FALSE(passes[1].till.count("Card"));

    // Without a foreign-currency method only the plain pass prints.
    site_.Of<PaymentMethodRecord>().Clear();
    PutMethod(1, "Cash", 1);
    // Convert is still set here; the rate of 1 on the remaining method is what keeps the second
    // pass away.
    EXPECT_EQ(ReadPasses(*BuildCashierReport(docs_, 1, 1, options), "PARTIALTOTALS").size(), 1u);
}

// Each failed build queues its message, and taking it removes it, so the messages must be read in
// the order of the calls. Two of them end with the day, which is why just their beginning is
// compared.
TEST_F(CashierReportsTest, UnknownCashierAndUnusedShiftQueueAnErrorAndPrintNothing) {
    EXPECT_FALSE(BuildCashierReport(docs_, 1, 7, CashierReportOptions{}));
    EXPECT_EQ(std::string(TakeBufferedMessage()->text.View()), "Unknown cashier.");
    // Cashier 2 exists but has no session on shift 3, which gives a different message from the
    // unknown cashier 7 above.
    EXPECT_FALSE(BuildCashierReport(docs_, 3, 2, CashierReportOptions{}));
    EXPECT_EQ(
        std::string(TakeBufferedMessage()->text.View()).rfind("Cashier 2 was not used on shift 3 of day ", 0),
        0u);
    EXPECT_FALSE(BuildShiftReport(docs_, 4, ShiftReportOptions{}));
    EXPECT_EQ(std::string(TakeBufferedMessage()->text.View()).rfind("Shift 4 was not used on day ", 0), 0u);
}

// Compares the whole text, blank lines included. Cash is 23.40 - 20.00 = 3.40 and card 41.10 -
// 5.00 = 36.10. Receipts are 64.50 and outgoings 25.00, leaving 39.50 on the till. Under DOCUMENTS
// cash prints just its net, while the card movements are listed one by one with their sign.
TEST_F(CashierReportsTest, SmallClosedCashierReportPrintsExactly) {
    // The sessions stay, so the report still shows shift 1 open from 08:00 to 15:30.
    site_.Of<CashMovement>().Clear();
    PutMove({11, 0, 1, 4, 0, 1, 23.40, "Doc 1"});
    PutMove({12, 0, 1, 4, 0, 2, 41.10, "Doc 2"});
    PutMove({13, 4, 0, 0, 1, 2, 5.00, "Refund 2"});
    PutMove({14, 9, 1, 0, 1, 1, 20.00, "Bag"});
    // Fixes the printing time at 14 March 2026, 21:07, in nanoseconds. The factor is 64-bit
    // because the product does not fit in 32 bits.
    const int64_t local = MakeUnixTime(DateToDay(2026, 3, 14), 21, 7, 0) * int64_t{1000000000};
    SetProgramClock(local, local);

    const std::optional<PrintJob> job = BuildCashierReport(docs_, 1, 1, CashierReportOptions{});
    ASSERT_TRUE(job);
    std::string text;
    for (const std::string& line : PrintedLines(*job)) text += line + "\n";
    // The business day comes from docs_ and not from the fixed clock, so it is formatted here and
    // inserted into the expected text.
    const std::string date = std::string(FormatDate(docs_.Day()).View());
    // A cash and a card sale, a card refund and a cash deposit into the safe bag.
    const std::string expected =
        " C L O S E D   C A S H I E R   R E P .\n"
        "\n"
        "----------------------------------------\n"
        "               Front till\n"
        "\n"
        "       Date " +
        date +
        "    Shift 1\n"
        "\n"
        "  Report - date 14/03/2026  hour 21:07\n"
        "----------------------------------------\n"
        "        Open 08:00   Close 15:30\n"
        "----------------------------------------\n"
        "               DOCUMENTS\n"
        "\n"
        "Cash                                3.40\n"
        "\n"
        "\n"
        "Card                               36.10\n"
        "\n"
        " Doc 2                           41.10 +\n"
        "\n"
        " Refund 2                         5.00 -\n"
        "\n"
        "----------------------------------------\n"
        "             PARTIAL TOTALS\n"
        "\n"
        " R E C E I P T S               6 4 . 5 0\n"
        "\n"
        "SALES                              64.50\n"
        "\n"
        "\n"
        " O U T G N G                   2 5 . 0 0\n"
        "\n"
        "CANCELATIONS                        5.00\n"
        "\n"
        "OTHER                            20.00\n"
        "\n"
        "\n"
        " O N   T I L L                 3 9 . 5 0\n"
        "\n"
        " Cash                               3.40\n"
        " Card                              36.10\n"
        "\n";
    EXPECT_EQ(text, expected);
}

}  // namespace

namespace {

TEST_F(CashierReportsTest, CountPrintSetsCountedBesideTheoreticalPerMethod) {
    PutMove({70, 0, 1, 9, 1, 1, 40.00, "0A1"});  // counted cash
    PutMove({71, 0, 1, 9, 1, 2, 30.00, "0A2"});  // counted card
    PutMove({72, 0, 1, 9, 1, 2, 99.00, "1A3"});  // a cancelled count
    std::map<int, double> theoretical;
    for (const Move& m : kMoves) {
        // There is no upper limit, so both shifts of cashier 1 count, as does movement 55 between
        // them; movement 5, before the first opening, stays out.
        if (m.abs < 10 || m.method < 1) continue;
        if (m.debit_kind == 0 && m.debit_number == 1) theoretical[m.method] += m.value;
        if (m.credit_kind == 0 && m.credit_number == 1) theoretical[m.method] -= m.value;
    }
    // The counts debit the till and credit its safe bag, so they are receipts of the till too.
    theoretical[1] += 40.00;
    // The cancelled 99.00 still raises the theoretical card amount to 41.10 + 129.00 = 170.10, yet
    // it is missing from the counted 30.00.
    theoretical[2] += 30.00 + 99.00;
    const double transport = 50.00;

    const std::optional<PrintJob> job = BuildCashierCount(1, true, 0, transport);
    ASSERT_TRUE(job);
    // label -> the amounts printed under it
    std::map<std::string, std::map<std::string, double>> rows;
    std::string row;
    // A line that starts with one of the four figure names is stored under the current row.
    // Another line becomes the new row unless it is empty or holds a dash, which keeps out the
    // ruled lines. Figures are tested first, so a negative difference is not lost through its
    // minus sign.
    for (const std::string& line : PrintedLines(*job)) {
        const std::string s = Squeezed(line);
        bool figure = false;
        for (const char* name : {"Theoretical", "Cashier", "Difference", "Transport"}) {
            if (s.rfind(name, 0) == 0) {
                rows[row][name] = TrailingAmount(s, std::strlen(name));
                figure = true;
            }
        }
        if (!figure && !s.empty() && s.find('-') == std::string::npos) row = s;
    }
    // The transport is taken off once, in the cash row and so in the total: 60.90 + 170.10 + 20.00
    // = 251.00 against 70.00 counted.
    const double total_theoretical = theoretical[1] + theoretical[2] + theoretical[3] - transport;
    const std::map<std::string, std::pair<double, double>> want = {
        {"Cash", {theoretical[1] - transport, 40.00}},
        {"Card", {theoretical[2], 30.00}},
        {"Dollars", {theoretical[3], 0}},
        {"TOTAL", {total_theoretical, 70.00}},
    };
    for (const auto& [label, figures] : want) {
        SCOPED_TRACE(label);
        ASSERT_TRUE(rows.count(label));
        EXPECT_TRUE(Near(rows[label]["Theoretical"], figures.first)) << rows[label]["Theoretical"];
        EXPECT_TRUE(Near(rows[label]["Cashier"], figures.second));
        EXPECT_TRUE(Near(rows[label]["Difference"], figures.second - figures.first));
    }
    EXPECT_TRUE(Near(rows["Cash"]["Transport"], transport));
    // Transport belongs to cash alone, so the card row must not carry such a line.
    EXPECT_FALSE(rows["Card"].count("Transport"));
}

}  // namespace

namespace {

// The till is debited with -10.00 against kind 9, so the amount lands among the receipts as OTHER.
// It must print although it is below zero, since otherwise the lines shown would not add up to the
// 23.40 - 10.00 = 13.40 on the till.
TEST_F(CashierReportsTest, NegativeRemainderStillPrints) {
    site_.Of<CashMovement>().Clear();
    PutMove({11, 0, 1, 4, 0, 1, 23.40, "Doc 1"});
    PutMove({12, 0, 1, 9, 1, 1, -10.00, "0B7"});  // a corrected safe-bag movement
    CashierReportOptions options;
    options.documents = false;
    const std::optional<PrintJob> job = BuildCashierReport(docs_, 1, 1, options);
    ASSERT_TRUE(job);
    const std::vector<PrintedPass> passes = ReadPasses(*job, "PARTIALTOTALS");
    ASSERT_EQ(passes.size(), 1u);
    ASSERT_TRUE(passes[0].receipts.count("OTHER"));
    EXPECT_TRUE(Near(passes[0].receipts.at("OTHER"), -10.00));
    EXPECT_TRUE(Near(passes[0].till.at("ONTILL"), 13.40));
}

}  // namespace
