/*
 * Tests the till's dealings with a payment service that it reaches through a plug-in. A bill is
 * sent as form data, and the document id in the answer is stored as a row that ties the id to its
 * process. Payments then arrive by poll or by push, are matched, stored once, receipted and
 * confirmed by a further plug-in run; on-demand methods are instead charged while the bill is
 * being closed. The plug-in here is a shell script that logs its arguments and prints answer files
 * the tests write. Runs go on in the background, so a test has to wait for them before it reads
 * the log.
 */
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "foundation/files/path.h"
#include "foundation/messages/message_queue.h"
#include "foundation/scheduler/scheduler.h"
#include "foundation/settings/program_settings.h"
#include "foundation/text/fixed_text.h"
#include "foundation/time/clocks.h"
#include "integrations/plugins/plugin_script.h"
#include "payments/epay/celupay.h"
#include "payments/epay/qps.h"
#include "sales/lines/order_line_list.h"
#include "sales/payment/payment_set.h"
#include "sales/tables/mesa.h"
#include "support/master_services.h"
#include "support/receipt_printers.h"
#include "support/site_tables.h"

namespace {

LineItem Item(int product, const char* name, double qnt, double price) {
    LineItem item{};
    item.operation_type = 1;
    item.product_code = product;
    item.qnt = qnt;
    item.base_price = price;
    SetFixedText(item.description, name);
    return item;
}

// The form value of name in form data ("" when absent), decoded.
std::string FormValue(const std::string& form, const std::string& name) {
    size_t at = 0;
    // The last field has no '&' after it; its end becomes the length of the form, and the step
    // past that ends the loop.
    while (at <= form.size()) {
        const size_t end = std::min(form.find('&', at), form.size());
        const std::string field = form.substr(at, end - at);
        // The '=' is part of the comparison, so asking for "l1" does not find "l10".
        if (field.compare(0, name.size() + 1, name + "=") == 0) {
            std::string value;
            for (size_t i = name.size() + 1; i < field.size(); ++i) {
                // Decodes %XX, so "a%3Db" becomes "a=b"; a plus sign stays a plus. The length test
                // makes sure that two characters follow the percent sign.
                if (field[i] == '%' && i + 2 < field.size()) {
                    value += static_cast<char>(std::stoi(field.substr(i + 1, 2), nullptr, 16));
                    i += 2;
                } else {
                    value += field[i];
                }
            }
            return value;
        }
        at = end + 1;
    }
    return "";
}

// The payment service's plug-in: each run appends its arguments (one a line, then "--") to "runs"
// and prints the file named by its URL's last part ("bill", "getPayments.php", ...); a bill request
// with payMethod_code=7 prints "refused" instead.
class PaymentService : public ::testing::Test {
  protected:
    void SetUp() override {
        StartMasterServices();
        ASSERT_EQ(getcwd(saved_, sizeof saved_), saved_);
        ASSERT_EQ(chdir(folder_.Path().c_str()), 0);
        mkdir("files", 0755);
        mkdir("files/epay", 0755);
        mkdir("temp", 0755);
        // Runs go on side by side: each appends its arguments in one write, so that two never mix.
        WritePlugInFolder(folder_, "qps",
                          "run=$(for a in \"$@\"; do printf '%s\\n' \"$a\"; done; echo --)\n"
                          "printf '%s\\n' \"$run\" >> runs\n"
                          "name=${1##*/}; [ -z \"$name\" ] && name=bill\n"
                          "case \"$3\" in *payMethod_code=7*) name=refused;; esac\n"
                          "cat \"$name\" 2>/dev/null\n");
        // Methods 5 and 7 are charged on demand. Polling is switched off because the tests hand
        // over the poll's answers themselves.
        TempFolder::Write(folder_ / "files/epay/qps.ini", "QPSActive=1\non_demand= 5, 7\nQPSNoPolling=1\n");
        // Ends in a slash, so the script finds no last part in the plain address and answers with
        // "bill".
        ProgramSettings.SetText("http://127.0.0.1:9/", "QPSAddress");
        // The settings outlive a test: one test below sets QPSPlugin and leaves it set, and the
        // others need the default plug-in.
        ProgramSettings.Remove("QPSPlugin");
        ProgramSettings.Remove("testmode");
        tables_.Of<CelupayTransaction>();
        SetPrinterDevices(&printers_);
    }
    void TearDown() override {
        // The printers belong to the fixture, so the program must let go of them before they are
        // destroyed.
        SetPrinterDevices(nullptr);
        ASSERT_EQ(chdir(saved_), 0);
        StopMasterServices();
    }
    // Sets what the script prints for requests whose address ends in this name, until it is
    // written again. For a name without a file the script prints nothing.
    void Answer(const std::string& name, const std::string& text) { TempFolder::Write(folder_ / name, text); }
    // The arguments of each run.
    std::vector<std::vector<std::string>> Runs() const {
        // Starts with one open list; each "--" closes a list and opens the next, so an empty one
        // is left at the end and is removed.
        std::vector<std::vector<std::string>> runs(1);
        const std::string text = TempFolder::Read(folder_ / "runs");
        size_t at = 0;
        while (at < text.size()) {
            // The script ends each run's block with a line break, so one is found for the last
            // line too.
            const size_t end = text.find('\n', at);
            const std::string line = text.substr(at, end - at);
            at = end + 1;
            if (line == "--")
                runs.emplace_back();
            else
                runs.back().push_back(line);
        }
        runs.pop_back();
        return runs;
    }
    static void WaitForRuns() {
        // Turns the scheduler until no run is left, for ten seconds at most, so a stuck run shows
        // as a failed expectation and does not hang the test.
        const int64_t end = MonotonicMillis() + 10000;
        while (QpsRunsInProgress() > 0 && MonotonicMillis() < end)
            RunScheduler(20, true, Restriction::Unrestricted, "t");
    }
    // Stores the row that an announced bill leaves behind, without asking the service: the process
    // with the service's document id.
    void Announce(int process, const std::string& id) {
        CelupayTransaction record;
        record.code = *NextCelupayCode();
        record.status = static_cast<int32_t>(WalletStatus::QpsDocument);
        record.process = process;
        SetFixedText(record.external_trans_id, id);
        ASSERT_TRUE(StoreCelupayTransaction(record));
    }
    // Rows come in the table's order, which the tests rely on when they index the result.
    std::vector<CelupayTransaction> WithMethod(const char* method) {
        std::vector<CelupayTransaction> out;
        for (const CelupayTransaction& record : tables_.All<CelupayTransaction>())
            if (std::string_view(record.method) == method) out.push_back(record);
        return out;
    }

