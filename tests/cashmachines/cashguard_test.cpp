// The serial CashGuard driver against a simulated machine that keeps a ledger of the money it
// takes in and gives out. Every scenario ends with the ledger equal to the result the caller got.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <optional>
#include <string>

#include "cashmachines/base/cash_machine.h"
#include "cashmachines/base/denominations.h"
#include "cashmachines/cashguard/cashguard_driver.h"
#include "cashmachines/cashguard/cashguard_messages.h"
#include "cashmachines/cashguard/cashguard_transactions.h"
#include "foundation/format/money.h"
#include "foundation/json/json_value.h"
#include "sales/payment/device_money.h"
#include "sales/payment/device_money_table.h"
#include "support/device_rig.h"
#include "support/fake_clock.h"
#include "support/log_capture.h"
#include "support/site_tables.h"

namespace {

constexpr char kStx = 0x02, kEtx = 0x03, kEot = 0x04, kEnq = 0x05, kAck = 0x06, kNak = 0x15;

// A CashGuard as the driver sees it on the line: it answers the driver's frames, takes its turn to
// send status and payout messages, and counts every cent in and out.
class SimulatedCashGuard {
  public:
    int64_t taken_in = 0;
    int64_t given_out = 0;
    int32_t inserted = 0;
    bool open = false;
    int32_t change_stock = 1000000;  // cents it can pay out
    bool silent = false;             // a cut link: nothing is read or answered
    bool byte_at_a_time = false;
    std::vector<std::string> commands;

    void Insert(int32_t cents) {
        inserted += cents;
        taken_in += cents;
        Status();
    }

    // The driver's next bid for the line crosses a status bid of the machine: the machine's ENQ
    // is on its way before it reads the driver's.
    void CrossNextBid() { cross_next_bid_ = true; }

    // The driver's bytes in; the machine's answer out.
    std::string Exchange(const std::string& from_driver) {
        if (silent) {
            // A cut line: what either side was in the middle of is lost, so turns start afresh.
            awaiting_grant_ = turn_ = driver_turn_ = in_frame_ = after_etx_ = false;
            return "";
        }
        std::string out;
        // The machine reports its status on its own every half second.
        if (++calls_ % 250 == 0 && outbox_.empty()) Status();
        if (cross_next_bid_ && from_driver.find(kEnq) != std::string::npos) {
            cross_next_bid_ = false;
            Status();
            Bid(out);
        }
        for (char c : from_driver) Feed(c, out);
        Bid(out);
        // A bid that went unanswered is made again, as the machine does every 200 ms.
        if (awaiting_grant_ && out.empty() && from_driver.empty() && ++unanswered_ % 100 == 0) out += kEnq;
        return out;
    }

  private:
    void Status() { outbox_.push_back(Format("a%08d0%d", inserted, open ? 1 : 0)); }
    // It bids for the line only when neither side holds it.
    void Bid(std::string& out) {
        if (!turn_ && !driver_turn_ && !outbox_.empty() && !awaiting_grant_) {
            out += kEnq;
            awaiting_grant_ = true;
        }
    }
    static std::string Format(const char* format, int a, int b = 0) {
        char text[32];
        std::snprintf(text, sizeof text, format, a, b);
        return text;
    }
    static std::string Frame(const std::string& message) {
        std::string frame(1, kStx);
        frame += message;
        frame += kEtx;
        char check = kEtx;
        for (char c : message) check ^= c;
        frame += check;
        return frame;
    }

    void Handle(const std::string& command) {
        commands.push_back(command);
        switch (command[0]) {
            case 'A':
                open = true;
                Status();
                break;
            case 'B':
                open = false;
                Status();
                break;
            case 'D': {
                const int32_t change = std::stoi(command.substr(1, 8));
                outbox_.push_back(Format("c%08d00", change <= change_stock ? 0 : 1));
                break;
            }
            case 'F': {
                const int32_t change = std::stoi(command.substr(1, 8));
                given_out += change;
                change_stock -= change;
                inserted = 0;
                outbox_.push_back(Format("c%08d10", 0));
                Status();
                break;
            }
            case 'E':
                if (command == "E4") {
                    given_out += inserted;
                    inserted = 0;
                }
                Status();
                break;
        }
    }

