// The Cashlogy driver against a simulated machine that keeps a ledger of the money it takes in and
// pays out. Every scenario ends with the ledger equal to what the caller was told plus what the
// operator was told to pay or take by hand.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cashmachines/base/cash_machine.h"
#include "cashmachines/cashlogy/cashlogy_driver.h"
#include "cashmachines/cashlogy/cashlogy_menu.h"
#include "cashmachines/cashlogy/cashlogy_protocol.h"
#include "cashmachines/cashlogy/cashlogy_reports.h"
#include "documents/jobs/print_job.h"
#include "foundation/format/money.h"
#include "foundation/messages/message_queue.h"
#include "foundation/settings/program_settings.h"
#include "foundation/trees/xml_node.h"
#include "integrations/plugins/plugin_script.h"
#include "sales/payment/device_money.h"
#include "support/device_rig.h"
#include "support/temp_folder.h"

namespace {

// A Cashlogy as the driver sees it on the socket: one reply per command, money counted in cents.
class SimulatedCashlogy {
  public:
    // Running totals in cents over the machine's life. No command resets them, unlike inserted,
    // which belongs to the current transaction.
    int64_t taken_in = 0;
    int64_t given_out = 0;
    // Cleared when acceptance starts, when a DISPENSE has paid, and by a stop that doesn't follow
    // a cancel.
    int32_t inserted = 0;
    // While this is false, Insert drops the money without counting it, as if the slot were shut.
    bool accepting = false;
    int32_t pay_limit = 1000000;  // the most one DISPENSE pays (short change)
    bool silent = false;          // a cut link: nothing is read or answered
    bool mute = false;            // it hears and acts, but its answers are lost
    // The maintenance counter, changed only by the reset form of the W command, which sets it to
    // 50000.
    int cycles = 4321;
    // Whole commands in order of arrival. They are recorded even while the answers are lost
    // through mute, but not while silent, when the bytes are discarded before they are looked at.
    std::vector<std::string> commands;
    // Handed out by the next general error query and then forgotten, so each code is reported
    // once.
    std::vector<std::string> error_codes;
    // Pieces by value in cents. The starting stock adds up to 14800, which the inventory test
    // counts on, and the map's ascending order lets Pay walk it backwards from the largest value.
    std::map<int32_t, int32_t> dispensable{{2000, 2}, {1000, 5}, {500, 4}, {200, 10},
                                           {100, 10}, {50, 10},  {20, 10}, {10, 10}};
    // Shown in the inventory but out of reach of every payout command, because those draw on
    // dispensable alone.
    std::map<int32_t, int32_t> stacker{{5000, 1}};
    // Replies to these commands are held back until released.
    std::string hold_reply_to;
    // Replies already worked out but not yet delivered. A test takes them out with std::exchange,
    // which also empties this and so ends the holding back of later replies.
    std::string held;

    // Moves the transaction's amount and the ledger together. The piece isn't added to
    // dispensable, so a test that needs it in stock has to add it there itself.
    void Insert(int32_t cents) {
        if (!accepting) return;
        inserted += cents;
        taken_in += cents;
    }

    int64_t Dispensable() const {
        int64_t cents = 0;
        for (auto [value, count] : dispensable) cents += int64_t{value} * count;
        return cents;
    }

    // Takes the driver's bytes and returns the machine's. An unfinished command stays in the
    // buffer for the next call, and several commands arriving together are answered one after the
    // other.
    std::string Exchange(const std::string& from_driver) {
        // Leaves before the bytes are stored: what is sent over a cut link is lost and doesn't
        // turn up once the link is back.
        if (silent || from_driver.empty()) return "";
        buffer_ += from_driver;
        std::string out;
        while (!buffer_.empty()) {
            const size_t length = CommandLength();
            if (length == 0 || length > buffer_.size()) break;
            const std::string command = buffer_.substr(0, length);
            buffer_.erase(0, length);
            commands.push_back(command);
            std::string reply = Answer(command);
            // A held reply holds back the ones after it: the machine answers in order.
            if ((!hold_reply_to.empty() && command.starts_with(hold_reply_to)) || !held.empty()) {
                // Once something is held, later replies join it even if hold_reply_to has been
                // cleared, until the test empties held. By then the command has been carried out,
                // so the ledger may already have moved.
                held += reply;
                continue;
            }
            out += reply;
        }
        // Decided after the commands were acted on: a mute machine still pays, stops and cancels,
        // and merely its answers go missing.
        return mute ? "" : out;
    }

  private:
    // Length of the first command in the buffer, or 0 while it is incomplete. The verb fixes how
    // many fields follow, and each field ends with a hash sign. For #P#770#0#0#0# the four fields
    // move the position from 2 to 6, 8, 10 and 12, giving a length of 13.
    size_t CommandLength() const {
        if (buffer_.size() < 3) return 0;
        int fields = 0;
        switch (buffer_[1]) {
            case 'B':
                fields = 3;
                break;
            case 'P':
            case 'U':
                fields = 4;
                break;
            case 'V':
                fields = 2;
                break;
            case 'A':
            case 'W':
            case 'S':
                fields = 1;
                break;
            case '?':
                // This verb comes with or without a field. A digit after the third character means
                // that a code is being asked about; otherwise the command ends there and what
                // follows is the next one's opening hash sign.
                fields = buffer_.size() > 3 && std::isdigit(static_cast<unsigned char>(buffer_[3])) ? 1 : 0;
                break;
            default:
                break;
        }
        // Index of the hash sign right after the verb, from which the field ends are searched.
        size_t at = 2;
        for (int f = 0; f < fields; ++f) {
            at = buffer_.find('#', at + 1);
            if (at == std::string::npos) return 0;
        }
        return at + 1;
    }

    // Pays from the largest pieces down, within the limit; the transaction's money is then the
    // machine's.
    int32_t Pay(int32_t cents) {
        // With the starting stock, 770 is paid as 500, 200, 50 and 20: after 700 another 100 would
        // overshoot, so it is skipped. With a pay_limit of 500 the same request ends after the
        // single 500 piece.
        int32_t paid = 0;
        const int32_t asked = std::min(cents, pay_limit);
        for (auto it = dispensable.rbegin(); it != dispensable.rend(); ++it)
            while (it->second > 0 && paid + it->first <= asked) {
                paid += it->first;
                --it->second;
            }
        given_out += paid;
        inserted = 0;
        return paid;
    }

    // Writes coins, a semicolon, then notes, taking values up to 200 as coins. The stacker with
    // its one 5000 piece gives ;5000:1, where the leading semicolon marks the empty coin group;
    // without notes there is no semicolon.
    std::string Inventory(const std::map<int32_t, int32_t>& items) const {
        std::string coins, notes;
        for (auto [value, count] : items) {
            std::string& group = value <= 200 ? coins : notes;
            if (!group.empty()) group += ",";
            group += std::to_string(value) + ":" + std::to_string(count);
        }
        return notes.empty() ? coins : coins + ";" + notes;
    }

