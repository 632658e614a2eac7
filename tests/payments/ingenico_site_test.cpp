// The senders of the day operations with an Ingenico terminal running among the devices of this
// terminal: a credit note's automatic refund goes to the terminal as a refund, and the day close
// closes the terminal's period. The terminal is a scripted port device that answers every frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "devices/device_site.h"
#include "devices/links/device_connection.h"
#include "foundation/messages/message_queue.h"
#include "foundation/time/calendar.h"
#include "integrations/epay/epay_senders.h"
#include "payments/ingenico/ingenico.h"
#include "payments/ingenico/ingenico_protocol.h"
#include "sales/payment/device_money.h"
#include "sales/payment/device_money_refunds.h"
#include "sales/payment/device_money_table.h"
#include "support/fake_clock.h"
#include "support/site_tables.h"

namespace {

// The port the terminal sits on, playing the terminal: ACKs every frame and answers by message id.
class ScriptedTerminalPort : public Device {
  public:
    void Poll() override {
        DeviceLinkEnd* port = Port(0);
        if (!port) return;
        for (int byte = port->ReadByte(); byte >= 0; byte = port->ReadByte()) {
            if (byte == 0x06 || byte == 0x15) continue;
            buffer_.push_back(static_cast<char>(byte));
            const size_t start = buffer_.find('\x02');
            const size_t end = start == std::string::npos ? start : buffer_.find('\x03', start);
            if (end == std::string::npos || end + 1 >= buffer_.size()) continue;
            const std::string body = buffer_.substr(start + 1, end - start - 1);
            buffer_.erase(0, end + 2);
            Messages().push_back(body);
            const uint8_t ack = 0x06;
            port->Write({&ack, 1});
            const auto answer = Answers().find(body.substr(0, 4));
            if (answer == Answers().end()) continue;
            const std::vector<uint8_t> frame =
                BuildFrame(ingenico::LinkRule(),
                           {reinterpret_cast<const uint8_t*>(answer->second.data()), answer->second.size()});
            port->Write(frame);
        }
    }
    static std::vector<std::string>& Messages() {
        static std::vector<std::string> messages;
        return messages;
    }
    static std::map<std::string, std::string>& Answers() {
        static std::map<std::string, std::string> answers;
        return answers;
    }

  private:
    std::string buffer_;
};

constexpr DeviceType kScriptedPort{
    0x06020004,
    "Serial Port",
    [](uint32_t) -> std::unique_ptr<Device> { return std::make_unique<ScriptedTerminalPort>(); },
    nullptr,
    nullptr,
    1,
    0,
    'M',
    999};
const DeviceType* const kRows[] = {&kScriptedPort, &kIngenicoType};

std::string Padded(std::string text, size_t size) {
    text.resize(size, ' ');
    return text;
}

class IngenicoSite : public DeviceSite {
  protected:
    void SetUp() override {
        DeviceSite::SetUp();
        InstallDeviceTypes(kRows);
        ScriptedTerminalPort::Messages().clear();
        ScriptedTerminalPort::Answers() = {
            {"M000", Padded("M000000", 168)},
            {"P061", Padded("P16100100000000", 120)},
            {"P042", Padded("P14200100000000", 120)},
        };
        ingenico::SetRequestNumberSource([] { return 123; });
        Ingenico::SetRefundForm([this](const IngenicoRefund& preset) -> std::optional<IngenicoRefund> {
            presets.push_back(preset);
            IngenicoRefund refund = preset;
            refund.pinpad_id = 4711;  // the operator types the refunded payment's pinpad id
            return refund;
        });
        WriteDriversFile(
            "[CONNECTIONS]\r\n0106020001=010B030001\r\n"
            "[06020001]\r\nDEV_ID=0x06020004\r\nNAME=Port\r\nPOSTO=1\r\n"
            "[0B030001]\r\nDEV_ID=0x0B030001\r\nNAME=Ingenico\r\nPOSTO=1\r\nTIME_OUT=30\r\nPRINT_RECEIPT="
            "1\r\n"
            "AUTO_REFUND=1\r\nAUTO_CLOSE=1\r\n");
        StartDeviceDrivers();
    }
    void TearDown() override {
        Ingenico::SetRefundForm(nullptr);
        ingenico::SetRequestNumberSource(nullptr);
        DeviceSite::TearDown();
    }

