/*
 * Follows a wallet payment from the code shown to the customer to the booked transaction. A
 * process number is enciphered into a seven-digit reference, which goes into the barcode and comes
 * back as ext_invoiceid in the service's callback. The callback is stored as a CelupayTransaction,
 * a plug-in is run to verify it, and the plug-in's reply decides the final status. The callback
 * tests work in a temporary folder made the current directory, with a shell script as the plug-in,
 * so they depend on process-wide state that SetUp changes and TearDown puts back.
 */
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "data/catalogue/document_records.h"
#include "foundation/scheduler/scheduler.h"
#include "foundation/text/fixed_text.h"
#include "foundation/time/clocks.h"
#include "integrations/plugins/plugin_script.h"
#include "payments/epay/celupay.h"
#include "payments/epay/epay_plugins.h"
#include "support/log_capture.h"
#include "support/master_services.h"
#include "support/site_tables.h"

namespace {

// The service's side of the scramble: undoes the passes in reverse order.
std::string Unscramble(std::string code, const std::array<uint32_t, 4>& key) {
    // Each pass used the last nine digits to derive a stream of digits and added it to the first
    // thirteen, then swapped the two parts. The nine were left as they were, so the same stream
    // can be derived again and subtracted.
    for (int pass = 5; pass >= 0; --pass) {
        // Undoes the swap: of 22 digits the last 13 return to the front and the first 9 to the
        // end, where the seed is read. Nine digits stay below 2^32, so the cast loses nothing.
        code = code.substr(9) + code.substr(0, 9);
        uint32_t seed = static_cast<uint32_t>(std::stoul(code.substr(13)));
        // Two bits of the constant choose the key word for a pass: passes 5 and 0 use key[2], pass
        // 3 uses key[3], pass 2 uses key[0].
        seed ^= key[(0x9C6u >> (2 * pass)) & 3];
        // This mixing is repeated as it is, not inverted: both sides need the same seed, and only
        // the addition of the digits has to be undone.
        seed ^= (seed << 13) ^ (seed >> 7);
        for (int i = 0; i < 13; ++i) {
            seed = seed * 1664525u + 1013904223u;
            const int digit = static_cast<int>((seed >> 16) % 10);
            // The 10 keeps the difference from going negative: a 3 with stream digit 7 gives (3 +
            // 10 - 7) % 10 = 6, and 6 + 7 ends in 3 again.
            code[i] = static_cast<char>('0' + (code[i] - '0' + 10 - digit) % 10);
        }
    }
    return code;
}

TEST(PaymentBarcodes, MaskRunsGiveTheirDigits) {
    EpayPluginConfig config;
    config.merchant_id = 123;
    const std::string reference = String::Format("%07d", EncipherReference(4567)).CStr();
    // With no mask set the code has 24 digits: twelve of the merchant, seven of the reference and
    // five of the amount in cents.
    EXPECT_EQ(std::string(BuildPaymentBarcode(config, 4567, 12.5).CStr()),
              "000000000123" + reference + "01250");
    // A run of one letter is as wide as its number and keeps the last digits: 1234.56 is 123456
    // cents, and five places give 23456. Digits in the mask are copied and the x is dropped. Runs
    // are filled separately, so "mxm" with merchant 57 gives the last digit twice, not 57. A
    // negative amount counts as zero.
    struct Case {
        const char* mask;
        int64_t merchant;
        double amount;
        std::string code;
    } cases[] = {
        {"mmmmmmmmmmmm", 1234567890123, 0, "234567890123"},
        {"aaaaa", 0, 1234.56, "23456"},
        {"aaaaa", 0, 0, "00000"},
        {"aaaaa", 0, -3, "00000"},
        {"99mmtt", 4321, 0, "9921" + reference.substr(5)},
        {"mxm", 57, 0, "77"},
    };
    for (const Case& c : cases) {
        config.barcode_mask = c.mask;
        config.merchant_id = c.merchant;
        EXPECT_EQ(std::string(BuildPaymentBarcode(config, 4567, c.amount).CStr()), c.code) << c.mask;
    }
    // The barcode mask is still set here, but it does not serve for the SMS code.
    EXPECT_TRUE(BuildSmsCode(config, 4567, 1).IsEmpty());

    // Only 22 digits are scrambled, and the service gets them back.
    config.use_barcode_cript = 1;
    // The last word is above the largest signed 32-bit number, so a key read as signed would show.
    config.cript_key = {11, 2222, 333333, 4000000000u};
    config.barcode_mask = "";
    // An empty mask falls back to the 24-digit layout.
    EXPECT_EQ(BuildPaymentBarcode(config, 4567, 12.5).Length(), 24);
    config.barcode_mask = "mmmmmmmmmmttttttt99aaa";
    config.merchant_id = 987654321;
    config.use_barcode_cript = 0;
    // Built with the scramble off and otherwise the same input, to have the text that the
    // scrambled code must lead back to.
    const std::string plain(BuildPaymentBarcode(config, 4567, 12.5).CStr());
    config.use_barcode_cript = 1;
    const std::string scrambled(BuildPaymentBarcode(config, 4567, 12.5).CStr());
    ASSERT_EQ(scrambled.size(), 22u);
    EXPECT_NE(scrambled, plain);
    EXPECT_EQ(Unscramble(scrambled, config.cript_key), plain);
}

TEST(PaymentReferences, RoundTripAndRefuseWhatNoProcessGives) {
    SiteTables tables;
    // The reference keeps the process modulo ten million: 10004567 deciphers to 4567, so processes
    // that far apart share a reference.
    for (int process : {0, 1, 4567, 9999999, 10004567, 123456789}) {
        const int reference = EncipherReference(process);
        EXPECT_LE(reference, 9999999);
        EXPECT_EQ(DecipherReference(reference), process % 10000000) << process;
    }
    // 10000000 is the first number past the seven digits. The last value would become 0 if it were
    // cut to 32 bits, so the range has to be checked at full width.
    for (int64_t outside :
         {int64_t{-1}, int64_t{10000000}, int64_t{10755310}, int64_t{16777215}, int64_t{1} << 40})
        EXPECT_FALSE(DecipherReference(outside)) << outside;
}

// A site with one wallet plug-in, "walletpt", and one bill: process 4567 with a total of 12.50.
class WalletCallbacks : public ::testing::Test {
  protected:
    void SetUp() override {
        StartMasterServices();
        ASSERT_EQ(getcwd(saved_, sizeof saved_), saved_);
        // The program looks for its files below the current directory, so the test's folder has to
        // become that directory before any plug-in is loaded.
        ASSERT_EQ(chdir(folder_.Path().c_str()), 0);
        mkdir("files", 0755);
        mkdir("files/epay", 0755);
        // The verification plug-in records its arguments and confirms.
        WritePlugInFolder(
            folder_, "verify",
            "for a in \"$@\"; do printf '%s\\n' \"$a\"; done >> \"" + folder_ / "args" +
                "\"\nprintf '<?xml version=\"1.0\"?><r><header><HTTP-code>200</HTTP-code></header>"
                "<body><content>true</content></body></r>'\n");
        // The address is handed to the script as an argument and not contacted, so no server has
        // to listen there.
        TempFolder::Write(folder_ / "files/epay/walletpt.ini",
                          "print_name=Wallet\nmerchant_id=77\nauth_key=K3Y-secret\npayment_method=6\n"
                          "verification_server=http://127.0.0.1:9/verify\nplugin=verify\n");
        // A settings file in the same folder that is not a wallet; the listing has to leave it
        // out.
        TempFolder::Write(folder_ / "files/epay/qps.ini", "QPSActive=1\n");
        tables_.Of<CelupayTransaction>();
        DocHeaderRecord document;
        // The bill that the callback bodies point to, by the enciphered form of this number.
        document.process = 4567;
        document.total = 12.5;
        tables_.Put(document);
    }
    void TearDown() override {
        // Leaves the temporary folder before it is destroyed along with the fixture.
        ASSERT_EQ(chdir(saved_), 0);
        StopMasterServices();
    }
    static void WaitVerifications() {
        const int64_t end = MonotonicMillis() + 10000;
        // The header has no increment: a code is passed only when its verification has ended,
        // otherwise the scheduler runs another turn. It covers codes 1 to 9, and the ten-second
        // limit lets a script that hangs end in a failed expectation rather than a stuck test.
        for (int code = 1; code < 10 && MonotonicMillis() < end;)
            if (CelupayVerificationRunning(code))
                RunScheduler(20, true, Restriction::Unrestricted, "t");
            else
                ++code;
    }
    // The extra text goes in before the closing brace, so it must start with a comma. The
    // reference is sent as a text, the form in which a service may give it.
    std::string Body(const char* extra) const {
        return std::string(
                   "{\"operation_id\":\"op-1\",\"event\":\"COMPLETED\",\"operation_status\":\"COMPLETED\","
                   "\"amount\":12.5,\"ext_invoiceid\":\"") +
               std::to_string(EncipherReference(4567)) + "\"" + extra + "}";
    }