    // Carries out one whole command and returns its reply, which starts with the status 0 and goes
    // on with the fields that the verb calls for.
    std::string Answer(const std::string& command) {
        const char verb = command[1];
        // The text between the hash sign after the verb and the next one: 770 in #P#770#0#0#0#,
        // empty for a bare command of three characters.
        const std::string argument = command.size() > 3 ? command.substr(3, command.find('#', 3) - 3) : "";
        switch (verb) {
            case 'B':
            case 'A':
                // Starting to accept forgets an earlier cancel and the amount of the earlier
                // transaction, so money left inside uncounted would disappear from the next
                // readings.
                cancelled = false;
                accepting = true;
                inserted = 0;
                return "#0#";
            case 'Q':
                return "#0#" + std::to_string(inserted) + "#";
            case 'J':
                // A stop after a cancel keeps the amount for its give-back; otherwise the money is taken.
                if (!cancelled) inserted = 0;
                accepting = false;
                return "#0#";
            case '!':
                // The inserted amount is left alone, so that the driver can still read it after
                // the cancel and then ask for exactly that sum back.
                cancelled = true;
                accepting = false;
                return "#0#";
            case 'P':
                // Answers with the sum really paid, which may be below the one asked; this is how
                // the driver learns of short change.
                return "#0#" + std::to_string(Pay(std::stoi(argument))) + "#";
            case 'W':
                // Argument 1 sets the counter; any other just reads it.
                if (argument == "1") {
                    cycles = 50000;
                    return "#0#";
                }
                return "#0#" + std::to_string(cycles) + "#";
            case 'Y':
                return "#0#" + Inventory(dispensable) + "#" + Inventory(stacker) + "#";
            case 'U': {
                int32_t total = 0;
                std::string list = argument;
                // Coins and notes are told apart by a semicolon, but for paying both groups are
                // one list, so it is made a comma too.
                std::replace(list.begin(), list.end(), ';', ',');
                for (size_t at = 0; at < list.size();) {
                    // The last item has no comma after it; the end of the text then closes it.
                    const size_t end = std::min(list.find(',', at), list.size());
                    const std::string item = list.substr(at, end - at);
                    at = end + 1;
                    // A list of notes alone starts with the separator, as in ;500:2, which leaves
                    // an empty first item to step over.
                    if (item.empty()) continue;
                    const size_t colon = item.find(':');
                    const int32_t value = std::stoi(item.substr(0, colon));
                    const int32_t count = std::stoi(item.substr(colon + 1));
                    // For 100:3;1000:2 this adds 300 and 2000, so 2300 leaves the machine. The
                    // pay_limit plays no part in this command.
                    total += value * count;
                    dispensable[value] -= count;
                }
                given_out += total;
                // The reply repeats the pieces instead of a sum; the driver has to add up the
                // values itself.
                return "#0#" + argument + "#";
            }
            case 'V': {
                // Taken before the stock is cleared, as the reply and the ledger both need the
                // total.
                const int64_t all = Dispensable();
                given_out += all;
                dispensable.clear();
                return "#0#" + std::to_string(all) + "#";
            }
            case 'S':
                return "#0#5000#";
            case '?': {
                // With a code the reply describes it, the parts divided by vertical bars and the
                // video's name last. Every code gets the same description, so a test tells codes
                // apart by the command sent.
                if (!argument.empty())
                    return "#0#" + argument +
                           "|2|x|Stacker is full|Empty the stacker|videos\\63 Stacker Collect.avi#";
                std::string codes;
                for (const std::string& code : error_codes) codes += (codes.empty() ? "" : ",") + code;
                error_codes.clear();
                return "#0#" + codes + "#";
            }
            default:
                return "#0#";
        }
    }

    std::string buffer_;
    bool cancelled = false;
};

// Windows that close as a script says.
class ScriptedScreens : public CashlogyScreens {
  public:
    // What each window does while it is open. An empty function means that the window closes at
    // once without any action.
    std::function<void(CashlogyMachine&)> replenish, maintenance, denominations, exchange, error;
    // Names in the order of opening. A question is recorded with its text, so a test can tell
    // which one was asked.
    std::vector<std::string> opened;
    bool confirm_answer = true;

    void SaleWindow(CashlogyMachine&) override { opened.push_back("sale"); }
    void ReplenishDialog(CashlogyMachine& m) override { Open("replenish", replenish, m); }
    void MaintenanceDialog(CashlogyMachine& m) override { Open("maintenance", maintenance, m); }
    void ResetDialog(CashlogyMachine&) override { opened.push_back("reset"); }
    bool EmptyStackerDialog(CashlogyMachine&) override {
        opened.push_back("stacker");
        return false;
    }
    void DenominationDialog(CashlogyMachine& m) override { Open("denominations", denominations, m); }
    void ExchangeDialog(CashlogyMachine& m) override { Open("exchange", exchange, m); }
    void InventoryWindow(CashlogyMachine&) override { opened.push_back("inventory"); }
    void EndDayWindow(CashlogyMachine&) override { opened.push_back("end day"); }
    void ErrorWindow(CashlogyMachine& m) override { Open("error", error, m); }
    bool Confirm(const char* text, const char*) override {
        opened.push_back(std::string("confirm ") + text);
        return confirm_answer;
    }

