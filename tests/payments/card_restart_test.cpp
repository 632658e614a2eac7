// A card payment that a kill left unsettled, on the terminals that cannot be asked about an earlier
// operation: after the restart the record stays open and its table refuses payment until the
// operator has answered, and the answer is kept in the record.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/settings/terminal_identity.h"
#include "payments/ccv/ccv_terminal.h"
#include "payments/gfi/gfi.h"
#include "payments/ocius/ocius_terminal.h"
#include "payments/pararede/para_rede.h"
#include "payments/petrotec/petrotec.h"
#include "sales/payment/device_money.h"
#include "sales/payment/device_money_recovery.h"
#include "sales/payment/device_money_table.h"
#include "sales/payment/payment_set.h"
#include "sales/tables/mesa.h"
#include "support/master_folder.h"
#include "support/site_tables.h"
#include "terminal_rig.h"

namespace {

constexpr int kTable = 31;
constexpr int kProcess = 731;

struct Family {
    const char* name;
    std::function<std::unique_ptr<PaymentTerminal>()> make;
    uint32_t type;
    bool yes;  // the operator's answer
};

template <class Driver>
std::function<std::unique_ptr<PaymentTerminal>()> Make() {
    return [] { return std::make_unique<Driver>(); };
}

PaymentSet Repeat() {
    PaymentSet set;
    set.transaction = String("TX-1");
    set.unattended = true;
    PaymentLine line;
    line.method = 2;
    line.value = 12.5;
    set.SetLines({line});
    return set;
}

class CardRestartTest : public MasterFolderTest {
  protected:
    void SetUp() override {
        MasterFolderTest::SetUp();
        OpenDeviceMoneySite(site);
        table.state.is_open = 1;
        table.header.process = kProcess;
        SetDeviceMoneyQuestion([this](const char* text) {
            asked.emplace_back(text);
            return yes;
        });
        // The table of these tests is not on the site: approved money goes back through the hook.
        SetDeviceMoneyHandBack(DeviceMoneyKind::CardPayment, [this](const DeviceMoneyRecord& record) {
            handed_back.push_back(record.number);
            return true;
        });
    }
    void TearDown() override {
        SetDeviceMoneyQuestion({});
        SetDeviceMoneyHandBack(DeviceMoneyKind::CardPayment, {});
        MasterFolderTest::TearDown();
    }
    // What start-up does with the open record of a running driver: the driver settles it when it
    // can, else the operator is asked.
    static void SettleAfterRestart(PaymentTerminal& terminal, const DeviceMoneyRecord& record) {
        const uint32_t number = record.number;
        auto* settler = dynamic_cast<DeviceMoneySettler*>(&terminal);
        if (!settler || !settler->SettleDeviceMoney(record, [number](const DeviceMoneyOutcome& outcome) {
                SettleDeviceMoney(number, outcome);
            }))
            AskAboutDeviceMoney(number);
    }

    SiteTables site;
    Mesa table{kTable, 1, true};
    std::vector<std::string> asked;
    std::vector<uint32_t> handed_back;
    bool yes = false;
};

TEST_F(CardRestartTest, TheTableWaitsForTheOperatorsAnswerWhichTheRecordKeeps) {
    const Family families[] = {
        {"OCIUS", Make<OciusTerminal>(), OciusTerminal::kTypeId, true},
        {"CCV", Make<CcvTerminal>(), CcvTerminal::kTypeId, false},
        {"ParaRede", Make<ParaRede>(), ParaRede::kTypeId, true},
        {"GFI", Make<Gfi>(), Gfi::kTypeId, false},
        {"Petrotec", Make<Petrotec>(), Petrotec::kTypeId, true},
    };
    for (const Family& family : families) {
        SCOPED_TRACE(family.name);
        asked.clear();
        handed_back.clear();
        yes = family.yes;
        DeviceRig rig;
        DeviceConfig config;
        config.SetInt("TIME_OUT", 30);
        PaymentTerminal& terminal = rig.MountChild(family.make(), config, family.type);
        rig.Poll(2);
        // The payment as a kill left it: asked of the terminal, no answer recorded.
        DeviceMoneyRecord sent;
        sent.transaction = String("TX-1");
        sent.process = kProcess;
        sent.table = kTable;
        sent.terminal = ThisTerminal.number;
        sent.method = 2;
        sent.amount = 12.5;
        sent.device = terminal.InstanceId();
        const uint32_t number = OpenDeviceMoney(sent);

        SettleAfterRestart(terminal, *FindDeviceMoney(number));
        rig.Advance(16000);  // the terminal says nothing
        EXPECT_EQ(rig.TakeSent(), "") << "nothing is asked of the terminal";
        EXPECT_FALSE(terminal.IsBusy());
        EXPECT_TRUE(asked.empty()) << "nothing waits on the screen during start-up";
        EXPECT_EQ(FindDeviceMoney(number)->state, DeviceMoneyState::Sent);
        const std::optional<String> refused = UnsettledPaymentText(table, Repeat());
        ASSERT_TRUE(refused) << "not even the repeat may pay while the outcome is unknown";
        EXPECT_NE(std::string(refused->View()).find("table 31"), std::string::npos) << refused->CStr();

        RunDeviceMoneyRecovery(rig.clock, [number] { return !FindDeviceMoney(number)->IsOpen(); });

        ASSERT_EQ(asked.size(), 1u);
        EXPECT_NE(asked[0].find("Was this card payment approved on the terminal?"), std::string::npos);
        EXPECT_NE(asked[0].find("table 31"), std::string::npos) << asked[0];
        const DeviceMoneyRecord settled = *FindDeviceMoney(number);
        EXPECT_EQ(
            std::string(settled.note.View())
                .rfind(family.yes ? "The operator said it was approved" : "The operator said it was not", 0),
            0u)
            << settled.note.CStr();
        // Approved for a table that moved on: handed back; "No": nothing was taken, and an answer the
        // terminal may still send for it finds the record given up.
        EXPECT_EQ(settled.state, family.yes ? DeviceMoneyState::HandedBack : DeviceMoneyState::GivenUp);
        EXPECT_EQ(handed_back.size(), family.yes ? 1u : 0u);
        EXPECT_FALSE(UnsettledPaymentText(table, Repeat()));
    }
}

}  // namespace
