// The Glory driver against a simulated Glory server that keeps a ledger of the money its machine
// takes in and gives out. Every scenario ends with the ledger equal to what the caller was told,
// plus what the operator was told to pay by hand.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "cashmachines/base/cash_machine.h"
#include "cashmachines/glory/glory_driver.h"
#include "cashmachines/glory/glory_history.h"
#include "cashmachines/glory/glory_link.h"
#include "cashmachines/glory/glory_menu.h"
#include "cashmachines/glory/glory_screens.h"
#include "data/catalogue/document_records.h"
#include "data/catalogue/payment_records.h"
#include "data/journal/journal.h"
#include "data/tables/table.h"
#include "devices/framework/device_ids.h"
#include "documents/jobs/print_job.h"
#include "foundation/format/money.h"
#include "foundation/messages/message_queue.h"
#include "foundation/settings/terminal_identity.h"
#include "foundation/trees/xml_node.h"
#include "sales/payment/device_money.h"
#include "support/device_rig.h"
#include "support/master_services.h"
#include "support/site_tables.h"
#include "support/temp_folder.h"

namespace {

// One entry of a reply's item list. Reply writes it as the tag, one byte holding the length of the
// value, then the value, so a value must stay below 256 characters.
struct Item {
    std::string tag, value;
};

// A reply record: return code, logged text, the item list.
std::string Reply(int32_t code, const std::vector<Item>& items = {}, const std::string& text = "") {
    // Filled with zero bytes to the full record size. The replace calls below put in as many bytes
    // as they take out, so the record keeps that size whatever it carries.
    std::string record(kGloryReplySize, '\0');
    // Writes a 32-bit number low byte first: 101 becomes the bytes 101, 0, 0, 0.
    auto le32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) record[at + i] = static_cast<char>(v >> (8 * i));
    };
    le32(0, static_cast<uint32_t>(code));
    le32(4, static_cast<uint32_t>(text.size()));
    record.replace(8, text.size(), text);
    std::string list;
    // {"A062", "2000"} becomes nine bytes: the four of the tag, a byte of value 4, then the four
    // digits.
    for (const Item& item : items) list += item.tag + static_cast<char>(item.value.size()) + item.value;
    // The list starts where the text ends, so its place moves with the text: with "purchase done",
    // 13 characters, the list size stands at byte 21.
    const size_t at = 8 + text.size();
    // The list size is two bytes, high byte first, the opposite order to the code and the text
    // size in the head. A list of nine bytes is written as 0, 9.
    record[at] = static_cast<char>(list.size() >> 8);
    record[at + 1] = static_cast<char>(list.size() & 0xFF);
    record.replace(at + 2, list.size(), list);
    return record;
}

// Builds an event record: 'X' in the first byte, zero bytes up to byte 8, then the XML, and zero
// bytes to the end. A reply holds the low byte of its code where the 'X' stands.
std::string Event(const std::string& xml) {
    std::string record(kGloryEventSize, '\0');
    record[0] = 'X';
    record.replace(8, xml.size(), xml);
    return record;
}

// The value fv is in cents and the event tells value times pieces: DepositEvent(1000, 2) stands
// for 20.00.
std::string DepositEvent(int fv, int pieces) {
    return Event("<?xml version=\"1.0\"?><GlyCashierEvent><eventDepositCountMonitor><Denomination fv=\"" +
                 std::to_string(fv) + "\"><Piece>" + std::to_string(pieces) +
                 "</Piece></Denomination></eventDepositCountMonitor></GlyCashierEvent>");
}

// A site of one terminal in a temporary folder: the master's counters, the archive tables and the
// machine's history table, so that completed operations are numbered, archived and recorded.
class GlorySite {
  public:
    // Notes the old working directory first, because the destructor returns to it, and changes
    // into the temporary folder before the mkdir calls, whose paths are relative. The journal and
    // the message queue are shared by all tests in the process, so both are emptied before the
    // master services start.
    GlorySite() {
        EXPECT_NE(getcwd(previous_, sizeof previous_), nullptr);
        EXPECT_EQ(chdir(folder_.Path().c_str()), 0);
        mkdir("files", 0755);
        mkdir("files/data", 0755);
        mkdir("temp", 0755);
        ThisTerminal.number = 1;
        Journal::Instance().Reset();
        RecoverLostTransactions();
        ClearBufferedMessages();
        StartMasterServices();
        tables.Of<DocCounterRecord>();
        tables.Of<DocArchiveHeaderRecord>();
        tables.Of<DocArchiveDetailRecord>();
        tables.Of<GloryOperationRecord>();
    }
    // Stops the services while the site's folder and tables still exist. The return to the old
    // directory comes in the body, so the process has left the temporary folder before folder_ is
    // destroyed.
    ~GlorySite() {
        StopMasterServices();
        Journal::Instance().Reset();
        ClearBufferedMessages();
        EXPECT_EQ(chdir(previous_), 0);
    }

    SiteTables tables;

  private:
    // Being a member, it is constructed before the constructor's body runs, which is why the body
    // can already ask for its path.
    TempFolder folder_;
    char previous_[4096];
};

// The Glory server and its machine, as the driver sees them over the socket.
class SimulatedGlory {
  public:
    // Running total in cents of all money put in. The machine never sets it back, so a test that
    // runs several sales compares differences.
    int64_t taken_in = 0;
    // Running total in cents of change, payouts and money handed back by a cancel.
    int64_t given_out = 0;
    // Cents available for change and payouts, 10,000.00 at the start. Inserted money is not added
    // to it and a cancel does not draw on it, so a test can force short change by setting this one
    // number.
    int64_t change_stock = 1000000;
    bool silent = false;           // a cut link: nothing is read or answered
    bool mute = false;             // it hears and acts, but its answers are lost
    int refuse_cancel = 0;         // the code a cancel is answered with while paying (0: accepted)
    bool byte_at_a_time = false;   // replies arrive one byte per poll
    bool hold_completion = false;  // a completed purchase's reply waits for the next request
    // The cancel also gets an answer of its own (code 0, no items): 1 before the purchase's
    // "cancelled" reply, 2 after it.
    int cancel_acknowledged = 0;
    // The mode character, byte 1 of the record, is left out: a purchase of 12.30 is listed as
    // "400001230". A test that needs the mode or the parameters reads raw instead.
    std::vector<std::string> requests;  // the command character and amount of each request
    std::vector<std::string> raw;       // each request record whole
    // The reply of an operator request, when the test gives one (else code 0 without items).
    std::function<std::string(const std::string& request)> operator_reply;

    // A purchase the till asked for before it went down, with the guest's money in.
    void LeftPurchasing(int32_t due, int32_t inserted) {
        purchasing_ = true;
        due_ = due;
        inserted_ = inserted;
        taken_in += inserted;
    }
    bool Purchasing() const { return purchasing_; }

    // Money counts as taken in even when no purchase runs, but only a purchase reports it. The
    // event carries this insertion alone, not the sum so far. With 1230 due, a first 1000 only
    // queues an event; a second one brings 2000 and completes the purchase.
    void Insert(int32_t cents) {
        inserted_ += cents;
        taken_in += cents;
        if (purchasing_) {
            // Queued ahead of Complete, so the driver reads the last deposit before the reply that
            // ends the purchase.
            outbox_ += DepositEvent(cents, 1);
            if (inserted_ >= due_) Complete();
        }
    }

    // The driver's bytes in; the server's bytes out.
    std::string Exchange(const std::string& from_driver) {
        // Bytes sent during a cut are dropped, as they never reach incoming_. Answers already in
        // outbox_ stay there and go out once silent is cleared, which is how the tests produce a
        // late reply.
        if (silent) return "";
        incoming_ += from_driver;
        // Requests have a fixed size. Several may arrive in one call and are handled in order; an
        // incomplete tail waits in incoming_ for the next call.
        while (incoming_.size() >= static_cast<size_t>(kGloryRequestSize)) {
            Handle(incoming_.substr(0, kGloryRequestSize));
            incoming_.erase(0, kGloryRequestSize);
        }
        std::string out;
        // One byte leaves per call, even when the driver sent nothing in that call, so a long
        // record trickles out over thousands of steps.
        if (byte_at_a_time) {
            if (!outbox_.empty()) {
                out = outbox_.substr(0, 1);
                outbox_.erase(0, 1);
            }
        } else {
            // The swap leaves outbox_ empty, so nothing is delivered twice.
            out.swap(outbox_);
        }
        // Cleared after the bytes have left outbox_: unlike under silent, an answer given while
        // mute is lost for good and cannot turn up later.
        if (mute) out.clear();
        return out;
    }

