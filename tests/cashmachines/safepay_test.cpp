// The SafePay driver against a simulated machine that speaks its frames, holds a deposit until it
// is fixed, pays change from a limited stock and keeps a ledger of every cent in and out. Every
// scenario ends with one result whose figures, with what the operator was told, equal the ledger.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "cashmachines/base/cash_machine.h"
#include "cashmachines/safepay/safepay_driver.h"
#include "cashmachines/safepay/safepay_link.h"
#include "foundation/format/money.h"
#include "foundation/messages/message_queue.h"
#include "sales/payment/device_money.h"
#include "support/device_rig.h"

namespace {

constexpr uint8_t kStx = 0x02, kEtx = 0x03, kDle = 0x10;

std::string Stuffed(std::vector<uint8_t> frame) {
    const uint16_t crc = SafePayCrc(frame);
    frame.push_back(static_cast<uint8_t>(crc >> 8));
    frame.push_back(static_cast<uint8_t>(crc));
    std::string wire;
    for (size_t i = 0; i < frame.size(); ++i) {
        if (i >= 3 && (frame[i] == kStx || frame[i] == kEtx || frame[i] == kDle))
            wire += static_cast<char>(kDle);
        wire += static_cast<char>(frame[i]);
    }
    return wire + static_cast<char>(kEtx);
}

// A SafePay as the driver sees it on the line.
class SimulatedSafePay {
  public:
    int64_t taken_in = 0;     // every cent the guest put in
    int64_t given_out = 0;    // every cent that came back out (returned deposits and change)
    int32_t stock = 1000000;  // change it can pay
    bool silent = false;      // a cut link
    bool mute = false;        // it hears and acts, but its answers are lost
    bool byte_at_a_time = false;
    int busy_dispense_ms = 0;    // a dispense keeps it busy this long
    int silent_dispense_ms = 0;  // a dispense is answered only after this long
    uint8_t status[3] = {0, 0, 0};
    bool fixed = false;
    std::map<std::string, int> refuse;  // "C8", "R16": the result code that frame is answered with
    std::vector<std::string> log;       // "C2", "R16", "W15:..." as received

    void Insert(int32_t cents) {
        if (!deposit_open_) return;
        escrow_ += cents;
        taken_in += cents;
    }
    // A deposit opened before the till went down, with the guest's money in it.
    void HoldDeposit(int32_t cents) {
        deposit_open_ = true;
        fixed = false;
        escrow_ = cents;
        taken_in += cents;
    }
    int Count(const std::string& entry) const {
        return static_cast<int>(std::count(log.begin(), log.end(), entry));
    }

    // Bytes from the driver in, the answer out; now_ms is the test's clock.
    std::string Exchange(const std::string& in, int64_t now_ms) {
        now_ = now_ms;
        std::string out;
        if (!late_.empty() && now_ >= late_at_) {
            out += late_;
            late_.clear();
        }
        if (silent) return out;
        for (char c : in) Feed(static_cast<uint8_t>(c), out);
        if (mute) out.clear();
        return out;
    }

  private:
    void Feed(uint8_t byte, std::string& out) {
        if (!in_frame_) {
            if (byte == kStx) {
                in_frame_ = true;
                frame_ = {byte};
            }
            return;
        }
        if (after_dle_) {
            frame_.push_back(byte);
            after_dle_ = false;
            return;
        }
        if (byte == kDle) {
            after_dle_ = true;
            return;
        }
        frame_.push_back(byte);
        if (byte != kEtx) return;
        in_frame_ = false;
        const std::vector<uint8_t> body(frame_.begin(), frame_.end() - 3);
        const uint16_t crc = SafePayCrc(body);
        if (frame_[frame_.size() - 3] != (crc >> 8) || frame_[frame_.size() - 2] != (crc & 0xFF)) return;
        out += Handle(body);
    }

