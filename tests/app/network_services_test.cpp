/*
 * Checks what connecting the network services sets up, with master and client joined by a loopback
 * in one process. The fixture moves into a temporary folder, creates a signing key there and
 * starts with empty counters, so a counter request can come back signed and be verified against
 * that key. The hooks and links being connected are process-wide, which is why TearDown resets
 * them.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "app/network_startup.h"
#include "data/catalogue/document_records.h"
#include "data/journal/journal.h"
#include "documents/chain/doc_sign.h"
#include "documents/templates/field_codes.h"
#include "foundation/crypto/document_signature.h"
#include "foundation/settings/program_settings.h"
#include "net/counters/counters.h"
#include "net/support/loopback_site.h"
#include "support/site_tables.h"
#include "support/temp_folder.h"
#include "ui/window/dialog_loop.h"

namespace {

// A stand-alone function, so that a test can recognise the hook by comparing its address.
String NoTableName(int, bool) { return String("table"); }

// A master and a client in one process, with a signing key and an empty counter table.
class NetworkServicesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        getcwd(previous_, sizeof previous_);
        ASSERT_EQ(chdir(folder_.Path().c_str()), 0);
        std::filesystem::create_directories("files/data");
        ProgramSettings.SetText((folder_.Path() + "/k").c_str(), "DocSignKeyFile");
        ProgramSettings.SetText((folder_.Path() + "/p").c_str(), "DocSignPublicKeyFile");
        // Created, rather than found, proves that the key belongs to this folder; the two paths
        // repeat the settings stored just above.
        ASSERT_EQ(EnsureSigningKey(folder_.Path() + "/k", folder_.Path() + "/p"), SigningKeyState::Created);
        Journal::Instance().Reset();
        ResetCounters();
        RegisterCounterHandlers();
        tables_.Of<DocCounterRecord>();
    }
    void TearDown() override {
        // Signer, hooks and links are emptied before the folder is left, so the next test starts
        // with nothing connected.
        SetDocumentSigner(nullptr);
        SetFieldCodeServices({});
        SetDialogLoopLinks({});
        ResetCounters();
        Journal::Instance().Reset();
        ProgramSettings.Remove("DocSignKeyFile");
        ProgramSettings.Remove("DocSignPublicKeyFile");
        ASSERT_EQ(chdir(previous_), 0);
    }

    TempFolder folder_;
    char previous_[4096] = {};
    SiteTables tables_;
    LoopbackSite site{{1, 2}};
};

}  // namespace

// A manual invoice is identified by its manual reference in the signed text: the master must sign
// it as the type its counter numbers, or the chain check of that type fails.
TEST_F(NetworkServicesTest, TheMasterSignsACountedDocumentAsTheTypeOfItsCounter) {
    ConnectNetworkServices();
    DocSignRecord document{};
    CopyText(document.invoice_date, "2024-03-05");
    CopyText(document.system_entry_date, "2024-03-05T12:00:00");
    CopyText(document.invoice_type, "FT");
    CopyText(document.invoice_series, "MA");
    CopyText(document.manual_series, "X");
    document.manual_number = 12;
    CopyText(document.gross_total, "3.50");

    // The request is made as client 2, so the number and the signature come from the master and
    // not from a local shortcut.
    site.ActAs(2);
    CounterReply reply = GetCounter(14, 1, &document, "A");
    ASSERT_EQ(reply.signature.Length(), kSignatureLength);

    DocSignRecord numbered = document;
    // The master signs the text with the number it has just given out, so the copy needs that
    // number before the text can be rebuilt.
    SetDocSignNumber(numbered, reply.number);
    EXPECT_TRUE(VerifyDocumentSignature(DocSignText(numbered, 10, "").View(), reply.signature.View()));
    // The same record and signature with type 2 in place of 10 must fail, which shows that the
    // type is part of what was signed.
    EXPECT_FALSE(VerifyDocumentSignature(DocSignText(numbered, 2, "").View(), reply.signature.View()));
}

// Both sets of hooks are filled in part beforehand. Connecting has to add its own entries
// (uid_code, ping_test) to the current set; storing a fresh set would drop table_display_name and
// reload_desktop.
TEST_F(NetworkServicesTest, ConnectingKeepsTheOtherModulesConnections) {
    FieldCodeServices services;
    services.table_display_name = NoTableName;
    SetFieldCodeServices(services);
    DialogLoopLinks links;
    links.reload_desktop = [] {};
    SetDialogLoopLinks(links);

    ConnectNetworkServices();

    EXPECT_NE(FieldCodeServiceHooks().uid_code, nullptr);
    EXPECT_EQ(FieldCodeServiceHooks().table_display_name, NoTableName);
    EXPECT_TRUE(CurrentDialogLoopLinks().ping_test);
    EXPECT_TRUE(CurrentDialogLoopLinks().reload_desktop);
}