  private:
    // The action runs inside the driver's own call, so a script may drive the clock and the
    // machine from there, as a modal window would. The name is recorded first and is there even
    // without an action.
    void Open(const char* name, const std::function<void(CashlogyMachine&)>& action, CashlogyMachine& m) {
        opened.push_back(name);
        if (action) action(m);
    }
};

// Empties the queue while reading it. A message is therefore seen by one call alone, and a test
// with several checks on the same messages has to keep the returned list.
std::vector<std::string> Warnings() {
    std::vector<std::string> texts;
    while (auto message = TakeBufferedMessage()) texts.push_back(std::string(message->text.View()));
    return texts;
}

bool AnyContains(const std::vector<std::string>& texts, std::string_view part) {
    return std::any_of(texts.begin(), texts.end(),
                       [&](const std::string& t) { return t.find(part) != t.npos; });
}

// Puts the real driver on a simulated line to the simulated machine. A test starts an operation,
// inserts money, lets the clock run and then compares the ledger with the last result.
class CashlogyScenario : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_NE(getcwd(previous_, sizeof previous_), nullptr);
        ASSERT_EQ(chdir(folder_.Path().c_str()), 0);
        mkdir("files", 0755);
        Start(60, 60);
    }
    void TearDown() override { ASSERT_EQ(chdir(previous_), 0); }

    // Replaces the rig and the driver but not the simulated machine, which keeps its money and its
    // commands, so a second call also serves as a restart of the till. The result counters stay as
    // they were and are for the test to reset.
    void Start(int timeout, int poll) {
        // The rig owns the driver, so this pointer would dangle as soon as the rig is reset.
        driver = nullptr;
        // The old rig is gone before the new one is built; assigning directly would have both
        // alive for a moment.
        rig.reset();
        rig = std::make_unique<DeviceRig>();
        DeviceConfig config;
        config.SetInt("TIMEOUT", timeout);
        config.SetInt("POLL", poll);
        auto machine_driver = std::make_unique<CashlogyMachine>();
        machine_driver->SetVideoDownload(false);
        auto owned = std::make_unique<ScriptedScreens>();
        // Kept as a plain pointer before the ownership moves to the driver, so that tests can
        // still script the windows.
        screens = owned.get();
        machine_driver->SetScreens(std::move(owned));
        driver = &rig->MountChild(std::move(machine_driver), config, CashlogyMachine::kTypeId);
        // Lets the start-up traffic pass, so that scenarios begin from Idle and with no old
        // messages.
        Run(20);
        EXPECT_EQ(driver->State(), CashlogyState::Idle);
        ClearBufferedMessages();
    }

    // Runs the line for ms of clock, moving bytes both ways every 2 ms; a reply is cut at the
    // split points, or into single bytes, with polls between the pieces.
    void Run(int ms) {
        // One step polls the driver, passes what it sent to the machine and puts the reply on the
        // line. The driver gets to read that reply at the next poll.
        for (int t = 0; t < ms; t += 2) {
            rig->Poll(1);
            const std::string reply = machine.Exchange(rig->TakeSent());
            Deliver(reply);
        }
    }
    void Deliver(const std::string& reply) {
        if (reply.empty()) return;
        // Cut positions count from the start of the reply, in ascending order, and those beyond
        // its end are dropped. With 2 and 5 the reply #0#1500# arrives as #0, #15 and 00#, while
        // #0# is cut at 2 alone.
        std::vector<size_t> cuts;
        if (byte_at_a_time)
            for (size_t i = 1; i < reply.size(); ++i) cuts.push_back(i);
        for (size_t cut : split_at)
            if (cut < reply.size()) cuts.push_back(cut);
        size_t from = 0;
        for (size_t cut : cuts) {
            rig->Answer(reply.substr(from, cut - from));
            // Without a poll here the pieces would be joined before the driver looks, and it would
            // not meet a partial reply.
            rig->Poll(3);
            from = cut;
        }
        rig->Answer(reply.substr(from));
    }
    // Runs until the condition holds, at most ms of clock.
    void RunUntil(const std::function<bool()>& done, int ms = 5000) {
        // Gives no sign of whether the condition was met or the time ran out, so tests check the
        // outcome afterwards.
        for (int t = 0; t < ms && !done(); t += 2) Run(2);
    }

    // Each operation gets a new number, and the counter then holds the current one, which is what
    // the tests pass to Cancel.
    void Sale(double amount) {
        driver->Sale(++operation, 0, amount, [this](const CashResult& r) {
            ++results;
            result = r;
        });
    }
    void Payment(double amount) {
        driver->Payment(++operation, 0, amount, [this](const CashResult& r) {
            ++results;
            result = r;
        });
    }
    // Matches by prefix: #P# counts each dispense, #P#770# those of one amount, and #?# takes in
    // the queries for a single code as well.
    int Count(std::string_view prefix) const {
        return static_cast<int>(std::count_if(machine.commands.begin(), machine.commands.end(),
                                              [&](const std::string& c) { return c.starts_with(prefix); }));
    }

    // The ledger: in minus out is what the lines keep (paid minus change) plus what the operator
    // was told to pay by hand.
    void ExpectLedger(int64_t in, int64_t out, int64_t told = 0) {
        EXPECT_EQ(machine.taken_in, in);
        EXPECT_EQ(machine.given_out, out);
        ASSERT_TRUE(result);
        // A result other than Done books nothing. For short change, 2000 in and 500 out leaves
        // 1500 inside: 1230 kept for the sale and 270 told to the operator, so the result's change
        // must be the full 7.70 due.
        const int64_t kept =
            result->code == CashResultCode::Done ? CashCents(result->paid) - CashCents(result->change) : 0;
        EXPECT_EQ(in - out, kept + told);
    }

    TempFolder folder_;
    char previous_[4096] = {};
    std::unique_ptr<DeviceRig> rig;
    // Both pointers refer to objects owned through the rig and are renewed by each Start.
    CashlogyMachine* driver = nullptr;
    ScriptedScreens* screens = nullptr;
    // Belongs to the fixture and not to the rig, which is why it survives a Start.
    SimulatedCashlogy machine;
    bool byte_at_a_time = false;
    std::vector<size_t> split_at;
    int operation = 0;
    int results = 0;
    std::optional<CashResult> result;
};

// Whether a reply is whole depends on the command it answers: #0# completes a start of acceptance,
// but for a reading of the amount or a dispense it is just the status, with the sum still to come.
TEST(CashlogyProtocol, RepliesAreWholeOnlyOnceTheirStatusAndFieldsHaveArrived) {
    struct Case {
        const char* buffer;
        CashlogyCommand last;
        bool whole;
        CashlogyStatus status;
    };
    // Among the errors, a generic one ends the reply at once, yet followed by an amount after a
    // dispense it counts as Ok, since the sum paid is known. An unknown status is whole but has no
    // meaning.
    const Case cases[] = {
        {"#", CashlogyCommand::SeeAmount, false, CashlogyStatus::None},
        {"#0#", CashlogyCommand::SeeAmount, false, CashlogyStatus::Ok},
        {"#0#1500#", CashlogyCommand::SeeAmount, true, CashlogyStatus::Ok},
        {"#0#", CashlogyCommand::Dispense, false, CashlogyStatus::Ok},
        {"#0#", CashlogyCommand::StartAcceptance, true, CashlogyStatus::Ok},
        {"#0#500:2;1000:1#", CashlogyCommand::AmountAllValues, false, CashlogyStatus::Ok},
        {"#ER:BUSY#", CashlogyCommand::StartAcceptance, true, CashlogyStatus::Busy},
        {"#ER:GENERIC#", CashlogyCommand::SeeAmount, true, CashlogyStatus::Error},
        {"#ER:GENERIC#500#", CashlogyCommand::Dispense, true, CashlogyStatus::Ok},
        {"#XX#", CashlogyCommand::SeeAmount, true, CashlogyStatus::None},
    };
    for (const Case& c : cases) {
        const CashlogyReplyCheck check = CheckCashlogyReply(c.buffer, c.last, 0);
        EXPECT_EQ(check.whole, c.whole) << c.buffer;
        EXPECT_EQ(check.status, c.status) << c.buffer;
    }
    // A level warning is kept apart as a flag of its own.
    EXPECT_TRUE(CheckCashlogyReply("#WR:LEVEL#0#", CashlogyCommand::SeeAmount, 0).low_level);
    // With the reset counter at 1 the maintenance command needs no field in its reply; the machine
    // answers a reset with the bare status.
    EXPECT_TRUE(CheckCashlogyReply("#0#", CashlogyCommand::Maintenance, 1).whole);
    // One set of arguments serves both commands: the dispense picks the target in cents and the
    // maintenance the reset flag.
    CashlogyArguments arguments;
    arguments.target = 770;
    arguments.reset_counter = 1;
    EXPECT_EQ(CashlogyCommandText(CashlogyCommand::Dispense, arguments).View(), "#P#770#0#0#0#");
    EXPECT_EQ(CashlogyCommandText(CashlogyCommand::Maintenance, arguments).View(), "#W#1#");
}