    std::string Reply(char letter, uint8_t high, uint8_t low, const std::vector<uint8_t>& value = {}) {
        std::vector<uint8_t> frame = {kStx, 0x05, sequence_ ^= 1, static_cast<uint8_t>(letter), high, low};
        frame.insert(frame.end(), value.begin(), value.end());
        return Stuffed(frame);
    }
    std::string Result(int code) {
        return Reply('X', 0, 0, {static_cast<uint8_t>(code >> 8), static_cast<uint8_t>(code)});
    }
    static std::vector<uint8_t> Cents(uint32_t cents) {
        return {static_cast<uint8_t>(cents >> 24), static_cast<uint8_t>(cents >> 16),
                static_cast<uint8_t>(cents >> 8), static_cast<uint8_t>(cents)};
    }
    static std::vector<uint8_t> Text(const std::string& text) {
        std::vector<uint8_t> bytes(text.begin(), text.end());
        bytes.push_back(0);
        return bytes;
    }

    std::string Handle(const std::vector<uint8_t>& frame) {
        const char letter = static_cast<char>(frame[3]);
        const int code = frame[5];
        const std::vector<uint8_t> value(frame.begin() + 6, frame.end());
        log.push_back(std::string(1, letter) + std::to_string(code));
        if (now_ < busy_until_) return Result(3);
        if (auto refused = refuse.find(log.back()); refused != refuse.end()) return Result(refused->second);
        if (letter == 'C') return Command(code);
        if (letter == 'W') {
            if (code == 15)
                dispense_amount_ = static_cast<uint32_t>(value[0]) << 24 |
                                   static_cast<uint32_t>(value[1]) << 16 |
                                   static_cast<uint32_t>(value[2]) << 8 | value[3];
            return Reply('A', 0, static_cast<uint8_t>(code));
        }
        switch (code) {
            case 16:
                return Reply('W', 0, 16, Cents(static_cast<uint32_t>(escrow_)));
            case 15:
                return Reply('W', 0, 15, Cents(static_cast<uint32_t>(dispensed_)));
            case 12:
                return Reply('W', 0, 12, {status[0], status[1], status[2]});
            case 14:
                return Reply('W', 0, 14, Text(""));
            case 27:
                return Reply('W', 0, 27, Text("000000200,7:500,3"));
            case 7:
                return Reply('W', 0, 7, Text("50:2,200:1;500:1"));
            default:
                return Result(0);
        }
    }

    std::string Command(int code) {
        switch (code) {
            case 4:  // BeginDeposit
                deposit_open_ = true;
                escrow_ = 0;
                fixed = false;
                break;
            case 5:  // FixDeposit
                fixed = true;
                break;
            case 6:  // EndDeposit: money not fixed goes back to the guest
                if (deposit_open_ && !fixed) given_out += escrow_;
                deposit_open_ = false;
                break;
            case 2: {  // DispenseChange
                if (busy_dispense_ms > 0 && !busy_started_) {
                    // Busy: not taken yet, to be sent again.
                    busy_started_ = true;
                    busy_until_ = now_ + busy_dispense_ms;
                    return Result(3);
                }
                const int32_t paid = std::min(static_cast<int32_t>(dispense_amount_), stock);
                stock -= paid;
                given_out += paid;
                dispensed_ = paid;
                if (silent_dispense_ms > 0) {
                    late_ = Result(0);
                    late_at_ = now_ + silent_dispense_ms;
                    return "";
                }
                break;
            }
            default:
                break;
        }
        return Result(0);
    }

    bool in_frame_ = false;
    bool after_dle_ = false;
    std::vector<uint8_t> frame_;
    uint8_t sequence_ = 0;
    bool deposit_open_ = false;
    int32_t escrow_ = 0;
    uint32_t dispense_amount_ = 0;
    int32_t dispensed_ = 0;
    int64_t now_ = 0;
    int64_t busy_until_ = 0;
    bool busy_started_ = false;
    std::string late_;
    int64_t late_at_ = 0;
};

class SafePayScenario : public ::testing::Test {
  protected:
    void SetUp() override {
        ClearBufferedMessages();
        DeviceConfig config;
        driver = &rig.MountChild(std::make_unique<SafePayMachine>(), config, SafePayMachine::kTypeId);
        driver->SetHeadless([this] { return replenish_answer; });
        Run(100);
        EXPECT_EQ(driver->GetLayer(), SafePayMachine::Layer::Idle);
    }
    void TearDown() override { ClearBufferedMessages(); }

