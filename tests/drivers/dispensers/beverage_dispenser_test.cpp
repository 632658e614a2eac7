// The coffee machine against a scripted machine: sold drinks become credits, pours spend them
// within the extra credits allowed, fill-ups follow a paid pour, and orders still being typed or
// with unknown articles credit nothing.
#include "drivers/dispensers/beverage_dispenser.h"

#include <gtest/gtest.h>

#include <string>

#include "data/catalogue/sensor_records.h"
#include "foundation/messages/message_queue.h"
#include "sales/kitchen/order_ticket.h"
#include "support/device_rig.h"
#include "support/master_folder.h"
#include "support/pricing_site.h"

using namespace pricing_site;

namespace {

constexpr int kDevice = 4;

std::string Frame(std::string_view body) {
    std::string frame = "\x02" + std::string(body) + "\x03";
    uint8_t check = 0;
    for (size_t i = 1; i < frame.size(); ++i) check ^= static_cast<uint8_t>(frame[i]);
    return frame + std::string(String::Format("%02X", check).View()) + "\x17";
}

class BeverageDispenserTest : public MasterFolderTest, protected PricingSite {
  protected:
    void SetUp() override {
        MasterFolderTest::SetUp();
        Fill();
        // Coffee is class 1, beer class 2.
        for (auto [article, beverage_class] : {std::pair{kCoffee, 1}, std::pair{kBeer, 2}}) {
            ProductRecord product =
                *Table::Lookup(ProductRecord::kTableName)->GetByCode<ProductRecord>(article);
            product.class_ = beverage_class;
            PutArticle(product);
        }
        site_.Of<BeverageCreditRecord>();
        DeviceConfig config;
        config.SetName(String::Format("%08X", 0x01010000 | kDevice).View());
        config.SetInt("Match.2.1", 1);  // button 1: one unit of class 2
        config.SetInt("Match.2.2", 0);  // button 2: a fill-up of class 2
        config.SetInt("Match.2.MaxCred", 2);
        config.SetInt("Match.2.Fillup", 1);
        config.SetInt("NUsed.7", 0);
        config.SetInt("Free.8", 1);
        dispenser_ =
            &rig.MountChild(std::make_unique<BeverageDispenser>(), config, BeverageDispenser::kTypeId);
        ClearBufferedMessages();
    }
    void TearDown() override {
        Restore();
        MasterFolderTest::TearDown();
    }

    double Credits(int beverage_class) {
        auto record = Table::Lookup(BeverageCreditRecord::kTableName)
                          ->Get<BeverageCreditRecord>({kDevice, beverage_class});
        return record ? record->qtd : -999;
    }
    // The machine asks whether button may pour; the answer's pour digit, or '-' for no answer.
    char Ask(int button, int flag = 1) {
        rig.Answer(Frame(String::Format("I%03d%d", button, flag).View()));
        rig.Poll(3);
        const std::string sent = rig.TakeSent();
        if (sent.empty()) return '-';
        EXPECT_EQ(sent[0], '\x06');
        EXPECT_EQ(sent.substr(1), Frame(sent.substr(2, 2)));
        return sent[3];
    }
    void Order(int process, OrderKind kind, std::initializer_list<std::pair<int, double>> articles) {
        OrderLineList lines;
        for (auto [article, quantity] : articles) lines.Append(Item(article, quantity));
        const String message = BuildMonitorOrder(1, process, kind, lines);
        dispenser_->Control(std::span(reinterpret_cast<const uint8_t*>(message.CStr()), message.Length()));
    }
    int Messages() {
        int count = 0;
        while (TakeBufferedMessage()) ++count;
        return count;
    }

    DeviceRig rig;
    BeverageDispenser* dispenser_ = nullptr;
};

TEST_F(BeverageDispenserTest, PoursSpendCreditsWithinTheExtraCreditsAllowed) {
    Order(10, OrderKind::Request, {{kBeer, 1}});
    EXPECT_DOUBLE_EQ(Credits(2), 1);
    EXPECT_EQ(Ask(1), '1');
    EXPECT_DOUBLE_EQ(Credits(2), 0);
    EXPECT_EQ(Messages(), 0);
    // Two extra credits are allowed, each with its message; the third is refused.
    EXPECT_EQ(Ask(1), '1');
    EXPECT_EQ(Ask(1), '1');
    EXPECT_DOUBLE_EQ(Credits(2), -2);
    EXPECT_EQ(Messages(), 2);
    EXPECT_EQ(Ask(1), '0');
    EXPECT_DOUBLE_EQ(Credits(2), -2);
    EXPECT_EQ(Messages(), 1);
    // Without the charge flag a pour spends nothing.
    EXPECT_EQ(Ask(1, 0), '1');
    EXPECT_DOUBLE_EQ(Credits(2), -2);
}

TEST_F(BeverageDispenserTest, AFillUpFollowsAPaidPourOnce) {
    Order(10, OrderKind::Request, {{kBeer, 2}});
    EXPECT_EQ(Ask(2), '0');
    EXPECT_EQ(Ask(1), '1');
    EXPECT_EQ(Ask(2), '1');
    EXPECT_EQ(Ask(2), '0');
    EXPECT_EQ(Ask(7), '0');  // not used
    EXPECT_EQ(Ask(8), '1');  // free
    EXPECT_EQ(Ask(9), '0');  // not configured: refused and said
    EXPECT_EQ(Messages(), 1);
}

TEST_F(BeverageDispenserTest, OnlyOrdersSentAndKnownCountAndACancellationTakesBack) {
    Order(10, OrderKind::Request, {{kCoffee, 3}, {kBeer, 1}});
    Order(11, OrderKind::Cancellation, {{kCoffee, 2}});
    EXPECT_DOUBLE_EQ(Credits(1), 1);
    // An order still being typed, a waste cancellation and an order with an unknown article credit nothing.
    Order(-5, OrderKind::Request, {{kCoffee, 4}});
    Order(12, OrderKind::WasteCancellation, {{kCoffee, 1}});
    Order(13, OrderKind::Request, {{kCoffee, 1}, {999, 1}});
    EXPECT_DOUBLE_EQ(Credits(1), 1);
    EXPECT_DOUBLE_EQ(Credits(2), 1);
}

TEST_F(BeverageDispenserTest, AFrameWithABadCheckGetsNoAnswer) {
    Order(10, OrderKind::Request, {{kBeer, 1}});
    std::string frame = Frame("I0011");
    frame[frame.size() - 2] ^= 1;
    rig.Answer(frame);
    rig.Poll(3);
    EXPECT_EQ(rig.TakeSent(), "");
    EXPECT_DOUBLE_EQ(Credits(2), 1);
    rig.Answer(Frame("X"));
    rig.Poll(3);
    EXPECT_EQ(rig.TakeSent(), "\x06" + Frame("X21026101"));
}

}  // namespace