TEST(CashlogyProtocol, FieldsDecodeAsTheMachineMeansThem) {
    EXPECT_EQ(CashlogyBodyNumber(CashlogyReplyBody("#0#1500#")), 1500);
    // The warning takes the place of the status, so the first field after it is the amount.
    EXPECT_EQ(CashlogyFirstField(CashlogyReplyBody("#WR:LEVEL#1500#0#")), 1500);
    DenominationList total, cassette;
    // The hash sign divides dispensable from stacked pieces. Note or coin follows from the value
    // and not from the semicolon: 500 stands before it here and is still read as a note.
    ReadCashlogyInventory(CashlogyReplyBody("#0#500:2;1000:1#200:5#"), CashlogyInventoryMode::Total, total);
    // The stackers' pieces join the dispensable ones of their own value.
    ASSERT_EQ(total.Rows().size(), 3u);
    EXPECT_EQ(total.Rows()[0].kind, DenominationKind::Note);
    EXPECT_EQ(total.Rows()[0].count, 2);
    EXPECT_EQ(total.Rows()[2].kind, DenominationKind::Coin);
    EXPECT_EQ(total.Rows()[2].count, 5);
    DenominationList aligned;
    ReadCashlogyInventory(CashlogyReplyBody("#0#500:2;1000:1#500:3;1000:1#"), CashlogyInventoryMode::Total,
                          aligned);
    ASSERT_EQ(aligned.Rows().size(), 2u);
    // Two dispensable and three stacked pieces of 500 make one row of 5, or 2500; with one 1000
    // from each side the total is 4500.
    EXPECT_EQ(aligned.Rows()[0].count, 5);
    EXPECT_EQ(aligned.TotalCents(), 2500 + 2000);
    ReadCashlogyInventory(CashlogyReplyBody("#0#500:2;1000:1#200:5#"), CashlogyInventoryMode::Cassette,
                          cassette);
    // The cassette mode reads the second field alone, so the dispensable 500 and 1000 pieces are
    // left out.
    ASSERT_EQ(cassette.Rows().size(), 1u);
    EXPECT_EQ(cassette.Rows()[0].kind, DenominationKind::Coin);
    EXPECT_EQ(cassette.Rows()[0].count, 5);
    // 3 times 100 plus 2 times 1000: the sum paid is worked out from the pieces.
    EXPECT_EQ(CashlogyDispensedByDenomination(CashlogyReplyBody("#0#100:3;1000:2#")), 2300);
    // An empty field is no error at all, and not one error with an empty code.
    EXPECT_TRUE(CashlogyErrorCodes(CashlogyReplyBody("#0##")).empty());
    const std::vector<String> codes = CashlogyErrorCodes(CashlogyReplyBody("#0#12,7#"));
    ASSERT_EQ(codes.size(), 2u);
    EXPECT_EQ(codes[1].View(), "7");
    CashlogyErrorDetails details;
    details.message = "old";
    // The reply stops after its third part, so there is no message in it and the one already held
    // stays.
    ReadCashlogyErrorDetails(CashlogyReplyBody("#0#12|1|x#"), details);
    EXPECT_EQ(details.code, 12);
    EXPECT_EQ(details.level, 1);
    EXPECT_EQ(details.message.View(), "old");
    // The folder before the backslash goes, spaces become underscores and avi gives way to mq. A
    // name without an extension gets mq straight after it, with no dot.
    EXPECT_EQ(CashlogyVideoFile("videos\\63 Stacker Collect.avi").View(),
              "files/cashlogy_videos.otar@63_Stacker_Collect.mq");
    EXPECT_EQ(CashlogyVideoFile("Door").View(), "files/cashlogy_videos.otar@Doormq");
}

// The first 10.00 doesn't cover 12.30, so the sale has to go on accepting; the second brings it to
// 20.00 and leaves 770 to pay back, asked for in a single dispense.
TEST_F(CashlogyScenario, TwelveThirtyPaidWithTwentyGivesSevenSeventyBack) {
    Sale(12.30);
    Run(100);
    machine.Insert(1000);
    Run(500);
    machine.Insert(1000);
    RunUntil([&] { return results > 0; });
    ASSERT_EQ(results, 1);
    EXPECT_EQ(result->code, CashResultCode::Done);
    EXPECT_DOUBLE_EQ(result->paid, 20.00);
    EXPECT_DOUBLE_EQ(result->change, 7.70);
    ExpectLedger(2000, 770);
    EXPECT_EQ(Count("#P#770#"), 1);
    EXPECT_EQ(driver->State(), CashlogyState::Idle);
}

// Wherever the machine's bytes are cut, the reply means what it means whole.
TEST_F(CashlogyScenario, RepliesCutAnywhereGiveTheSameLedger) {
    // Position 3 parts the status from its field, which leaves a first piece that looks like a
    // complete reply. Position 4 falls inside the amount, where #0#2 must not be read as an amount
    // of 2.
    const std::vector<std::vector<size_t>> cuts = {{3}, {1}, {2, 5}, {4}};
    for (const auto& cut : cuts) {
        // The machine is renewed before Start, which already talks to it, and the result counter
        // is set back by hand because Start leaves it alone.
        machine = SimulatedCashlogy();
        split_at = cut;
        results = 0;
        Start(60, 60);
        Sale(12.30);
        Run(100);
        machine.Insert(2000);
        RunUntil([&] { return results > 0 && driver->State() == CashlogyState::Idle; });
        ASSERT_EQ(results, 1) << cut[0];
        EXPECT_EQ(result->code, CashResultCode::Done) << cut[0];
        ExpectLedger(2000, 770);
    }
    // The hardest cut: each byte on its own, with polls in between.
    machine = SimulatedCashlogy();
    split_at.clear();
    byte_at_a_time = true;
    results = 0;
    Start(60, 60);
    Sale(12.30);
    Run(100);
    machine.Insert(2000);
    RunUntil([&] { return results > 0 && driver->State() == CashlogyState::Idle; });
    ASSERT_EQ(results, 1);
    ExpectLedger(2000, 770);
}

// After the cancel the driver must give back the 500 it found inside, so in and out are equal and
// nothing is kept.
TEST_F(CashlogyScenario, EscapeWithFiveInsertedGivesTheMoneyBack) {
    Sale(12.30);
    Run(100);
    machine.Insert(500);
    Run(300);
    driver->Cancel(operation);
    RunUntil([&] { return driver->State() == CashlogyState::Idle; });
    ASSERT_EQ(results, 1);
    EXPECT_EQ(result->code, CashResultCode::Cancelled);
    ExpectLedger(500, 500);
    EXPECT_EQ(Count("#P#500#"), 1);
}

TEST_F(CashlogyScenario, EscapeAsTheMachineDispensesIsIgnoredAndPaysOnce) {
    // The machine has paid the change by the time its reply is held, but the driver doesn't know
    // that yet. A cancel sent in this gap could lead to the money being paid a second time.
    machine.hold_reply_to = "#P#";
    Sale(12.30);
    Run(100);
    machine.Insert(2000);
    RunUntil([&] { return Count("#P#") > 0; });
    driver->Cancel(operation);
    Run(100);
    // Delivers the late answer, after which the sale must end as if nobody had pressed escape.
    Deliver(std::exchange(machine.held, std::string()));
    RunUntil([&] { return driver->State() == CashlogyState::Idle; });
    ASSERT_EQ(results, 1);
    EXPECT_EQ(result->code, CashResultCode::Done);
    ExpectLedger(2000, 770);
    EXPECT_EQ(Count("#!#"), 0);
}

TEST_F(CashlogyScenario, ShortChangeNamesWhatIsLeftToPayByHand) {
    // Of the 7.70 due, one dispense pays 5.00, so 2.70 is left for the operator to hand over. The
    // sale itself still counts as Done.
    machine.pay_limit = 500;
    Sale(12.30);
    Run(100);
    machine.Insert(2000);
    RunUntil([&] { return driver->State() == CashlogyState::Idle && results > 0; });
    ASSERT_EQ(results, 1);
    EXPECT_EQ(result->code, CashResultCode::Done);
    const std::vector<std::string> warnings = Warnings();
    EXPECT_TRUE(AnyContains(warnings, "Change Left to pay: " + std::string(FormatMoney(2.70).View())));
    ExpectLedger(2000, 500, 270);
}

