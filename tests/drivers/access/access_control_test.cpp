// The access-control drivers against scripted boxes: a relay pulses once per open, is switched
// again until the box confirms, and entries sold open a turnstile once each; orders still being
// typed open nothing, and a card nobody answers is refused.
#include "drivers/access/access_control.h"

#include <gtest/gtest.h>

#include "sales/kitchen/order_ticket.h"
#include "support/device_rig.h"
#include "support/master_folder.h"
#include "support/pricing_site.h"

using namespace pricing_site;

namespace {

std::string Mask(uint8_t mask, uint8_t command = 51) {
    return std::string("\xFF\xFA\x2C", 3) + static_cast<char>(command) + static_cast<char>(mask) + "\xFF\xF0";
}

TEST(HttpRelayTest, AnOutputIsSwitchedOnAndOffUntilTheBoardConfirmsEach) {
    DeviceRig rig;
    auto& relay =
        rig.MountChild(std::make_unique<HttpRelayDevice>(), DeviceConfig(), HttpRelayDevice::kTypeId);
    const uint8_t open[] = {8, 2};
    relay.Control(open);
    rig.Advance(10);
    EXPECT_EQ(rig.TakeSent(), "GET /3?4");
    rig.Answer("<html>ACK</html>");
    rig.Advance(10);
    EXPECT_EQ(rig.TakeSent(), "GET /CHECKSTATUS.CGI");
    // Still off: switched on again.
    rig.Answer("<html>IO3=OFF<BR></html>");
    rig.Advance(10);
    EXPECT_EQ(rig.TakeSent(), "GET /3?4");
    rig.Answer("<html>ACK</html>");
    rig.Advance(10);
    EXPECT_EQ(rig.TakeSent(), "GET /CHECKSTATUS.CGI");
    rig.Answer("<html>IO3=ON<BR></html>");
    rig.Advance(10);
    EXPECT_EQ(rig.TakeSent(), "GET /4?4");
    rig.Answer("<html>ACK</html>");
    rig.Advance(10);
    EXPECT_EQ(rig.TakeSent(), "GET /CHECKSTATUS.CGI");
    rig.Answer("<html>IO3=OFF<BR></html>");
    rig.Advance(5000);
    EXPECT_EQ(rig.TakeSent(), "");  // the pulse is over and nothing else waits
}

TEST(HwGroupAccessTest, APulseHoldsItsOutputAndRepeatsAnUnconfirmedSwitch) {
    DeviceRig rig;
    DeviceConfig config;
    config.SetInt("PORT", 2);
    auto& box = rig.MountChild(std::make_unique<HwGroupAccessDevice>(), config, HwGroupAccessDevice::kTypeId);
    EXPECT_EQ(rig.TakeSent(), Mask(0));
    rig.Answer(Mask(0, 151));
    const uint8_t open[] = {8, 0};
    box.Control(open);
    rig.Advance(10);
    EXPECT_EQ(rig.TakeSent(), Mask(4));
    rig.Advance(1100);  // no echo: switched again
    EXPECT_EQ(rig.TakeSent(), Mask(4));
    rig.Answer(Mask(4, 151));
    rig.Advance(300);
    EXPECT_EQ(rig.TakeSent(), "");
    rig.Advance(200);
    EXPECT_EQ(rig.TakeSent(), Mask(0));
    rig.Answer(Mask(0, 151));
    rig.Advance(500);
    EXPECT_EQ(rig.TakeSent(), "");
}

class SoldEntries : public MasterFolderTest, protected PricingSite {
  protected:
    void SetUp() override {
        MasterFolderTest::SetUp();
        Fill();
    }
    void TearDown() override {
        Restore();
        MasterFolderTest::TearDown();
    }
    // The directions a turnstile lets through for an order of that many entries.
    int Passages(double quantity, int process, OrderKind kind) {
        DeviceRig rig;
        auto& turnstile = rig.MountChild(std::make_unique<DimepHwGroupAccessDevice>(), DeviceConfig(),
                                         DimepHwGroupAccessDevice::kTypeId);
        rig.Answer(Mask(turnstile.Mask(), 151));
        rig.Advance(10);
        (void)rig.TakeSent();
        OrderLineList lines;
        lines.Append(Item(kWater, quantity));
        const String message = BuildMonitorOrder(1, process, kind, lines);
        turnstile.Control(std::span(reinterpret_cast<const uint8_t*>(message.CStr()), message.Length()));
        int passages = 0;
        uint8_t directions = 0;
        for (int step = 0; step < 40; ++step) {
            rig.Advance(50);
            const std::string sent = rig.TakeSent();
            // Echo whatever the driver set; when a direction opens, a person goes through.
            for (size_t at = sent.find(std::string("\xFF\xFA\x2C\x33", 4));
                 at != std::string::npos && at + 4 < sent.size();
                 at = sent.find(std::string("\xFF\xFA\x2C\x33", 4), at + 1)) {
                const auto mask = static_cast<uint8_t>(sent[at + 4]);
                rig.Answer(Mask(mask, 151));
                if ((mask & 3) && !directions) {
                    ++passages;
                    rig.Answer(Mask(0x80, 52));
                    rig.Answer(Mask(0x00, 52));
                }
                directions = mask & 3;
            }
        }
        return passages;
    }
};

TEST_F(SoldEntries, EachEntrySoldTurnsTheTurnstileOnce) {
    EXPECT_EQ(Passages(3, 10, OrderKind::Request), 3);
    EXPECT_EQ(Passages(2.5, 11, OrderKind::Request), 3);
    EXPECT_EQ(Passages(2, 12, OrderKind::Cancellation), 0);
    EXPECT_EQ(Passages(2, -1, OrderKind::Request), 0);  // still being typed
}

// A relay opens for an order sent, never for one still being typed.
TEST_F(SoldEntries, ARelayOpensForASentOrderOnly) {
    OrderLineList lines;
    lines.Append(Item(kWater, 1));
    for (const int process : {-1, 0, 5}) {
        SCOPED_TRACE(process);
        const String message = BuildMonitorOrder(1, process, OrderKind::Request, lines);
        const auto bytes = std::span(reinterpret_cast<const uint8_t*>(message.CStr()), message.Length());
        const bool opens = process >= 0;
        {
            DeviceRig rig;
            auto& relay =
                rig.MountChild(std::make_unique<HttpRelayDevice>(), DeviceConfig(), HttpRelayDevice::kTypeId);
            relay.Control(bytes);
            rig.Advance(10);
            EXPECT_EQ(rig.TakeSent(), opens ? "GET /3?0" : "");
        }
        {
            DeviceRig rig;
            DeviceConfig config;
            config.SetInt("PORT", 1);
            auto& box =
                rig.MountChild(std::make_unique<HwGroupAccessDevice>(), config, HwGroupAccessDevice::kTypeId);
            rig.Answer(Mask(0, 151));
            rig.Advance(10);
            (void)rig.TakeSent();
            box.Control(bytes);
            rig.Advance(10);
            EXPECT_EQ(rig.TakeSent(), opens ? Mask(2) : "");
        }
    }
}

TEST(DimepAccessTest, ACardNobodyAnswersIsRefusedAfterTwoSeconds) {
    DeviceRig rig;
    DeviceConfig config;
    config.SetInt("DEVNUM", 7);
    config.SetInt("DIGITS", 8);
    rig.MountChild(std::make_unique<DimepAccessDevice>(), config, DimepAccessDevice::kTypeId);
    rig.Advance(10);
    const std::string clock = rig.TakeSent();
    EXPECT_EQ(clock.substr(0, 7),
              "\x01"
              "007`H0");
    rig.Answer(std::string("\x01"
                           "007`P\x03",
                           7) +
               "X");
    rig.Advance(10);
    EXPECT_EQ(rig.TakeSent().substr(0, 7),
              "\x01"
              "007aC0");
    rig.Answer(std::string("\x01"
                           "007aP\x03",
                           7) +
               "X");
    rig.Advance(10);
    // Both answers are acknowledged under their own sequence characters.
    EXPECT_EQ(RigHex(rig.TakeSent()), "01303037605003070130303761500306");
    // A card read: nobody says allow or refuse.
    rig.Answer(std::string("\x01"
                           "007bt01"
                           "12345678"
                           "abc\x03",
                           20) +
               "X");
    rig.Advance(1500);
    EXPECT_EQ(rig.TakeSent(), "");
    rig.Advance(600);
    std::string refusal = rig.TakeSent();
    ASSERT_GE(refusal.size(), 7u) << RigHex(refusal);
    EXPECT_EQ(refusal.substr(0, 7), std::string("\x01"
                                                "007b\x11\x03",
                                                7));
}

}  // namespace
