#include <gtest/gtest.h>

#include "documents/templates/field_codes.h"
#include "documents/templates/job_text.h"
#include "documents/templates/template_fixture.h"
#include "documents/templates/template_printing.h"
#include "documents/templates/template_store.h"

namespace {
std::string Print(const char* line, const DocumentContext& context = {}) {
    PrintJob job;
    AddTemplateLine(job, line, context);
    return JobText(job);
}

std::optional<String> StoredText(const char* kind, const String& id) {
    if (String(kind) == "USPR" && id == "bold") return String("\\s0<!TYPE=\"FLAG\" ID=\"ol\"!>\\s1");
    if (String(kind) == "USPR" && id == "loop") return String("x<!TYPE=\"USER\" ID=\"loop\"!>");
    return std::nullopt;
}

std::optional<String> UidCode(const UidTagRequest& request) {
    return String::Format("%s/%d/%lld/%lld/%u", request.format.CStr(), request.id, request.offset,
                          request.issuer, request.numbers[0]);
}

class TemplatePrinting : public TemplateSite {
  protected:
    void SetUp() override {
        TemplateSite::SetUp();
        FieldCodeServices services;
        services.stored_text = StoredText;
        services.uid_code = UidCode;
        SetFieldCodeServices(services);
        context_.client_name = "\\s8<!";
        context_.persons = 3;
        context_.total = {"   5,00", 5.0};
    }
    void TearDown() override {
        SetFieldCodeServices({});
        TemplateSite::TearDown();
    }
    DocumentContext context_;
};

TEST_F(TemplatePrinting, ValuesFromOutsidePrintAsTyped) {
    // The client's name holds a drawer code and an unclosed tag: neither may act.
    EXPECT_EQ(Print("Client \\ol", context_), "Client \\s8<!{7}");
    EXPECT_EQ(Print("Client <!TYPE=\"FLAG\" ID=\"ol\"!> <!TYPE=\"FLAG\" ID=\"np\"!>", context_),
              "Client \\s8<! 3{7}");
    context_.client_name = "<!TYPE=\"FLAG\" ID=\"ol\"!>";
    EXPECT_EQ(Print("<!TYPE=\"FLAG\" ID=\"ol\"!>", context_), "<!TYPE=\"FLAG\" ID=\"ol\"!>{7}");
    // A site's own text may hold codes and tags; its tags' values stay literal.
    context_.client_name = "\\s9";
    EXPECT_EQ(Print("<!TYPE=\"USER\" ID=\"bold\"!>", context_), "{0}\\s9{1}{7}");
    std::string loop = Print("<!TYPE=\"USER\" ID=\"loop\"!>", context_);
    EXPECT_EQ(loop.substr(0, 4), "xxxx");
    EXPECT_LT(loop.size(), 2000u);
}

TEST_F(TemplatePrinting, TagsMasksAndDefaults) {
    context_.process_number = 12345;
    context_.nl_number = 12;
    struct Case {
        const char* line;
        const char* printed;
    } cases[] = {
        {"<!TYPE=\"FLAG\" ID=\"ip\" MASK=\"###-###\" ALIGN=\"RIGHT\"!>", " 12-345{7}"},
        {"<!TYPE=\"FLAG\" ID=\"nl\" MASK=\"@@@@@\" ALIGN=\"RIGHT\"!>", "00012{7}"},
        {"<!TYPE=\"FLAG\" ID=\"ip\" MASK=\"##\" ALIGN=\"TRIM_RIGHT\"!>", "12{7}"},
        {"<!TYPE=\"FLAG\" ID=\"nl\" MASK=\"[####]\" ALIGN=\"CENTER\"!>", "[ 12 ]{7}"},
        {"a<!TYPE=\"FLAG\" ID=\"a1\"!>b", "ab{7}"},
        {"a<!TYPE=\"FLAG\" ID=\"a1\" DEFAULT=\"none\"!>b", "anoneb{7}"},
        {"<!TYPE=\"OTHER\" ID=\"x\"!>\\np", "<!TYPE=\"OTHER\" ID=\"x\"!>3{7}"},  // printed unexpanded
        {"<!ID=\"np\"!>", "<!ID=\"np\"!>{7}"},
        {"open <! never closed \\np", "open <! never closed 3{7}"},
    };
    for (const Case& c : cases) EXPECT_EQ(Print(c.line, context_), c.printed) << c.line;
}

TEST_F(TemplatePrinting, UidTagsNeedTheDocumentsDay) {
    context_.uid_numbers[0] = 77;
    const char* line = "<!TYPE=\"UID\" ID=\"12\" OFFSET=\"0x10\" ISSUER=\"010\" DEFAULT=\"-\"!>";
    EXPECT_EQ(Print(line, context_), "-{7}");
    context_.business_day = 45000;
    EXPECT_EQ(Print(line, context_), "C557D0/12/16/8/77{7}");
    EXPECT_EQ(Print("<!TYPE=\"UID\" ID=\"1\" APP=\"VOUCHER\" FORMAT=\"A00000\"!>", context_),
              "A00000/1/0/0/0{7}");
}

TEST_F(TemplatePrinting, CodesConditionsAndRewrites) {
    struct Case {
        const char* line;
        const char* printed;
    } cases[] = {
        {"\\B2logo\\s1", "{22}logo{1}{7}"},
        {"\\S2big\\s3 \\zz \\", "{2}big{3} \\zz \\{7}"},
        {"\\{condition,\\np,>,2}Persons \\np", "Persons 3{7}"},
        {"before\\{condition,\\np,>,3}Persons \\np", "before{7}"},
        {"\\{condition,\\np,!!,3}x", "{7}"},
        {"\\{condition,\\ol,==,\\s8<!}same", "same{7}"},
        {"Total \\{regex,^ *(.*)$,[$1]}\\vt", "Total [5,00]{7}"},
        {"\\{other}\\np", "\\{other}3{7}"},
        {"Discount \\vd", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(Print(c.line, context_), c.printed) << c.line;
    context_.has_discount = true;
    context_.discount = {"1,00", 1.0};
    EXPECT_EQ(Print("Discount \\vd", context_), "Discount 1,00{7}");
}

TEST_F(TemplatePrinting, PicturesBarCodesAndQrCodes) {
    // \BB takes PNG bytes as they stand, or their Base64 text; either way the job holds the bytes.
    std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + "IHDR";
    std::string base64(String(png.data(), static_cast<int>(png.size())).Base64Encode().View());
    EXPECT_EQ(Print(("\\BB" + base64).c_str()), "{33}" + png);
    EXPECT_EQ(Print(("x\\BB" + png).c_str()), "x{33}" + png);
    EXPECT_EQ(Print("\\BC\\np", context_), "{30}3{7}");
    EXPECT_EQ(Print("Scan \\{qrcode,2,5}N=\\np", context_),
              "Scan {qr 2,5}N=3{7}");  // the text after the code is its content
    EXPECT_EQ(Print("\\{qrcode}\\{regex,(.*),<$1>}ab", context_),
              "{qr 1,4}<ab>{7}");  // a rewrite after a QR code becomes its content
}

TEST_F(TemplatePrinting, RegularExpressionsAndChecksRunOncePerTemplate) {
    CountryFlags = kCountryCertifiedDocuments;
    DocTemplate invoice;
    invoice.key = TemplateKey(kTemplateInvoice, 0);
    invoice.revision = 1;  // edited: printed with the warning, not replaced
    invoice.header = {"Total \\{regex,^ *(.*)$,[$1]}\\vt"};
    LoadedTemplates().Add(invoice);
    LoadedTemplates().Sort();
    int compiled = TemplateRegexCompileCount();
    uint64_t checked = TemplateFieldCheckCount();
    for (int receipt = 0; receipt < 50; ++receipt) {
        PrintJob job;
        AddTemplateSection(job, invoice.key, false, context_);
        ASSERT_NE(JobText(job).find("[5,00]"), std::string::npos);
    }
    EXPECT_LE(TemplateRegexCompileCount() - compiled, 1);
    EXPECT_EQ(TemplateFieldCheckCount() - checked, 1u);
}

TEST_F(TemplatePrinting, SectionFallsBackAndWarnsOnInvalidLayouts) {
    DocTemplate report;
    report.key = 0x0A00;
    report.header = {"report"};
    LoadedTemplates().Add(report);
    LoadedTemplates().Sort();
    PrintJob job;
    AddTemplateSection(job, 0x1203, false, context_);
    EXPECT_EQ(JobText(job), "report{7}");

    CountryFlags = kCountryCertifiedDocuments;
    DocTemplate invoice;
    invoice.key = TemplateKey(kTemplateInvoice, 0);
    invoice.header = {"1", "2", "3", "4", "5", "6", "7"};
    DocTemplate shipped = invoice;
    shipped.header = {"default"};
    shipped.signature = shipped.ComputeSignature(true);
    LoadedTemplates().Add(invoice);
    LoadedTemplates().Sort();
    DefaultTemplates().Add(shipped);
    DefaultTemplates().Sort();

    PrintJob replaced;
    AddTemplateSection(replaced, invoice.key, false, context_);
    EXPECT_EQ(JobText(replaced), "default{7}");
    EXPECT_FALSE(replaced.HasInvalidLayout());

    LoadedTemplates().Find(invoice.key)->revision = 1;
    PrintJob warned;
    AddTemplateSection(warned, invoice.key, false, context_);
    std::string w = "{0}             Invalid layout{7}{1}{0}  This document is not a valid invoice{7}{1}";
    EXPECT_EQ(JobText(warned), w + "1{7}2{7}3{7}4{7}5{7}6{7}" + w + "7{7}" + w);
    EXPECT_TRUE(warned.HasInvalidLayout());
}
}  // namespace