TEST_F(CashlogyScenario, NoChangeGivesEverythingBackOnceAndAFailedGiveBackIsNamed) {
    // The machine answers a dispense with 0 paid. The driver then gives up the sale and tries once
    // to return the whole 20.00; when that pays nothing either, the sum is left to the operator,
    // which the ledger check takes as 2000 told.
    machine.pay_limit = 0;
    Sale(12.30);
    Run(100);
    machine.Insert(2000);
    RunUntil([&] { return driver->State() == CashlogyState::Idle && results > 0; }, 20000);
    ASSERT_EQ(results, 1);
    EXPECT_EQ(result->code, CashResultCode::Failed);
    // The change, then one give-back of everything; no third DISPENSE.
    EXPECT_EQ(Count("#P#770#"), 1);
    EXPECT_EQ(Count("#P#2000#"), 1);
    EXPECT_EQ(Count("#P#"), 2);
    const std::vector<std::string> warnings = Warnings();
    EXPECT_TRUE(AnyContains(warnings, "couldn't return all the money. Proceed with manual payment. Return: " +
                                          std::string(FormatMoney(20.00).View())));
    ExpectLedger(2000, 0, 2000);
}

TEST_F(CashlogyScenario, ACutLinkEndsOnceNamingTheAmountAndSendsNothingStale) {
    // A short time-out, so that the lost answer is noticed within the 5000 ms allowed below.
    Start(2, 60);
    Sale(12.30);
    Run(100);
    machine.Insert(500);
    Run(300);
    // Cut before the cancel, so that the cancel is lost on the line and its answer can't come.
    machine.silent = true;
    driver->Cancel(operation);
    RunUntil([&] { return results > 0; }, 5000);
    ASSERT_EQ(results, 1);
    EXPECT_EQ(result->code, CashResultCode::Failed);
    EXPECT_NE(result->message.View().find(FormatMoney(5.00).View()), std::string_view::npos)
        << result->message.CStr();
    // With the link back, the command count must stay still: nothing meant for the failed sale may
    // be sent late. POLL is at 60, which keeps the periodic error query out of this span.
    machine.silent = false;
    const size_t before = machine.commands.size();
    Run(2000);
    EXPECT_EQ(machine.commands.size(), before);
    EXPECT_EQ(results, 1);
    EXPECT_EQ(driver->State(), CashlogyState::Idle);
}

TEST_F(CashlogyScenario, ASaleThatTimesOutWithMoneyInNamesItAndStopsAcceptance) {
    Start(2, 60);
    Sale(12.30);
    Run(100);
    machine.Insert(1000);
    // The driver has to have read the 10.00 before the answers stop, or it could not name that
    // amount in its message.
    RunUntil([&] { return driver->Inserted() == 1000; });
    // Mute and not silent: the machine still hears the stop and the cancel, and so can be seen to
    // shut.
    machine.mute = true;
    RunUntil([&] { return results > 0; }, 5000);
    ASSERT_EQ(results, 1);
    EXPECT_EQ(result->code, CashResultCode::Failed);
    EXPECT_NE(result->message.View().find(FormatMoney(10.00).View()), std::string_view::npos)
        << result->message.CStr();
    Run(100);
    // The machine was told to stop accepting, then to cancel: the next guest's money stays out.
    ASSERT_GE(machine.commands.size(), 2u);
    EXPECT_EQ(machine.commands[machine.commands.size() - 2], "#J#");
    EXPECT_EQ(machine.commands.back(), "#!#");
    EXPECT_FALSE(machine.accepting);
    // Money pushed in now is refused, so the total taken in stays at 1000.
    machine.Insert(1000);
    EXPECT_EQ(machine.taken_in, 1000);
    EXPECT_EQ(driver->State(), CashlogyState::Idle);
}

TEST_F(CashlogyScenario, AfterARestartTheMoneyOfAnUnfinishedSaleIsPaidBackAndNotCountedIntoTheNext) {
    struct Case {
        const char* name;
        int32_t held;  // what the guest had put in when the till went down
        DeviceMoneyOutcome::Answer answer;
    };
    const Case cases[] = {
        {"20.00 inside", 2000, DeviceMoneyOutcome::Answer::Refused},
        {"nothing inside", 0, DeviceMoneyOutcome::Answer::Unknown},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        machine = SimulatedCashlogy();
        // Set by hand, because Insert ignores money while the machine isn't accepting; with
        // nothing held the slot stays shut.
        machine.accepting = c.held > 0;
        machine.Insert(c.held);
        // The new driver meets a machine that already has the guest's money inside, as after a
        // restart of the till.
        Start(60, 60);
        DeviceMoneyRecord record;
        record.kind = DeviceMoneyKind::CashSale;
        record.amount = 12.30;
        std::optional<DeviceMoneyOutcome> outcome;
        ASSERT_TRUE(driver->SettleDeviceMoney(record, [&](const DeviceMoneyOutcome& o) { outcome = o; }));
        // A sale asked meanwhile is answered busy: it cannot count the stale money.
        Sale(1.00);
        // Checked before the clock runs: the busy answer has to come from within the Sale call.
        ASSERT_EQ(results, 1);
        EXPECT_EQ(result->message.View(), "Cashlogy is busy with another operation!");
        RunUntil([&] { return outcome.has_value(); });
        ASSERT_TRUE(outcome);
        // Money found inside shows that the sale didn't finish, so it is paid back and the answer
        // is Refused, with 20.00 both taken and returned. An empty machine proves neither outcome,
        // hence Unknown.
        EXPECT_EQ(outcome->answer, c.answer) << outcome->text.CStr();
        EXPECT_DOUBLE_EQ(outcome->taken, c.held * 0.01);
        EXPECT_DOUBLE_EQ(outcome->returned, c.held * 0.01);
        EXPECT_EQ(machine.given_out, c.held);
        EXPECT_FALSE(machine.accepting);
        EXPECT_EQ(driver->State(), CashlogyState::Idle);
        results = 0;
    }
}

TEST_F(CashlogyScenario, ABusyMachineTimesOutFromTheFirstSend) {
    Start(2, 60);
    Sale(12.30);
    // The simulated machine is left out here, and whatever the driver sends is answered as busy.
    // If each repeat started the time-out anew, the sale would go on for ever and results would
    // stay at 0.
    for (int i = 0; i < 2000 && results == 0; ++i) {
        rig->Poll(1);
        if (!rig->TakeSent().empty()) rig->Answer("#ER:BUSY#");
    }
    ASSERT_EQ(results, 1);
    EXPECT_EQ(result->code, CashResultCode::Failed);
    EXPECT_EQ(driver->State(), CashlogyState::Idle);
}

// For a payout the sum appears as the result's change. The second one asks for 30.00 with a limit
// of 20.00 per dispense, so 10.00 is left to the operator and the machine has given out 770 + 2000
// in total.
TEST_F(CashlogyScenario, ARefundPaysOutOnceAndAPartialOneNamesTheRest) {
    Payment(7.70);
    RunUntil([&] { return results > 0; });
    ASSERT_EQ(results, 1);
    EXPECT_EQ(result->code, CashResultCode::Done);
    EXPECT_DOUBLE_EQ(result->change, 7.70);
    EXPECT_EQ(machine.given_out, 770);
    machine.pay_limit = 2000;
    Payment(30.00);
    RunUntil([&] { return results > 1; });
    EXPECT_EQ(result->code, CashResultCode::Done);
    EXPECT_TRUE(AnyContains(Warnings(), "Change Left to pay: " + std::string(FormatMoney(10.00).View())));
    EXPECT_EQ(machine.given_out, 770 + 2000);
}