  private:
    // Acts on one whole request: the kind in byte 0, the mode in byte 1, the amount as eight
    // digits in bytes 2 to 9. It keeps the ledger and queues the answers; the caller sends them.
    void Handle(const std::string& request) {
        const char kind = request[0];
        // Eight decimal digits are at most 99,999,999 and fit the type; leading zeros do not
        // matter, "00001230" reads as 1230.
        const int32_t cents = std::stoi(request.substr(2, 8));
        requests.push_back(std::string(1, kind) + request.substr(2, 8));
        raw.push_back(request);
        switch (kind) {
            // A purchase gets no answer here. Its reply comes from Complete once enough money is
            // in, or from a cancel.
            case '4':
                purchasing_ = true;
                due_ = cents;
                inserted_ = 0;
                break;
            case '6':
                // A reply already on its way arrives before the cancel's own answer.
                outbox_ += held_;
                // Emptied after the move to outbox_, so the held reply goes out once.
                held_.clear();
                // A refused cancel touches neither the money nor purchasing_, so the purchase can
                // still be completed by a later Insert.
                if (purchasing_ && refuse_cancel != 0) {
                    outbox_ += Reply(refuse_cancel);
                } else if (purchasing_) {
                    // All the money of this purchase goes back, so a cancelled sale leaves
                    // taken_in and given_out grown by the same amount.
                    given_out += inserted_;
                    inserted_ = 0;
                    purchasing_ = false;
                    if (cancel_acknowledged == 1) outbox_ += Reply(0);
                    // This is the purchase's own reply, saying it ended cancelled; it arrives even
                    // when the cancel gets no answer of its own.
                    outbox_ += Reply(1, {}, "Cancel");
                    if (cancel_acknowledged == 2) outbox_ += Reply(0);
                } else {
                    // Nothing is running, for example because the purchase completed just before
                    // the cancel arrived. No money moves.
                    outbox_ += Reply(5);
                }
                break;
            case '7': {
                // Pays what the stock allows. A request of 770 with 300 in stock pays 300, answers
                // code 101 and names 300 in I002; the driver learns of the shortfall from this
                // reply.
                const int64_t paid = std::min<int64_t>(cents, change_stock);
                change_stock -= paid;
                given_out += paid;
                outbox_ += Reply(paid == cents ? 0 : 101, {{"I002", std::to_string(paid)}});
                break;
            }
            default:
                // An empty std::function tests false, so a test that sets no operator_reply gets a
                // plain success for every other request, the start-up ones included.
                outbox_ += operator_reply ? operator_reply(request) : Reply(0);
                break;
        }
    }

    // Ends a purchase that has enough money. With 2000 in, 1230 due and a stock of 500, the change
    // owed is 770 but 500 is paid. The reply still has code 0: A062 names the 2000 and A063 the
    // 500, and only the comparison of the two shows the missing 270.
    void Complete() {
        const int64_t change = inserted_ - due_;
        const int64_t paid = std::min(change, change_stock);
        change_stock -= paid;
        given_out += paid;
        purchasing_ = false;
        // Built while inserted_ still holds the money; the reset follows below, since A062 would
        // otherwise read 0.
        const std::string reply =
            Reply(0, {{"A062", std::to_string(inserted_)}, {"A063", std::to_string(paid)}}, "purchase done");
        inserted_ = 0;
        (hold_completion ? held_ : outbox_) += reply;
    }

    // The start of a request not yet complete, the answers ready to leave, and a completion kept
    // back until the next cancel.
    std::string incoming_, outbox_, held_;
    bool purchasing_ = false;
    // Cents asked for and cents inserted for the running purchase. A new purchase and each way of
    // ending one set inserted_ back to 0.
    int64_t due_ = 0, inserted_ = 0;
};

// Connects a real driver to the simulated machine through the device rig. A test starts an
// operation, inserts money, lets the clock run and then checks the callback, the ledger and the
// operator's warnings. Each test begins with the driver idle and with empty request and warning
// lists.
class GloryScenario : public ::testing::Test {
  protected:
    void SetUp() override {
        DeviceConfig config;
        // The tests of an unanswered purchase run for 11 seconds to get past this limit.
        config.SetInt("TIMEOUT", 10);
        config.SetString("GLORY_IP", "10.1.2.3");
        driver = &rig.MountChild(std::make_unique<GloryDriver>(), config, GloryDriver::kTypeId);
        // Screens are recorded instead of shown, and each one is answered with 1, so an operator
        // sequence runs on without a person.
        driver->SetHeadless([this](GloryScreen screen) {
            screens.push_back(screen);
            return 1;
        });
        // Start-up: the time-out, then the machine's address, and the driver is idle.
        Run(100);
        // Start-up sends exactly two requests, which the machine answers with its default success.
        // The driver becomes idle only after both.
        EXPECT_EQ(machine.requests.size(), 2u);
        EXPECT_EQ(driver->HighState(), GloryPrState::Idle);
        // Dropped so that a test can compare the whole list with the requests it caused itself.
        machine.requests.clear();
        ClearBufferedMessages();
    }

    // Runs the link for ms of clock, moving bytes both ways every 2 ms.
    void Run(int ms) {
        for (int t = 0; t < ms; t += 2) {
            rig.Poll(1);
            // Called even when the driver sent nothing, because events and late replies must leave
            // the machine too. The answer is handed over after this step's poll, so the driver
            // sees it at a later one.
            const std::string answer = machine.Exchange(rig.TakeSent());
            if (!answer.empty()) rig.Answer(answer);
        }
    }
    // Also returns when ms has run out without done becoming true, so the caller must still check
    // the condition itself.
    void RunUntil(const std::function<bool()>& done, int ms) {
        for (int t = 0; t < ms && !done(); t += 2) Run(2);
    }

    // Each operation gets a fresh id, which stays in operation for a later Cancel or Abandon.
    // Counting the callbacks, and not only keeping the last result, is what lets a test notice an
    // operation that reports twice.
    void Sale(double amount) {
        driver->Sale(++operation, 0, amount, [this](const CashResult& r) {
            ++results;
            result = r;
        });
    }
    // The payout counterpart of Sale, with the same ids, counter and result, so both kinds of
    // operation can be mixed in one test.
    void Payment(double amount) {
        driver->Payment(++operation, 0, amount, [this](const CashResult& r) {
            ++results;
            result = r;
        });
    }

    // The warnings queued for the operator since the last call.
    std::vector<std::string> Warnings() {
        // The texts are copied into strings because each view refers to a message that is gone
        // after its turn of the loop.
        std::vector<std::string> texts;
        while (std::optional<BufferedMessage> m = TakeBufferedMessage()) texts.emplace_back(m->text.View());
        return texts;
    }

    // Declared first, so it is built before the rig and destroyed after it: the folder, the tables
    // and the services exist as long as the driver does.
    GlorySite site;
    DeviceRig rig;
    // A plain pointer; SetUp hands the driver itself over to the rig.
    GloryDriver* driver = nullptr;
    SimulatedGlory machine;
    std::vector<GloryScreen> screens;
    int operation = 0;
    // Callbacks received from all sales and payments of the test. An operation must raise it by
    // exactly one.
    int results = 0;
    // The latest result only; a second operation overwrites it.
    std::optional<CashResult> result;
};

// The ledger equals the payment lines (paid minus change) plus what the operator must hand over.
void ExpectLedger(const SimulatedGlory& machine, const CashResult& result, int64_t in, int64_t out,
                  int64_t by_hand = 0) {
    // The movements are compared whatever the outcome, so money that moved during a failed or
    // cancelled sale must be named by the test.
    EXPECT_EQ(machine.taken_in, in);
    EXPECT_EQ(machine.given_out, out);
    // Only a completed operation has payment lines to balance. For the others the check ends with
    // the two totals above.
    if (result.code == CashResultCode::Done) {
        // Full change: 2000 - 770 equals 2000 - 770 - 0. Short change: the caller was told 20.00
        // paid and 7.70 change, 1230 net, while the machine kept 1500; the 270 paid by hand closes
        // the gap.
        EXPECT_EQ(CashCents(result.paid) - CashCents(result.change), in - out - by_hand);
    }
}