    FakeClock clock;
    std::vector<IngenicoRefund> presets;
};

TEST_F(IngenicoSite, ACreditNoteOfACardSaleIsRefundedThroughTheTerminal) {
    ASSERT_EQ(EpayAutoRefund(DateToDay(2026, 12, 28), "19:30", 12.50, nullptr), CardRefundResult::Refunded);
    ASSERT_EQ(presets.size(), 1u);
    EXPECT_DOUBLE_EQ(presets[0].amount, 12.5);
    EXPECT_EQ(presets[0].day, 28);
    EXPECT_EQ(presets[0].hours, 19);
    const std::vector<std::string>& sent = ScriptedTerminalPort::Messages();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0], "M00002G8");
    EXPECT_EQ(sent[1],
              "P061001123029782"
              "00001250"
              "00004711"
              "20261228"
              "193000");
}

TEST_F(IngenicoSite, ARefundWithNobodyAtTheTillIsRefusedAtOnceWithoutItsForm) {
    XmlNode holder;
    const XmlNode* unattended = holder.AddInt(String("unattended"), 1);
    const uint64_t errors = QueuedErrorCount();
    EXPECT_EQ(EpayAutoRefund(DateToDay(2026, 12, 28), "19:30", 12.50, unattended),
              CardRefundResult::NotRefunded);
    EXPECT_TRUE(presets.empty());
    EXPECT_TRUE(ScriptedTerminalPort::Messages().empty());
    EXPECT_EQ(QueuedErrorCount(), errors + 1);
}

TEST_F(IngenicoSite, TheDayCloseClosesTheTerminalsPeriod) {
    SendCloseTPADevices();
    const std::vector<std::string>& sent = ScriptedTerminalPort::Messages();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0], "M00002G8");
    EXPECT_EQ(sent[1], "P042003123029782");  // the terminal prints the close itself
}

// A refund is a device-money record of its own, written before the terminal is asked. One that gives
// back a card payment is not sent while another refund of that payment is unsettled (it may have
// been made), and once made it closes the payment as handed back.
TEST_F(IngenicoSite, ARefundIsRecordedFirstAndASecondRefundOfOnePaymentWaitsForTheFirst) {
    SiteTables site;
    site.Of<DeviceMoneyFileRecord>();
    OpenDeviceMoneyTable();
    DeviceMoneyRecord paid;
    paid.transaction = String("TX-9");
    paid.table = 12;
    paid.process = 812;
    paid.method = 2;
    paid.amount = 12.50;
    paid.device = 0x0B030001;
    const uint32_t payment = OpenDeviceMoney(paid);
    DeviceMoneyOutcome approved;
    approved.answer = DeviceMoneyOutcome::Answer::Approved;
    NoteDeviceMoneyOutcome(payment, approved);

    // A refund of it that a kill left unsettled.
    DeviceMoneyRecord earlier = paid;
    earlier.transaction = GivingBackTransaction(payment);
    earlier.kind = DeviceMoneyKind::CardRefund;
    const uint32_t unsettled = OpenDeviceMoney(earlier);
    EXPECT_EQ(RefundThroughTerminal(*FindDeviceMoney(payment), DateToDay(2026, 12, 28), "19:30", false),
              CardRefundResult::Unknown);
    EXPECT_TRUE(ScriptedTerminalPort::Messages().empty()) << "nothing reaches the terminal";
    EXPECT_TRUE(FindDeviceMoney(payment)->IsOpen());

    // The operator said it was not made: now the refund goes out, recorded before it is asked.
    CloseDeviceMoney(unsettled, DeviceMoneyState::Told);
    std::vector<DeviceMoneyRecord> open_when_asked;
    Ingenico::SetRefundForm([&](const IngenicoRefund& preset) -> std::optional<IngenicoRefund> {
        open_when_asked = OpenDeviceMoneyOfTable(12);
        IngenicoRefund refund = preset;
        refund.pinpad_id = 4711;
        return refund;
    });
    EXPECT_EQ(RefundThroughTerminal(*FindDeviceMoney(payment), DateToDay(2026, 12, 28), "19:30", false),
              CardRefundResult::Refunded);
    ASSERT_EQ(open_when_asked.size(), 2u);
    const DeviceMoneyRecord& refund = open_when_asked[1];
    EXPECT_EQ(refund.kind, DeviceMoneyKind::CardRefund);
    EXPECT_EQ(refund.state, DeviceMoneyState::Sent);
    EXPECT_DOUBLE_EQ(refund.amount, 12.50);
    EXPECT_EQ(refund.device, 0x0B030001u);
    EXPECT_EQ(FindDeviceMoney(refund.number)->state, DeviceMoneyState::Booked);
    EXPECT_EQ(FindDeviceMoney(payment)->state, DeviceMoneyState::HandedBack);
    EXPECT_EQ(std::count_if(ScriptedTerminalPort::Messages().begin(), ScriptedTerminalPort::Messages().end(),
                            [](const std::string& m) { return m.starts_with("P061"); }),
              1);
}

}  // namespace