TEST_F(CashlogyScenario, ABusyDriverAnswersAtOnceAndAForeignCancelSendsNothing) {
    Payment(7.70);
    std::optional<CashResult> busy;
    // Called on the driver directly, to use a number and a callback apart from the fixture's own.
    // No clock runs between the payment and this sale, so the answer must be immediate.
    driver->Sale(99, 0, 5.00, [&](const CashResult& r) { busy = r; });
    ASSERT_TRUE(busy);
    EXPECT_EQ(busy->message.View(), "Cashlogy is busy with another operation!");
    const size_t sent = machine.commands.size();
    // 98 isn't the number of the payment under way. The payment may still send its own command in
    // the next few milliseconds, hence the allowance of one, but no cancel may go out.
    driver->Cancel(98);
    Run(4);
    EXPECT_LE(machine.commands.size(), sent + 1);
    EXPECT_EQ(Count("#!#"), 0);
}

TEST_F(CashlogyScenario, AnErrorQueryWaitsForTheDispenseAndThenShowsEachCode) {
    // A POLL of 1 makes the periodic error query fall due within the run, while the dispense is
    // still unanswered.
    Start(60, 1);
    machine.hold_reply_to = "#P#";
    Sale(12.30);
    Run(100);
    machine.Insert(2000);
    RunUntil([&] { return Count("#P#") > 0; });
    // Set after the dispense has gone out, so that the errors belong to the time of waiting.
    machine.error_codes = {"12", "7"};
    Run(1500);
    // No error query while the dispense is out.
    EXPECT_EQ(Count("#?#"), 0);
    // The dispense's answer has to be matched with the dispense before any query goes out; a query
    // mixed in could have its reply read as the sum paid.
    Deliver(std::exchange(machine.held, std::string()));
    machine.hold_reply_to.clear();
    RunUntil([&] { return results > 0; });
    EXPECT_EQ(result->code, CashResultCode::Done);
    ExpectLedger(2000, 770);
    // Then the query finds the codes: a cancel, and one window per code.
    screens->error = [](CashlogyMachine& m) { m.CloseErrorWindow(); };
    // The general query returns both codes, then each is asked about by itself; the last of them
    // and the return to Idle mark the end.
    RunUntil([&] { return Count("#?#7#") > 0 && driver->State() == CashlogyState::Idle; }, 5000);
    EXPECT_EQ(Count("#?#12#"), 1);
    EXPECT_EQ(Count("#?#7#"), 1);
    EXPECT_EQ(std::count(screens->opened.begin(), screens->opened.end(), "error"), 2);
    EXPECT_EQ(driver->VideoFile().View(), "files/cashlogy_videos.otar@63_Stacker_Collect.mq");
    // Handling the errors sent no second dispense: the change was paid once.
    EXPECT_EQ(machine.given_out, 770);
}

TEST_F(CashlogyScenario, ASaleStartedWhileTheErrorQueryIsAnsweredReadsItsOwnReplies) {
    Start(60, 1);
    // Leaves the periodic query unanswered, so the sale starts while a reply to an earlier command
    // is still owed.
    machine.hold_reply_to = "#?#";
    RunUntil([&] { return Count("#?#") > 0; }, 3000);
    ASSERT_EQ(Count("#?#"), 1);
    Sale(12.30);
    Run(20);
    // The sale's first command has gone out, and its reply is now waiting behind the query's,
    // since the machine answers in order.
    ASSERT_EQ(Count("#B#"), 1);
    // The query's answer comes first, then the acceptance's.
    machine.hold_reply_to.clear();
    // Both replies arrive together. The driver must give the first to the query; taken as the
    // acceptance's answer, it would put each later reply one command out of step.
    Deliver(std::exchange(machine.held, std::string()));
    Run(100);
    machine.Insert(2000);
    RunUntil([&] { return results > 0 && driver->State() == CashlogyState::Idle; });
    ASSERT_EQ(results, 1);
    EXPECT_EQ(result->code, CashResultCode::Done);
    ExpectLedger(2000, 770);
}

TEST_F(CashlogyScenario, MaintenanceResetsTheCounterOnlyOnReset) {
    // The dialog closed by a time-out under it: the counter stays.
    Start(1, 1);
    // The script holds the dialog open on a dead line until the driver's time-out closes it, which
    // is what ends the loop.
    screens->maintenance = [this](CashlogyMachine& m) {
        machine.silent = true;
        while (m.DialogOpen()) Run(10);
    };
    // At 0 the maintenance command reads the counter and doesn't reset it.
    driver->SetResetCounter(0);
    driver->SetState(CashlogyState::Maintenance);
    RunUntil([&] { return driver->State() == CashlogyState::Idle; }, 10000);
    // A dialog that ends by time-out must not be taken for a press on reset.
    EXPECT_EQ(Count("#W#1#"), 0);
    EXPECT_EQ(machine.cycles, 4321);
    // Reset sets it back (once the error query the silent machine lost is past its time-out).
    machine.silent = false;
    Run(1500);
    // The lost query was forgotten and the periodic query goes on.
    RunUntil([&] { return Count("#?#") > 0; }, 3000);
    // The query lost on the silent line isn't in the machine's list, so one found here was sent
    // after the link came back.
    EXPECT_GE(Count("#?#"), 1);
    Run(200);
    // This time the script presses reset, which is what sends the command with argument 1 and
    // brings the counter from 4321 to 50000.
    screens->maintenance = [](CashlogyMachine& m) { m.ResetMaintenanceCounter(); };
    driver->SetResetCounter(0);
    driver->SetState(CashlogyState::Maintenance);
    RunUntil([&] { return driver->State() == CashlogyState::Idle; });
    EXPECT_EQ(Count("#W#1#"), 1);
    EXPECT_EQ(machine.cycles, 50000);
    EXPECT_TRUE(AnyContains(Warnings(), "Reset complete!"));
}

// The counts set in the dialog become one command with the coins before the semicolon and the
// notes after it: three of 100 and two of 1000, 2300 in all.
TEST_F(CashlogyScenario, WithdrawalSendsTheChosenCountsLargestFirst) {
    screens->denominations = [](CashlogyMachine& m) {
        DenominationList chosen = CashlogyDenominationChoices(m);
        for (Denomination& row : chosen.Rows()) {
            if (row.cents == 1000) row.count = 2;
            if (row.cents == 100) row.count = 3;
        }
        m.ChooseDenominations(chosen);
    };
    int page = 1;
    // The arguments after the driver are the menu entry, the access check, which allows everything
    // here, the chooser of the inventory mode, not needed for this entry, and the menu page.
    ASSERT_TRUE(PressCashlogyMenu(
        *driver, 10, [](int) { return true; }, {}, page));
    RunUntil([&] { return driver->State() == CashlogyState::Idle; });
    EXPECT_EQ(Count("#U#100:3;1000:2#0#0#0#"), 1);
    EXPECT_EQ(machine.given_out, 2300);
    EXPECT_TRUE(AnyContains(Warnings(), "Withdrawal Complete!"));
    // The choices offer what the machine holds, and nothing it does not.
    driver->ClearInventory(CashlogyInventoryMode::Dispensable);
    const DenominationList none = CashlogyDenominationChoices(*driver);
    // The rows stay when the inventory is empty; their level of 0 is what shows that there is
    // nothing to take.
    EXPECT_EQ(none.Rows().size(), 11u);
    EXPECT_EQ(none.Rows()[0].level, 0);
}