// Checks the bytes of the requests without a driver. One input structure is reused and grows from
// step to step, so the later checks also show that a request leaves out inputs that do not concern
// it.
TEST(GloryRecords, RequestsCarryTheirHeadModesAndParameters) {
    GloryRequestInputs in;
    in.amount_cents = 1234;
    const GloryRequest purchase = BuildGloryRequest(GloryMsg::Purchase, in);
    EXPECT_EQ(std::string(purchase.begin(), purchase.begin() + 10), "4100001234");
    EXPECT_EQ(purchase[10], 0);
    // Bytes 11 to 32 hold the parameters. Unused ones are the character '0', while the rest of the
    // record is zero bytes.
    EXPECT_EQ(std::string(purchase.begin() + 11, purchase.begin() + 33), std::string(22, '0'));
    EXPECT_TRUE(std::all_of(purchase.begin() + 33, purchase.end(), [](uint8_t b) { return b == 0; }));

    in.timeout_seconds = 60;
    const GloryRequest timeout = BuildGloryRequest(GloryMsg::SetTimeout, in);
    // The amount of 1234 is still set in the inputs, yet the time-out request carries eight zeros
    // in its place.
    EXPECT_EQ(std::string(timeout.begin(), timeout.begin() + 10), "T000000000");
    // The seconds take three digits, so 60 becomes "060"; the other 19 characters of the parameter
    // field are filled with '0'.
    EXPECT_EQ(std::string(timeout.begin() + 11, timeout.begin() + 33), "060" + std::string(19, '0'));

    in.glory_ip = "192.168.100.200.7";  // 17 characters: cut to 15
    const GloryRequest endpoint = BuildGloryRequest(GloryMsg::SetEndpoint, in);
    EXPECT_EQ(std::string(endpoint.begin() + 11, endpoint.begin() + 26), "192.168.100.200");
    EXPECT_EQ(std::string(endpoint.begin() + 26, endpoint.begin() + 33), "0000000");

    // The quantities are brought to a known state before two slots are set; the slots left alone
    // must show up as zeros in the request.
    ClearGloryQuantities(in.quantities);
    SetGloryQuantity(in.quantities, 0, 7);
    SetGloryQuantity(in.quantities, 1, 123);
    in.exchange_mode = 1;
    const GloryRequest exchange = BuildGloryRequest(GloryMsg::Exchange, in);
    EXPECT_EQ(exchange[1], '1');
    // Sixteen slots of three digits make 48 characters: 7 in the first slot and 123 in the second
    // give "007123", the other fourteen give 42 zeros.
    EXPECT_EQ(std::string(exchange.begin() + 11, exchange.begin() + 59), "007123" + std::string(42, '0'));
    in.end_day_mode = 1;
    const GloryRequest day = BuildGloryRequest(GloryMsg::Day, in);
    // The zero byte is appended as a character, because a string built from a literal would end at
    // it.
    EXPECT_EQ(std::string(day.begin(), day.begin() + 12), std::string("8100001234") + '\0' + '1');
    in.end_day_mode = 0;
    EXPECT_EQ(BuildGloryRequest(GloryMsg::Day, in)[5], '0');  // no amount outside mode 1
}

// Feeds an event and a reply through the cutter as one unbroken stream, a byte at a time. It must
// find the border between the two by itself and report a completion just twice.
TEST(GloryRecords, AStreamIsCutIntoEventsAndRepliesAndTextsAreLookedUp) {
    GloryStreamCutter cutter;
    const std::string stream = DepositEvent(1000, 2) + Reply(0, {{"A062", "2000"}});
    std::vector<GloryStreamCutter::Completed> seen;
    std::optional<int64_t> counted;
    for (char c : stream) {
        const auto done = cutter.Feed(static_cast<uint8_t>(c));
        if (done == GloryStreamCutter::Completed::Nothing) continue;
        seen.push_back(done);
        // The record is read at once, before the next byte is fed to the cutter.
        if (done == GloryStreamCutter::Completed::Event)
            counted = GloryEventCountedCents(cutter.Record(), GloryMsg::Purchase);
    }
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], GloryStreamCutter::Completed::Event);
    EXPECT_EQ(seen[1], GloryStreamCutter::Completed::Reply);
    // Two pieces of 1000 cents.
    EXPECT_EQ(counted, 2000);
    // A replenish reads its own counter: the purchase's event says nothing to it.
    EXPECT_EQ(GloryEventCountedCents(
                  std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(stream.data()), kGloryEventSize),
                  GloryMsg::Replenish),
              std::nullopt);
    EXPECT_EQ(GloryReturnText(101).View(), "Partial payment");
    // An unlisted code gives an empty text, not an error; the same goes for the states below.
    EXPECT_EQ(GloryReturnText(7).View(), "");
    EXPECT_EQ(GloryStateText(1000).View(), "IDLE");
    EXPECT_EQ(GloryStateText(1001).View(), "");
}

TEST_F(GloryScenario, TwelveThirtyPaidWithTwentyGivesSevenSeventyBack) {
    Sale(12.30);
    Run(100);
    EXPECT_EQ(machine.requests, std::vector<std::string>{"400001230"});
    // 10.00 does not cover 12.30, so the machine sends an event only and the sale stays open.
    machine.Insert(1000);
    Run(100);
    // The running amount comes from the deposit events, before there is any reply to the purchase.
    EXPECT_DOUBLE_EQ(driver->State().amount_inserted, 10.00);
    machine.Insert(1000);
    Run(200);
    ASSERT_EQ(results, 1);
    EXPECT_EQ(result->code, CashResultCode::Done);
    EXPECT_DOUBLE_EQ(result->paid, 20.00);
    EXPECT_DOUBLE_EQ(result->change, 7.70);
    ExpectLedger(machine, *result, 2000, 770);
    EXPECT_TRUE(Warnings().empty());
    EXPECT_EQ(driver->HighState(), GloryPrState::Idle);
}

// The driver must put records together from single bytes and must not take a slow reply for a
// missing one, so the time-out of SetUp is replaced by a longer one.
TEST_F(GloryScenario, RepliesOneByteAtATimeGiveTheSameLedger) {
    DeviceConfig config;
    config.SetInt("TIMEOUT", 60);  // a reply takes ten seconds at this pace
    config.SetString("GLORY_IP", "10.1.2.3");
    driver->SetInfo(config);
    // Runs the start-up exchange again with the new settings. The slow mode is switched on
    // afterwards, so these answers still arrive whole.
    driver->Init();
    Run(200);
    machine.byte_at_a_time = true;
    Sale(12.30);
    Run(1000);
    machine.Insert(2000);
    // At one byte per 2 ms this leaves room for 15,000 bytes, enough for the deposit event and the
    // completion behind it.
    Run(30000);
    ASSERT_EQ(results, 1);
    EXPECT_EQ(result->code, CashResultCode::Done);
    ExpectLedger(machine, *result, 2000, 770);
}

TEST_F(GloryScenario, EscapeWithFiveInsertedGivesTheMoneyBackButNotWithinTheGuard) {
    Sale(12.30);
    Run(100);
    machine.Insert(500);
    Run(100);
    // Within the first five seconds a cancel is refused and nothing is sent.
    driver->Cancel(operation);
    Run(100);
    EXPECT_EQ(machine.requests.size(), 1u);
    driver->Cancel(operation + 1);  // another operation's id changes nothing
    // Waits past the guard. The request count stays at one, which shows that the refused cancel
    // was not kept to be sent later.
    Run(5000);
    EXPECT_EQ(machine.requests.size(), 1u);
    driver->Cancel(operation);
    Run(200);
    // The result comes from the machine's "cancelled" reply; the refused attempts before it
    // produced none.
    ASSERT_EQ(results, 1);
    EXPECT_EQ(result->code, CashResultCode::Cancelled);
    ExpectLedger(machine, *result, 500, 500);
    EXPECT_EQ(machine.requests.back(), "600000000");
}