    // Runs the line for ms of clock, moving bytes both ways every 2 ms.
    void Run(int ms) {
        for (int t = 0; t < ms; t += 2) {
            rig.Poll(1);
            now += 2;
            const std::string answer = machine.Exchange(rig.TakeSent(), now);
            if (machine.byte_at_a_time) {
                for (char c : answer) {
                    rig.Answer(std::string(1, c));
                    rig.Poll(1);
                    now += 2;
                    const std::string more = machine.Exchange(rig.TakeSent(), now);
                    if (!more.empty()) rig.Answer(more);
                }
            } else if (!answer.empty()) {
                rig.Answer(answer);
            }
        }
    }
    void RunUntil(const std::function<bool()>& done, int ms = 5000) {
        for (int t = 0; t < ms && !done(); t += 2) Run(2);
    }

    void Start(bool sale, double amount) {
        auto record = [this](const CashResult& r) {
            ++results;
            result = r;
        };
        if (sale)
            driver->Sale(++operation, 0, amount, record);
        else
            driver->Payment(++operation, 0, amount, record);
    }

    std::vector<std::string> Warnings() {
        std::vector<std::string> texts;
        while (auto message = TakeBufferedMessage()) texts.emplace_back(message->text.View());
        return texts;
    }

    DeviceRig rig;
    SafePayMachine* driver = nullptr;
    SimulatedSafePay machine;
    int64_t now = 0;
    int operation = 0;
    int results = 0;
    int replenish_answer = 1;
    std::optional<CashResult> result;
};

TEST(SafePayWire, CrcStuffingAndTheFramesOfTheMachine) {
    const std::string check = "123456789";
    EXPECT_EQ(SafePayCrc(std::span(reinterpret_cast<const uint8_t*>(check.data()), check.size())), 0xFEE8);

    std::vector<std::string> sent;
    SafePayLink link([&](std::span<const uint8_t> bytes) { sent.emplace_back(bytes.begin(), bytes.end()); });
    link.Reset();
    link.ReadProperty(SafePayProperty::DeviceStatus);
    link.SendCommand(SafePayCommand::DispenseChange);
    link.ReadProperty(SafePayProperty::DepositAmount);
    const uint8_t change[] = {0x00, 0x00, 0x02, 0xEE};
    link.WriteProperty(SafePayProperty::DispenseAmount, change);
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_EQ(RigHex(sent[0]), "02050052000cf5d803");
    EXPECT_EQ(RigHex(sent[1]), "02050143001002e0a803");
    EXPECT_EQ(RigHex(sent[2]).substr(0, 14), "02050052001010");
    // 12.50 with 20.00 in: 750 cents, its 0x02 stuffed on the wire.
    EXPECT_EQ(RigHex(sent[3]).substr(12, 10), "00001002ee");
}

TEST(SafePayWire, RepliesAreDecodedWithinTheirFrameAndShortOnesAreDropped) {
    SafePayLink link({});
    auto feed = [&](std::vector<uint8_t> frame) {
        for (char c : Stuffed(std::move(frame))) link.ReceiveByte(static_cast<uint8_t>(c));
    };
    ClearBufferedMessages();
    // A busy result to a read leaves the reply open, so the frame is sent again after the time-out.
    link.ReadProperty(SafePayProperty::DepositAmount);
    feed({kStx, 5, 0, 'X', 0, 0, 0, 3});
    EXPECT_EQ(link.Reply(), SafePayReply::None);
    // An amount frame cut before its four bytes is no amount.
    feed({kStx, 5, 0, 'W', 0, 16, 0x00, 0x10});
    EXPECT_EQ(link.Reply(), SafePayReply::None);
    EXPECT_EQ(link.deposited, 0u);
    feed({kStx, 5, 0, 'W', 0, 16, 0x00, 0x00, 0x07, 0xD0});
    EXPECT_EQ(link.Reply(), SafePayReply::Success);
    EXPECT_EQ(link.deposited, 2000u);
    // A result without its code, and a text without its NUL, stay inside the frame.
    link.SendCommand(SafePayCommand::OpenSP);
    feed({kStx, 5, 0, 'X', 0, 0, 0});
    EXPECT_EQ(link.Reply(), SafePayReply::None);
    link.ReadProperty(SafePayProperty::CheckHealthText);
    feed({kStx, 5, 0, 'W', 0, 14, 'J', 'a', 'm'});
    EXPECT_EQ(link.health_text.View(), "Jam\n");
    // Status: only byte 7 bit 0x40 is no fault; a note jam is shown once until it clears.
    link.ReadProperty(SafePayProperty::DeviceStatus);
    feed({kStx, 5, 0, 'W', 0, 12, 0, 0x40, 0});
    EXPECT_EQ(link.Reply(), SafePayReply::Success);
    feed({kStx, 5, 0, 'W', 0, 12, 0, 0x02, 0});
    feed({kStx, 5, 0, 'W', 0, 12, 0, 0x02, 0});
    EXPECT_EQ(link.Reply(), SafePayReply::Error);
    std::vector<std::string> shown;
    while (auto m = TakeBufferedMessage()) shown.emplace_back(m->text.View());
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], "Jamming notes. A problem within the note feeding mechanism\n");
    // Inventory items are value,count separated by ':'; up to 2.00 a coin.
    feed({kStx, 5,   0,   'W', 0,   27,  '0', '0', '0', '0', '0', '0',
          '2',  '0', '0', ',', '7', ':', '5', '0', '0', ',', '3', 0});
    ASSERT_EQ(link.inventory.Rows().size(), 2u);
    EXPECT_EQ(link.inventory.Rows()[0].kind, DenominationKind::Coin);
    EXPECT_EQ(link.inventory.Rows()[0].count, 7);
    EXPECT_EQ(link.inventory.Rows()[1].kind, DenominationKind::Note);
    // A bad CRC is dropped without an answer.
    std::string bad = Stuffed({kStx, 5, 0, 'W', 0, 16, 0, 0, 0, 1});
    bad[bad.size() - 2] ^= 1;
    for (char c : bad) link.ReceiveByte(static_cast<uint8_t>(c));
    EXPECT_EQ(link.deposited, 2000u);
    ClearBufferedMessages();
}