    void Feed(char c, std::string& out) {
        if (awaiting_grant_) {
            // The driver's own end of turn may come before its answer to the bid.
            if (c == kAck) {
                awaiting_grant_ = false;
                turn_ = true;
                out += Frame(outbox_.front());
            } else if (c == kNak) {
                awaiting_grant_ = false;  // refused: the driver bids itself next
            } else if (c == kEnq) {
                // The bids crossed: the driver backs off and grants the next ENQ, so bid again.
                out += kEnq;
            }
            return;
        }
        if (turn_) {
            if (c == kAck) {
                outbox_.pop_front();
                if (!outbox_.empty()) {
                    out += Frame(outbox_.front());
                } else {
                    out += kEot;
                    turn_ = false;
                }
            }
            return;
        }
        if (in_frame_) {
            if (after_etx_) {
                in_frame_ = after_etx_ = false;
                out += kAck;
                Handle(frame_);
            } else if (c == kEtx) {
                after_etx_ = true;
            } else {
                frame_ += c;
            }
            return;
        }
        if (c == kEnq) {
            out += kAck;
            driver_turn_ = true;
        }
        if (c == kEot) driver_turn_ = false;
        if (c == kStx) {
            in_frame_ = true;
            frame_.clear();
        }
    }

    std::deque<std::string> outbox_;
    int calls_ = 0;
    int unanswered_ = 0;
    bool cross_next_bid_ = false;
    bool awaiting_grant_ = false;
    bool turn_ = false;
    bool driver_turn_ = false;
    bool in_frame_ = false;
    bool after_etx_ = false;
    std::string frame_;
};

class CashGuardScenario : public ::testing::Test {
  protected:
    void SetUp() override {
        Mount();
        // The machine is opened at start-up, as it is long before the first sale.
        Run(300);
        EXPECT_TRUE(machine.open);
    }

    void Mount() {
        DeviceConfig config;
        config.SetInt("TIME_OUT", 10);
        config.SetInt("ALWAYS_LOGGED_IN", 1);
        driver = &rig.MountChild(std::make_unique<CashGuardDriver>(), config, CashGuardDriver::kTypeId);
        driver->SetHeadless([](const String&) { return false; });
    }

    // Runs the line for ms of clock, moving bytes both ways every 2 ms.
    void Run(int ms) {
        for (int t = 0; t < ms; t += 2) {
            rig.Poll(1);
            const std::string answer = machine.Exchange(rig.TakeSent());
            if (machine.byte_at_a_time) {
                for (char c : answer) {
                    rig.Answer(std::string(1, c));
                    rig.Poll(1);
                    const std::string more = machine.Exchange(rig.TakeSent());
                    if (!more.empty()) rig.Answer(more);
                }
            } else if (!answer.empty()) {
                rig.Answer(answer);
            }
        }
    }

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