// The race of a cancel against a completion. The machine pays 7.70 and holds its reply; when the
// cancel arrives it sends that reply first and then code 5, because no purchase is running any
// more. The sale must end as Done, not as Cancelled, or the guest would have both the change and
// an unpaid bill.
TEST_F(GloryScenario, EscapeAsTheMachineCompletesPaysOnce) {
    machine.hold_completion = true;
    Sale(12.30);
    // Longer than the five seconds in which a cancel is refused.
    Run(5200);
    machine.Insert(2000);
    Run(50);
    // The machine has paid the change; its reply is still on the way when the cancel goes out.
    driver->Cancel(operation);
    // The driver is now waiting for the cancel, yet the next reply it reads belongs to the
    // purchase.
    EXPECT_EQ(driver->State().pending, GloryMsg::Cancel);
    Run(300);
    ASSERT_EQ(results, 1);
    EXPECT_EQ(result->code, CashResultCode::Done);
    EXPECT_DOUBLE_EQ(result->change, 7.70);
    ExpectLedger(machine, *result, 2000, 770);
    // The cancel's own late answer meets an idle driver and is dropped.
    Run(300);
    EXPECT_EQ(results, 1);
    EXPECT_EQ(driver->State().pending, GloryMsg::None);
}

TEST_F(GloryScenario, ACancelWithMoneyInEndsCancelledWhicheverReplyComesFirst) {
    for (const int order : {1, 2}) {
        SCOPED_TRACE(order == 1 ? "the cancel's answer first" : "the purchase's answer first");
        machine.cancel_acknowledged = order;
        // Both rounds share one machine and its running totals, so each round is measured from its
        // own start.
        const int64_t in_before = machine.taken_in, out_before = machine.given_out;
        const int before = results;
        Sale(12.30);
        Run(5200);
        machine.Insert(500);
        Run(100);
        driver->Cancel(operation);
        Run(300);
        ASSERT_EQ(results, before + 1);
        EXPECT_EQ(result->code, CashResultCode::Cancelled) << result->message.CStr();
        // Handed back by the machine: nothing is said to be kept.
        EXPECT_EQ(result->message.View().find(FormatMoney(5.00).View()), std::string_view::npos)
            << result->message.CStr();
        EXPECT_EQ(machine.taken_in - in_before, 500);
        EXPECT_EQ(machine.given_out - out_before, 500);
        // Gives a second answer time to arrive. It must neither report again nor disturb the idle
        // driver.
        Run(300);
        EXPECT_EQ(results, before + 1);
        EXPECT_EQ(driver->HighState(), GloryPrState::Idle);
        ClearBufferedMessages();
    }
}

TEST_F(GloryScenario, AfterARestartAPurchaseStillCountingIsCancelledAndAnIdleMachineIsLeftToTheOperator) {
    // Answers a status request by what the machine is doing at that moment: 2050 while a purchase
    // counts, 1000 when idle. The cancel never gets here, as Handle answers that kind itself.
    machine.operator_reply = [this](const std::string& request) {
        return Reply(request[0] == '9' && machine.Purchasing() ? 2050 : request[0] == '9' ? 1000 : 0);
    };
    for (const bool counting : {true, false}) {
        SCOPED_TRACE(counting ? "still counting 5.00" : "idle");
        const int64_t out_before = machine.given_out;
        if (counting) machine.LeftPurchasing(1230, 500);
        // What the till had noted about the sale before it went down; the driver has to find out
        // from the machine what became of it.
        DeviceMoneyRecord record;
        record.kind = DeviceMoneyKind::CashSale;
        record.amount = 12.30;
        std::optional<DeviceMoneyOutcome> outcome;
        // The call only accepts the record; the answer arrives through the callback while the link
        // runs.
        ASSERT_TRUE(driver->SettleDeviceMoney(record, [&](const DeviceMoneyOutcome& o) { outcome = o; }));
        const int before = results;
        // No clock runs between this call and the checks, so the refusal must come from within the
        // call. A sale started now would mix its replies with those of the settling.
        Sale(1.00);
        ASSERT_EQ(results, before + 1);
        EXPECT_EQ(result->message.View(), "Glory is busy with another operation");
        RunUntil([&] { return outcome.has_value(); }, 3000);
        ASSERT_TRUE(outcome);
        // A cancelled purchase has given its money back, so the sale is known to be unpaid. An
        // idle machine may have completed the sale or never begun it, so the answer stays Unknown
        // and the operator decides.
        EXPECT_EQ(outcome->answer,
                  counting ? DeviceMoneyOutcome::Answer::Refused : DeviceMoneyOutcome::Answer::Unknown)
            << outcome->text.CStr();
        EXPECT_EQ(machine.given_out - out_before, counting ? 500 : 0);
        EXPECT_FALSE(machine.Purchasing());
        // When idle the last request is the status question: the driver sends no cancel to a
        // machine that has nothing to cancel.
        EXPECT_EQ(machine.requests.back().substr(0, 1), counting ? "6" : "9");
        Run(100);
        EXPECT_EQ(driver->HighState(), GloryPrState::Idle);
        ClearBufferedMessages();
    }
}

TEST_F(GloryScenario, ACancelTheMachineRefusesLetsThePurchaseGoOnToItsEnd) {
    machine.refuse_cancel = 11;
    Sale(12.30);
    Run(5200);
    machine.Insert(500);
    driver->Cancel(operation);
    Run(100);
    EXPECT_EQ(Warnings(), std::vector<std::string>{"Operation cannot be canceled right now!"});
    // The driver goes back to waiting for the purchase, whose reply is still to come.
    EXPECT_EQ(driver->State().pending, GloryMsg::Purchase);
    EXPECT_EQ(results, 0);
    // 5.00 and 15.00 make 20.00, which covers 12.30 and completes the purchase that was never
    // interrupted.
    machine.Insert(1500);
    Run(200);
    ASSERT_EQ(results, 1);
    EXPECT_EQ(result->code, CashResultCode::Done);
    ExpectLedger(machine, *result, 2000, 770);
}

// With 500 in stock the machine pays 5.00 of the 7.70 due, and the operator is told to hand over
// the other 2.70.
TEST_F(GloryScenario, ShortChangeWarnsOfDueMinusDispensedAndTheLinesStillNet) {
    machine.change_stock = 500;
    Sale(12.30);
    Run(100);
    machine.Insert(2000);
    Run(200);
    ASSERT_EQ(results, 1);
    EXPECT_EQ(result->code, CashResultCode::Done);
    EXPECT_DOUBLE_EQ(result->paid, 20.00);
    // The result names the change owed, not the 5.00 dispensed, so the payment lines still net to
    // 12.30.
    EXPECT_DOUBLE_EQ(result->change, 7.70);
    ExpectLedger(machine, *result, 2000, 500, 270);
    const std::vector<std::string> warnings = Warnings();
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0], "Glory has insufficient funds to pay the change. Manual payment 2.70");
}

// 14.11 and 5.89 have no exact binary form. Change due and change dispensed are both 589 cents,
// and a rounding difference between them must not be taken for short change.
TEST_F(GloryScenario, FullChangeOfAnAwkwardAmountDoesNotWarn) {
    Sale(14.11);
    Run(100);
    machine.Insert(2000);
    Run(200);
    ASSERT_EQ(results, 1);
    EXPECT_DOUBLE_EQ(result->change, 5.89);
    ExpectLedger(machine, *result, 2000, 589);
    EXPECT_TRUE(Warnings().empty());
}

TEST_F(GloryScenario, ACutLinkAfterMoneyIsInEndsOnceNamingTheAmountAndSendsNothingStale) {
    Sale(12.30);
    Run(100);
    machine.Insert(500);
    Run(100);
    // Puts the link into its error state by hand, while silent stops the bytes at the same time.
    driver->status = DeviceErrorStatus(PortError::NotReady);
    machine.silent = true;
    Run(20);
    ASSERT_EQ(results, 1);
    EXPECT_EQ(result->code, CashResultCode::Failed);
    // The 5.00 is still in the machine, so the failure must name it for the operator to settle.
    EXPECT_NE(result->message.View().find(FormatMoney(5.00).View()), std::string_view::npos)
        << result->message.CStr();
    // The announced bit joins the error code, a sign that this failure has already been told.
    EXPECT_EQ(driver->status, kDeviceErrorAnnounced | static_cast<uint32_t>(PortError::NotReady));
    // While the link is down a new sale fails at once.
    Sale(3.00);
    ASSERT_EQ(results, 2);
    EXPECT_EQ(result->code, CashResultCode::Failed);
    EXPECT_EQ(result->message.View(), "Error! Verify if the Glory server is online");
    driver->status = kDeviceReady;
    machine.silent = false;
    // Counted after the link is back, so a request kept from before the cut would show up in the
    // next second.
    const size_t before = machine.requests.size();
    Run(1000);
    EXPECT_EQ(machine.requests.size(), before);
    EXPECT_EQ(results, 2);
    // The last result is a failed one, so only the movements are compared: 5.00 went in and
    // nothing came out.
    ExpectLedger(machine, *result, 500, 0);
}

