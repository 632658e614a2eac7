#include "devices/network/device_messages.h"

#include "devices/device_site.h"
#include "documents/delivery/print_delivery.h"
#include "foundation/settings/terminal_identity.h"

namespace {

using DeviceMessages = DeviceSite;

std::span<const uint8_t> Bytes(const String& s) {
    return {reinterpret_cast<const uint8_t*>(s.Data()), static_cast<size_t>(s.Length())};
}
template <size_t N>
std::span<const uint8_t> Bytes(const char (&s)[N]) {
    return {reinterpret_cast<const uint8_t*>(s), N - 1};
}

RecordingDevice& Driver(uint32_t id) { return *static_cast<RecordingDevice*>(FindDeviceDriver(id)); }

TEST_F(DeviceMessages, RoutesHereAtOnceOrToTheOwner) {
    WriteDriversFile(kSiteFile);
    StartDeviceDrivers();
    EXPECT_EQ(SendDeviceMessage(0x01010001, Bytes("\x02z")), DeviceRoute::Delivered);
    ASSERT_EQ(Driver(0x01010001).received.size(), 1u);
    EXPECT_EQ(SendDeviceMessage(0x01010009, Bytes("x")), DeviceRoute::NoDevice);

    EXPECT_EQ(RouteDeviceMessage(0x01010003, Bytes("job"), 3, 2005, true), DeviceRoute::Sent);
    EXPECT_EQ(SendDeviceMessage(0x01010003, Bytes("m")), DeviceRoute::Sent);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0]->destination, 2);
    EXPECT_EQ(sent[0]->payload.size(), 17u + 3);
    EXPECT_EQ(sent[0]->code(), NetCode::DeviceMessageSave);
    EXPECT_EQ(sent[1]->payload, std::vector<uint8_t>({46, 3, 0, 1, 1, 'm'}));
}

// The owner spools its own jobs too, so a crash or restart does not lose them.
TEST_F(DeviceMessages, SpoolsSavedJobsOnTheLocalPathAndOnReceipt) {
    WriteDriversFile(kSiteFile);
    StartDeviceDrivers();
    EXPECT_EQ(RouteDeviceMessage(0x01010001, Bytes("job"), 1, 7, true), DeviceRoute::Delivered);
    EXPECT_EQ(TempFolder::Read("temp/i0100007.000").substr(0, 3), "job");
    EXPECT_EQ(RouteDeviceMessage(0x01010001, Bytes("job"), 1, 0, true), DeviceRoute::Delivered);
    EXPECT_FALSE(TempFolder::Exists("temp/i0100000.000"));

    HandleDeviceMessage(Bytes(BuildDeviceMessageSave(0x01010001, Bytes("abcd"), 3, 2005)));
    EXPECT_EQ(TempFolder::Read("temp/i0302005.000").size(), 8u);
    EXPECT_EQ(Driver(0x01010001).received.back(), std::vector<uint8_t>({'a', 'b', 'c', 'd'}));
    HandleDeviceMessage(Bytes(BuildDeviceMessage(0x07010001, Bytes("\x09"))));
    EXPECT_EQ(Driver(0x07010001).received.back(), std::vector<uint8_t>({9}));
}

// A job of another terminal whose spool file name still holds a waiting job takes the next free
// sequence of that terminal, in its file and in the job the printer gets.
TEST_F(DeviceMessages, AJobArrivingUnderATakenSequenceIsSpooledUnderAFreeOne) {
    WriteDriversFile(kSiteFile);
    StartDeviceDrivers();
    TempFolder::Write("temp/i0302004.000", "waiting");
    // Code, printer, format version, then the spool sequence 2004.
    const char job[] = "\x00\x03\x00\x01\x00\xd4\x07\x00\x00rest";
    HandleDeviceMessage(Bytes(BuildDeviceMessageSave(0x01010001, Bytes(job), 3, 2004)));
    EXPECT_EQ(TempFolder::Read("temp/i0302004.000"), "waiting");
    const std::vector<uint8_t> renumbered = {0, 3, 0, 1, 0, 0xd6, 0x07, 0, 0, 'r', 'e', 's', 't'};
    EXPECT_EQ(Driver(0x01010001).received.back(), renumbered);
    const std::string spooled = TempFolder::Read("temp/i0302006.000");
    ASSERT_EQ(spooled.size(), renumbered.size() + 4);
    EXPECT_EQ(std::vector<uint8_t>(spooled.begin(), spooled.end() - 4), renumbered);
}

TEST_F(DeviceMessages, ShortOrLyingRecordsAreDropped) {
    WriteDriversFile(kSiteFile);
    StartDeviceDrivers();
    String save = BuildDeviceMessageSave(0x01010001, Bytes("abcd"), 3, 9);
    for (int cut : {1, 4, 16, 20}) HandleDeviceMessage(Bytes(save).first(cut));
    HandleDeviceMessage(Bytes(String("\x2e\x01\x00", 3)));
    EXPECT_TRUE(Driver(0x01010001).received.empty());
    EXPECT_FALSE(TempFolder::Exists("temp/i0300009.000"));
}

TEST_F(DeviceMessages, SetInfoReplacesOnlyTheNamedRecord) {
    WriteDriversFile(kSiteFile);
    StartDeviceDrivers();
    DeviceConfig changed = *FindDeviceConfig(0x01010001);
    changed.SetString("NAME", "Kitchen");
    changed.SetString("COPIAS", "2");
    String record = BuildDeviceSetInfo(changed);
    EXPECT_EQ(record.Length(), 37 + 260 * 4);

    // Addressed to one device but naming another: a rename, refused.
    String renaming = record;
    String forged = BuildDeviceSetInfo(DeviceConfig("07010001"));
    String spliced = forged.Mid(0, 5) + renaming.Mid(5, renaming.Length() - 5);
    HandleDeviceSetInfo(Bytes(spliced));
    EXPECT_EQ(FindDeviceConfig(0x07010001)->GetString("NAME"), "Drawer");
    EXPECT_NE(FindDeviceConfig(0x01010001), nullptr);

    // A trailing partial block is not copied.
    HandleDeviceSetInfo(Bytes(record + String("\x01\x02\x03", 3)));
    EXPECT_EQ(FindDeviceConfig(0x01010001)->Properties().size(), 4u);
    EXPECT_EQ(Driver(0x01010001).Config().GetString("NAME"), "Kitchen");
    ASSERT_EQ(LoadDeviceConfigs(), ConfigLoad::Loaded);  // the master saved it
    EXPECT_EQ(FindDeviceConfig(0x01010001)->GetInt("COPIAS"), 2);

    HandleDeviceSetInfo(Bytes(BuildDeviceSetInfo(DeviceConfig("0101000F"))));
    EXPECT_EQ(FindDeviceConfig(0x0101000F), nullptr);
}

}  // namespace
