/*
 * Checks how device records are read from the drivers file, changed in memory, written back and
 * looked up. The tests write a file, load it into the shared list and query that list, so a new
 * load is needed before a changed file can be seen. Damaged input and a failing save are included,
 * with the rule that the old contents stay on disk.
 */
#include "devices/config/device_config.h"

#include <sys/stat.h>

#include <cerrno>

#include "devices/device_site.h"
#include "foundation/files/file_system.h"
#include "foundation/messages/message_queue.h"

namespace {

using DeviceConfigs_ = DeviceSite;

TEST_F(DeviceConfigs_, ReadsTheFileGrammar) {
    WriteDriversFile(
        "; only a comment\r\n"
        "[CONNECTIONS]\r\n"
        "[01010001]\r\n"
        "DEV_ID=0x01010001\r\n"
        "  NAME=Bar ; the bar printer\r\n"
        "PREFIX=\";\"\r\n"
        "QUOTED=\"a;b\" ; comment\r\n"
        "SPACED = x\r\n"
        "OCTAL=010\r\n"
        "LONG=" +
        std::string(300, 'v') + "\r\n");
    ASSERT_EQ(LoadDeviceConfigs(), ConfigLoad::Loaded);
    // The comment line makes no record, which leaves CONNECTIONS and the printer.
    ASSERT_EQ(DeviceConfigs().size(), 2u);
    const DeviceConfig& printer = *DeviceConfigs()[1];
    EXPECT_EQ(printer.InstanceId(), 0x01010001u);
    EXPECT_EQ(printer.GetHex("dev_id"), 0x01010001u);
    EXPECT_EQ(printer.GetInt("DEV_ID"), 0x01010001);
    // Blanks before the key, and those between the value and its comment, are dropped.
    EXPECT_EQ(printer.GetString("NAME"), "Bar");
    // Inside quotes a semicolon belongs to the value.
    EXPECT_EQ(printer.GetString("PREFIX"), ";");
    EXPECT_EQ(printer.GetString("QUOTED"), "a;b");
    // Blanks around the equals sign are kept: the one before it ends the key and the one after it
    // begins the value.
    EXPECT_FALSE(printer.Has("SPACED"));
    EXPECT_EQ(printer.GetString("SPACED "), " x");
    // A leading zero makes the number octal, so 010 is 8.
    EXPECT_EQ(printer.GetInt("OCTAL"), 8);
    // Of the 300 characters written, the reader keeps 223.
    EXPECT_EQ(printer.GetString("LONG").Length(), 223);
}

TEST_F(DeviceConfigs_, AFileOfCommentsOrNoFileIsOnlyTheConnections) {
    // No file has been written yet; that counts as loaded and gives the connections record alone.
    ASSERT_EQ(LoadDeviceConfigs(), ConfigLoad::Loaded);
    ASSERT_EQ(DeviceConfigs().size(), 1u);
    EXPECT_EQ(DeviceConfigs()[0]->Name(), "CONNECTIONS");
    WriteDriversFile("; nothing\r\n\r\n");
    ASSERT_EQ(LoadDeviceConfigs(), ConfigLoad::Loaded);
    EXPECT_EQ(DeviceConfigs().size(), 1u);
}

// Values that the reader would cut (';'), trim (blanks) or unwrap (quotes) come back as they were;
// a line break never reaches the file.
TEST_F(DeviceConfigs_, SaveThenLoadGivesTheSameRecords) {
    WriteDriversFile(kSiteFile);
    ASSERT_EQ(LoadDeviceConfigs(), ConfigLoad::Loaded);
    DeviceConfig& printer = *FindDeviceConfig(0x01010001);
    printer.SetString("PASSWORD", "se;cret");
    printer.SetString("PREFIX", ";");
    printer.SetString("PAD", " x ");
    printer.SetString("WRAPPED", "\"q\"");
    // The comparison below needs SetString to keep just as much of a long text as the reader does.
    printer.SetString("LONG", std::string(300, 'w'));
    printer.SetString("BROKEN", "a\r\nb");
    std::vector<DeviceConfig> before;
    // The records are copied by value, because the load below replaces the shared list.
    for (const auto& c : DeviceConfigs()) before.push_back(*c);
    // The carriage return and the line feed are each written as a blank, hence two of them.
    before[2].SetString("BROKEN", "a  b");

    ASSERT_TRUE(SaveDeviceConfigs());
    ASSERT_EQ(LoadDeviceConfigs(), ConfigLoad::Loaded);
    ASSERT_EQ(DeviceConfigs().size(), before.size());
    for (size_t i = 0; i < before.size(); ++i) EXPECT_EQ(*DeviceConfigs()[i], before[i]) << i;
    EXPECT_EQ(ReadDriversFile().find("BROKEN=a\r"), std::string::npos);

    struct stat info {};
    ASSERT_EQ(stat("files/data/orvtdrvs.orv", &info), 0);
    // Only the owner may read or write the file, which can hold passwords like the one set above.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

// A damaged line keeps the records before it, is reported, and the file is kept aside before the
// next save can drop the rest.
TEST_F(DeviceConfigs_, AMalformedFileIsReportedAndKept) {
    // One case is a section head without its closing bracket, the other a line without an equals
    // sign.
    for (const char* damage : {"[01010002\r\n", "no equals sign\r\n"}) {
        SCOPED_TRACE(damage);
        std::string text = std::string("[CONNECTIONS]\r\n[01010001]\r\nNAME=A\r\n[07010001]\r\n") + damage +
                           "[07010002]\r\nNAME=B\r\n";
        WriteDriversFile(text);
        ClearBufferedMessages();
        EXPECT_EQ(LoadDeviceConfigs(), ConfigLoad::Malformed);
        EXPECT_NE(FindDeviceConfig(0x01010001), nullptr);
        EXPECT_EQ(FindDeviceConfig(0x07010002), nullptr);
        // The copy holds the whole text, including the record after the damage that was not
        // loaded.
        EXPECT_EQ(TempFolder::Read("files/data/orvtdrvs.bad"), text);
        EXPECT_GT(BufferedMessageCount(), 0u);
    }
    // A property needs a section to belong to.
    WriteDriversFile("NAME=before any section\r\n");
    EXPECT_EQ(LoadDeviceConfigs(), ConfigLoad::Malformed);
}

// A record is found by its identifier written in eight upper-case hexadecimal digits.
TEST_F(DeviceConfigs_, ARecordIsFoundByItsHexadecimalName) {
    WriteDriversFile(
        "[CONNECTIONS]\r\n[00000001]\r\nNAME=A\r\n[0A0B00FF]\r\nNAME=B\r\n[FFFFFFFF]\r\nNAME=C\r\n");
    ASSERT_EQ(LoadDeviceConfigs(), ConfigLoad::Loaded);
    for (uint32_t id : {0x00000001u, 0x0A0B00FFu, 0xFFFFFFFFu})
        EXPECT_NE(FindDeviceConfig(id), nullptr) << id;
    // These are near misses: a digit in another place, the last digit one less, and the digits
    // moved by one place.
    for (uint32_t id : {0x00000010u, 0x0A0B00FEu, 0xA0B00FF0u})
        EXPECT_EQ(FindDeviceConfig(id), nullptr) << id;
}

// Lets the other file operations work and fails the rename, the step by which a save puts the new
// file in place of the old one.
class FailingRename : public FileSystem {
  public:
    int Rename(const char*, const char*) override {
        errno = EIO;
        return -1;
    }
};

TEST_F(DeviceConfigs_, AFailedSaveIsReportedAndLeavesTheOldFile) {
    WriteDriversFile(kSiteFile);
    ASSERT_EQ(LoadDeviceConfigs(), ConfigLoad::Loaded);
    FindDeviceConfig(0x01010001)->SetString("NAME", "Changed");
    FailingRename failing;
    SetFileSystem(&failing);
    ClearBufferedMessages();
    bool saved = SaveDeviceConfigs();
    // Put back before the checks, so that they do not read through the failing object.
    SetFileSystem(nullptr);
    EXPECT_FALSE(saved);
    EXPECT_GT(BufferedMessageCount(), 0u);
    EXPECT_EQ(ReadDriversFile(), kSiteFile);
}

TEST_F(DeviceConfigs_, LooksUpIdsAndTerminalDevices) {
    WriteDriversFile(kSiteFile);
    ASSERT_EQ(LoadDeviceConfigs(), ConfigLoad::Loaded);
    // Numbers 1 to 3 of this kind are taken, so the next is 4; once 2 is erased below, the gap is
    // filled first.
    EXPECT_EQ(NewDeviceInstanceId(0x01010001), 0x01010004u);
    DeviceConfigs().erase(DeviceConfigs().begin() + 4);  // the screen printer, 01010002
    EXPECT_EQ(NewDeviceInstanceId(0x01010001), 0x01010002u);
    // Nothing uses this identifier yet, so it is given back as it is.
    EXPECT_EQ(NewDeviceInstanceId(0x0B010001), 0x0B010001u);
    EXPECT_EQ(FindTerminalDevice(0x01010000), 0x01010001u);
    EXPECT_EQ(FindTerminalDevice(0x07000000), 0x07010001u);
    // Zero means that this terminal has no such device.
    EXPECT_EQ(FindTerminalDevice(0x0B000000), 0u);
    // The same question now gives another printer, since the answer depends on the number of this
    // terminal.
    ThisTerminal.number = 2;
    EXPECT_EQ(FindTerminalDevice(0x01010000), 0x01010003u);
    EXPECT_FALSE(CopyDeviceConfig(0x01010009).has_value());
    EXPECT_EQ(CopyDeviceConfig(0x01010003)->GetString("NAME"), "Remote");

    DeviceConnectionEntry entry = ParseConnectionEntry(ConnectionsConfig()->Properties()[1]);
    EXPECT_EQ(entry.port, 1);
    EXPECT_EQ(entry.parent, 0x01010001u);
    EXPECT_EQ(entry.input, 1);
    EXPECT_EQ(entry.child, 0x07010001u);
}

TEST(DeviceConfig, SettersKeepTextAndNumberTogether) {
    DeviceConfig config("01010001");
    config.SetString("Port", "0x1F");
    config.SetInt("port", 5);  // the same key without regard to case
    ASSERT_EQ(config.Properties().size(), 1u);
    EXPECT_EQ(config.GetString("PORT"), "5");
    config.SetString("RATE", "abc");
    // A text that is not a number reads as 0, and a missing key as an empty text.
    EXPECT_EQ(config.GetInt("RATE"), 0);
    EXPECT_EQ(config.GetString("MISSING"), "");

    String wire;
    // The wire form has a fixed size, and reading it back must give an equal property.
    config.Properties()[0].WriteWire(wire);
    ASSERT_EQ(wire.Length(), DeviceProperty::kWireSize);
    DeviceProperty back = DeviceProperty::FromWire(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(wire.Data()), wire.Length()));
    EXPECT_EQ(back, config.Properties()[0]);
}

}  // namespace