// While silent, the second note's event and the completion stay queued in the machine. They come
// out only after the driver has given up, when no sale is waiting for them.
TEST_F(GloryScenario, ASilentMachineTimesOutOnceAndTheLateReplyIsDropped) {
    Sale(12.30);
    Run(100);
    machine.Insert(1000);
    Run(100);
    machine.silent = true;
    machine.Insert(1000);  // the machine completes, but its reply never arrives
    // One second more than the time-out of 10.
    Run(11000);
    ASSERT_EQ(results, 1);
    EXPECT_EQ(result->code, CashResultCode::Failed);
    EXPECT_NE(result->message.View().find("Timeout!"), std::string_view::npos);
    // Only the first note was reported before the silence, so the message names 10.00 although
    // 20.00 is in the machine.
    EXPECT_NE(result->message.View().find(FormatMoney(10.00).View()), std::string_view::npos);
    machine.silent = false;
    // The queued event and the purchase's reply arrive now; they must not start a second report.
    Run(500);
    EXPECT_EQ(results, 1);
    EXPECT_EQ(driver->State().pending, GloryMsg::None);
}

// Here the machine still hears the driver. After the time-out the driver sends a cancel, so that
// the machine does not go on accepting money for a sale the till has closed.
TEST_F(GloryScenario, APurchaseThatTimesOutWithMoneyInNamesItAndIsCancelledOnTheMachine) {
    Sale(12.30);
    Run(100);
    machine.Insert(500);
    Run(100);
    machine.mute = true;
    Run(11000);
    ASSERT_EQ(results, 1);
    // The driver never hears that the cancel worked, so it reports a failure naming the amount,
    // not a cancelled sale.
    EXPECT_EQ(result->code, CashResultCode::Failed);
    EXPECT_NE(result->message.View().find(FormatMoney(5.00).View()), std::string_view::npos)
        << result->message.CStr();
    // The machine heard the cancel and gave the 5.00 back; the next guest's money stays out.
    EXPECT_EQ(machine.requests.back(), "600000000");
    EXPECT_EQ(machine.given_out, 500);
    EXPECT_FALSE(machine.Purchasing());
    // The answers given while mute are gone, so the half second that follows must simply stay
    // quiet.
    machine.mute = false;
    Run(500);
    EXPECT_EQ(results, 1);
    EXPECT_EQ(driver->HighState(), GloryPrState::Idle);
}

// With a time-out of 0 the driver waits as long as it takes, and the sale ends only through
// Abandon.
TEST_F(GloryScenario, WithoutATimeOutAnUnansweredCancelWaitsUntilTheOperatorGivesItUp) {
    DeviceConfig config;
    config.SetInt("TIMEOUT", 0);
    config.SetString("GLORY_IP", "10.1.2.3");
    driver->SetInfo(config);
    driver->Init();
    Run(200);
    ASSERT_TRUE(driver->WaitsWithoutLimit());
    Sale(12.30);
    Run(100);
    machine.Insert(500);
    Run(100);
    machine.silent = true;
    // Passes the guard, so that the cancel below is really sent and then lost.
    Run(5200);
    driver->Cancel(operation);
    Run(60000);
    // A minute without an answer ends nothing.
    EXPECT_EQ(results, 0);
    driver->Abandon(operation + 1);  // another operation's id changes nothing
    EXPECT_EQ(results, 0);
    // Ends the operation within the call, with the same kind of message as a time-out, including
    // the 5.00 known to be inside.
    driver->Abandon(operation);
    ASSERT_EQ(results, 1);
    EXPECT_EQ(result->code, CashResultCode::Failed);
    EXPECT_NE(result->message.View().find("Timeout!"), std::string_view::npos);
    EXPECT_NE(result->message.View().find(FormatMoney(5.00).View()), std::string_view::npos)
        << result->message.CStr();
    machine.silent = false;
    // Cleared so that the next check sees only what is sent after the operator gave up.
    machine.requests.clear();
    Run(1000);
    EXPECT_EQ(results, 1);
    // The text behind the check is evaluated only when the check fails, and then the list has a
    // first element.
    EXPECT_TRUE(machine.requests.empty()) << machine.requests.front();
    EXPECT_EQ(driver->State().pending, GloryMsg::None);
}

TEST_F(GloryScenario, ARefundPaysOutOnceAndAShortPayoutNamesWhatWasPaid) {
    Payment(7.70);
    Run(200);
    ASSERT_EQ(results, 1);
    EXPECT_EQ(result->code, CashResultCode::Done);
    // A payout is reported as change, the direction of money leaving the machine.
    EXPECT_DOUBLE_EQ(result->change, 7.70);
    EXPECT_EQ(machine.given_out, 770);
    EXPECT_EQ(machine.requests, std::vector<std::string>{"700000770"});

    // The machine now pays 3.00 of 7.70 and answers code 101.
    machine.change_stock = 300;
    Payment(7.70);
    Run(200);
    ASSERT_EQ(results, 2);
    EXPECT_EQ(result->code, CashResultCode::Failed);
    EXPECT_NE(result->message.View().find(FormatMoney(3.00).View()), std::string_view::npos)
        << result->message.CStr();
    // The short payout is not tried again: just the 3.00 is added to the first refund.
    EXPECT_EQ(machine.given_out, 770 + 300);
}

TEST_F(GloryScenario, ASecondSaleWhileOneRunsIsBusy) {
    Sale(12.30);
    std::optional<CashResult> busy;
    // The callback must run inside this call, as the clock stands still until the checks. The
    // first sale keeps its own callback and stays open.
    driver->Sale(99, 0, 5.00, [&](const CashResult& r) { busy = r; });
    ASSERT_TRUE(busy);
    EXPECT_EQ(busy->code, CashResultCode::Failed);
    EXPECT_EQ(busy->message.View(), "Glory is busy with another operation");
    EXPECT_EQ(results, 0);
}

// Runs a printout builder into a print job and flattens it to text, each line ending in a newline,
// so a test can search for whole lines.
std::string Printed(void (*build)(const GloryState&, PrintJob&), const GloryState& state) {
    PrintJob job;
    build(state, job);
    XmlNode text("lines");
    job.ToTextLines(text);
    std::string printed;
    for (const auto& line : text.Children()) printed += std::string(line->Text().View()) + "\n";
    return printed;
}

TEST_F(GloryScenario, EndDayInBalanceModeNeedsItsOwnAccessAndTheOtherModesDoNot) {
    GloryMenuHooks hooks;
    // Every access except the one that balance mode asks for in addition.
    hooks.may_do = [](int access) { return access != 217; };
    hooks.end_day_mode = 1;
    hooks.wait = [] { return true; };
    // The refusal comes before any traffic, as the empty request list below confirms.
    RunGloryMenuButton(*driver, 6, hooks);
    EXPECT_EQ(Warnings(), std::vector<std::string>{"User has no access to execute this function!"});
    Run(200);
    EXPECT_TRUE(machine.requests.empty());
    EXPECT_EQ(driver->State().pending, GloryMsg::None);

    // The same user, still without access 217, gets through when the mode is not 1.
    hooks.end_day_mode = 0;
    RunGloryMenuButton(*driver, 6, hooks);
    Run(200);
    // The list does not show the mode: an end of day in mode 1 would read the same here.
    ASSERT_EQ(machine.requests, std::vector<std::string>{"800000000"});
    EXPECT_EQ(screens, std::vector<GloryScreen>{GloryScreen::EndDayReport});
    EXPECT_EQ(Warnings(), std::vector<std::string>{"Don't forget to unlock the coins and notes recyclers"});
    EXPECT_EQ(driver->HighState(), GloryPrState::Idle);

    // Without End Day itself nothing opens at all.
    hooks.may_do = [](int access) { return access != 211; };
    RunGloryMenuButton(*driver, 6, hooks);
    EXPECT_EQ(Warnings(), std::vector<std::string>{"User has no access to execute this function!"});
}

