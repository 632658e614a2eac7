/*
 * Checks the parts of template printing that need stored documents: finding the day of a
 * referenced document, listing the bills an order refers to, and printing extra texts. The fixture
 * opens the day tables under their catalogue names and codes, so the code under test finds them by
 * name. Past days are read from archive files that a test saves first. The printing tests then
 * expand one template line into a job and compare its text.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "data/catalogue/catalogue.h"
#include "data/catalogue/document_records.h"
#include "data/files/table_file.h"
#include "data/params/parameters.h"
#include "data/site/business_day.h"
#include "documents/day/day_documents.h"
#include "documents/templates/document_days.h"
#include "documents/templates/job_text.h"
#include "documents/templates/template_fixture.h"
#include "documents/templates/template_printing.h"
#include "support/site_tables.h"

namespace {
// The day tables as the catalogue opens them, with their codes, so that a day's documents find them.
class DocumentDays : public TemplateSite {
  protected:
    // The folders must exist before a table is saved. Each table is opened from its catalogue
    // definition and then given the first letter of its code, which ties it to the documents of
    // the day.
    void SetUp() override {
        TemplateSite::SetUp();
        std::filesystem::create_directories("files/data");
        std::filesystem::create_directories("files/export");
        for (const char* name : {"fdocheader", "fdochash", "subdocdetail"}) {
            const CatalogueTable* declared = FindCatalogueTable(name);
            ASSERT_NE(declared, nullptr) << name;
            auto table = std::make_unique<Table>();
            table->Open(declared->Definition());
            table->SetTableCode(0, declared->code[0]);
            // Keeps the table open for the whole test, since the tests reach it by name and not
            // through this pointer.
            live_.push_back(std::move(table));
        }
    }
    void TearDown() override {
        // The tables are released before the base tear-down, so none is still open when the site
        // itself is taken down.
        live_.clear();
        TemplateSite::TearDown();
    }
    // Finds the table by the record's own name and uses it unchecked, so it works for record types
    // whose table the set-up has opened.
    template <class Record>
    void Put(const Record& record) {
        (void)Table::Lookup(Record::kTableName)->Put(&record, false);
    }
    static DocHeaderRecord Header(int process, int number) {
        DocHeaderRecord header;
        header.process = process;
        header.doc_number = number;
        return header;
    }
    std::vector<std::unique_ptr<Table>> live_;
};

TEST_F(DocumentDays, ReferencedDocumentsAreFoundOnTheirDay) {
    DayNumber today = CurrentBusinessDay();
    // Today's documents run from number 10 to number 12, with 11 left out on purpose.
    Put(Header(1, 10));
    Put(Header(2, 12));
    // A past day's archive: the last document of that day is found on it.
    DayNumber past = today - 5;
    Table archive;
    const CatalogueTable* declared = FindCatalogueTable("fdocheader");
    archive.OpenLike(DayDocuments::ArchiveName(declared->code, past, GetStoreZone()).View(),
                     *Table::Lookup(DocHeaderRecord::kTableName));
    for (int number : {5, 8}) {
        DocHeaderRecord header = Header(number, number);
        (void)archive.Put(&header, true);
    }
    // The archive has to be on disk before the searches below, which look for past days by their
    // archive name.
    ASSERT_EQ(archive.Save(kSaveRewrite), Table::SaveResult::Saved);
    // The search starts at the given day and steps back, so from two days later it reaches the
    // archive, which holds 5 and 8.
    EXPECT_EQ(ReferencedDocumentDay(past + 2, 8), past);
    EXPECT_EQ(ReferencedDocumentDay(past + 2, 5), past);
    EXPECT_EQ(ReferencedDocumentDay(today - 3, 12), today);
    // Number 11 is not stored but lies between 10 and 12, so today is still the answer: a day is
    // matched by its span of numbers. Number 4 lies below both spans, and the search gives up 90
    // days before its start.
    EXPECT_EQ(ReferencedDocumentDay(today - 3, 11), today);
    // Not among today's documents, and no earlier day holds it.
    EXPECT_EQ(ReferencedDocumentDay(today - 3, 4), today - 3 - 90);
    // The number is the part after the slash; a text without one gives 0.
    EXPECT_EQ(ReferencedNumberOf("FT A/123"), 123);
    EXPECT_EQ(ReferencedNumberOf("none"), 0);
}

TEST_F(DocumentDays, OrderReferencesNameTheSignedBills) {
    // Each bill is an order line whose subnumber leads to a signed document with that number. They
    // are stored as 3 then 1, and the references must come out as 1 then 3.
    for (int bill : {3, 1}) {
        SubDocDetailRecord line;
        line.process = 7;
        line.line = bill;
        line.subnumber = bill;
        Put(line);
        DocSignRecord record;
        record.doc_type = 2;
        record.number = bill;
        CopyText(record.invoice_type, "DC");
        CopyText(record.invoice_series, "A");
        CopyText(record.invoice_number, std::to_string(bill));
        Put(record);
    }
    // The process number alone is not enough: the list stays empty until the context also has a
    // business day.
    DocumentContext context;
    context.process_number = 7;
    EXPECT_TRUE(OrderReferenceIds(context).empty()) << "a document without a day has none";
    context.business_day = CurrentBusinessDay();
    std::vector<String> ids = OrderReferenceIds(context);
    ASSERT_EQ(ids.size(), 2u);
    EXPECT_NE(ids[0].Find("/1"), -1) << ids[0].CStr();
    EXPECT_NE(ids[1].Find("/3"), -1) << ids[1].CStr();
    PrintJob job;
    AddTemplateLine(job, "Orders: \\or", context);
    const std::string listed = "Orders: " + std::string(ids[0].View()) + ", " + std::string(ids[1].View());
    EXPECT_EQ(JobText(job), listed + "{7}");

    // Inside a rewrite the references are part of what it rewrites: the heading goes when none follow.
    const char* heading_with_references = "\\{regex,^Orders: $,}Orders: \\or";
    // The rewrite removes "Orders: " when nothing stands after it. With two references the pattern
    // does not match and the line prints in full.
    PrintJob rewritten;
    AddTemplateLine(rewritten, heading_with_references, context);
    EXPECT_EQ(JobText(rewritten), listed + "{7}");
    // Process 8 has no order lines, so only the heading is left, the pattern matches, and an empty
    // line is printed.
    context.process_number = 8;
    PrintJob without;
    AddTemplateLine(without, heading_with_references, context);
    EXPECT_EQ(JobText(without), "{7}");
}
TEST_F(DocumentDays, ExtraTextsPrintTheirTemplateTexts) {
    SiteTables tables;
    Table& extras = tables.Of<DocHeaderExtraRecord>();
    for (int code : {304, 101, 304}) {
        DocHeaderExtraRecord record;
        record.process = 7;
        record.docextra_code = code;
        // The running count gives each row its own index, which keeps the two texts of code 304
        // apart.
        record.index = extras.Count();
        CopyText(record.value, code == 304 ? "No onions" : "footer");
        tables.Put(record);
    }
    DocumentContext context;
    context.extra_texts_table = DocHeaderExtraRecord::kTableName;
    PrintJob job;
    AddTemplateLine(job, "\\TM", context);
    // Both texts of code 304 print on lines of their own and the 101 text is left out. The last
    // {7} ends the template line itself.
    EXPECT_EQ(JobText(job), "No onions{7}No onions{7}{7}");
}
}  // namespace
