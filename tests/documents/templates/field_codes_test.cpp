/*
 * Checks what single field codes give, how blocks of payments and taxes print, and where values
 * sit in the binary fiscal header. The tests fill a DocumentContext and then ask for one code's
 * value or print a template line and read the job back as text. The global CountryFlags and
 * PrintedFieldMask also take part, so tests set them before use.
 */
#include <gtest/gtest.h>

#include "data/catalogue/payment_records.h"
#include "documents/templates/document_context.h"
#include "documents/templates/field_codes.h"
#include "documents/templates/job_text.h"
#include "documents/templates/template_fixture.h"
#include "documents/templates/template_printing.h"
#include "foundation/core/byte_reader.h"
#include "support/site_tables.h"

namespace {
class FieldCodes : public TemplateSite {
  protected:
    std::string Value(const char* code) {
        std::optional<FieldCodeResult> result = FieldCodeValue(code, context_);
        return result ? std::string(result->text.View()) : "<none>";
    }
    std::string Print(const char* line) {
        PrintJob job;
        AddTemplateLine(job, line, context_);
        return JobText(job);
    }
    DocumentContext context_;
};

TEST_F(FieldCodes, DocumentValues) {
    // Years count from 1900 and months from 0, so 124 and 2 stand for March 2024.
    context_.year = 124;
    context_.month = 2;
    context_.day = 7;
    context_.hours = 9;
    context_.minutes = 5;
    context_.seconds = 3;
    // The first number is the rate. Code t1 gives the second entry, 6, and t3 is empty because
    // there are two entries.
    context_.taxes = {{23, 12.3, 2.3}, {6, 10.6, 0.6}};
    struct Case {
        uint32_t flags;
        const char* code;
        const char* value;
    } cases[] = {
        {0, "dt", "07/03/24"},
        {kCountryCertifiedDocuments, "DT", "2024-03-07"},
        {0, "ho", "09:05:03"},
        {0, "hc", "09:05"},
        {0, "dn", "Original"},
        {0, "t1", " 6.00"},
        {0, "t3", ""},
        {0, "x3", ""},
        {0, "sc", ""},
        {0, "dh", ""},
        {kCountryCertifiedDocuments, "cl", "----------------    "},
        {0, "zz", "<none>"},
        {0, "ti", "<none>"},
    };
    for (const Case& c : cases) {
        CountryFlags = c.flags;
        EXPECT_EQ(Value(c.code), c.value) << c.code;
    }
    context_.copy_number = 4;
    EXPECT_EQ(Value("dn"), "Copy nr. 4");
    context_.client_tax_number = "123456789";
    EXPECT_EQ(Value("cl"), "123456789           ");
    // A known code without a value prints nothing, while an unknown one stays in the line as
    // typed.
    EXPECT_EQ(Print("\\t3|\\zz"), "|\\zz{7}");
}

TEST_F(FieldCodes, PrintedFieldMaskMarksIdentityAndNumber) {
    // Printing adds bits to this global mask, so it is cleared first or codes printed earlier
    // would show up in the result.
    PrintedFieldMask = 0;
    Print("\\no \\nc \\nd");
    EXPECT_EQ(PrintedFieldMask, (1 << 0) | (1 << 11) | (1 << 27));
}

TEST_F(FieldCodes, PaymentAndTaxBlocks) {
    SiteTables tables;
    PaymentMethodRecord cash;
    cash.code = 1;
    CopyText(cash.name, "Cash");
    tables.Put(cash);
    // The second payment is change given back, marked by its text. \FP prints it after the
    // method's name and \fm leaves it out.
    context_.payments = {{20.0, 1, ""}, {-5.0, 1, "~change"}};
    std::string fp = Print("\\FP");
    std::string fm = Print("\\fm");
    EXPECT_NE(fp.find("Cash change"), std::string::npos) << fp;
    EXPECT_EQ(fm.find("change"), std::string::npos) << fm;
    // Searching backwards from position 0 can match only at the start, so this tests how the text
    // begins.
    EXPECT_EQ(fm.rfind("Cash", 0), 0u) << fm;

    context_.taxes = {{23, 12.3, 2.3}};
    std::string one = Print("\\ti");
    EXPECT_EQ(one.rfind("{4}Tax          Base        VAT       Total{5}{7}{18}", 0), 0u) << one;
    // The only entry is the last: underlined and followed by a separator, and no total line.
    size_t entry = one.find("{4}23.00");
    ASSERT_NE(entry, std::string::npos) << one;
    // The expected ending is 13 characters long: 3 for {5}, 3 for {7}, 4 for {18} and 3 for the
    // last {7}.
    EXPECT_EQ(one.substr(one.size() - 13), "{5}{7}{18}{7}") << one;  // then the template line ends
    // The search starts at the entry because the heading above it also contains the word Total.
    EXPECT_EQ(one.find("Total", entry), std::string::npos) << one;
    context_.taxes.push_back({6, 10.6, 0.6});
    EXPECT_NE(Print("\\TI").find("Total"), std::string::npos);
}

TEST(FiscalHeader, FieldsSitAtTheRequestOffsets) {
    DocumentContext context;
    context.table = 12;
    context.client_number = 345;
    context.client_name = "Maria";
    context.client_tax_number = "999999990";
    context.client_address = "Rua A";
    context.client_address2 = "Lisboa";
    context.payment_mode = 1;
    context.tendered = 20.5;
    context.local_code = 7;
    String header = FiscalHeaderBytes(context);
    ASSERT_EQ(header.Length(), kFiscalHeaderSize);
    // The request puts 4 bytes before the header; these are the offsets its readers use.
    String request = String("\x04\0\0\0", 4) + header;
    // Each read starts a new reader at its own offset, so the checks do not depend on their order.
    // Offsets are 4 higher than in the header alone.
    auto i32_at = [&](size_t at) {
        ByteReader r(request.View().substr(at));
        return r.I32();
    };
    // Reads up to the terminating zero, so a text field that was not closed would run into the
    // next one.
    auto text_at = [&](size_t at) { return std::string(request.CStr() + at); };
    EXPECT_EQ(i32_at(102), 12);
    EXPECT_EQ(i32_at(106), 345);
    EXPECT_EQ(text_at(110), "Maria");
    EXPECT_EQ(text_at(151), "999999990");
    EXPECT_EQ(text_at(184), "Rua A");
    EXPECT_EQ(text_at(225), "Lisboa");
    EXPECT_EQ(i32_at(509), 1);
    ByteReader tendered(request.View().substr(521));
    EXPECT_EQ(tendered.F64(), 20.5);
    EXPECT_EQ(i32_at(806), 7);
    // The name starts at 110 and the next field at 151, which leaves 41 bytes: 40 characters and
    // the closing zero. A name of 80 is therefore cut to 40.
    context.client_name = std::string(80, 'x').c_str();
    EXPECT_EQ(std::string(FiscalHeaderBytes(context).CStr() + 106).size(), 40u);
}
}  // namespace