// Both requests have the same head and appear alike in requests; the opening and the closing one
// differ in the parameters from byte 11 on.
TEST_F(GloryScenario, AReplenishOpensAndClosesTheDepositAndStoresOneEntryWithItsTotal) {
    machine.operator_reply = [](const std::string& request) {
        // The closing request carries "01": the machine reports what was deposited.
        if (request.substr(11, 2) == "01") return Reply(0, {{"B010", "2"}, {"C050", "3"}});
        // The opening request is accepted without items; the count is known only at closing.
        return Reply(0);
    };
    GloryMenuHooks hooks;
    hooks.may_do = [](int) { return true; };
    hooks.wait = [] { return true; };
    RunGloryMenuButton(*driver, 2, hooks);
    Run(300);
    EXPECT_EQ(machine.requests, (std::vector<std::string>{"000000000", "000000000"}));
    EXPECT_EQ(screens, (std::vector<GloryScreen>{GloryScreen::ReplenishOpen, GloryScreen::ReplenishReport}));
    EXPECT_EQ(driver->HighState(), GloryPrState::Idle);
    const std::vector<GloryOperationRecord> history = site.tables.All<GloryOperationRecord>();
    // Opening and closing together are one operation, so one entry is stored and not two.
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(history[0].operation, static_cast<int>(CashOperationType::Replenish));
    // Two notes of 10.00 and three coins of 0.50.
    EXPECT_DOUBLE_EQ(history[0].value, 21.50);
    const std::vector<DocArchiveHeaderRecord> entries = site.tables.All<DocArchiveHeaderRecord>();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].doc_class, 5);
    EXPECT_EQ(entries[0].doc_type, static_cast<int>(CashOperationType::Replenish));
    const std::vector<DocArchiveDetailRecord> lines = site.tables.All<DocArchiveDetailRecord>();
    ASSERT_FALSE(lines.empty());
    EXPECT_STREQ(lines[0].text, "Total: 21.50");
}

// A status reply carries the machine's state in its code. 1000 is looked up as "IDLE", shown to
// the operator, and leaves no archive entry.
TEST_F(GloryScenario, AStatusQueuesTheMachineStateAndStoresNothing) {
    machine.operator_reply = [](const std::string&) { return Reply(1000); };
    GloryMenuHooks hooks;
    hooks.wait = [] { return true; };
    RunGloryMenuButton(*driver, 13, hooks);
    Run(200);
    EXPECT_EQ(machine.requests, std::vector<std::string>{"900000000"});
    EXPECT_EQ(Warnings(), std::vector<std::string>{"IDLE"});
    EXPECT_TRUE(site.tables.All<DocArchiveHeaderRecord>().empty());
    EXPECT_EQ(driver->HighState(), GloryPrState::Idle);
}

TEST_F(GloryScenario, ABalanceEndDayWithTheFundLevelledEndsWithADispensableInventory) {
    machine.operator_reply = [](const std::string& request) {
        // Both counts are zero, so the fund has neither a surplus nor a gap and the levelling step
        // has nothing to do.
        if (request[0] == '5') return Reply(0, {{"B010", "0"}, {"S010", "2"}, {"C100", "0"}, {"T100", "2"}});
        return Reply(0, {{"B020", "1"}, {"F003", "5000"}});
    };
    GloryMenuHooks hooks;
    hooks.may_do = [](int) { return true; };
    hooks.end_day_mode = 1;
    hooks.wait = [] { return true; };
    RunGloryMenuButton(*driver, 6, hooks);
    Run(400);
    // The end of day, the fund difference, then the dispensable inventory. The driver sends each
    // step itself after the one before has been answered.
    EXPECT_EQ(machine.requests, (std::vector<std::string>{"800000000", "500000000", "500000000"}));
    EXPECT_EQ(screens, (std::vector<GloryScreen>{GloryScreen::EndDayReport, GloryScreen::Inventory,
                                                 GloryScreen::Inventory}));
    // The reminder comes last, when the whole chain has ended, not straight after the end-of-day
    // reply.
    EXPECT_EQ(Warnings(), (std::vector<std::string>{"Fund is already leveled",
                                                    "Don't forget to unlock the coins and notes recyclers"}));
    EXPECT_EQ(driver->HighState(), GloryPrState::Idle);
    // The end of day is in the history with the inventory the machine reported available.
    const std::vector<GloryOperationRecord> history = site.tables.All<GloryOperationRecord>();
    ASSERT_FALSE(history.empty());
    EXPECT_EQ(history[0].operation, static_cast<int>(CashOperationType::EndDay));
    // The value is that of F003, 5000 cents, not the single 20.00 note the reply also counts.
    EXPECT_DOUBLE_EQ(history[0].value, 50.00);
}