TEST_F(SafePayScenario, TheScenarioTableEndsWithOneResultEqualToTheLedger) {
    struct Scenario {
        const char* name;
        bool sale;
        double amount;
        int32_t insert;
        int32_t stock;
        bool cancel;             // the operator escapes while the money is in
        bool cancel_when_fixed;  // the operator escapes as the machine completes
        bool cut;                // the link is cut once the money is in
        bool bytes;              // replies one byte at a time
        CashResultCode code;
        int64_t in, out;
        double paid, change;
    };
    const Scenario scenarios[] = {
        {"12.30 paid with 20.00", true, 12.30, 2000, 1000000, false, false, false, false,
         CashResultCode::Done, 2000, 770, 20.00, 7.70},
        {"escape with 5.00 inserted", true, 12.30, 500, 1000000, true, false, false, false,
         CashResultCode::Cancelled, 500, 500, 0, 0},
        {"escape as it completes", true, 12.30, 2000, 1000000, false, true, false, false,
         CashResultCode::Done, 2000, 770, 20.00, 7.70},
        // 2.70 of the change is left to the operator (the sale step names it).
        {"short change", true, 12.30, 2000, 500, false, false, false, false, CashResultCode::Done, 2000, 500,
         20.00, 5.00},
        {"a cut link", true, 12.30, 500, 1000000, false, false, true, false, CashResultCode::Failed, 500, 0,
         0, 0},
        {"one byte at a time", true, 12.30, 2000, 1000000, false, false, false, true, CashResultCode::Done,
         2000, 770, 20.00, 7.70},
        {"a credit note's refund", false, 7.70, 0, 1000000, false, false, false, false, CashResultCode::Done,
         0, 770, 0, -7.70},
    };
    for (const Scenario& s : scenarios) {
        SCOPED_TRACE(s.name);
        machine = SimulatedSafePay();
        machine.stock = s.stock;
        machine.byte_at_a_time = s.bytes;
        results = 0;
        result.reset();
        Run(1000);
        ASSERT_EQ(driver->GetLayer(), SafePayMachine::Layer::Idle);
        Start(s.sale, s.amount);
        if (s.sale) {
            RunUntil([&] { return machine.Count("R16") > 0; });
            machine.Insert(s.insert);
        }
        if (s.cancel) {
            Run(300);
            driver->Cancel(operation);
        }
        if (s.cancel_when_fixed) {
            RunUntil([&] { return machine.fixed; });
            driver->Cancel(operation);
        }
        if (s.cut) {
            Run(300);
            machine.silent = true;
        }
        RunUntil([&] { return results > 0 && driver->GetLayer() == SafePayMachine::Layer::Idle; }, 20000);
        ASSERT_EQ(results, 1);
        EXPECT_EQ(result->code, s.code) << result->message.CStr();
        EXPECT_EQ(machine.taken_in, s.in);
        EXPECT_EQ(machine.given_out, s.out);
        EXPECT_DOUBLE_EQ(result->paid, s.paid);
        EXPECT_DOUBLE_EQ(result->change, s.change);
        // Change is ordered once, and more only for a shortfall the machine reported.
        EXPECT_LE(machine.Count("C2"), s.stock < 770 ? 2 : 1);
        if (s.cut) {
            // The money still in the machine is named, and nothing is sent for the old request.
            EXPECT_NE(result->message.View().find(FormatMoney(5.00).View()), std::string_view::npos)
                << result->message.CStr();
            machine.silent = false;
            const size_t before = machine.log.size();
            Run(7000);
            for (size_t i = before; i < machine.log.size(); ++i) EXPECT_EQ(machine.log[i], "R12");
        }
        Run(6000);
        EXPECT_EQ(results, 1);
        (void)Warnings();
    }
}

