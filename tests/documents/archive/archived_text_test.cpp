// A payment device's printed receipt is kept as its printed lines, in order.
#include "documents/archive/archived_text.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../data/exchange/exchange_fixture.h"
#include "data/catalogue/document_records.h"
#include "documents/jobs/print_job.h"
#include "foundation/trees/xml_node.h"

namespace {

class ArchivedTextTest : public ExchangeSite {};

TEST_F(ArchivedTextTest, TheReceiptIsStoredAsItsPrintedLines) {
    PrintJob job;
    job.AddControl(PrintCode::StartDocument);
    job.AddLine("CARD PAYMENT");
    job.AddLine("AMOUNT 12.50");
    job.AddControl(PrintCode::EndDocument);
    XmlNode printed("printed");
    job.ToTextLines(printed);

    // Every counter request is answered with 8, so the archive's header can be looked up by that
    // code at the end.
    SetCounterService([](const String&, int, int32_t) { return std::optional<int32_t>(8); });
    ArchivedText receipt;
    receipt.doc_type = 3;
    EXPECT_TRUE(StoreDocArchive(job, receipt));
    // The service is set for the whole program and would otherwise stay in place for later tests.
    SetCounterService(nullptr);

    Table& details = *Table::Lookup(DocArchiveDetailRecord::kTableName);
    std::vector<std::string> stored, expected;
    for (const RecordRef& record : details.Records())
        stored.emplace_back(details.GetStringByName(record.Bytes(), "text").CStr());
    for (const auto& line : printed.Children()) expected.emplace_back(line->Text().CStr());
    // The expected lines are derived from the job as well, so this check proves that the
    // comparison below is not between two empty lists.
    EXPECT_THAT(stored, ::testing::Contains("CARD PAYMENT"));
    // Order counts here: the records must come back in the order the lines were printed.
    EXPECT_EQ(stored, expected);
    ASSERT_TRUE(Table::Lookup(DocArchiveHeaderRecord::kTableName)->GetByCode<DocArchiveHeaderRecord>(8));
}

}  // namespace