// Each operator request against the answers the machine can give: what the operator is told, and
// the archive entry (its operation) that a success stores.
TEST_F(GloryScenario, OperatorRequestsTellTheOperatorAndArchiveByTheirAnswer) {
    const std::string kCheck = " Verify connection settings and if the Glory server is online";
    // One row of the table: the menu button with the choice made, the code the machine answers,
    // and what the operator and the archive must then show.
    struct Case {
        const char* name;
        int button;
        // Left empty for the buttons whose function asks for no choice.
        std::optional<int> choice;
        int32_t code;
        std::vector<std::string> warnings;
        int archived;  // the entry's operation, -1 for none
    };
    // A refusal gives two warnings, the machine's reason first and then the operation that failed,
    // and stores nothing. Code 12 on a collect is no refusal: the operator is told of the money
    // left, and the success text and the archive entry follow as usual.
    const Case cases[] = {
        {"RBW unlock", 4, std::nullopt, 0, {"RBW Unlocked with success!"}, 6},
        {"RCW unlock", 5, std::nullopt, 0, {"RCW Unlocked with success!"}, 6},
        {"RCW unlock refused",
         5,
         std::nullopt,
         99,
         {"Internal error", "Error trying unlocking RCW!" + kCheck},
         -1},
        {"RBW unlock refused",
         4,
         std::nullopt,
         3,
         {"Occupied by other", "Error trying unlocking RBW!" + kCheck},
         -1},
        {"reboot", 9, 2, 0, {"Success"}, -1},
        {"reboot refused", 9, 2, 98, {"Parameter error", "Error trying to reboot Glory." + kCheck}, -1},
        {"collect",
         3,
         std::nullopt,
         0,
         {"Coins and notes ejected with success! To collect them, proceed with RBW and RCW Unlock commands!"},
         5},
        {"collect with money left",
         3,
         std::nullopt,
         12,
         {"There are still notes/coins to collect since last time was Collect Function executed!",
          "Coins and notes ejected with success! To collect them, proceed with RBW and RCW Unlock commands!"},
         5},
        {"collect refused",
         3,
         std::nullopt,
         99,
         {"Internal error", "Error trying to eject coins/notes!" + kCheck},
         -1},
        {"inventory refused",
         1,
         1,
         11,
         {"Exclusive error", "Error trying to get Glory Inventory!" + kCheck},
         -1},
        {"replenish refused",
         2,
         std::nullopt,
         99,
         {"Internal error", "Error starting replenish!" + kCheck},
         -1},
        {"read watermark", 11, 1, 0, {}, 11},
        {"read watermark refused",
         11,
         1,
         99,
         {"Internal error", "Error trying to get watermark." + kCheck},
         -1},
        {"read fund", 14, 1, 0, {}, 13},
        {"read fund refused", 14, 1, 99, {"Internal error", "Error trying to get fund." + kCheck}, -1},
        {"status", 13, std::nullopt, 9200, {"ERROR"}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Copied into a local so that the reply function holds the number itself.
        const int32_t code = c.code;
        machine.operator_reply = [code](const std::string&) { return Reply(code); };
        GloryMenuHooks hooks;
        hooks.may_do = [](int) { return true; };
        hooks.choice = c.choice;
        hooks.wait = [] { return true; };
        // All cases write to one archive, so each is measured by what it adds.
        const size_t archived_before = site.tables.All<DocArchiveHeaderRecord>().size();
        RunGloryMenuButton(*driver, c.button, hooks);
        Run(200);
        EXPECT_EQ(Warnings(), c.warnings);
        const std::vector<DocArchiveHeaderRecord> entries = site.tables.All<DocArchiveHeaderRecord>();
        if (c.archived < 0) {
            EXPECT_EQ(entries.size(), archived_before);
        } else {
            ASSERT_EQ(entries.size(), archived_before + 1);
            EXPECT_EQ(entries.back().doc_type, c.archived);
        }
        // A driver left waiting would answer the next case as busy, so a fault would otherwise
        // show up under the wrong name.
        EXPECT_EQ(driver->HighState(), GloryPrState::Idle);
        EXPECT_EQ(driver->State().pending, GloryMsg::None);
    }
    // A partial return the machine pays in part names the machine's reason and the manual payment.
    GloryMenuHooks hooks;
    hooks.may_do = [](int) { return true; };
    hooks.wait = [] { return true; };
    hooks.amount = 5.00;
    // The machine can pay 2.00 of the 5.00. Handle works this payout out from the stock and does
    // not ask operator_reply.
    machine.change_stock = 200;
    RunGloryMenuButton(*driver, 7, hooks);
    Run(200);
    EXPECT_EQ(Warnings(),
              (std::vector<std::string>{"Partial payment",
                                        "Glory couldn't pay the change. Proceed with manual payment"}));
    // The short payout used up the stock, so it is filled again, this time above the 5.00 asked
    // for.
    machine.change_stock = 1000;
    const size_t archived_before = site.tables.All<DocArchiveHeaderRecord>().size();
    RunGloryMenuButton(*driver, 7, hooks);
    Run(200);
    EXPECT_EQ(Warnings(), std::vector<std::string>{"Payment finished with success"});
    const std::vector<DocArchiveHeaderRecord> entries = site.tables.All<DocArchiveHeaderRecord>();
    ASSERT_EQ(entries.size(), archived_before + 1);
    EXPECT_EQ(entries.back().doc_type, static_cast<int>(CashOperationType::Collect));
}

// A balance end of day whose fund-difference inventory shows money missing levels the fund with a
// deposit, and an end of day refused for missing denominations offers the exchange that repairs it.
TEST_F(GloryScenario, AnEndOfDayLevelsAMissingFundAndRepairsMissingDenominations) {
    // The difference shows one 10.00 note missing and one 2.00 coin too many. The surplus cannot
    // cover the gap, so the operator has to deposit money.
    machine.operator_reply = [](const std::string& request) {
        if (request[0] == '5') return Reply(0, {{"B010", "-1"}, {"C200", "1"}});
        return Reply(0, {{"F003", "5000"}});
    };
    GloryMenuHooks hooks;
    hooks.may_do = [](int) { return true; };
    hooks.end_day_mode = 1;
    hooks.wait = [] { return true; };
    RunGloryMenuButton(*driver, 6, hooks);
    Run(200);
    // Stops the test here if the chain is too short, because the next check reads three elements.
    // More requests may already have followed.
    ASSERT_GE(machine.requests.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(machine.requests.begin(), machine.requests.begin() + 3),
              (std::vector<std::string>{"800000000", "500000000", "000000000"}));
    EXPECT_NE(std::find(screens.begin(), screens.end(), GloryScreen::ReplenishOpen), screens.end());
    Run(1000);
    EXPECT_EQ(driver->HighState(), GloryPrState::Idle);
    // The deposit brought nothing, so nothing is given back; the dispensable inventory closes the chain.
    EXPECT_EQ(machine.requests.back(), "500000000");
    // The parameter tells this inventory request from the one for the fund difference; in requests
    // both look the same.
    EXPECT_EQ(machine.raw.back()[11], '2');

    // The second half uses the same driver, so what the first one left behind is removed.
    machine.requests.clear();
    screens.clear();
    ClearBufferedMessages();
    machine.operator_reply = [](const std::string& request) {
        // Code 10 refuses the end of day and M001 gives the missing value in cents, here 3.00.
        if (request[0] == '8') return Reply(10, {{"B005", "1"}, {"C200", "2"}, {"M001", "300"}});
        return Reply(0);
    };
    // Outside balance mode, so that the refusal alone leads on to the exchange.
    hooks.end_day_mode = 0;
    RunGloryMenuButton(*driver, 6, hooks);
    Run(200);
    ASSERT_GE(machine.requests.size(), 2u);
    EXPECT_EQ(machine.requests[0], "800000000");
    // The smallest denomination above the 3.00 missing is exchanged.
    EXPECT_EQ(machine.requests[1], "C00000500");
    EXPECT_EQ(std::vector<GloryScreen>(screens.begin(), screens.begin() + 2),
              (std::vector<GloryScreen>{GloryScreen::MissingValue, GloryScreen::Denominations}));
    for (const std::string& warning : Warnings())
        EXPECT_NE(warning, "End day cancelled by missing denominations");
}

// Levelling from the menu with less surplus than missing: the operator deposits, and what the
// deposit brought above the fund is paid back, each count in the slot of its own value.
TEST_F(GloryScenario, LevellingTheFundPaysBackTheDepositsExcessByValue) {
    // The two inventory requests need different answers, before and after the deposit, and their
    // heads are alike, so they are told apart by counting.
    int inventories = 0;
    machine.operator_reply = [&](const std::string& request) {
        if (request[0] == '5' && ++inventories == 1) return Reply(0, {{"B010", "-1"}, {"C200", "1"}});
        // The inventory after the deposit: the deposited 20.00 note now appears as a surplus
        // beside the earlier counts.
        if (request[0] == '5') return Reply(0, {{"B020", "1"}, {"B010", "-1"}, {"C200", "1"}});
        if (request[0] == '0' && request.substr(11, 2) == "01") return Reply(0, {{"B020", "1"}});
        return Reply(0);
    };
    GloryMenuHooks hooks;
    hooks.wait = [] { return true; };
    RunGloryMenuButton(*driver, 12, hooks);
    Run(600);
    // The difference, the opening and closing of the deposit, the difference again, and the
    // payback of 2.00.
    EXPECT_EQ(machine.requests,
              (std::vector<std::string>{"500000000", "000000000", "000000000", "500000000", "700000200"}));
    ASSERT_FALSE(machine.raw.empty());
    const std::string& payback = machine.raw.back();
    // Mode 1: besides the amount, this payout carries the number of pieces of each denomination.
    EXPECT_EQ(payback[1], '1');
    // 2.00 is the fourth denomination: one piece in the fourth group.
    EXPECT_EQ(payback.substr(11, 48), "000000000001" + std::string(36, '0'));
    EXPECT_EQ(screens, (std::vector<GloryScreen>{GloryScreen::Inventory, GloryScreen::ReplenishOpen,
                                                 GloryScreen::ReplenishReport, GloryScreen::Inventory}));
    EXPECT_EQ(driver->HighState(), GloryPrState::Idle);
}

// The history lists a day's cash-machine entries oldest first; a sale shows its document's total,
// or without a document the total its own archive line names.
TEST(GloryHistory, EntriesShowTheirOperationTimeAndTheSalesTotal) {
    GlorySite site;
    Table& headers = site.tables.Of<DocArchiveHeaderRecord>();
    Table& details = site.tables.Of<DocArchiveDetailRecord>();
    Table& documents = site.tables.Of<DocHeaderRecord>();
    // Writes one archive entry of class 5 and, when a line is given, its first detail line. The
    // entries below go in out of order, so the sorted list is the function's own work.
    auto entry = [&](int code, int64_t stamp, int type, int process, const char* time, const char* line) {
        DocArchiveHeaderRecord h;
        h.code = code;
        h.rec_timestamp = static_cast<int32_t>(stamp);
        h.doc_class = 5;
        h.doc_type = type;
        h.process = process;
        CopyText(h.doc_time, time);
        (void)headers.Put(&h, false);
        if (!line) return;
        DocArchiveDetailRecord d;
        d.code = code;
        d.index = 0;
        CopyText(d.text, line);
        (void)details.Put(&d, false);
    };
    entry(7, 300, 0, 0, "10:05", String::Format("%-25.25s    %s", "Total transaction:", "12.30").CStr());
    // Has no line of its own; process 4711 leads to the document stored further down.
    entry(5, 100, 0, 4711, "09:00", nullptr);
    // A line without an amount, of an operation that is no sale, so the entry must come back
    // without a value.
    entry(6, 200, 2, 0, "09:30", "Total Inventory");
    DocArchiveHeaderRecord card;  // a card receipt is no entry of the machine
    card.code = 8;
    card.doc_class = 4;
    (void)headers.Put(&card, false);
    DocHeaderRecord document;
    document.process = 4711;
    document.total = 7.50;
    (void)documents.Put(&document, false);

    const std::vector<GloryHistoryEntry> list = GloryHistoryOf(&headers, &details, &documents);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].code, 5);
    EXPECT_TRUE(list[0].has_value);
    // The document's total is taken as it stands, whereas the total read from an archive line,
    // further below, comes back negative.
    EXPECT_DOUBLE_EQ(list[0].value, 7.50);
    EXPECT_EQ(list[1].code, 6);
    EXPECT_FALSE(list[1].has_value);
    EXPECT_EQ(list[2].code, 7);
    EXPECT_DOUBLE_EQ(list[2].value, -12.30);
    EXPECT_EQ(list[2].time.View(), "10:05");

    PrintJob job;
    BuildGloryHistoryPrintout(list, job);
    XmlNode text("lines");
    job.ToTextLines(text);
    std::string printed;
    for (const auto& line : text.Children()) printed += std::string(line->Text().View()) + "\n";
    // An entry without a value prints an empty last column, not 0.00.
    EXPECT_NE(printed.find(std::string(
                  String::Format("%-5d %-13.13s   %.5s     %.8s", 6, "Inventory", "09:30", "").View())),
              std::string::npos)
        << printed;
}

