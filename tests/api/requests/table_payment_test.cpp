#include "api/requests/table_payment.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/catalogue/document_records.h"
#include "data/catalogue/payment_records.h"
#include "foundation/format/money.h"
#include "foundation/messages/message_queue.h"
#include "foundation/text/fixed_text.h"
#include "sales/payment/device_money_table.h"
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

TEST(PayTableByRequest, RefusesBeforeTakingTheLock) {
    SiteTables site;
    const auto method = [&](int code, bool forpay, bool deleted) {
        PaymentMethodRecord record;
        record.code = code;
        record.forpay = forpay ? 1 : 0;
        record.deleted = deleted ? 1 : 0;
        site.Put(record);
    };
    method(1, true, false);
    method(7, false, false);   // not offered for payment
    method(8, true, true);     // deleted
    method(150, true, false);  // beyond the methods the till books
    Mesa open(12, 1, true);
    open.state.is_open = 1;
    open.header.total = 50;
    Mesa free(13, 1, true);
    const std::vector<RequestPayment> hundred_and_one(101, RequestPayment{1, 0.5});
    struct Case {
        const char* what;
        Mesa& table;
        std::vector<RequestPayment> payments;
        const char* transaction;
        RequestFault fault;
    } cases[] = {
        {"no transaction", open, {{1, 50}}, "", RequestFault::InvalidTransaction},
        {"an unknown method", open, {{9, 50}}, "T", RequestFault::InvalidPayMethod},
        {"a method not for payment", open, {{7, 50}}, "T", RequestFault::InvalidPayMethod},
        {"a deleted method", open, {{8, 50}}, "T", RequestFault::InvalidPayMethod},
        {"a method the till books nothing for", open, {{150, 50}}, "T", RequestFault::InvalidPayMethod},
        {"too many lines", open, hundred_and_one, "T", RequestFault::NotProcessed},
        {"a free table", free, {}, "T", RequestFault::NotProcessed},
        {"short of the total", open, {{1, 60}, {1, -10.01}}, "T", RequestFault::InvalidAmount},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PayTableByRequest(c.table, 3, c.payments, c.transaction, 1), c.fault) << c.what;
        EXPECT_FALSE(c.table.LockHeld()) << c.what;
    }
}

// A payment whose first answer was lost is sent again with its transaction identifier: the
// registered document of that table that carries it answers, whatever the table is now.
TEST(PayTableByRequest, ARepeatOfABookedPaymentIsToldItWasPaid) {
    SiteTables site;
    PaymentMethodRecord cash;
    cash.code = 1;
    cash.forpay = 1;
    site.Put(cash);
    const auto document = [&](int process, int table) {
        DocHeaderRecord header;
        header.process = process;
        header.table_id = table;
        site.Put(header);
    };
    const auto extra = [&](int process, int code, int index, const char* value) {
        DocHeaderExtraRecord record;
        record.process = process;
        record.docextra_code = code;
        record.index = index;
        SetFixedText(record.value, value);
        site.Put(record);
    };
    document(40, 13);
    document(41, 12);
    extra(40, 101, 0, "T-TEXT");  // the identifier in another extra's text
    extra(40, 306, 0, "T-BOOKED");
    extra(41, 306, 0, "T-OTHER");  // booked on another table
    extra(42, 306, 0, "T-LOST");   // no document holds it
    Mesa free(13, 1, true);
    const std::vector<RequestPayment> paid = {{1, 50}};
    struct Case {
        const char* transaction;
        RequestFault fault;
    } cases[] = {
        {"T-BOOKED", RequestFault::Ok},         {"T-BOOKE", RequestFault::NotProcessed},
        {"T-TEXT", RequestFault::NotProcessed}, {"T-OTHER", RequestFault::NotProcessed},
        {"T-LOST", RequestFault::NotProcessed},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PayTableByRequest(free, 3, paid, c.transaction, 1), c.fault) << c.transaction;
        EXPECT_FALSE(free.LockHeld()) << c.transaction;
    }

    // What changes afterwards counts at once: a booking received from another terminal, an extra
    // erased, one whose text changes, an identifier that turns up under a lower process, and the
    // extras read anew as after a restart.
    Table& extras = site.Of<DocHeaderExtraRecord>();
    document(39, 13);
    document(43, 13);
    DocHeaderExtraRecord received;
    received.process = 43;
    received.docextra_code = 306;
    received.index = 0;
    SetFixedText(received.value, "T-RECEIVED");
    extras.ApplyReceived(&received, false);
    DocHeaderExtraRecord lost = received;
    lost.process = 41;
    (void)extras.Erase(&lost, true);
    extra(40, 306, 0, "T-RENAMED");
    extra(39, 306, 1, "T-OTHER");
    const Case later[] = {
        {"T-RECEIVED", RequestFault::Ok},
        {"T-BOOKED", RequestFault::NotProcessed},
        {"T-RENAMED", RequestFault::Ok},
        {"T-OTHER", RequestFault::Ok},
    };
    for (const bool reread : {false, true}) {
        if (reread)
            extras.SetRecords(std::vector<RecordRef>(extras.Records().begin(), extras.Records().end()), true);
        for (const Case& c : later)
            EXPECT_EQ(PayTableByRequest(free, 3, paid, c.transaction, 1), c.fault) << c.transaction << reread;
    }
}

// A table with money on a device that nobody has settled: every payment is refused with a text
// naming it, the table's lock untouched; a repeat of a refused payment hears the refusal again.
TEST(PayTableByRequest, AnUnsettledDevicePaymentRefusesEveryPaymentOfItsTable) {
    SiteTables site;
    site.Of<DeviceMoneyFileRecord>();
    OpenDeviceMoneyTable();
    PaymentMethodRecord card;
    card.code = 2;
    card.forpay = 1;
    site.Put(card);
    Mesa table(12, 1, true);
    table.state.is_open = 1;
    table.header.total = 12.5;
    table.header.process = 712;
    DeviceMoneyRecord asked;
    asked.transaction = String("TX-1");
    asked.process = 712;
    asked.table = 12;
    asked.method = 2;
    asked.amount = 12.5;
    asked.device = 0x0B100001;
    const uint32_t waiting = OpenDeviceMoney(asked);
    const std::vector<RequestPayment> paid = {{2, 12.5}};
    for (const char* transaction : {"TX-1", "TX-2"}) {
        OutsideCallMessages call("test");
        EXPECT_EQ(PayTableByRequest(table, 3, paid, transaction, 1), RequestFault::NotProcessed)
            << transaction;
        EXPECT_NE(std::string(call.ErrorText().View()).find("not settled"), std::string::npos) << transaction;
        EXPECT_NE(std::string(call.ErrorText().View()).find("table 12"), std::string::npos) << transaction;
        EXPECT_FALSE(table.LockHeld());
    }
    DeviceMoneyOutcome refused;
    refused.answer = DeviceMoneyOutcome::Answer::Refused;
    refused.text = String("Insufficient funds");
    NoteDeviceOutcome(0x0B100001, refused);
    OutsideCallMessages call("test");
    EXPECT_EQ(PayTableByRequest(table, 3, paid, "TX-1", 1), RequestFault::NotProcessed);
    EXPECT_EQ(call.ErrorText(), String("Insufficient funds"));
    EXPECT_FALSE(FindDeviceMoney(waiting)->IsOpen());
}

}  // namespace