    TempFolder folder_;
    SiteTables tables_;
    char saved_[4096];
};

TEST_F(WalletCallbacks, ListedPluginsOnly) {
    EXPECT_EQ(ListEpayPlugins().size(), 1u);
    EXPECT_TRUE(IsListedEpayPlugin("walletpt"));
    // Paths that lead to the real file, a settings file that is no wallet, an empty name and a
    // shortened one: the name has to equal a listed one, not merely open a file.
    for (const char* name : {"./walletpt", "../epay/walletpt", "qps", "", "walletp"}) {
        EXPECT_FALSE(IsListedEpayPlugin(name)) << name;
        const std::string body = "{\"method\":\"" + std::string(name) + "\",\"operation_id\":\"x\"}";
        EXPECT_FALSE(CelupayCallback(body, std::nullopt)) << name;
    }
    // A refused callback leaves no row behind.
    EXPECT_TRUE(tables_.All<CelupayTransaction>().empty());
    const std::optional<EpayPluginConfig> config = LoadEpayPlugin("walletpt");
    ASSERT_TRUE(config);
    EXPECT_EQ(config->merchant_id, 77);
    EXPECT_EQ(config->payment_method, 6);
    EXPECT_FALSE(LoadEpayPlugin("qps"));
}

TEST_F(WalletCallbacks, BodiesAreReadAsJsonSoATextCannotOverrideAMember) {
    // The amount is accepted as a text, but "12x" is no number and gives -1 rather than 12. The
    // operation id is cut to its 40 characters, and a null leaves the field empty.
    const CelupayTransaction record = ParseCelupayCallback(
        "{\"user\":\"a,amount:100\",\"amount\":\"7.25\",\"ext_invoiceid\":\"12x\",\"operation_id\":"
        "\"0123456789012345678901234567890123456789TAIL\",\"time\":\"12:30\",\"currency\":null}");
    EXPECT_DOUBLE_EQ(record.amount, 7.25);
    EXPECT_STREQ(record.user, "a,amount:100");
    EXPECT_EQ(record.ext_invoiceid, -1);
    EXPECT_STREQ(record.operation_id, "0123456789012345678901234567890123456789");
    EXPECT_STREQ(record.currency, "");
    EXPECT_EQ(ParseCelupayCallback("{\"ext_invoiceid\":42}").ext_invoiceid, 42);
    // A body that cannot be parsed gives the same -1 as a missing reference, so callers have one
    // value to test for.
    EXPECT_EQ(ParseCelupayCallback("not json").ext_invoiceid, -1);
}

TEST_F(WalletCallbacks, TheLoggedBodyMasksTheCustomerAndThePaymentReference) {
    const std::string body =
        "{\"ext_email\":\"ana@mail.example\", \"ext_customerid\" : \"C-9912\",\"mb_ref\":884213,"
        "\"amount\":12.5,\"method\":\"walletpt\",\"operation_id\":\"op-7\",\"x_mb_ref\":\"kept\"}";
    // Has to start before the calls, whose results do not matter here: only what they write to the
    // log is checked.
    LogCapture capture(4);
    (void)ValidateCelupayCallback(body);
    (void)CelupayCallback(body, std::string_view("walletpt"));
    (void)CelupayCallback("ext_email: ana@mail.example, mb_ref:\"884213", std::nullopt);
    const std::string log = capture.Finish();
    // The masked text is otherwise unchanged, spaces included. A number is masked without quotes,
    // and x_mb_ref stays because the member's whole name must match.
    const std::string masked =
        "{\"ext_email\":\"***\", \"ext_customerid\" : \"***\",\"mb_ref\":***,\"amount\":12.5,"
        "\"method\":\"walletpt\",\"operation_id\":\"op-7\",\"x_mb_ref\":\"kept\"}";
    size_t shown = 0;
    // Counts the logged copies by searching again from one place after each find.
    for (size_t at = log.find("Callback content '" + masked + "'"); at != std::string::npos;
         at = log.find("Callback content '" + masked + "'", at + 1))
        ++shown;
    // One copy from the validation and one from the callback. The third call's body is not JSON
    // and is masked too, as the next check shows.
    EXPECT_EQ(shown, 2u) << log;
    EXPECT_NE(log.find("Callback content 'ext_email: ***, mb_ref:\"***'"), std::string::npos) << log;
    for (const char* secret : {"ana@mail", "C-9912", "884213"})
        EXPECT_EQ(log.find(secret), std::string::npos) << secret;
}

TEST_F(WalletCallbacks, ValidationAnswers) {
    const int reference = EncipherReference(4567);
    struct Case {
        std::string body;
        const char* answer;
    } cases[] = {
        {"{\"method\":\"walletpt\",\"ext_invoiceid\":" + std::to_string(reference) + ",\"amount\":12.5}",
         "{ \"status\": \"OK\", \"total\": 12.50  }"},
        {"{\"method\":\"walletpt\",\"ext_invoiceid\":" + std::to_string(reference) + ",\"amount\":\"5\"}",
         "{ \"status\": \"OK_PARCIAL\", \"total\": 12.50  }"},
        {"{\"method\":\"walletpt\",\"ext_invoiceid\":" + std::to_string(reference) + ",\"amount\":12.51}",
         "{ \"status\": \"FAILED\" }"},
        {"{\"method\":\"walletpt\",\"ext_invoiceid\":10755310,\"amount\":1}", "{ \"status\": \"FAILED\" }"},
        {"{\"method\":\"./walletpt\",\"ext_invoiceid\":" + std::to_string(reference) + "}",
         "{ \"status\": \"FAILED\" }"},
        {"", "{ \"status\": \"FAILED\" }"},
    };
    for (const Case& c : cases) EXPECT_STREQ(ValidateCelupayCallback(c.body).CStr(), c.answer) << c.body;
}

TEST_F(WalletCallbacks, ARepeatedCallbackIsBookedOnceAndVerifiedWithTheBodyAsItCame) {
    // The user's text holds a backslash, a quote and shell syntax. It must reach the script as
    // part of one argument, neither split nor expanded.
    const std::string body = Body(",\"user\":\"\\\\\\\" -f x $(id)\"");
    EXPECT_TRUE(CelupayCallback(body, std::string_view("walletpt")));
    // The repeat is accepted as well, so the sender gets the same answer, but it adds no row and
    // starts no second verification.
    EXPECT_TRUE(CelupayCallback(body, std::string_view("walletpt")));
    WaitVerifications();
    const std::vector<CelupayTransaction> stored = tables_.All<CelupayTransaction>();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].process, 4567);
    EXPECT_EQ(stored[0].status, static_cast<int32_t>(WalletStatus::ToTake));
    EXPECT_STREQ(stored[0].method, "walletpt");
    // The script appends to this file, so comparing the whole of it also shows that it ran once.
    EXPECT_EQ(TempFolder::Read(folder_ / "args"),
              "http://127.0.0.1:9/verify\n--header\nAuthorization: K3Y-secret\n-p\n" + body +
                  "\n--content-type\napplication/json\n-v\n-v\n-s\n--sml\n");

    // An event that is not a completed payment is accepted and stores nothing.
    EXPECT_TRUE(CelupayCallback(
        "{\"operation_id\":\"op-2\",\"event\":\"COMPLETED\",\"operation_status\":\"PENDING\"}",
        std::string_view("walletpt")));
    EXPECT_EQ(tables_.All<CelupayTransaction>().size(), 1u);
}