    DeviceRig rig;
    CashGuardDriver* driver = nullptr;
    SimulatedCashGuard machine;
    int operation = 0;
    int results = 0;
    std::optional<CashResult> result;
};

// The machine's ledger equals what the caller was told, once per operation.
void ExpectLedger(const SimulatedCashGuard& machine, const CashResult& result, int64_t in, int64_t out) {
    EXPECT_EQ(machine.taken_in, in);
    EXPECT_EQ(machine.given_out, out);
    if (result.code == CashResultCode::Done) {
        EXPECT_EQ(CashCents(result.paid) - CashCents(result.change), in - out);
    }
}

TEST(CashMachineBase, CentsTruncateAfterASmallNudgeAndOperationNamesEndInUnknown) {
    EXPECT_EQ(CashCents(12.345), 1234);
    EXPECT_EQ(CashCents(7.70), 770);
    EXPECT_EQ(CashCents(0.29), 29);
    EXPECT_EQ(CashOperationName(9).View(), "End Day");
    EXPECT_EQ(CashOperationName(16).View(), "Unknown");
    EXPECT_EQ(CashOperationName(-1).View(), "Unknown");
}

TEST(CashMachineBase, AWebAnswersAmountIsWholeCentsAsTextOrANumberThatFits) {
    const std::optional<JsonValue> answer = JsonValue::Parse(
        R"({"text": "1250", "number": 1250, "negative": -300, "negative_text": "-300", "decimal": 12.5,)"
        R"( "spelled": "12,50", "too_large": 4294967296, "empty": "", "flag": true})");
    ASSERT_TRUE(answer);
    struct Case {
        const char* name;
        bool allow_negative;
        std::optional<int32_t> cents;
    };
    const Case cases[] = {
        {"text", false, 1250},    {"number", false, 1250},       {"negative", false, std::nullopt},
        {"negative", true, -300}, {"negative_text", true, -300}, {"negative_text", false, std::nullopt},
        {"decimal", false, {}},   {"spelled", false, {}},        {"too_large", false, {}},
        {"empty", false, {}},     {"flag", false, {}},           {"missing", false, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MemberCents(*answer, c.name, c.allow_negative), c.cents)
            << c.name << " " << c.allow_negative;
}

TEST(CashMachineBase, ASecondRequestIsAnsweredBusyAndACancelAfterMoneyMovedIsRefused) {
    CashMachineTexts texts{"SafePay is busy with another operation", "no reply", "cancelled", "failed"};
    CashRequestSlot slot(texts);
    int first = 0;
    std::optional<CashResult> busy;
    EXPECT_TRUE(slot.Accept({CashRequestKind::Sale, 1, 1230, 7, [&](const CashResult&) { ++first; }}));
    EXPECT_FALSE(slot.Accept({CashRequestKind::Sale, 2, 500, 8, [&](const CashResult& r) { busy = r; }}));
    ASSERT_TRUE(busy);
    EXPECT_EQ(busy->code, CashResultCode::Failed);
    EXPECT_EQ(busy->message.View(), "SafePay is busy with another operation");
    EXPECT_FALSE(slot.MayCancel(8));
    EXPECT_TRUE(slot.MayCancel(7));
    slot.MarkMoneyMoved();
    EXPECT_FALSE(slot.MayCancel(7));
    slot.SetHeldCents(500);
    slot.FinishNoReply();
    slot.FinishNoReply();
    EXPECT_EQ(first, 1);
    EXPECT_FALSE(slot.Busy());
}

TEST(CashMachineBase, MixTextsListCoinsThenNotesInTheAskedOrder) {
    DenominationList list;
    list.Add({DenominationKind::Note, 500, 3});
    list.Add({DenominationKind::Coin, 200, 1});
    list.Add({DenominationKind::Coin, 50, 2});
    list.Add({DenominationKind::Coin, 100, 0});
    EXPECT_EQ(list.MixText(MixOrder::Ascending).View(), "50:2,200:1;500:3");
    EXPECT_EQ(list.MixText(MixOrder::Descending).View(), "200:1,50:2;500:3");
    DenominationList notes;
    notes.Add({DenominationKind::Note, 500, 1});
    EXPECT_EQ(notes.MixText(MixOrder::Ascending).View(), ";500:1");
    EXPECT_EQ(list.TotalCents(), 50 * 2 + 200 + 1500);
}

TEST(CashGuardMessageFields, BlanksLettersAndShortMessagesReadAsTheMachineMeansThem) {
    EXPECT_EQ(CashGuardField("a00002000 1", 1, 8), 2000);
    EXPECT_EQ(CashGuardField("a00002000 1", 9, 1), -1);
    EXPECT_EQ(CashGuardField("a00002000 1", 10, 1), 1);
    EXPECT_EQ(CashGuardField("a0000x000", 1, 8), -1);
    EXPECT_EQ(CashGuardField("a0001", 9, 1), 0);
}

TEST(CashGuardTexts, ErrorCodesReadAsDecimalAndLevelTextsUseTheWords) {
    EXPECT_NE(
        CashGuardErrorText(String("JAM ERROR CODE CG 08")).View().find("Error code: 08\nFault in length"),
        std::string_view::npos);
    EXPECT_NE(CashGuardErrorText(String("X ERROR CODE CG 62")).View().find("Maximum payout limit exceeded."),
              std::string_view::npos);
    EXPECT_EQ(CashGuardErrorText(String("PAPER OUT")).View(), "PAPER OUT");
    CashGuardSettings settings;
    const LevelWarning low = ParseLevelText(String("3 50,00 LEFT"), settings);
    EXPECT_EQ(low.kind, LevelWarning::Kind::Low);
    EXPECT_EQ(low.left, 3);
    EXPECT_DOUBLE_EQ(low.value, 50.0);
    const LevelWarning full = ParseLevelText(String("20,00 FULL"), settings);
    EXPECT_EQ(full.kind, LevelWarning::Kind::Full);
    EXPECT_NE(full.text.View().find("High (FULL)"), std::string_view::npos);
}

TEST(CashGuardLine, APayoutCheckGoesOutInItsFrameAndACheckByteOfEotIsNotAnEndOfTurn) {
    DeviceRig rig;
    DeviceConfig config;
    auto& driver = rig.MountChild(std::make_unique<CashGuardDriver>(), config, CashGuardDriver::kTypeId);
    driver.SetHeadless({});
    // The open command first: ENQ, granted, its frame acknowledged, end of turn.
    std::string bid;
    for (int i = 0; i < 200 && bid.empty(); ++i) {
        rig.Poll(1);
        bid = rig.TakeSent();
    }
    EXPECT_EQ(RigHex(bid), "05");
    rig.AnswerHex("06");
    rig.Poll(2);
    const std::string open = rig.TakeSent();
    ASSERT_GE(open.size(), 12u);
    EXPECT_EQ(open[1], 'A');
    rig.AnswerHex("06");
    rig.Poll(2);
    EXPECT_EQ(RigHex(rig.TakeSent()), "04");
    // A status whose check byte after ETX is 0x04 is still one frame.
    std::string status = "a00000007";
    char check = kEtx;
    for (char c : status) check ^= c;
    status += static_cast<char>(check ^ kEot);  // a last byte that makes the check EOT
    check = kEtx;
    for (char c : status) check ^= c;
    ASSERT_EQ(check, kEot);
    rig.AnswerHex("05");
    rig.Poll(2);
    EXPECT_EQ(RigHex(rig.TakeSent()), "06");
    rig.Answer(std::string(1, kStx) + status + kEtx + kEot);
    rig.Poll(2);
    EXPECT_EQ(RigHex(rig.TakeSent()), "06");

    // A payout check of 7.70 is the frame 02 44 30 30 30 30 30 37 37 30 03 47.
    std::string wire;
    CashGuardDataLink link([&](std::span<const uint8_t> bytes) { wire.append(bytes.begin(), bytes.end()); },
                           [](const String&) {});
    link.Queue(String("D00000770"));
    link.OnByte(std::nullopt);
    link.OnByte(kAck);
    EXPECT_EQ(RigHex(wire),
              "0502443030303030373730"
              "0347");
}

TEST(CashGuardLine, AfterCrossedBidsTheMachineIsGrantedAndTheDriverBidsAgainOneSecondLater) {
    FakeClock clock;
    std::string wire;
    std::vector<std::string> received;
    CashGuardDataLink link([&](std::span<const uint8_t> bytes) { wire.append(bytes.begin(), bytes.end()); },
                           [&](const String& message) { received.emplace_back(message.View()); });
    const std::string status = std::string(1, kStx) + "a0000000001" + kEtx + "\x63";
    auto machine_turn = [&] {
        link.OnByte(kEnq);
        for (char c : status) link.OnByte(static_cast<uint8_t>(c));
        link.OnByte(kEot);
    };
    clock.AdvanceMs(100);
    link.Queue(String("B"));
    link.OnByte(std::nullopt);
    EXPECT_EQ(RigHex(wire), "05");
    wire.clear();
    // The machine's ENQ crosses the driver's: the driver backs off and grants the next one.
    link.OnByte(kEnq);
    EXPECT_EQ(RigHex(wire), "");
    machine_turn();
    EXPECT_EQ(RigHex(wire), "0606");
    // It keeps reporting every half second; the back-off still ends a second after the crossing.
    clock.AdvanceMs(500);
    machine_turn();
    clock.AdvanceMs(400);
    link.OnByte(std::nullopt);
    EXPECT_EQ(RigHex(wire), "06060606");
    clock.AdvanceMs(150);
    link.OnByte(std::nullopt);
    EXPECT_EQ(RigHex(wire), "0606060605");
    EXPECT_EQ(received.size(), 2u);
}

TEST(CashGuardLine, ABadCheckIsRefusedAndTheLogTracesTheReceiverAndTheCommandWait) {
    FakeClock clock;
    LogCapture capture(5);
    std::string wire;
    std::vector<std::string> received;
    CashGuardDataLink link([&](std::span<const uint8_t> bytes) { wire.append(bytes.begin(), bytes.end()); },
                           [&](const String& message) { received.emplace_back(message.View()); });
    link.OnByte(kEnq);
    EXPECT_EQ(RigHex(wire), "06");
    wire.clear();
    // "a00000000" checks to 0x62 with ETX; 0x41 arrives instead.
    for (char c : std::string(1, kStx) + "a00000000" + kEtx + "\x41") link.OnByte(static_cast<uint8_t>(c));
    EXPECT_EQ(RigHex(wire), "15");
    EXPECT_TRUE(received.empty());

    CashGuardMessages messages(link, {});
    messages.SetTimeoutSeconds(0);
    messages.Close();
    messages.Poll();  // queued, waiting for the reply
    clock.AdvanceMs(100);
    messages.Poll();  // the reply time-out
    const std::string log = capture.Finish();
    for (const char* line : {"***    RX_STATE_DATA_IN    ***", "***    RX_STATE_WAIT_CRC   ***",
                             "***    RX_STATE_WAIT_STX   ***", "Invalid CRC. Received: 41 Calculated: 62",
                             "***  ML::PR_INIT                ***", "***  ML::INT_INIT        ***",
                             "***  ML::PR_CLOSE_CASH_CHANGER  ***", "***  ML::INT_WAIT_REPLY  ***",
                             "***  ML::INT_TIMEOUT     ***", "***  ML::PR_IDLE                ***"})
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
    EXPECT_LT(log.find("ML::INT_WAIT_REPLY"), log.find("ML::INT_TIMEOUT"));
}

TEST_F(CashGuardScenario, TwelveThirtyPaidWithTwentyGivesSevenSeventyBack) {
    Sale(12.30);
    Run(200);
    machine.Insert(1000);
    Run(200);
    machine.Insert(1000);
    Run(1500);
    std::string seen;
    for (const std::string& c : machine.commands) seen += c + " ";
    ASSERT_EQ(results, 1) << seen << " state " << static_cast<int>(driver->Transactions().GetState())
                          << " inserted " << driver->Transactions().Inserted();
    EXPECT_EQ(result->code, CashResultCode::Done);
    EXPECT_DOUBLE_EQ(result->paid, 20.00);
    EXPECT_DOUBLE_EQ(result->change, 7.70);
    ExpectLedger(machine, *result, 2000, 770);
    EXPECT_NE(std::find(machine.commands.begin(), machine.commands.end(), "D00000770"),
              machine.commands.end());
    EXPECT_NE(std::find(machine.commands.begin(), machine.commands.end(), "F0000077000002000"),
              machine.commands.end());
}

// At start-up the machine's first status bid crosses the driver's bid for the open command, and
// the first sale comes while the driver still backs off.
class CashGuardCrossedStart : public CashGuardScenario {
  protected:
    void SetUp() override {
        machine.CrossNextBid();
        Mount();
        Run(150);
    }
};

TEST_F(CashGuardCrossedStart, ACancelledSaleAndItsRetryAreEachAnsweredOnceAndTheRetryIsTaken) {
    Sale(5.00);
    Run(300);
    driver->Cancel(operation);
    Run(100);
    ASSERT_EQ(results, 1);
    EXPECT_EQ(result->code, CashResultCode::Cancelled);

    Sale(5.00);
    Run(300);
    machine.Insert(500);
    Run(2000);
    std::string seen;
    for (const std::string& c : machine.commands) seen += c + " ";
    ASSERT_EQ(results, 2) << seen;
    EXPECT_EQ(result->code, CashResultCode::Done);
    EXPECT_DOUBLE_EQ(result->paid, 5.00);
    ExpectLedger(machine, *result, 500, 0);
    EXPECT_TRUE(machine.open);
}

TEST_F(CashGuardScenario, RepliesOneByteAtATimeGiveTheSameLedger) {
    machine.byte_at_a_time = true;
    Sale(12.30);
    Run(200);
    machine.Insert(2000);
    Run(1500);
    ASSERT_EQ(results, 1);
    EXPECT_EQ(result->code, CashResultCode::Done);
    ExpectLedger(machine, *result, 2000, 770);
}

TEST_F(CashGuardScenario, EscapeWithFiveInsertedGivesTheMoneyBack) {
    Sale(12.30);
    Run(200);
    machine.Insert(500);
    Run(200);
    driver->Cancel(operation);
    Run(400);
    ASSERT_EQ(results, 1);
    EXPECT_EQ(result->code, CashResultCode::Cancelled);
    ExpectLedger(machine, *result, 500, 500);
    EXPECT_EQ(machine.commands.back(), "A" + machine.commands.back().substr(1));  // open again afterwards
}

TEST_F(CashGuardScenario, EscapeAsTheMachineCompletesPaysOnce) {
    Sale(12.30);
    Run(200);
    machine.Insert(2000);
    // The status that covers the sale has been read; the payout is under way when Escape comes.
    for (int i = 0; i < 100 && driver->Transactions().GetState() == CashGuardTransactions::State::Open; ++i)
        Run(2);
    driver->Cancel(operation);
    Run(1500);
    ASSERT_EQ(results, 1);
    EXPECT_EQ(result->code, CashResultCode::Done);
    ExpectLedger(machine, *result, 2000, 770);
}

TEST_F(CashGuardScenario, MoneyCountedAfterTheFirstCoveringStatusIsPaidBackAsChange) {
    Sale(12.30);
    Run(200);
    machine.Insert(1500);
    for (int i = 0; i < 100 && driver->Transactions().GetState() == CashGuardTransactions::State::Open; ++i)
        Run(2);
    machine.Insert(500);
    Run(1500);
    ASSERT_EQ(results, 1);
    EXPECT_EQ(result->code, CashResultCode::Done);
    EXPECT_DOUBLE_EQ(result->paid, 20.00);
    EXPECT_DOUBLE_EQ(result->change, 7.70);
    ExpectLedger(machine, *result, 2000, 770);
    // The change was checked again for the new amount, and paid once.
    EXPECT_NE(std::find(machine.commands.begin(), machine.commands.end(), "D00000770"),
              machine.commands.end());
    EXPECT_EQ(std::count_if(machine.commands.begin(), machine.commands.end(),
                            [](const std::string& c) { return c[0] == 'F'; }),
              1);
    // Every open command carries two-digit fields, also without an employee.
    for (const std::string& c : machine.commands) {
        if (c[0] == 'A') {
            EXPECT_EQ(c.find_first_not_of("0123456789", 1), std::string::npos) << c;
        }
    }
}

TEST_F(CashGuardScenario, NotEnoughChangeFailsAndGivesTheInsertedMoneyBack) {
    machine.change_stock = 500;
    Sale(12.30);
    Run(200);
    machine.Insert(2000);
    Run(1500);
    ASSERT_EQ(results, 1);
    EXPECT_EQ(result->code, CashResultCode::Failed);
    EXPECT_NE(result->message.View().find("not enough cash"), std::string_view::npos);
    ExpectLedger(machine, *result, 2000, 2000);
}

TEST_F(CashGuardScenario, ACutLinkAfterMoneyIsInEndsOnceNamingTheAmount) {
    Sale(12.30);
    Run(200);
    machine.Insert(500);
    Run(200);
    machine.silent = true;
    // The operator escapes while the machine is silent: the give-back goes unanswered.
    driver->Cancel(operation);
    Run(12000);
    ASSERT_EQ(results, 1);
    EXPECT_EQ(result->code, CashResultCode::Failed);
    EXPECT_NE(result->message.View().find(FormatMoney(5.00).View()), std::string_view::npos)
        << result->message.CStr();
    machine.silent = false;
    const size_t sent_before = machine.commands.size();
    Run(1000);
    // Nothing stale for the old request: only the layer's own open or close.
    for (size_t i = sent_before; i < machine.commands.size(); ++i)
        EXPECT_TRUE(machine.commands[i][0] == 'A' || machine.commands[i][0] == 'B') << machine.commands[i];
    EXPECT_EQ(results, 1);
}

TEST_F(CashGuardScenario, SilenceWithTheSaleCoveredNamesTheAmountLastSeenAndAsksForItBack) {
    Sale(12.30);
    Run(200);
    machine.Insert(2000);
    // The covering status is read; the machine falls silent before it answers the change check.
    for (int i = 0; i < 100 && driver->Transactions().GetState() == CashGuardTransactions::State::Open; ++i)
        Run(2);
    machine.silent = true;
    Run(12000);
    ASSERT_EQ(results, 1);
    EXPECT_EQ(result->code, CashResultCode::Failed);
    EXPECT_NE(result->message.View().find("CashGuard is not responding"), std::string_view::npos);
    EXPECT_NE(result->message.View().find(FormatMoney(20.00).View()), std::string_view::npos)
        << result->message.CStr();
    // Back on the line (once the driver's bid into the silence has lapsed), the machine hears E4 and
    // hands the 20.00 back; nothing is paid as change
    // and nothing of it is left counted for the next sale.
    machine.silent = false;
    Run(6000);
    EXPECT_NE(std::find(machine.commands.begin(), machine.commands.end(), "E4"), machine.commands.end());
    for (const std::string& command : machine.commands) EXPECT_NE(command[0], 'F') << command;
    EXPECT_EQ(machine.given_out, 2000);
    EXPECT_EQ(driver->Transactions().Inserted(), 0);
    EXPECT_EQ(results, 1);
}

// The machine says nothing from the moment the sale is asked, while the guest may be putting money
// in: the sale's outcome is unknown, not refused, and the machine's next status settles it.
TEST_F(CashGuardScenario, ASaleThatTimesOutBeforeAnyStatusIsUnknownUntilTheMachineSpeaks) {
    const struct {
        const char* name;
        int32_t inserted;
    } cases[] = {{"the guest put 20.00 in", 2000}, {"nothing put in", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int64_t in_before = machine.taken_in, out_before = machine.given_out;
        const int results_before = results;
        // Quiet long enough that the sale opens the machine again first, and that open goes unheard.
        machine.silent = true;
        Run(7000);
        Sale(12.30);
        Run(200);
        if (c.inserted > 0) machine.Insert(c.inserted);
        Run(12000);
        ASSERT_EQ(results, results_before + 1);
        EXPECT_EQ(result->code, CashResultCode::Failed);
        EXPECT_TRUE(result->outcome_unknown) << "not heard is not refused";
        EXPECT_NE(result->message.View().find(FormatMoney(12.30).View()), std::string_view::npos)
            << result->message.CStr();

        // The till keeps the record open and asks the machine, as the cash step does.
        DeviceMoneyRecord record;
        record.kind = DeviceMoneyKind::CashSale;
        record.amount = 12.30;
        std::optional<DeviceMoneyOutcome> outcome;
        ASSERT_TRUE(driver->SettleDeviceMoney(record, [&](const DeviceMoneyOutcome& o) { outcome = o; }));
        Sale(5.00);
        ASSERT_EQ(results, results_before + 2) << "nothing new while the money is unsettled";
        EXPECT_EQ(result->code, CashResultCode::Failed);
        machine.silent = false;
        for (int i = 0; i < 4000 && !outcome; ++i) Run(2);
        ASSERT_TRUE(outcome);
        EXPECT_EQ(outcome->answer, DeviceMoneyOutcome::Answer::Refused) << outcome->text.CStr();
        EXPECT_DOUBLE_EQ(outcome->taken, c.inserted * 0.01);
        EXPECT_DOUBLE_EQ(outcome->returned, c.inserted * 0.01);
        EXPECT_EQ(machine.taken_in - in_before, c.inserted);
        EXPECT_EQ(machine.given_out - out_before, c.inserted) << "what went in came back by E4";
        Run(1000);
        EXPECT_EQ(driver->Transactions().Inserted(), 0);
    }
}

// The machine closes (the till's close after the time-out reaches it) while E4 is on its way: the
// money coming back still ends the settling, and the machine takes sales again.
TEST_F(CashGuardScenario, MoneyHandedBackWhileTheMachineClosesStillEndsTheSettling) {
    machine.open = true;
    machine.inserted = machine.taken_in = 2000;
    DeviceMoneyRecord record;
    record.kind = DeviceMoneyKind::CashSale;
    record.amount = 12.30;
    std::optional<DeviceMoneyOutcome> outcome;
    ASSERT_TRUE(driver->SettleDeviceMoney(record, [&](const DeviceMoneyOutcome& o) { outcome = o; }));
    // What the machine said as it was seen on the line: open and holding, then, with E4 already on
    // its way, closed and still holding.
    driver->Transactions().OnStatus({2000, 0, 1});
    ASSERT_EQ(driver->Transactions().GetState(), CashGuardTransactions::State::CancelAll);
    rig.Poll(1);  // E4 is handed to the line
    driver->Transactions().OnStatus({2000, 0, 0});
    for (int i = 0; i < 3000 && !outcome; ++i) Run(2);
    ASSERT_TRUE(outcome) << "the settling never ended: every sale would be refused";
    EXPECT_EQ(outcome->answer, DeviceMoneyOutcome::Answer::Refused);
    EXPECT_DOUBLE_EQ(outcome->returned, 20.00);
    EXPECT_EQ(machine.given_out, 2000);
}

// The till restarts while the machine holds the last guest's 20.00.
class CashGuardRestart : public CashGuardScenario {
  protected:
    void SetUp() override {
        machine.open = true;
        machine.inserted = machine.taken_in = 2000;
        Mount();
        DeviceMoneyRecord record;
        record.kind = DeviceMoneyKind::CashSale;
        record.amount = 12.30;
        ASSERT_TRUE(driver->SettleDeviceMoney(record, [this](const DeviceMoneyOutcome& o) { outcome = o; }));
    }
    std::optional<DeviceMoneyOutcome> outcome;
};

TEST_F(CashGuardRestart, TheMoneyOfTheUnfinishedSaleIsHandedBackAndNotCountedIntoTheNext) {
    // A sale asked before the machine has answered is refused, not paid with the stale money.
    Sale(12.30);
    ASSERT_EQ(results, 1);
    EXPECT_EQ(result->code, CashResultCode::Failed);
    for (int i = 0; i < 2000 && !outcome; ++i) Run(2);
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->answer, DeviceMoneyOutcome::Answer::Refused) << outcome->text.CStr();
    EXPECT_DOUBLE_EQ(outcome->taken, 20.00);
    EXPECT_DOUBLE_EQ(outcome->returned, 20.00);
    EXPECT_NE(std::find(machine.commands.begin(), machine.commands.end(), "E4"), machine.commands.end());
    EXPECT_EQ(machine.given_out, 2000);
    // The next guest's 20.00 pays the next sale alone.
    Run(500);
    Sale(12.30);
    Run(200);
    machine.Insert(2000);
    Run(1500);
    ASSERT_EQ(results, 2);
    EXPECT_EQ(result->code, CashResultCode::Done) << result->message.CStr();
    EXPECT_DOUBLE_EQ(result->paid, 20.00);
    EXPECT_DOUBLE_EQ(result->change, 7.70);
    ExpectLedger(machine, *result, 4000, 2000 + 770);
}

TEST_F(CashGuardScenario, ARefundPaysOutOnce) {
    Payment(7.70);
    Run(1500);
    ASSERT_EQ(results, 1);
    EXPECT_EQ(result->code, CashResultCode::Done);
    EXPECT_DOUBLE_EQ(result->change, 7.70);
    EXPECT_EQ(machine.given_out, 770);
    EXPECT_NE(std::find(machine.commands.begin(), machine.commands.end(), "F0000077000000000"),
              machine.commands.end());
}

TEST_F(CashGuardScenario, ARefundToAMachineGoneQuietFailsAfterItsTimeOutAndPaysNothing) {
    // Its last status is fresh, so no open goes out first: only the time-out can end the wait.
    machine.silent = true;
    Payment(7.70);
    Run(9000);
    EXPECT_EQ(results, 0);
    Run(3000);
    ASSERT_EQ(results, 1);
    EXPECT_EQ(result->code, CashResultCode::Failed);
    EXPECT_EQ(result->message.View(), "CashGuard is not responding");
    machine.silent = false;
    Run(2000);
    EXPECT_EQ(results, 1);
    EXPECT_EQ(machine.given_out, 0);
    for (const std::string& command : machine.commands) EXPECT_NE(command[0], 'F') << command;
}

TEST_F(CashGuardScenario, ACancelWhileTheMachineIsClosedEndsTheWait) {
    Sale(12.30);
    Run(200);
    // The machine reports itself closed under the running sale.
    machine.open = false;
    machine.Insert(0);
    Run(200);
    ASSERT_EQ(driver->Transactions().GetState(), CashGuardTransactions::State::Close);
    driver->Cancel(operation);
    ASSERT_EQ(results, 1);
    EXPECT_EQ(result->code, CashResultCode::Cancelled);
}

}  // namespace

// The sale's record as the till opens it before asking the machine.
class CashGuardRecorded : public CashGuardScenario {
  protected:
    void SetUp() override {
        CashGuardScenario::SetUp();
        money.Of<DeviceMoneyFileRecord>();
        OpenDeviceMoneyTable();
        DeviceMoneyRecord asked;
        asked.transaction = String("TX-CG-1");
        asked.kind = DeviceMoneyKind::CashSale;
        asked.amount = 12.30;
        asked.device = driver->InstanceId();
        record = OpenDeviceMoney(asked);
    }
    // A sale of 12.30 whose answer also reads the record as it stands when the sale hears it.
    void RecordedSale() {
        driver->Sale(++operation, 0, 12.30, [this](const CashResult& r) {
            ++results;
            result = r;
            at_answer = FindDeviceMoney(record);
        });
    }

