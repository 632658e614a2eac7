#include <gtest/gtest.h>

#include "data/catalogue/parameter_records.h"
#include "documents/layouts/doc_layout.h"
#include "documents/templates/doc_template.h"
#include "documents/templates/job_text.h"
#include "foundation/messages/message_queue.h"
#include "foundation/settings/program_settings.h"
#include "support/site_tables.h"

namespace {
class DocLayouts : public ::testing::Test {
  protected:
    void SetUp() override {
        saved_flags_ = CountryFlags;
        FillDefaultDocLayouts(tables_.Of<DocLayoutRecord>());
    }
    void TearDown() override { CountryFlags = saved_flags_; }

    void Put(int type, int doc, int field, int col, int size, int flags) {
        DocLayoutRecord record;
        record.cd_tipo = type;
        record.cd_doc = doc;
        record.cd_campo = field;
        record.cd_col = col;
        record.cd_size = size;
        record.cd_flags = flags;
        tables_.Put(record);
    }
    static ConfigLineRecord Line(int key, const char* quantity, const char* product, const char* tax = "",
                                 const char* total = "") {
        ConfigLineRecord line;
        line.sort_key = key;
        line.Field(1) = quantity;
        line.Field(3) = product;
        line.Field(8) = tax;
        line.Field(6) = total;
        return line;
    }
    static std::string Print(int type, int doc, const std::vector<ConfigLineRecord>& lines, bool heading) {
        PrintJob job;
        PrintDocConfigLines(type, doc, lines, job, heading);
        return JobText(job);
    }

    SiteTables tables_;
    uint32_t saved_flags_ = 0;
};

TEST_F(DocLayouts, DemoBillPrintsColumnsUnderItsHeading) {
    ConfigLineRecord soup = Line(5, "2", "Soup of the day", "23%", "7,00");
    ConfigLineRecord bread = Line(3, "1", "Bread", "6%", "1,20");
    soup.components = {{"no salt", true, ""}, {"+ croutons", true, "0,80"}, {"hidden", false, ""}};
    // Quantity 1-5 right, product 7-25 left, tax 27-31 right, total 32-40 right; "Total Price" is
    // wider than its field, so the heading shows its short label.
    std::string heading = "{4}  Qty Product               Tax    Total{5}{7}{18}";
    std::string bread_line = "    1 Bread                  6%     1,20{7}";
    std::string soup_line = "    2 Soup of the day       23%     7,00{7}";
    // A priced extra ends with its value under the values of the lines.
    std::string components =
        "    no salt                             {7}"
        "{4}    + croutons                      0,80{5}{7}{18}";
    EXPECT_EQ(Print(kLayoutBill, 1, {soup, bread}, true), heading + bread_line + soup_line + components);
    // Without a component the last line closes the frame itself.
    EXPECT_EQ(Print(kLayoutBill, 1, {bread}, true),
              heading + "{4}    1 Bread                  6%     1,20{5}{7}{18}");
    EXPECT_EQ(Print(kLayoutBill, 1, {bread}, false), bread_line);
}

TEST_F(DocLayouts, AttributesChangeOnlyInsideTheText) {
    Put(0, 1, 1, 1, 5, 4 | kFieldEmphasis);
    Put(0, 1, 3, 7, 34, 2 | kFieldDouble);
    ConfigLineRecord line = Line(1, "2", "Tea");
    // The quantity's leading blanks carry its emphasis; the product prints each character once in
    // double size, and the blanks after it stay double.
    EXPECT_EQ(Print(kLayoutRequest, 1, {line}, false),
              "{0}    2{1} {2}Tea" + std::string(28, ' ') + "{3}{7}");

    Put(0, 2, 0, 24, 1, 0x201);
    Put(0, 2, 1, 1, 5, 4);
    Put(0, 2, 3, 7, 17, 2 | kFieldDouble);
    // 24 columns: the whole line in double size, the field's own double size dropped.
    EXPECT_EQ(Print(kLayoutRequest, 2, {line}, false), "{2}    2 Tea" + std::string(15, ' ') + "{3}{7}");
}

TEST_F(DocLayouts, FreeTextOrderAndLayoutFlags) {
    ConfigLineRecord note;
    note.sort_key = ConfigLineRecord::kFreeTextBit | 2;
    note.Field(3) = "Well done";
    EXPECT_EQ(Print(kLayoutRequest, 1, {Line(3, "1", "Steak"), note}, false),
              "     Well done                          {7}"
              "    1 Steak                             {7}");

    Put(1, 1, 0, 40, 1, 0x231 | kLayoutNoFieldNames);
    EXPECT_EQ(Print(kLayoutBill, 1, {Line(1, "1", "Tea")}, true).find("{4}"), std::string::npos);
    Put(1, 1, 0, 40, 1, 0x231 | kLayoutNoDetails);
    EXPECT_EQ(Print(kLayoutBill, 1, {Line(1, "1", "Tea")}, true).find("Tea"), std::string::npos);

    ClearBufferedMessages();
    EXPECT_EQ(Print(kLayoutBill, 7, {Line(1, "1", "Tea")}, true), "");
    EXPECT_EQ(BufferedMessageCount(), 1u);
}

TEST_F(DocLayouts, CertifiedBillsNeedTheirFields) {
    CountryFlags = kCountryCertifiedDocuments;
    EXPECT_TRUE(ValidateDocumentLayout(1));
    EXPECT_TRUE(ValidateDocumentLayout(9));  // no such bill: nothing to check
    Put(1, 1, 8, 27, 1, 4);                  // tax too narrow; the other rules still hold
    EXPECT_FALSE(ValidateDocumentLayout(1));
    Put(1, 1, 8, 27, 5, 4);
    Put(1, 1, 6, 28, 9, 4);  // comes first in table order, so the tax it overlaps is ignored
    EXPECT_FALSE(ValidateDocumentLayout(1));
    Put(1, 1, 6, 32, 9, 4);
    EXPECT_TRUE(ValidateDocumentLayout(1));
    CountryFlags = 0;
    Put(1, 1, 1, 1, 1, 4);
    EXPECT_TRUE(ValidateDocumentLayout(1));
}
}  // namespace