TEST_F(WalletCallbacks, VerificationRepliesDecideTheStatus) {
    CelupayTransaction record;
    record.code = 5;
    SetFixedText(record.operation_id, "op-9");
    SetFixedText(record.method, "walletpt");
    record.ext_invoiceid = 99;
    record.process = 4567;
    record.amount = 10;
    // Wraps a status code and a content in the XML envelope that the plug-in prints.
    auto reply = [](int code, const char* content) {
        return WebReply(String::Format("<?xml version=\"1.0\"?><r><header><HTTP-code>%d</HTTP-code></header>"
                                       "<body><content>%s</content></body></r>",
                                       code, content),
                        1);
    };
    struct Case {
        WebReply reply;
        int process;
        WalletStatus status;
        double amount;
    } cases[] = {
        {reply(200, "true"), 4567, WalletStatus::ToTake, 10},
        {reply(200, "true"), 0, WalletStatus::NoBill, 10},
        {reply(500, "true"), 4567, WalletStatus::Failed, 10},
        {reply(200, "{\"status\":\"OK\",\"operation_id\":\"op-8\"}"), 4567, WalletStatus::Failed, 10},
        {reply(200, "{\"status\":\"OK\",\"ext_invoiceid\":98}"), 4567, WalletStatus::Failed, 10},
        {reply(200, "{\"status\":\"OK\",\"amount\":\"9.5\",\"client_name\":\"x,status:OK\"}"), 4567,
         WalletStatus::ToTake, 9.5},
        {reply(200, "{\"status\":\"NO\",\"note\":\",status:OK\"}"), 4567, WalletStatus::Failed, 10},
    };
    for (const Case& c : cases) {
        record.process = c.process;
        // Status 0 marks the record as still being verified. Storing it again under code 5 resets
        // the row that the previous case settled.
        record.status = 0;
        record.amount = 10;
        ASSERT_TRUE(StoreCelupayTransaction(record));
        VerifyCelupayResponse(c.reply, record);
        const std::optional<CelupayTransaction> stored =
            tables_.Of<CelupayTransaction>().GetByCode<CelupayTransaction>(5);
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->status, static_cast<int32_t>(c.status)) << c.reply.Content().CStr();
        EXPECT_DOUBLE_EQ(stored->amount, c.amount) << c.reply.Content().CStr();
    }
    // A reply for a record no longer being verified changes nothing.
    VerifyCelupayResponse(reply(200, "{\"status\":\"OK\",\"amount\":1}"), record);
    // The last case left the row Failed with 10; an amount of 1 would mean that a settled row had
    // been rewritten.
    EXPECT_DOUBLE_EQ(tables_.Of<CelupayTransaction>().GetByCode<CelupayTransaction>(5)->amount, 10);
}

}  // namespace
