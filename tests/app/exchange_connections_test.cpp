// The connections of the data exchange: documents of an imported archive file join this master's
// day archive, and the periodic import waits for the start-up's import and then follows "TIMIMP".
#include "app/exchange_connections.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../data/exchange/exchange_fixture.h"
#include "app/housekeeping.h"
#include "data/exchange/data_import.h"
#include "data/params/applied_parameters.h"
#include "data/params/parameters.h"
#include "documents/archive/document_archive.h"
#include "documents/jobs/print_job.h"
#include "foundation/time/clocks.h"
#include "support/fake_clock.h"

namespace {

class ExchangeConnections : public ExchangeSite {
  protected:
    void SetUp() override {
        ExchangeSite::SetUp();
        ForgetArchiveSize();
    }
    void TearDown() override {
        SetArchivedDocumentStore(nullptr);
        ForgetArchiveSize();
        CurrentParameters().import_interval_seconds = 0;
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
        ArchiveHeader header{key, static_cast<uint32_t>(job.size()), kArchiveMarker};
        return std::string(header.Encode().View()) + job;
    }
    static std::string ImportName(const char* stem) {
        return std::string(String::Format("files/import/%s.%03d", stem, GetStoreZone()).View());
    }

    FakeClock clock_;
};

TEST_F(ExchangeConnections, ImportedDocumentsJoinTheDayArchiveAndTheFileGoes) {
    const ArchiveKey cashier{kCashierDocumentLetter, 12, 1, 77, kNoTypeIndex};
    const ArchiveKey invoice{'F', 5, 1005, 0, 3};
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
    EXPECT_EQ(at, archive.size());
    EXPECT_THAT(lines, ::testing::ElementsAre("S 12 1 77 239 Till float", "F 5 1005 0 3 Bitoque 8.50"));
}

TEST_F(ExchangeConnections, ThePeriodicImportWaitsForTheStartupImportThenFollowsTheInterval) {
    const std::string later = ImportName("other");
    auto tick_at = [](int64_t ticks) {
        CurrentTicks = ticks;
        return AutomaticImportsTick(nullptr);
    };
    // Before the start-up's import the periodic one waits (the pass time is the process's own, so
    // only a process that has not imported yet can show it).
    if (LastImportPassTicks() == 16777215) {
        tick_at(16777215 - 1);
        EXPECT_EQ(LastImportPassTicks(), 16777215);
    }
    clock_.AdvanceMs(1000);
    ImportPendingFiles(true);
    const int64_t start = LastImportPassTicks();
    WriteFile(later.c_str(), "<dataset></dataset>");
    // Without "TIMIMP": every 5 s, scheduled packets only.
    clock_.AdvanceMs(6000);
    tick_at(start + 5 * 91);
    EXPECT_EQ(LastImportPassTicks(), start);
    EXPECT_TRUE(tick_at(start + 5 * 91 + 1));
    EXPECT_GT(LastImportPassTicks(), start);
    EXPECT_TRUE(Exists(later.c_str()));

    // With it: the whole folder, every so many seconds.
    CurrentParameters().import_interval_seconds = 60;
    const int64_t second = LastImportPassTicks();
    clock_.AdvanceMs(61000);
    tick_at(second + 60 * 91);
    EXPECT_TRUE(Exists(later.c_str()));
    tick_at(second + 60 * 91 + 1);
    EXPECT_FALSE(Exists(later.c_str()));
}

}  // namespace