TEST_F(SafePayScenario, ADispenseThatStaysBusyOrSilentPaysOnce) {
    for (const bool busy : {true, false}) {
        SCOPED_TRACE(busy ? "busy for 6 s" : "silent for 3 s");
        machine = SimulatedSafePay();
        (busy ? machine.busy_dispense_ms : machine.silent_dispense_ms) = busy ? 6000 : 3000;
        results = 0;
        Run(1000);
        Start(true, 12.30);
        RunUntil([&] { return machine.Count("R16") > 0; });
        machine.Insert(2000);
        RunUntil([&] { return results > 0 && driver->GetLayer() == SafePayMachine::Layer::Idle; }, 20000);
        ASSERT_EQ(results, 1);
        EXPECT_EQ(result->code, CashResultCode::Done) << result->message.CStr();
        EXPECT_EQ(machine.given_out, 770);
        EXPECT_DOUBLE_EQ(result->change, 7.70);
        // A silent dispense is never sent again; a busy one only while the machine says busy.
        if (!busy) {
            EXPECT_EQ(machine.Count("C2"), 1);
        } else {
            // Sent again at a pace of at least 100 ms while it stays busy, not at every poll.
            EXPECT_GE(machine.Count("C2"), 2);
            EXPECT_LE(machine.Count("C2"), 6000 / 100 + 2);
        }
        (void)Warnings();
    }
}

TEST_F(SafePayScenario, ASaleThatTimesOutWithAnUnfixedDepositNamesItAndEndsTheDeposit) {
    Start(true, 12.30);
    RunUntil([&] { return machine.Count("R16") > 0; });
    machine.Insert(500);
    RunUntil([&] { return machine.Count("R16") > 2; });
    machine.mute = true;
    const int ended = machine.Count("C6");
    RunUntil([&] { return results > 0; }, 30000);
    ASSERT_EQ(results, 1);
    EXPECT_EQ(result->code, CashResultCode::Failed);
    EXPECT_NE(result->message.View().find(FormatMoney(5.00).View()), std::string_view::npos)
        << result->message.CStr();
    EXPECT_EQ(machine.Count("C6"), ended + 1);
    EXPECT_EQ(machine.given_out, 500);
    (void)Warnings();
}

