// The connections of the data exchange: documents of an imported archive file join this master's
// day archive.
#include "app/exchange_connections.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../data/exchange/exchange_fixture.h"
#include "data/exchange/data_import.h"
#include "data/params/parameters.h"
#include "documents/archive/document_archive.h"
#include "documents/jobs/print_job.h"
#include "support/fake_clock.h"

namespace {

// Runs in the exchange fixture's folder and forgets the archive size both before and after a test,
// so that a size learnt in one folder is not carried into the next.
class ExchangeConnections : public ExchangeSite {
  protected:
    void SetUp() override {
        ExchangeSite::SetUp();
        ForgetArchiveSize();
    }
    void TearDown() override {
        // The store is set through a free function and would outlive the fixture, so it is taken
        // out before the base class tears its site down.
        SetArchivedDocumentStore(nullptr);
        ForgetArchiveSize();
        ExchangeSite::TearDown();
    }

    static std::string Serialised(const std::string& text) {
        PrintJob job;
        job.AddControl(PrintCode::StartDocument);
        job.AddLine(text);
        job.AddControl(PrintCode::EndDocument);
        return std::string(job.Serialize().View());
    }
    static std::string Record(const ArchiveKey& key, const std::string& job) {
        // The header carries the byte count of the serialised job; the reading loop of the test
        // steps by that count to find the next header.
        ArchiveHeader header{key, static_cast<uint32_t>(job.size()), kArchiveMarker};
        return std::string(header.Encode().View()) + job;
    }
    static std::string ImportName(const char* stem) {
        // The zone fills the extension with three digits: zone 0 gives files/import/f2405010.000.
        return std::string(String::Format("files/import/%s.%03d", stem, GetStoreZone()).View());
    }

    FakeClock clock_;
};

TEST_F(ExchangeConnections, ImportedDocumentsJoinTheDayArchiveAndTheFileGoes) {
    const ArchiveKey cashier{kCashierDocumentLetter, 12, 1, 77, kNoTypeIndex};
    const ArchiveKey invoice{'F', 5, 1005, 0, 3};
    // Two records stand back to back in one file, so the second begins where the first one's
    // header and length end.
    WriteFile(ImportName("f2405010").c_str(),
              Record(cashier, Serialised("Till float")) + Record(invoice, Serialised("Bitoque 8.50")));
    ConnectDocumentArchiveImport();
    ImportPendingFiles(true);
    EXPECT_FALSE(Exists(ImportName("f2405010").c_str()));

    const std::string archive = TempFolder::Read(folder_ / "temp/archive.000");
    std::vector<std::string> lines;
    size_t at = 0;
    while (at + ArchiveHeader::kSize <= archive.size()) {
        std::optional<ArchiveHeader> header = ArchiveHeader::Decode(std::string_view(archive).substr(at));
        ASSERT_TRUE(header);
        PrintJob job;
        ASSERT_TRUE(
            job.Deserialize(std::string_view(archive).substr(at + ArchiveHeader::kSize, header->length)));
        XmlNode text("text");
        job.ToTextLines(text);
        lines.push_back(String::Format("%c %u %u %u %u %s", header->key.letter, header->key.number,
                                       header->key.process, header->key.value, header->key.type_index,
                                       text.Child(0)->Text().CStr())
                            .CStr());
        at += ArchiveHeader::kSize + header->length;
    }
    // The loop stops as soon as less than a header is left, so this equality shows that no stray
    // bytes follow the last record.
    EXPECT_EQ(at, archive.size());
    // kNoTypeIndex prints as 239, and the documents keep the order of the import file.
    EXPECT_THAT(lines, ::testing::ElementsAre("S 12 1 77 239 Till float", "F 5 1005 0 3 Bitoque 8.50"));
}

}  // namespace