// The counts of an end of day land on the rows of the values the machine reported, also for a
// 50.00 note and without any 0.01 coins, on the screen's list and on paper.
TEST(GloryReports, EveryReportedCountStaysOnItsOwnValuesRow) {
    GlorySite site;
    DeviceRig rig;
    DeviceConfig config;
    auto& driver = rig.MountChild(std::make_unique<GloryDriver>(), config, GloryDriver::kTypeId);
    std::string printed;
    DenominationList shown;
    // The list and the printout are taken while the screen is open, when the driver's state holds
    // this end of day.
    driver.SetHeadless([&](GloryScreen screen) {
        if (screen == GloryScreen::EndDayReport) {
            shown = driver.State().end_day;
            printed = Printed(BuildGloryEndDayPrintout, driver.State());
        }
        return 1;
    });
    // Start-up by hand, without the simulated machine: the two requests are taken and dropped, and
    // each is answered with a success before the driver is idle.
    rig.Poll(4);
    (void)rig.TakeSent();
    rig.Answer(Reply(0));
    rig.Poll(4);
    (void)rig.TakeSent();
    rig.Answer(Reply(0));
    rig.Poll(4);
    ASSERT_EQ(driver.HighState(), GloryPrState::Idle);

    // The mode goes into byte 1, so the request starts with "82".
    driver.RequestEndDay(2);
    rig.Poll(4);
    EXPECT_EQ(rig.TakeSent().substr(0, 2), "82");
    // The items mix notes, coins, totals and a tag that stands for none of them. Four are counts,
    // and just these may become rows.
    rig.Answer(Reply(0, {{"B050", "2"},
                         {"B005", "7"},
                         {"C200", "1"},
                         {"C002", "9"},
                         {"F002", "11518"},
                         {"F003", "4000"},
                         {"XYZW", "5"}}));
    rig.Poll(4);
    ASSERT_EQ(shown.Rows().size(), 4u) << printed;
    EXPECT_EQ(shown.Find(DenominationKind::Note, 5000)->count, 2);
    EXPECT_EQ(shown.Find(DenominationKind::Note, 500)->count, 7);
    EXPECT_EQ(shown.Find(DenominationKind::Coin, 200)->count, 1);
    EXPECT_EQ(shown.Find(DenominationKind::Coin, 2)->count, 9);
    // A value that was not reported gets no row, so its absence cannot shift the other counts.
    EXPECT_EQ(shown.Find(DenominationKind::Coin, 1), nullptr);
    const std::string fifty =
        String::Format("%-10.10s                 %-d", FormatMoney(50.00).CStr(), 2).CStr();
    const std::string two_cents =
        String::Format("%-10.10s                 %-d", FormatMoney(0.02).CStr(), 9).CStr();
    EXPECT_NE(printed.find(fifty + "\n"), std::string::npos) << printed;
    EXPECT_NE(printed.find(two_cents + "\n"), std::string::npos) << printed;
    // On paper the coins come before the notes.
    EXPECT_LT(printed.find(two_cents), printed.find(fifty));
    // Worked out from the notes alone: 2 x 50.00 and 7 x 5.00 make 135.00.
    EXPECT_NE(
        printed.find(std::string(
            String::Format("%-25.25s    %s", "Total Bills Dispensed", FormatMoney(135.00).CStr()).View())),
        std::string::npos)
        << printed;
    // Taken from F002, 11518 cents. Adding up the counts would give 137.18 instead.
    EXPECT_NE(printed.find(std::string(
                  String::Format("%-25.25s    %s", "Total Dispensed", FormatMoney(115.18).CStr()).View())),
              std::string::npos)
        << printed;
    // No end of day in the history: the initial fund is unknown.
    EXPECT_NE(printed.find(std::string(String::Format("%-25.25s    N/A", "Initial Fund").View())),
              std::string::npos)
        << printed;
}

TEST(GloryReports, AnInventoryListsEachDenominationOnceWithTheLevelThatFollowsIt) {
    GlorySite site;
    DeviceRig rig;
    DeviceConfig config;
    auto& driver = rig.MountChild(std::make_unique<GloryDriver>(), config, GloryDriver::kTypeId);
    std::string printed;
    DenominationList shown;
    driver.SetHeadless([&](GloryScreen screen) {
        if (screen == GloryScreen::Inventory) {
            // The rows are built during the screen's call, from the state the driver has at that
            // moment.
            shown = GloryInventoryRows(driver.State());
            printed = Printed(BuildGloryInventoryPrintout, driver.State());
        }
        return 1;
    });
    for (int i = 0; i < 2; ++i) {
        rig.Poll(4);
        (void)rig.TakeSent();
        rig.Answer(Reply(0));
    }
    // Lets the driver read the second start-up answer, so that it is idle when the inventory is
    // asked for.
    rig.Poll(4);
    driver.RequestInventory(1);
    rig.Poll(4);
    EXPECT_EQ(rig.TakeSent().substr(11, 2), "10");
    // S020 gives the level of the note B020 counts, and T010 that of the coin in C010. Four items
    // therefore make two rows, not four.
    rig.Answer(Reply(0, {{"B020", "3"}, {"S020", "2"}, {"C010", "40"}, {"T010", "0"}}));
    rig.Poll(4);
    ASSERT_EQ(shown.Rows().size(), 2u);
    EXPECT_EQ(shown.Find(DenominationKind::Note, 2000)->level, 2);
    // A level of 0 is a real level and must be kept as reported.
    EXPECT_EQ(shown.Find(DenominationKind::Coin, 10)->level, 0);
    EXPECT_NE(printed.find("GLORY: Total Inventory"), std::string::npos) << printed;
    // Level 2 is printed as OK beside the count of 3.
    EXPECT_NE(printed.find(std::string(
                  String::Format("%-10.10s  %5d         %-s", FormatMoney(20.00).CStr(), 3, "OK").View())),
              std::string::npos)
        << printed;
    // Three notes of 20.00 and forty coins of 0.10: 60.00 + 4.00.
    EXPECT_NE(printed.find(std::string(
                  String::Format("%-20.20s       %s", "Total Inventory:", FormatMoney(64.00).CStr()).View())),
              std::string::npos)
        << printed;
}

TEST(GloryReports, AReplyThatClaimsMoreThanItsRecordIsAnErrorReply) {
    GlorySite site;
    DeviceRig rig;
    DeviceConfig config;
    auto& driver = rig.MountChild(std::make_unique<GloryDriver>(), config, GloryDriver::kTypeId);
    driver.SetHeadless([](GloryScreen) { return 1; });
    for (int i = 0; i < 2; ++i) {
        rig.Poll(4);
        (void)rig.TakeSent();
        rig.Answer(Reply(0));
    }
    rig.Poll(4);
    std::optional<CashResult> result;
    driver.Sale(1, 0, 12.30, [&](const CashResult& r) { result = r; });
    rig.Poll(4);
    // Apart from the text size this is a good reply with code 0, so a driver that trusted the code
    // alone would report the sale as Done.
    std::string bad = Reply(0, {{"A062", "2000"}});
    bad[4] = static_cast<char>(0xFF);  // a text size far beyond the 5128 bytes
    // The low two bytes of the size now give 65,535, so the item list would begin far behind the
    // end of the record.
    bad[5] = static_cast<char>(0xFF);
    rig.Answer(bad);
    rig.Poll(4);
    ASSERT_TRUE(result);
    // The damaged reply ends the sale at once; the driver does not go on waiting for another one.
    EXPECT_EQ(result->code, CashResultCode::Failed);
    EXPECT_EQ(result->message.View(), "Internal error");
}

}  // namespace