    TempFolder folder_;
    SiteTables tables_;
    ReceiptPrinters printers_;
    char saved_[4096];
};

TEST_F(PaymentService, BillFormSendsEveryItemAsOneFieldWithItsValues) {
    OrderLineList lines;
    OrderLine* menu = lines.Append(Item(20, "Menu, big", 1, 9));
    // A menu's component is sent as a line of its own right after the menu, which makes lcount 3
    // for two order lines.
    ASSERT_TRUE(menu->AddComponent(Item(21, "Fish & Chips", 2, 0)));
    lines.Append(Item(30, "a=1+2%\"x", 1, 1.5));
    const std::string form = QpsBillForm(120, 3, 10.5, 0, lines, QpsRequestStatus::New).CStr();
    EXPECT_EQ(form.find("localStoreID="), 0u);
    EXPECT_EQ(FormValue(form, "localDocumentID"), "120");
    EXPECT_EQ(FormValue(form, "documentTotal"), "10.500000");
    EXPECT_EQ(FormValue(form, "documentType"), "3");
    EXPECT_EQ(FormValue(form, "lcount"), "3");
    // The values within a line are separated by commas, so the comma in "Menu, big" is sent as a
    // space and the fields behind it keep their places.
    EXPECT_EQ(FormValue(form, "l1").rfind("1.000000,20,Menu  big,", 0), 0u);
    EXPECT_EQ(FormValue(form, "l2").rfind("2.000000,21,Fish & Chips,", 0), 0u);
    EXPECT_EQ(FormValue(form, "l3").rfind("1.000000,30,a=1+2%\"x,", 0), 0u);
    // Method 0 means that none has been chosen, and the field is then left out altogether, not
    // sent as 0.
    EXPECT_EQ(form.find("payMethod_code"), std::string::npos);
    // Nothing in a description can add or change a field.
    EXPECT_EQ(FormValue(form, "Chips"), "");
    EXPECT_EQ(FormValue(form, "a"), "");
    EXPECT_NE(FormValue(form, "documentTimeStamp").find('d'), std::string::npos);
    EXPECT_NE(FormValue(form, "transactionTimeStamp").find("dt"), std::string::npos);
    const std::string paid = QpsBillForm(120, 3, 10.5, 5, lines, QpsRequestStatus::AfterPayment).CStr();
    EXPECT_EQ(FormValue(paid, "payMethod_code"), "5");
    EXPECT_EQ(FormValue(paid, "status"), "2");

    // The plug-in gets the URL, the time-out and the form data, each one argument, quotes as they are.
    Answer("bill", "not json");
    // The request goes to the plain address, so the script prints "bill", which is not JSON here.
    // The caller sees that as status -2 with a text.
    const QpsAnswer answer = QpsRequestPayment(120, 3, 10.5, 0, lines, QpsRequestStatus::New);
    EXPECT_EQ(answer.status, -2);
    EXPECT_STREQ(answer.error.CStr(), "Received invalid JSON response");
    // No answer file is called "x", so the output is empty. The run is made for its arguments.
    EXPECT_EQ(RunQpsPlugin(QpsUrl("/x"), String("a=\"1\""), 1, 250), "");
    const auto runs = Runs();
    ASSERT_EQ(runs.size(), 2u);
    // Address, "-p" and form: this request passes no time-out, while the direct run below it adds
    // one of 250.
    EXPECT_EQ(runs[0].size(), 3u);
    EXPECT_EQ(runs[0][0], "http://127.0.0.1:9/");
    EXPECT_EQ(runs[0][1], "-p");
    EXPECT_EQ(runs[1],
              (std::vector<std::string>{"http://127.0.0.1:9//x", "--timeout", "250", "-p", "a=\"1\""}));
    ProgramSettings.SetText("other", "QPSPlugin");
    // Paths are kept with backslashes inside the program, on this platform too.
    EXPECT_STREQ(QpsPluginPath().CStr(), "plugins\\other");
}

TEST_F(PaymentService, TheBillIsAnnouncedOnceForItsProcessAndAlwaysPrintsTheServiceLines) {
    Mesa table(4, 1, true);
    table.lines.Append(Item(10, "Soup", 1, 5));
    // Announces the bill of a process and returns the printed lines joined with "|", or an empty
    // text when nothing was printed.
    auto announce = [&](int process) {
        PrintJob job;
        QpsFetchDocumentPayment(process, 1, 5, job, table);
        XmlNode text("lines");
        job.ToTextLines(text);
        std::string printed;
        for (const auto& line : text.Children()) printed += std::string(line->Text().View()) + "|";
        return printed;
    };
    // The announced bills as pairs of process and document id.
    auto documents = [&] {
        std::vector<std::pair<int, std::string>> out;
        for (const CelupayTransaction& record : tables_.All<CelupayTransaction>())
            if (record.status == static_cast<int32_t>(WalletStatus::QpsDocument))
                out.emplace_back(record.process, record.external_trans_id);
        return out;
    };
    // The same answer serves the next three announcements, so processes 120 and 121 are both given
    // the id D-1.
    Answer("bill", "{\"documentID\":\"D-1\",\"print\":[\"Pay <s1>here\"]}");
    EXPECT_NE(announce(120).find("Pay"), std::string::npos);
    EXPECT_NE(announce(120).find("Pay"), std::string::npos);
    // An id the service already gave another bill is not taken by this one.
    EXPECT_NE(announce(121).find("Pay"), std::string::npos);
    // Three announcements leave one row: the repeat for 120 adds none, and 121 does not take over
    // D-1 although its lines were printed.
    EXPECT_EQ(documents(), (std::vector<std::pair<int, std::string>>{{120, "D-1"}}));
    EXPECT_EQ(QpsProcessOfDocument("D-1"), 120);
    EXPECT_EQ(QpsProcessOfDocument("D-2"), 0);

    // Drops messages from before, so the warning taken below comes from the two unusable answers
    // that follow.
    ClearBufferedMessages();
    // Without a document id the print lines are dropped as well, so no bill is printed that a
    // payment could not be matched to.
    Answer("bill", "{\"print\":[\"nothing\"]}");
    EXPECT_EQ(announce(122), "");
    Answer("bill", "<html>");
    EXPECT_EQ(announce(122), "");
    const std::optional<BufferedMessage> warning = TakeBufferedMessage();
    ASSERT_TRUE(warning);
    EXPECT_STREQ(warning->text.CStr(), "Error communicating with server");
    EXPECT_EQ(documents().size(), 1u);

    // An inactive service is not asked.
    TempFolder::Write(folder_ / "files/epay/qps.ini", "QPSActive=0\n");
    // Counted before the calls: the service is switched off when this number has not grown after
    // them.
    const size_t runs = Runs().size();
    EXPECT_EQ(announce(123), "");
    // With nothing to charge, the on-demand step reports success and does not hold up the close.
    EXPECT_TRUE(QpsPayOnDemandPayments(PaymentSet(), table, 1));
    EXPECT_EQ(Runs().size(), runs);
}

TEST_F(PaymentService, PrintTextsKeepTheirOrderAndOnlyTheStyleTagsBecomeCodes) {
    // A 1x1 PNG.
    const std::string png =
        "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==";
    // After the JSON is read, the second text holds one valid picture, a bitmap that is no
    // picture, a literal \s8 and the style tag <s2>.
    JsonValue texts = *JsonValue::Parse("[\"one <bitmap>" + png + "</bitmap> two\", \"<qrcode>" + png +
                                        "</qrcode><bitmap>bad</bitmap>\\\\s8 <s2>big\"]");
    PrintJob job;
    QpsPrintLines(texts, 77, job);
    XmlNode text("lines");
    job.ToTextLines(text);
    std::string printed;
    for (const auto& line : text.Children()) printed += std::string(line->Text().View()) + "|";
    // Pictures are numbered through all the texts of a process, not per text: the bitmap of the
    // first text is 0 and the QR code of the second is 1.
    const std::string first = QpsPictureFile(77, 0).CStr(), second = QpsPictureFile(77, 1).CStr();
    EXPECT_NE(printed.find("one"), std::string::npos);
    // Position in the printed text shows the order: words and pictures must come out as they
    // alternate in the service's texts.
    EXPECT_LT(printed.find("one"), printed.find(first));
    EXPECT_LT(printed.find(first), printed.find("two"));
    EXPECT_LT(printed.find("two"), printed.find(second));
    // The service's "\s8" is text, not the drawer code; its "<s2>" is double width.
    EXPECT_NE(printed.find("\\s8  b i g"), std::string::npos) << printed;
    // The bitmap that could not be decoded gets no number and no line; it would have been picture
    // 2.
    EXPECT_EQ(printed.find("bitmap_qps_001_77_2"), std::string::npos);
    // The picture must be on disk as well as named in the job. Its name uses the program's
    // notation and is converted for the system call.
    EXPECT_EQ(access(PathToUnix(first).CStr(), R_OK), 0);
}

TEST_F(PaymentService, PolledPaymentsAreStoredOnceReceiptedAndAllConfirmed) {
    Announce(120, "D-120");
    // Operation 11 comes twice within the one answer, the second time with fewer members. The id
    // and the amount of operation 12 are texts and are read like numbers.
    Answer(
        "getPayments.php",
        "{\"documents\":["
        "{\"operation_id\":11,\"documentID\":\"D-120\",\"localDocumentID\":120,\"amount\":4.5,"
        "\"method\":\"MB Way\",\"external_operation_id\":\"E11\",\"currency\":\"EUR\",\"pay_method_code\":6},"
        "{\"operation_id\":\"12\",\"documentID\":\"D-120\",\"localDocumentID\":121,\"amount\":\"3\"},"
        "{\"operation_id\":11,\"documentID\":\"D-120\",\"localDocumentID\":120,\"amount\":4.5}]}");
    Answer("confirmPayment.php", "{}");
    // Hands over the answer as a finished poll would, so nothing depends on a timer.
    QpsPollDone(String(TempFolder::Read(folder_ / "getPayments.php").c_str()));
    WaitForRuns();
    // An earlier delivery of operation 11 again, and one without an operation id, twice.
    ProcessQpsPayments(
        *JsonValue::Parse("{\"documents\":[{\"operation_id\":11,\"amount\":4.5},"
                          "{\"documentID\":\"D-120\",\"external_operation_id\":\"E13\",\"amount\":2},"
                          "{\"documentID\":\"D-120\",\"external_operation_id\":\"E13\",\"amount\":2}]}"),
        QpsSource::Poll);
    WaitForRuns();
    const std::vector<CelupayTransaction> stored = WithMethod(kQpsMethod);
    // Six deliveries leave three rows: operations 11 and 12 and the payment known as E13.
    ASSERT_EQ(stored.size(), 3u);
    EXPECT_STREQ(stored[0].operation_id, "11");
    EXPECT_EQ(stored[0].process, 120);
    EXPECT_EQ(stored[0].status, static_cast<int32_t>(WalletStatus::ToTake));
    EXPECT_DOUBLE_EQ(stored[0].amount, 4.5);
    EXPECT_STREQ(stored[0].pay_method_name, "MB Way");
    EXPECT_EQ(stored[0].pay_method_code, 6);
    // The poll asks the service itself: a payment for another process is still taken.
    EXPECT_EQ(stored[1].process, 121);
    EXPECT_EQ(stored[1].status, static_cast<int32_t>(WalletStatus::ToTake));
    EXPECT_STREQ(stored[2].operation_id, "");
    EXPECT_NE(stored[0].code, stored[1].code);
    // One receipt for each stored payment; the repeats print none.
    EXPECT_EQ(printers_.routed.size(), 3u);
    int confirmations = 0;
    for (const auto& run : Runs())
        if (run[0].find("/confirmPayment.php") != std::string::npos) {
            ++confirmations;
            EXPECT_EQ(FormValue(run.back(), "statusOK"), "1");
        }
    // Repeats are confirmed too: four deliveries were already known or came twice in part, yet
    // each of the six gets its confirmation.
    EXPECT_EQ(confirmations, 6);
}

TEST_F(PaymentService, PushedPaymentsNeedABillTheTillAnnounced) {
    Announce(120, "D-120");
    Answer("confirmPayment.php", "{}");
    EXPECT_FALSE(QpsCallback(""));
    EXPECT_FALSE(QpsCallback("{nope"));
    // The callback returns true for a body it can read, even when it holds payments back.
    // Operation 1 matches an announced bill, 2 names no document, and 3 names D-120 with process
    // 55 although that document belongs to 120.
    EXPECT_TRUE(
        QpsCallback("{\"documents\":[{\"operation_id\":1,\"documentID\":\"D-120\",\"localDocumentID\":120,"
                    "\"amount\":5},{\"operation_id\":2,\"localDocumentID\":120,\"amount\":6},"
                    "{\"operation_id\":3,\"documentID\":\"D-120\",\"localDocumentID\":55,\"amount\":7}]}"));
    WaitForRuns();
    std::vector<CelupayTransaction> stored = WithMethod(kQpsMethod);
    ASSERT_EQ(stored.size(), 3u);
    EXPECT_EQ(stored[0].status, static_cast<int32_t>(WalletStatus::ToTake));
    EXPECT_EQ(stored[1].status, static_cast<int32_t>(WalletStatus::NoBill));
    EXPECT_EQ(stored[2].status, static_cast<int32_t>(WalletStatus::NoBill));
    // Payments that are held back are neither receipted nor confirmed, so one receipt and one run
    // belong to operation 1.
    EXPECT_EQ(printers_.routed.size(), 1u);
    EXPECT_EQ(Runs().size(), 1u);
    // Once the service's own answer brings it, a held payment is taken.
    ProcessQpsPayment(*JsonValue::Parse("{\"operation_id\":2,\"localDocumentID\":120,\"amount\":5.5}"),
                      QpsSource::Poll);
    WaitForRuns();
    stored = WithMethod(kQpsMethod);
    // The held row is updated in place: it is still the second one, now to be taken, and has the
    // 5.5 from the service's answer instead of the 6 that was pushed.
    EXPECT_EQ(stored[1].status, static_cast<int32_t>(WalletStatus::ToTake));
    EXPECT_DOUBLE_EQ(stored[1].amount, 5.5);
    EXPECT_EQ(printers_.routed.size(), 2u);
    EXPECT_EQ(Runs().size(), 2u);
}

TEST_F(PaymentService, ARepeatedCloseChargesOnlyTheLinesNotYetPaid) {
    // The setting is a list of numbers with optional blanks, so it has to be split and not
    // searched as text.
    EXPECT_EQ(QpsOnDemandMethods(" 5, 7"), (std::vector<int>{5, 7}));
    // The script answers method 7 from "refused" and others from "bill"; a result of 1 means paid.
    Answer("bill", "{\"result\":1,\"reference\":\"R-5\"}");
    Answer("refused", "{\"result\":0,\"reference\":\"R-7\"}");
    Mesa document(3, 1, true);
    document.header.process = 300;
    document.lines.Append(Item(10, "Soup", 2, 5));
    PaymentSet payments;
    PaymentLine cash, five, seven, fifty_seven;
    cash.method = 1;
    cash.value = 1;
    five.method = 5;
    five.value = 4;
    seven.method = 7;
    seven.value = 5;
    // Method 57 contains both listed digits but is not in the list, so the service must not be
    // asked about it.
    fifty_seven.method = 57;
    fifty_seven.value = 1;
    payments.SetLines({cash, five, seven, fifty_seven});
    // The same close twice. Method 7 is refused both times, so neither close succeeds, but the
    // charge for method 5 from the first is kept.
    EXPECT_FALSE(QpsPayOnDemandPayments(payments, document, 1));
    EXPECT_FALSE(QpsPayOnDemandPayments(payments, document, 1));
    int asked_five = 0, asked_seven = 0;
    for (const auto& run : Runs()) {
        const std::string method = FormValue(run.back(), "payMethod_code");
        // Counts the requests for payment; runs with another status report something else and
        // would spoil the numbers.
        if (FormValue(run.back(), "status") != "0") continue;
        asked_five += method == "5";
        asked_seven += method == "7";
        EXPECT_NE(method, "57");
    }
    EXPECT_EQ(asked_five, 1);
    EXPECT_EQ(asked_seven, 2);
    const std::vector<CelupayTransaction> paid = WithMethod(kQpsOnDemandMethod);
    ASSERT_EQ(paid.size(), 1u);
    EXPECT_EQ(paid[0].status, static_cast<int32_t>(WalletStatus::QpsOnDemand));
    EXPECT_STREQ(paid[0].external_operation_id, "R-5");
    EXPECT_DOUBLE_EQ(paid[0].amount, 4);

    // Two lines of the same method and amount: the one record pays one of them only.
    payments.SetLines({five, five});
    Answer("bill", "{\"result\":2}");
    // A result other than 1 leaves the second line unpaid: the close fails and no record is
    // stored.
    EXPECT_FALSE(QpsPayOnDemandPayments(payments, document, 1));
    Answer("bill", "{\"result\":1,\"reference\":\"R-6\"}");
    EXPECT_TRUE(QpsPayOnDemandPayments(payments, document, 1));
    // Now two records cover the two lines, so a further close succeeds without adding a third.
    EXPECT_TRUE(QpsPayOnDemandPayments(payments, document, 1));
    EXPECT_EQ(WithMethod(kQpsOnDemandMethod).size(), 2u);
}

}  // namespace