TEST_F(CashlogyScenario, AnExchangeTakesTheAmountInAndPaysItOutInThePieces) {
    screens->denominations = [](CashlogyMachine& m) {
        DenominationList chosen = CashlogyDenominationChoices(m);
        for (Denomination& row : chosen.Rows())
            if (row.cents == 500) row.count = 2;
        m.ChooseDenominations(chosen);
    };
    screens->exchange = [this](CashlogyMachine& m) {
        // Exactly the target goes in, so the dialog's loop ends on the amount and the exchange can
        // go on to pay.
        machine.Insert(1000);
        while (m.DialogOpen() && m.Inserted() < m.WithdrawalTarget()) Run(10);
    };
    int page = 1;
    ASSERT_TRUE(PressCashlogyMenu(
        *driver, 11, [](int) { return true; }, {}, page));
    RunUntil([&] { return driver->State() == CashlogyState::Idle; });
    // Acceptance is stopped once, which takes the money as the machine's own, and the pieces are
    // then paid out.
    EXPECT_EQ(Count("#J#"), 1);
    EXPECT_EQ(Count(";500:2#"), 0);
    // With no coins chosen the list starts with the semicolon. In and out are both 1000, so the
    // exchange leaves the machine's total unchanged.
    EXPECT_EQ(Count("#U#;500:2#0#0#0#"), 1);
    EXPECT_EQ(machine.taken_in, 1000);
    EXPECT_EQ(machine.given_out, 1000);
    EXPECT_TRUE(AnyContains(Warnings(), "Exchange Complete!"));
}

TEST_F(CashlogyScenario, EndDayPaysOutTheSurplusOverTheFund) {
    // 4 times 2000 plus 5 times 1000 is 13000; over a fund of 100.00, or 10000 cents, the surplus
    // is 3000.
    machine.dispensable = {{2000, 4}, {1000, 5}};  // 130.00
    int page = 1;
    // Without a fund file everything is surplus; with 100 only 30.00 is.
    ASSERT_TRUE(WriteCashlogyFund(100));
    EXPECT_DOUBLE_EQ(ReadCashlogyFund(), 100);
    // The fund is stored as plain text with six decimals, in currency units and not in cents.
    EXPECT_EQ(TempFolder::Read("files/cashlogy_fund.cfg"), "100.000000");
    ASSERT_TRUE(PressCashlogyMenu(
        *driver, 13, [](int) { return true; }, {}, page));
    RunUntil([&] { return driver->State() == CashlogyState::Idle; });
    EXPECT_EQ(Count("#P#3000#"), 1);
    EXPECT_EQ(machine.given_out, 3000);
    EXPECT_EQ(std::count(screens->opened.begin(), screens->opened.end(), "end day"), 1);
    // A fund the machine holds exactly is already levelled; below it a replenish is offered.
    machine.dispensable = {{2000, 5}};
    // The operator declines the offer, so no replenishing starts and the third run must end
    // without moving money.
    screens->confirm_answer = false;
    ASSERT_TRUE(PressCashlogyMenu(
        *driver, 13, [](int) { return true; }, {}, page));
    RunUntil([&] { return driver->State() == CashlogyState::Idle; });
    EXPECT_TRUE(AnyContains(Warnings(), "Fund is already leveled"));
    // 8000 against a fund of 10000 is the case below the fund, where a question takes the place of
    // a payout.
    machine.dispensable = {{2000, 4}};
    ASSERT_TRUE(PressCashlogyMenu(
        *driver, 13, [](int) { return true; }, {}, page));
    RunUntil([&] { return driver->State() == CashlogyState::Idle; });
    EXPECT_TRUE(screens->opened.back().starts_with("confirm Inventory is lower than the defined fund"));
    // Still the 3000 of the first run: neither the exact fund nor the missing 20.00 led to a
    // dispense.
    EXPECT_EQ(machine.given_out, 3000);
}

// Three pieces of 500 set a target of 1500, but 2000 goes in. The exchange is dropped: one cancel,
// no payout in pieces, and the full 2000 returned instead of just the 500 too much.
TEST_F(CashlogyScenario, AnExchangeOverpaidGivesTheMoneyBack) {
    screens->denominations = [](CashlogyMachine& m) {
        DenominationList chosen = CashlogyDenominationChoices(m);
        for (Denomination& row : chosen.Rows())
            if (row.cents == 500) row.count = 3;
        m.ChooseDenominations(chosen);
    };
    screens->exchange = [this](CashlogyMachine& m) {
        machine.Insert(2000);
        while (m.DialogOpen() && m.Inserted() < m.WithdrawalTarget()) Run(10);
    };
    int page = 1;
    ASSERT_TRUE(PressCashlogyMenu(
        *driver, 11, [](int) { return true; }, {}, page));
    RunUntil([&] { return driver->State() == CashlogyState::Idle; });
    EXPECT_TRUE(AnyContains(Warnings(), "Inserted more money than defined! Aborting operation..."));
    EXPECT_EQ(Count("#!#"), 1);
    EXPECT_EQ(Count("#U#"), 0);
    EXPECT_EQ(machine.taken_in, 2000);
    EXPECT_EQ(machine.given_out, 2000);
}

TEST_F(CashlogyScenario, EndDayBelowTheFundReplenishesAndCountsAgain) {
    machine.dispensable = {{2000, 4}};  // 80.00
    ASSERT_TRUE(WriteCashlogyFund(100));
    // The note has to be added to the stock by hand, as Insert moves just the ledger; without it
    // the second count would again come to 8000.
    screens->replenish = [this](CashlogyMachine& m) {
        machine.Insert(2000);
        machine.dispensable[2000] += 1;
        m.FinishReplenish();
    };
    int page = 1;
    ASSERT_TRUE(PressCashlogyMenu(
        *driver, 13, [](int) { return true; }, {}, page));
    RunUntil([&] { return driver->State() == CashlogyState::Idle; });
    const std::vector<std::string> warnings = Warnings();
    EXPECT_TRUE(AnyContains(warnings, "Amount replenished: " + std::string(FormatMoney(20.00).View())));
    EXPECT_TRUE(AnyContains(warnings, "Fund is already leveled"));
    // One inventory finds the 20.00 missing, and one after the replenishing finds 10000, equal to
    // the fund, so nothing is paid out.
    EXPECT_EQ(Count("#Y#"), 2);
    EXPECT_EQ(Count("#J#"), 1);
    EXPECT_EQ(machine.given_out, 0);
}

// The replenish dialog's Cancel while the amount is being read waits for that reading's reply, so
// that the give-back reads what really went in.
TEST_F(CashlogyScenario, AReplenishCancelledWhileTheAmountIsReadGivesEverythingBack) {
    screens->replenish = [this](CashlogyMachine& m) {
        machine.Insert(500);
        // Keeps the answer to the next reading of the amount back, so that the cancel falls
        // between question and answer.
        machine.hold_reply_to = "#Q#";
        // Readings may have been made already, so the loop waits for the count to rise above this
        // value and not just for any reading.
        const int asked = Count("#Q#");
        while (Count("#Q#") == asked) Run(2);
        m.CancelOperation();
        machine.hold_reply_to.clear();
        // Released after the cancel was asked for. If the driver didn't wait for this answer, it
        // could take it for the cancel's own and miss the 500 inside.
        Deliver(std::exchange(machine.held, std::string()));
    };
    driver->StartReplenish();
    RunUntil([&] { return driver->State() == CashlogyState::Idle; });
    EXPECT_EQ(Count("#!#"), 1);
    EXPECT_EQ(Count("#P#500#"), 1);
    EXPECT_EQ(machine.taken_in, 500);
    EXPECT_EQ(machine.given_out, 500);
}

