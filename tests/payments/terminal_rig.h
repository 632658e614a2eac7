#pragma once
// Helpers for card-terminal tests: command documents, a recorder of the replies a driver gives,
// and the frames of the DLE link spelled as the rig's hex text.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "devices/protocol/frame_scanner.h"
#include "foundation/lifecycle/program_options.h"
#include "foundation/messages/message_queue.h"
#include "foundation/scheduler/scheduler.h"
#include "foundation/settings/terminal_identity.h"
#include "foundation/trees/xml_node.h"
#include "integrations/epay/epay_senders.h"
#include "payments/terminal/payment_terminal.h"
#include "sales/payment/device_money.h"
#include "sales/payment/device_money_recovery.h"
#include "sales/payment/device_money_table.h"
#include "support/device_rig.h"
#include "support/site_tables.h"

struct RecordedReply {
    int id = 0;
    int reply = -1;
    double paid = 0;
    bool has_paid = false;
    std::string reason;
};

class ReplyRecorder {
  public:
    EpayReplyCallback Callback() {
        return [this](const XmlNode& reply) {
            RecordedReply r;
            r.id = reply.GetInt("command.id", 0);
            r.reply = reply.GetInt("data.reply", -1);
            r.has_paid = reply.Find("data.paid") != nullptr;
            r.paid = reply.GetDouble("data.paid", 0);
            r.reason = reply.GetText("data.reason", "").CStr();
            replies.push_back(r);
        };
    }
    std::vector<RecordedReply> replies;
};

inline XmlNode EpayRequest(const char* name, int id, double value) {
    XmlNode command = NewEpayCommand(name, id);
    command.Find("data")->AddDouble(String("value"), value);
    return command;
}

inline std::string FrameHex(const FrameRule& rule, std::string_view payload) {
    const std::vector<uint8_t> frame =
        BuildFrame(rule, {reinterpret_cast<const uint8_t*>(payload.data()), payload.size()});
    return RigHex(std::string_view(reinterpret_cast<const char*>(frame.data()), frame.size()));
}

// A script step that owns its texts (Exchange only views them).
struct Step {
    std::string expect;
    std::string answer;
    int64_t advance_ms = 0;
};
inline ::testing::AssertionResult Play(DeviceRig& rig, const std::vector<Step>& steps) {
    std::vector<Exchange> script;
    for (const Step& step : steps) script.push_back({step.expect, step.answer, step.advance_ms});
    return rig.Play(script);
}

// The bytes of every hex dump row in a log ("  0010: 34 37 36 ... "), one row after the other.
inline std::string HexDumpedBytes(const std::string& log) {
    auto hex = [](char c) {
        return c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    };
    std::string bytes;
    for (size_t at = log.find(": "); at != std::string::npos; at = log.find(": ", at + 1)) {
        if (at < 6 || log.compare(at - 6, 2, "  ") != 0) continue;
        if (hex(log[at - 4]) < 0 || hex(log[at - 3]) < 0 || hex(log[at - 2]) < 0 || hex(log[at - 1]) < 0)
            continue;
        for (size_t i = at + 2;
             i + 2 < log.size() && hex(log[i]) >= 0 && hex(log[i + 1]) >= 0 && log[i + 2] == ' '; i += 3)
            bytes += static_cast<char>(hex(log[i]) * 16 + hex(log[i + 1]));
    }
    return bytes;
}

// Whether a log shows none of the card number but its last four digits, as text or in a hex dump.
inline ::testing::AssertionResult LogHidesCard(const std::string& log, std::string_view card) {
    const std::string hidden(card.substr(0, card.size() > 4 ? card.size() - 4 : 0));
    if (log.find(hidden) == std::string::npos && HexDumpedBytes(log).find(hidden) == std::string::npos)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the card number is in the log:\n" << log;
}

// Answers the operator question with a fixed answer and counts the questions, for a test's life.
class QuestionAnswer {
  public:
    explicit QuestionAnswer(bool yes) {
        PaymentTerminal::SetOperatorQuestion([this, yes](const char* text) {
            questions.push_back(text);
            return yes;
        });
    }
    ~QuestionAnswer() { PaymentTerminal::SetOperatorQuestion(nullptr); }
    std::vector<std::string> questions;
};

// The texts of the buffered messages, taken from the buffer; with a kind, only those of it.
inline std::vector<std::string> TakeBufferedTexts(std::optional<BufferedMessage::Kind> kind = std::nullopt) {
    std::vector<std::string> texts;
    while (std::optional<BufferedMessage> message = TakeBufferedMessage())
        if (!kind || message->kind == *kind) texts.push_back(message->text.CStr());
    return texts;
}

// The site's device-money records, kept as across a restart of the till.
inline void OpenDeviceMoneySite(SiteTables& site) {
    site.Of<DeviceMoneyFileRecord>();
    OpenDeviceMoneyTable();
}

// The record of a 12.50 payment of table 3 on this till, sent to terminal as transaction TX-1.
inline DeviceMoneyRecord PaymentRecord(const Device& terminal) {
    DeviceMoneyRecord record;
    record.transaction = String("TX-1");
    record.table = 3;
    record.amount = 12.5;
    record.device = terminal.InstanceId();
    record.terminal = ThisTerminal.number;
    return record;
}

// Runs the steps of the device-money recovery that wait for the main screen (the operator's
// questions, the hand-backs) until done, for at most ten minutes of the rig's clock: the recovery's
// step may still be timed by the clock of an earlier test.
inline void RunDeviceMoneyRecovery(FakeClock& clock, const std::function<bool()>& done) {
    const int phase = StartupPhase;
    StartupPhase = 0;
    for (int pass = 0; pass < 1000 && !done(); ++pass) {
        clock.AdvanceMs(600);
        RunScheduler(0, true, Restriction::Unrestricted, "test");
    }
    StartupPhase = phase;
}

// The approved record's table is not on the test site: the recovery hands its money back, as for
// a table that moved on.
inline void HandBackForAMovedTable(FakeClock& clock, uint32_t number) {
    std::vector<uint32_t> handed_back;
    SetDeviceMoneyHandBack(DeviceMoneyKind::CardPayment, [&](const DeviceMoneyRecord& record) {
        handed_back.push_back(record.number);
        return true;
    });
    RunDeviceMoneyRecovery(clock, [&] { return !FindDeviceMoney(number)->IsOpen(); });
    SetDeviceMoneyHandBack(DeviceMoneyKind::CardPayment, {});
    EXPECT_EQ(handed_back, std::vector<uint32_t>{number});
    EXPECT_EQ(FindDeviceMoney(number)->state, DeviceMoneyState::HandedBack);
}