TEST_F(SafePayScenario, AfterARestartAnUnfixedDepositIsGivenBackAndNotLeftForTheNextSale) {
    for (const int32_t held : {2000, 0}) {
        SCOPED_TRACE(held);
        machine = SimulatedSafePay();
        if (held > 0) machine.HoldDeposit(held);
        DeviceMoneyRecord record;
        record.kind = DeviceMoneyKind::CashSale;
        record.amount = 12.30;
        std::optional<DeviceMoneyOutcome> outcome;
        ASSERT_TRUE(driver->SettleDeviceMoney(record, [&](const DeviceMoneyOutcome& o) { outcome = o; }));
        results = 0;
        Start(true, 1.00);
        ASSERT_EQ(results, 1);
        EXPECT_EQ(result->message.View(), "SafePay is busy with another operation");
        RunUntil([&] { return outcome.has_value(); });
        ASSERT_TRUE(outcome);
        EXPECT_EQ(outcome->answer,
                  held > 0 ? DeviceMoneyOutcome::Answer::Refused : DeviceMoneyOutcome::Answer::Unknown)
            << outcome->text.CStr();
        EXPECT_DOUBLE_EQ(outcome->taken, held * 0.01);
        EXPECT_DOUBLE_EQ(outcome->returned, held * 0.01);
        EXPECT_EQ(machine.given_out, held);
        EXPECT_EQ(machine.Count("R16"), 1);
        EXPECT_EQ(machine.Count("C6"), held > 0 ? 1 : 0);
        EXPECT_EQ(driver->GetLayer(), SafePayMachine::Layer::Idle);
        (void)Warnings();
    }
}

TEST_F(SafePayScenario, APayoutPaidShortEndsWithTheRestLeftToPayByHand) {
    machine.stock = 500;
    Start(false, 7.70);
    RunUntil([&] { return results > 0 && driver->GetLayer() == SafePayMachine::Layer::Idle; }, 20000);
    ASSERT_EQ(results, 1);
    EXPECT_EQ(result->code, CashResultCode::Done);
    EXPECT_DOUBLE_EQ(result->change, -5.00);
    EXPECT_EQ(machine.given_out, 500);
    const std::vector<std::string> warnings = Warnings();
    EXPECT_NE(std::find_if(
                  warnings.begin(), warnings.end(),
                  [](const std::string& w) { return w.find(FormatMoney(2.70).View()) != std::string::npos; }),
              warnings.end());
}

TEST_F(SafePayScenario, ASecondRequestIsBusyAndAnExactSaleClosesWithoutChange) {
    Start(true, 12.30);
    std::optional<CashResult> busy;
    driver->Sale(99, 0, 5.00, [&](const CashResult& r) { busy = r; });
    ASSERT_TRUE(busy);
    EXPECT_EQ(busy->message.View(), "SafePay is busy with another operation");
    driver->Cancel(99);  // another operation's id changes nothing
    RunUntil([&] { return machine.Count("R16") > 0; });
    machine.Insert(1230);
    RunUntil([&] { return results > 0 && driver->GetLayer() == SafePayMachine::Layer::Idle; }, 20000);
    ASSERT_EQ(results, 1);
    EXPECT_EQ(result->code, CashResultCode::Done);
    EXPECT_DOUBLE_EQ(result->change, 0);
    EXPECT_EQ(machine.Count("C2"), 0);
    EXPECT_EQ(machine.given_out, 0);
}

TEST_F(SafePayScenario, ExchangeCountsAreConfirmedTogetherAndGoOutAsTheMixText) {
    DenominationList chosen = SafePayMachine::ExchangeDenominations();
    for (Denomination& row : chosen.Rows()) {
        if (row.cents == 100 || row.cents == 200) row.count = 1;
    }
    driver->StartExchange(3.00, chosen);
    EXPECT_TRUE(driver->ExchangeRequested());
    EXPECT_EQ(driver->DispenseMix().View(), "100:1,200:1");
    EXPECT_EQ(driver->GetTransType(), 4);
    RunUntil([&] { return machine.Count("R16") > 0; });
    machine.Insert(300);
    RunUntil([&] { return driver->GetLayer() == SafePayMachine::Layer::Idle; }, 20000);
    EXPECT_EQ(machine.Count("C1"), 1);  // DispenseCash once
    // The next sale is an ordinary sale again.
    EXPECT_FALSE(driver->ExchangeRequested());
    EXPECT_EQ(driver->DispenseMix().View(), "");
    const int taken_in = static_cast<int>(machine.taken_in), given_out = static_cast<int>(machine.given_out);
    const int deposit_reads = machine.Count("R16");
    Start(true, 1.00);
    EXPECT_EQ(driver->GetTransType(), 0);
    RunUntil([&] { return machine.Count("R16") > deposit_reads; });
    machine.Insert(200);
    RunUntil([&] { return results > 0 && driver->GetLayer() == SafePayMachine::Layer::Idle; }, 20000);
    ASSERT_EQ(results, 1);
    EXPECT_EQ(result->code, CashResultCode::Done);
    EXPECT_DOUBLE_EQ(result->paid, 2.00);
    EXPECT_DOUBLE_EQ(result->change, 1.00);
    EXPECT_EQ(machine.taken_in - taken_in, 200);
    EXPECT_EQ(machine.given_out - given_out, 100);
    (void)Warnings();
}

