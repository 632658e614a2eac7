#include "api/requests/table_payment.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/catalogue/payment_records.h"
#include "foundation/format/money.h"
#include "sales/tables/mesa.h"
#include "support/site_tables.h"

namespace {

std::vector<std::string> PrintedLines(const PrintJob& job) {
    XmlNode node(String("text"));
    job.ToTextLines(node);
    std::vector<std::string> lines;
    for (const auto& child : node.Children()) lines.emplace_back(child->Text().View());
    return lines;
}

bool HasLine(const std::vector<std::string>& lines, const std::string& wanted) {
    for (const std::string& line : lines)
        if (line == wanted) return true;
    return false;
}

std::string Money(double value) { return std::string(FormatMoney(value).View()); }

// A double-width text as the plain-text form shows it: a blank before every character.
std::string Wide(const std::string& text) {
    std::string wide;
    for (char c : text) wide += std::string(" ") + c;
    return wide;
}

PaymentLine Paid(int method, double value) {
    PaymentLine line;
    line.method = method;
    line.value = value;
    return line;
}

TEST(PaymentVoucher, ShowsThePaymentsTakenAndTheChangeHandedBack) {
    SiteTables site;
    PaymentMethodRecord cash;
    cash.code = 1;
    CopyText(cash.name, "Cash");
    cash.forpay = 1;
    site.Put(cash);
    Mesa table(12, 1, true);
    table.state.is_open = 1;
    table.header.total = 50;
    table.SetClient("", "Marta Puig", "");

    // 60 taken in cash and 10 handed back on a table of 50.
    const std::vector<PaymentLine> lines = {Paid(1, 60), Paid(1, -10)};
    const std::vector<std::string> printed = PrintedLines(PaymentVoucher(table, lines, 10, "TX-\xc3\xa9"));
    const auto pair = [](const char* label, double value) {
        return Wide(std::string(String::Format("%-12s%8s", label, Money(value).c_str()).View()));
    };
    EXPECT_TRUE(HasLine(printed, pair("Total", 50))) << ::testing::PrintToString(printed);
    EXPECT_TRUE(HasLine(printed, std::string(String::Format("%-24s%16s", "Cash", Money(60).c_str()).View())));
    EXPECT_TRUE(HasLine(printed, pair("Troco", 10)));
    EXPECT_TRUE(HasLine(printed, "Name: Marta Puig"));
    // Only the client's data that was given, and no line for the change as a payment.
    for (const std::string& line : printed) {
        EXPECT_EQ(line.find("Address:"), std::string::npos);
        EXPECT_EQ(line.find(Money(-10)), std::string::npos);
    }
    EXPECT_TRUE(HasLine(printed, "   A u t o m a t i c   P a y m e n t"));
    // The identifier arrives in UTF-8 and prints in the program's code page.
    EXPECT_TRUE(HasLine(printed, "Transaction Payment ID: TX-\x82"));
}

}  // namespace