TEST_F(CashlogyScenario, EndDayWithoutAFundPaysOutEverything) {
    machine.dispensable = {{2000, 4}, {1000, 5}};
    int page = 1;
    ASSERT_TRUE(PressCashlogyMenu(
        *driver, 13, [](int) { return true; }, {}, page));
    RunUntil([&] { return driver->State() == CashlogyState::Idle; });
    // Each test starts in an empty folder, so there is no fund file and the whole 13000 is
    // surplus.
    EXPECT_EQ(Count("#P#13000#"), 1);
}

// The access check is called with the number of the right that an entry needs. Entry 2 is refused
// without 810 and entry 4 without 804, each without starting anything on the machine.
TEST_F(CashlogyScenario, MenuAccessIsCheckedAndAPageWithoutItStaysOnManagement) {
    int page = 1;
    EXPECT_FALSE(PressCashlogyMenu(
        *driver, 2, [](int access) { return access != 810; }, {}, page));
    // The refused entry would lead to another page; the page variable must not have moved.
    EXPECT_EQ(page, 1);
    EXPECT_TRUE(AnyContains(Warnings(), "User has no access to execute this function!"));
    EXPECT_FALSE(PressCashlogyMenu(
        *driver, 4, [](int access) { return access != 804; }, {}, page));
    EXPECT_EQ(driver->State(), CashlogyState::Idle);
    // An inventory cancelled in the mode chooser starts nothing.
    EXPECT_TRUE(PressCashlogyMenu(
        *driver, 8, [](int) { return true; }, [] { return std::optional<int>(); }, page));
    // A chooser that returns no value means cancelled: the press was accepted, but no inventory
    // begins.
    EXPECT_EQ(driver->State(), CashlogyState::Idle);
    EXPECT_TRUE(PressCashlogyMenu(
        *driver, 8, [](int) { return true; }, [] { return std::optional<int>(1); }, page));
    RunUntil([&] { return driver->State() == CashlogyState::Idle; });
    // The notes and coins from 2000 down to 50 make 14500, ten pieces of 20 another 200 and ten of
    // 10 another 100; the stacker's 5000 counts in this mode too.
    EXPECT_EQ(driver->TotalInventoryCents(), 14500 + 200 + 100 + 5000);
}

TEST_F(CashlogyScenario, TheInventoryPrintoutListsEveryPieceAndTheTotals) {
    // Emptied first, so that the figures printed must come from the reading that follows.
    driver->ClearInventory(CashlogyInventoryMode::Total);
    driver->SetState(CashlogyState::Inventory);
    RunUntil([&] { return driver->State() == CashlogyState::Idle; });
    // The window has closed: the inventory stays as read until the next one.
    PrintJob job;
    BuildCashlogyInventoryPrintout(*driver, "Total Inventory", job);
    XmlNode lines("lines");
    // Turns the job into plain lines, which lets the test search the printout as text.
    job.ToTextLines(lines);
    std::string text;
    for (const auto& line : lines.Children()) text += std::string(line->Text().View()) + "\n";
    EXPECT_NE(text.find("Total Inventory"), std::string::npos);
    EXPECT_NE(text.find("Printed "), std::string::npos);
    // Day before month, four-digit year, hours and minutes.
    rig->clock.realtime_ns = 1740992700 * int64_t{1000000000};
    rig->clock.utc_offset_seconds = 0;
    PrintJob heading;
    PrintCashlogyHeader(heading, "Total Inventory");
    XmlNode heading_lines("lines");
    heading.ToTextLines(heading_lines);
    std::string heading_text;
    for (const auto& line : heading_lines.Children()) heading_text += std::string(line->Text().View()) + "\n";
    EXPECT_NE(heading_text.find("Printed 03/03/2025, 09:05"), std::string::npos) << heading_text;
    // The single 5000 piece lies in the stacker, so its amount in the text shows that stacked
    // money is printed as well.
    EXPECT_NE(text.find(std::string(FormatMoney(50.00).View())), std::string::npos);
}

// The help videos come from the content server through the web-request plug-in, which here prints
// the status and the body the test gives it and records its arguments.
class CashlogyVideos : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_NE(getcwd(previous_, sizeof previous_), nullptr);
        ASSERT_EQ(chdir(folder_.Path().c_str()), 0);
        mkdir("files", 0755);
        WritePlugInFolder(
            folder_, "obrowser",
            "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" + folder_ / "args" +
                "\"\nprintf '<?xml version=\"1.0\"?><r><header><HTTP-code>%s</HTTP-code></header>"
                "<body><content>' \"$(cat " +
                folder_ / "status" + ")\"\ncat " + folder_ / "body" + "\nprintf '</content></body></r>'\n");
        ProgramSettings.Set("CashlogyVideoServer", "videos.test:25080");
    }
    void TearDown() override {
        // The setting is global to the process and would otherwise reach tests that run later.
        ProgramSettings.Set("CashlogyVideoServer", nullptr);
        ASSERT_EQ(chdir(previous_), 0);
    }
    // The script reads these files when it is run, so this has to be called before the download it
    // is meant for.
    void Serve(const std::string& status, const std::string& body) {
        TempFolder::Write(folder_ / "status", status);
        TempFolder::Write(folder_ / "body", body);
    }

    TempFolder folder_;
    char previous_[4096] = {};
};

TEST_F(CashlogyVideos, OnlyAGroupFileIsSavedAsTheArchiveAndAPresentOneIsNotFetched) {
    Serve("404", "gone");
    EXPECT_EQ(DownloadCashlogyVideos(), VideoDownload::Failed);
    // The full argument list is compared, so a changed option, time-out or address shows up here.
    EXPECT_EQ(TempFolder::Read(folder_ / "args"),
              "-s\n--sml\n--ignore-mime-settings\n--timeout\n10000\nhttp://videos.test:25080/videos/"
              "cashlogy_videos.otar\n");
    // A 2xx body that is no group file would stand in for the videos for good.
    Serve("200", "");
    EXPECT_EQ(DownloadCashlogyVideos(), VideoDownload::Failed);
    Serve("200", "<html>moved</html>");
    EXPECT_EQ(DownloadCashlogyVideos(), VideoDownload::Failed);
    // Read returns this text for an absent file: none of the three failed attempts may leave
    // anything behind, since a file at this path would count as present from then on.
    EXPECT_EQ(TempFolder::Read(folder_ / "files/cashlogy_videos.otar"), "<missing>");
    const std::string archive = "Z\xCA\xC2:    member bytes";
    Serve("200", archive);
    EXPECT_EQ(DownloadCashlogyVideos(), VideoDownload::Saved);
    // Saved byte for byte, including the bytes outside the ASCII range.
    EXPECT_EQ(TempFolder::Read(folder_ / "files/cashlogy_videos.otar"), archive);
    // Removes the trace of the earlier runs, so that the file would exist again if the plug-in
    // were started once more.
    unlink((folder_ / "args").c_str());
    EXPECT_EQ(DownloadCashlogyVideos(), VideoDownload::Present);
    // Still absent: with the archive in place the download returns before any request is made.
    EXPECT_EQ(TempFolder::Read(folder_ / "args"), "<missing>");
}

}  // namespace