TEST_F(SafePayScenario, ANoteJamDuringTheDispenseReleasesTheCoverAndPaysOnce) {
    Start(true, 12.30);
    RunUntil([&] { return machine.Count("R16") > 0; });
    machine.Insert(2000);
    RunUntil([&] { return machine.Count("C2") > 0; });
    machine.status[1] = 0x02;  // notes jammed after the change went out
    RunUntil([&] { return machine.Count("C11") > 0; }, 10000);
    machine.status[1] = 0;
    RunUntil([&] { return results > 0 && driver->GetLayer() == SafePayMachine::Layer::Idle; }, 20000);
    ASSERT_EQ(results, 1);
    EXPECT_EQ(result->code, CashResultCode::Done) << result->message.CStr();
    EXPECT_EQ(machine.Count("C2"), 1);
    EXPECT_EQ(machine.given_out, 770);
    (void)Warnings();
}

TEST_F(SafePayScenario, AFailedCloseStillEndsTheSaleAndAnErrorWhileTakingMoneyGivesItBackFirst) {
    // The session would not close: the sale that was paid still ends as done, once.
    machine.refuse["C8"] = 256;
    Start(true, 12.30);
    RunUntil([&] { return machine.Count("R16") > 0; });
    machine.Insert(2000);
    RunUntil([&] { return results > 0 && driver->GetLayer() == SafePayMachine::Layer::Idle; }, 20000);
    ASSERT_EQ(results, 1);
    EXPECT_EQ(result->code, CashResultCode::Done);
    EXPECT_EQ(machine.given_out, 770);
    // The next sale starts while the idle status read is still unanswered: that late reply is not
    // taken as the answer to the new session's frames.
    Start(true, 1.00);
    RunUntil([&] { return results > 1; }, 100);
    EXPECT_EQ(results, 1) << result->message.CStr();
    machine.refuse.clear();
    RunUntil([&] { return machine.Count("R16") > 2; });
    machine.Insert(100);
    RunUntil([&] { return results > 1 && driver->GetLayer() == SafePayMachine::Layer::Idle; }, 20000);
    ASSERT_EQ(results, 2);
    EXPECT_EQ(result->code, CashResultCode::Done);

    // The machine fails while 5.00 is in: the deposit is ended (the money comes back) before the
    // sale is answered, so the answer does not ask the operator to hand it back again.
    machine = SimulatedSafePay();
    Run(1000);
    Start(true, 12.30);
    RunUntil([&] { return machine.Count("R16") > 0; });
    machine.Insert(500);
    Run(100);
    machine.refuse["R16"] = 256;
    RunUntil([&] { return results > 2 && driver->GetLayer() == SafePayMachine::Layer::Idle; }, 20000);
    ASSERT_EQ(results, 3);
    EXPECT_EQ(result->code, CashResultCode::Failed);
    EXPECT_EQ(result->message.View(), "Execution error");
    EXPECT_EQ(machine.given_out, 500);
    (void)Warnings();
}

TEST_F(SafePayScenario, AReplenishKeepsWhatWasInsertedAndAnInventoryEndsIdle) {
    driver->StartReplenish();
    RunUntil([&] { return machine.Count("R16") > 0 || machine.Count("W24") > 0; });
    RunUntil([&] { return driver->GetLayer() == SafePayMachine::Layer::Idle; }, 20000);
    EXPECT_EQ(machine.Count("R7"), 1);
    EXPECT_EQ(machine.Count("C5"), 1);
    EXPECT_EQ(machine.given_out, 0);
    EXPECT_FALSE(driver->Waiting());

    driver->StartInventory();
    RunUntil([&] { return !driver->Waiting(); }, 20000);
    EXPECT_EQ(machine.Count("R27"), 1);
    EXPECT_FALSE(driver->Waiting());
    (void)Warnings();
}

}  // namespace