    SiteTables money;
    uint32_t record = 0;
    std::optional<DeviceMoneyRecord> at_answer;
};

// The machine's final payout status is in the record before the sale is answered: a kill before
// the sale books it leaves the outcome known.
TEST_F(CashGuardRecorded, TheFinishedSaleIsNotedBeforeItIsAnswered) {
    RecordedSale();
    Run(200);
    machine.Insert(2000);
    Run(1500);
    ASSERT_EQ(results, 1);
    EXPECT_EQ(result->code, CashResultCode::Done);
    ASSERT_TRUE(at_answer);
    EXPECT_EQ(at_answer->state, DeviceMoneyState::Approved);
    EXPECT_DOUBLE_EQ(at_answer->taken, 20.00);
    EXPECT_DOUBLE_EQ(at_answer->returned, 7.70);
}

// The machine falls silent while the sale waits for the guest's money, with no command of the
// driver outstanding: the sale still ends within the driver's time-out, naming the amount asked
// (and the money held, which E4 then hands back).
TEST_F(CashGuardRecorded, SilenceWhileTheGuestPaysEndsTheSaleAtTheTimeOut) {
    RecordedSale();
    Run(200);
    machine.Insert(500);
    Run(400);
    machine.silent = true;
    Run(20000);
    ASSERT_EQ(results, 1);
    EXPECT_EQ(result->code, CashResultCode::Failed);
    const std::string_view text = result->message.View();
    EXPECT_NE(text.find("CashGuard is not responding"), std::string_view::npos) << text;
    EXPECT_NE(text.find(FormatMoney(12.30).View()), std::string_view::npos) << text;
    EXPECT_NE(text.find(FormatMoney(5.00).View()), std::string_view::npos) << text;
    // The record holds the money inside, never "refused with nothing taken".
    ASSERT_TRUE(at_answer);
    EXPECT_TRUE(at_answer->HoldsMoney());
    EXPECT_DOUBLE_EQ(at_answer->taken, 5.00);
    machine.silent = false;
    Run(8000);
    EXPECT_EQ(machine.given_out, 500);
    EXPECT_EQ(results, 1);
}

// With nothing inside when the machine fell silent, the guest may have paid since: the outcome is
// unknown and the record stays as sent for the machine's next status or the operator to settle.
TEST_F(CashGuardRecorded, SilenceBeforeAnyMoneyLeavesTheOutcomeUnknown) {
    RecordedSale();
    Run(600);
    machine.silent = true;
    Run(20000);
    ASSERT_EQ(results, 1);
    EXPECT_EQ(result->code, CashResultCode::Failed);
    EXPECT_TRUE(result->outcome_unknown);
    EXPECT_NE(result->message.View().find(FormatMoney(12.30).View()), std::string_view::npos)
        << result->message.CStr();
    ASSERT_TRUE(at_answer);
    EXPECT_EQ(at_answer->state, DeviceMoneyState::Sent);
}
