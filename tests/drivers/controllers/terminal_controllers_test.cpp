/*
 * Drives three terminal controllers, and the registry that lists the controller types, with a
 * bench in place of the device line and a bank of fake I/O ports. Bytes go in from the line or
 * from a child, a poll or a clock advance lets the controller work, and the results are taken at
 * the line, at a child, from the log of port calls or from the pending card data. Card data, the
 * filtering switch and the count of forced card events are global, so the fixture puts them back
 * around each test.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <map>
#include <string>

#include "devices/displays/display_record.h"
#include "drivers/controllers/bleep_ts650.h"
#include "drivers/controllers/bleep_ts750.h"
#include "drivers/controllers/ibm_surepos.h"
#include "drivers/driver_list.h"
#include "foundation/platform/port_io.h"
#include "line_controller_bench.h"
#include "support/device_rig.h"
#include "support/fake_system_calls.h"
#include "ui/input/card_data.h"

namespace {

// I/O ports that read back what the test set (0xFF for the others).
class PortBank : public FakeSystemCalls {
  public:
    explicit PortBank(int error) : FakeSystemCalls(error) {}
    ~PortBank() override { PortIoDisable(); }
    // The base class still sees the read, but its value is dropped in favour of the one set here.
    uint8_t InByte(uint16_t port) override {
        (void)FakeSystemCalls::InByte(port);
        auto found = inputs.find(port);
        return found == inputs.end() ? 0xFF : found->second;
    }
    std::map<uint16_t, uint8_t> inputs;
};

// Gives the card text expected for a key: the low 30 bits of the key's CRC-32, XORed with its top
// two bits, so the number stays below 2^30. A CRC of 0xC0000005 gives 5 ^ 3 = 6 and the text
// "32:6", in the type and text form that Delivered() returns.
std::string KeyCard(std::string_view key) {
    const uint32_t crc = static_cast<uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(key.data()), static_cast<uInt>(key.size())));
    return "32:" + std::to_string((crc & 0x3FFFFFFF) ^ (crc >> 30));
}

class ControllerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ClearCardData();
        saved_filtering_ = CardInputFiltering;
        CardInputFiltering = false;
    }
    void TearDown() override {
        ClearCardData();
        CardInputFiltering = saved_filtering_;
        // The key test only checks that this count is above zero, so events left from an earlier
        // test would let it pass.
        ForcedCardEvents() = 0;
    }
    // Copies the pending card before clearing it, so a second call returns "" until another card
    // arrives.
    static std::string Delivered() {
        if (!CardDataPending()) return "";
        std::string read = std::to_string(CardData().type) + ":" + std::string(CardDataText().View());
        ClearCardData();
        return read;
    }
    // The defaults are written first and CARDTRACK1 after them, or they would overwrite the
    // caller's choice. In these tests child 0 is the display, 1 the card reader, and 2 and 3 the
    // drawers.
    BleepTs650Controller& MountTs650(bool track1 = true, std::initializer_list<int> ports = {0, 1, 2, 3}) {
        DeviceConfig config("05010005");
        kBleepTs650Type.WriteDefaults(config);
        config.SetInt("CARDTRACK1", track1 ? 1 : 0);
        return bench.Mount(std::make_unique<BleepTs650Controller>(), kBleepTs650Type, config, true, ports);
    }

    // Declared before the bench, so it is destroyed after it: the mounted controllers are gone
    // before the fake ports are.
    PortBank ports{0};
    LineControllerBench bench;
    bool saved_filtering_ = true;
};

TEST_F(ControllerTest, Ts650KeyIdsBecomeEmployeeCardsAndTheKeyStaysOutOfTheLog) {
    MountTs650();
    EXPECT_EQ(bench.TakeLine(), "1f1411");
    bench.ToDriver("f1");
    bench.Poll();
    EXPECT_EQ(bench.TakeLine(), "f1");  // the start byte alone is echoed
    const std::string key = "0123456789ABCDEF";
    // Fifteen of the sixteen characters deliver nothing; the card comes only with the last one.
    bench.ToDriver(RigHex(key.substr(0, 15)));
    bench.Poll(15);
    EXPECT_EQ(Delivered(), "");
    bench.ToDriver(RigHex(key.substr(15)));
    bench.Poll();
    EXPECT_EQ(Delivered(), KeyCard(key));
    EXPECT_EQ(bench.TakeLine(), "");

    // The key taken away brings every window back to the main screen.
    bench.ToDriver("f2");
    bench.Poll();
    EXPECT_GT(ForcedCardEvents(), 0);
}

TEST_F(ControllerTest, Ts650TracksReachTheReaderWhenTheirTrackIsChosen) {
    struct Case {
        bool track1;
        const char* line;
        const char* reader;
    } cases[] = {
        {true, "f5 3132 0d 3939 f6", "31323d39390a"},  // track 1, field separator
        {false, "f5 3132 0d 3939 f6", ""},             // track 1 not chosen
        {false, "f3 0b 3435 1f f4", "3b34353f0a"},     // track 2 with its sentinels
        {true, "f7 3132 f8", ""},                      // track 3 is never passed on
        {true, "41 f5 31 f1 3232", ""},                // a key id start ends the track
    };
    // Traced through the first case: F5 opens the track, 0D comes out as 3D ('='), and F6 closes
    // it with an added 0A. On track 2, 0B becomes 3B and 1F becomes 3F. Each case has its own
    // bench, so an unfinished track cannot run into the next one.
    for (const Case& c : cases) {
        LineControllerBench local;
        DeviceConfig config("05010005");
        config.SetInt("CARDTRACK1", c.track1 ? 1 : 0);
        config.SetInt("CARDTRACK2", 1);
        local.Mount(std::make_unique<BleepTs650Controller>(), kBleepTs650Type, config, true, {1});
        local.ToDriver(c.line);
        local.Poll(20);
        EXPECT_EQ(local.TakeChild(1), c.reader) << c.line;
    }
}

TEST_F(ControllerTest, Ts650ShowsTheSaleAndHandsScreenStatesToItsLine) {
    BleepTs650Controller& controller = MountTs650();
    (void)bench.TakeLine();
    DisplayRecord record;
    DisplayRecord::SetField(record.text1, "Coffee");
    DisplayRecord::SetField(record.amount_text1, "1,20");
    DisplayRecord::SetField(record.text2, "Total");
    DisplayRecord::SetField(record.amount_text2, "3,40");
    const auto bytes = record.Encode();
    // The display child sends the record without its first byte.
    bench.ChildEnd(0).Write(std::span<const uint8_t>(bytes).subspan(1));
    // Closing is refused while the record still waits to go out, and allowed once the poll has
    // moved it. Both rows are 20 columns wide: "Coffee", ten spaces, "1,20".
    EXPECT_FALSE(controller.Close(false));
    bench.Poll();
    EXPECT_EQ(bench.TakeLine(), "1000" + RigHex("Coffee          1,20Total           3,40"));
    EXPECT_TRUE(controller.Close(false));

    const uint8_t inactive[] = {200}, active[] = {201}, other[] = {7};
    (void)controller.Control(inactive);
    (void)controller.Control(other);
    (void)controller.Control({});
    (void)controller.Control(active);
    // Of the four messages only 200 and 201 reach the line's peer, as 102 and 103; 7 and the empty
    // message leave no trace.
    EXPECT_EQ(bench.line.peer->controls, (std::vector<std::vector<uint8_t>>{{102}, {103}}));
}

TEST_F(ControllerTest, Ts650DrawersFireAndReportThroughTheirIoPort) {
    ports.inputs[BleepTs650Controller::kDrawerIoPort] = 0xFE;  // bit 0 clear: drawer open
    MountTs650();
    bench.Advance(120);  // the sensor is read once per tick step
    EXPECT_EQ(bench.TakeChild(2), "01");
    bench.Advance(120);
    EXPECT_EQ(bench.TakeChild(2), "");  // only changes are reported
    // 02 from a drawer child asks for the state and is answered even though nothing changed; 01
    // asks for the drawer to open.
    bench.FromChild(3, "02");
    bench.Poll();
    EXPECT_EQ(bench.TakeChild(3), "01");
    // With the log emptied, front() proves that the opening pulse comes before any other port
    // call.
    ports.calls.clear();
    bench.FromChild(3, "01");
    bench.Poll();
    EXPECT_EQ(ports.calls.front(), "outb 520 4");
    ports.inputs[BleepTs650Controller::kDrawerIoPort] = 0xFF;
    bench.Advance(120);
    EXPECT_EQ(bench.TakeChild(2), "00");
}

TEST_F(ControllerTest, Ts650WithoutIoRightsKeepsReadingButTouchesNoPort) {
    // Has to be set before mounting, because the drawers are expected to be unavailable as soon as
    // the mount returns.
    ports.error = EPERM;
    MountTs650();
    EXPECT_EQ(bench.Child(2).status, kDeviceUnavailable);
    EXPECT_EQ(bench.Child(3).status, kDeviceUnavailable);
    bench.FromChild(2, "01");
    bench.FromChild(3, "02");
    bench.ToDriver("f3 3132 f4");
    bench.Poll(10);
    EXPECT_EQ(bench.TakeChild(3), "ff");  // no reading yet
    EXPECT_EQ(bench.TakeChild(1), "31320a");
    // rfind with position 0 matches only at the start of the string, so this is a prefix test on
    // each logged call.
    for (const std::string& call : ports.calls) EXPECT_EQ(call.rfind("outb", 0), std::string::npos) << call;
    for (const std::string& call : ports.calls) EXPECT_EQ(call.rfind("inb", 0), std::string::npos) << call;
}

TEST_F(ControllerTest, SurePosStatusBytesGiveBothDrawerStates) {
    bench.Mount(std::make_unique<IbmSurePosController>(), kIbmSurePosType, DeviceConfig("05010006"), true,
                {0, 1});
    EXPECT_EQ(bench.TakeLine(), "06");
    struct Case {
        const char* status;
        const char* drawer1;
        const char* drawer2;
        const char* answer;
    } cases[] = {
        {"14", "00", "01", ""},
        {"10", "00", "01", "1b06"},
        {"4c", "01", "00", ""},
        {"2c", "01", "01", ""},
    };
    // Each status byte is reported to both drawers, even when their states repeat, as with 10
    // after 14. Among these cases 10 is the only one with bit 0x04 clear and the only one answered
    // on the line; 4C is the only one with bit 0x40 set and the only one that gives drawer 2 a 00.
    for (const Case& c : cases) {
        bench.ToDriver(c.status);
        bench.Poll();
        EXPECT_EQ(bench.TakeChild(0), c.drawer1) << c.status;
        EXPECT_EQ(bench.TakeChild(1), c.drawer2) << c.status;
        EXPECT_EQ(bench.TakeLine(), c.answer) << c.status;
    }
    bench.FromChild(0, "01");
    bench.FromChild(1, "01");
    bench.Poll();
    EXPECT_EQ(bench.TakeLine(), "071b07");
    // Here a state query goes out on the line as 06, the byte also sent at mounting, and
    // Close(false) refuses until a poll has handled it.
    bench.FromChild(1, "02");
    EXPECT_FALSE(bench.driver->Close(false));
    bench.Poll();
    EXPECT_EQ(bench.TakeLine(), "06");
    EXPECT_TRUE(bench.driver->Close(false));
}

TEST_F(ControllerTest, Ts750ReportsItsDrawerSteadilyAndPulsesItOnRequest) {
    ports.inputs[BleepTs750Controller::kSensorPort] = 0x01;
    BleepTs750Controller& controller = bench.Mount(std::make_unique<BleepTs750Controller>(), kBleepTs750Type,
                                                   DeviceConfig("05010007"), false, {0});
    EXPECT_EQ(controller.status, kDeviceReady);
    bench.Advance(200);
    const std::string reports = bench.TakeChild(0);
    // Two hex digits make one report, so six digits are at least three reports of an unchanged
    // state.
    EXPECT_GE(reports.size(), 6u);
    for (size_t i = 0; i < reports.size(); i += 2) EXPECT_EQ(reports.substr(i, 2), "01");
    ports.calls.clear();
    bench.FromChild(0, "01");
    bench.Poll();
    std::vector<std::string> pulse;
    for (const std::string& call : ports.calls)
        if (call.rfind("outb 1208", 0) == 0) pulse.push_back(call);
    // The order counts as well as the values: 1 is written first, then 2.
    EXPECT_EQ(pulse, (std::vector<std::string>{"outb 1208 1", "outb 1208 2"}));

    // A state query is answered at once, besides the steady reports.
    ports.inputs[BleepTs750Controller::kSensorPort] = 0;
    (void)bench.TakeChild(0);
    bench.FromChild(0, "02");
    bench.Poll();
    const std::string answers = bench.TakeChild(0);
    // Steady reports may mix with the answer, so only a minimum of one byte is fixed, and each
    // digit must be 0.
    EXPECT_GE(answers.size(), 2u);
    EXPECT_EQ(answers.find_first_not_of('0'), std::string::npos) << answers;
}

TEST_F(ControllerTest, Ts750WithoutIoRightsIsUnavailable) {
    ports.error = EPERM;
    BleepTs750Controller& controller = bench.Mount(std::make_unique<BleepTs750Controller>(), kBleepTs750Type,
                                                   DeviceConfig("05010007"), false, {0});
    EXPECT_EQ(controller.status, kDeviceUnavailable);
    bench.FromChild(0, "01");
    // The same wait brings at least three reports when the ports may be used, so silence here is
    // not a matter of time.
    bench.Advance(200);
    EXPECT_EQ(bench.TakeChild(0), "");
    for (const std::string& call : ports.calls) EXPECT_EQ(call.rfind("outb", 0), std::string::npos) << call;
}

}  // namespace

namespace {

// The controllers reach the registry with their ports and inputs, and those with settings have a
// dialog; a configured device of each type can be made.
TEST(ControllerRowsTest, TheControllersAreInTheRegistry) {
    InstallDrivers({});
    struct Row {
        uint32_t type_id;
        const char* name;
        int ports;
        int inputs;
        bool dialog;
        bool defaults;
    } rows[] = {
        {0x05010001, "Jarltech Series 8100", 8, 1, true, true},
        {0x05010005, "Bleep TS650", 4, 1, true, true},
        {0x05010006, "IBM SurePOS", 2, 1, false, false},
        {0x05010007, "Bleep TS750", 1, 0, false, false},
        {0x05010008, "SAM4S Mux", 6, 0, true, false},
    };
    for (const Row& row : rows) {
        const DeviceType* type = FindDeviceType(row.type_id);
        ASSERT_NE(type, nullptr) << row.name;
        EXPECT_EQ(std::string(type->name), row.name);
        EXPECT_EQ(type->ports, row.ports) << row.name;
        EXPECT_EQ(type->inputs, row.inputs) << row.name;
        EXPECT_EQ(type->icon, 78) << row.name;
        // Only the presence of the two functions is compared. They are independent: the row with
        // six ports has a dialog but no defaults.
        EXPECT_EQ(type->configure != nullptr, row.dialog) << row.name;
        EXPECT_EQ(type->set_defaults != nullptr, row.defaults) << row.name;
        EXPECT_NE(CreateDevice(row.type_id), nullptr) << row.name;
    }
    // Installs an empty list so that these types do not stay registered for later tests.
    InstallDeviceTypes({});
}

}  // namespace
