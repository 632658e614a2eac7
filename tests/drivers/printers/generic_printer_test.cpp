/*
 * Checks the exact bytes a GenericPrinter puts on its line for print jobs and for traffic from
 * devices on its own ports. The fixture installs a type table of one row, and Mount builds a
 * configuration with known command strings and places the printer in a DeviceRig. Tests feed it
 * through WriteJob, Control or a link end and read the result with TakeSent, which also empties
 * the record, so the bytes sent by mounting are dropped first. WriteJob sends at once, while
 * queued jobs and port traffic need rig.Poll.
 */
#include "drivers/printers/generic_printer.h"

#include <gtest/gtest.h>

#include <variant>

#include "devices/framework/device_registry.h"
#include "devices/links/device_connection.h"
#include "support/device_rig.h"

namespace {

// A device on one of the printer's own ports (a drawer or a display).
class Attached final : public Device {};

const DeviceType* const kRows[] = {&kGenericPrinterType};

class GenericPrinterTest : public ::testing::Test {
  protected:
    GenericPrinterTest() { InstallDeviceTypes(kRows); }
    ~GenericPrinterTest() override { InstallDeviceTypes({}); }

    GenericPrinter& Mount(std::initializer_list<std::pair<const char*, const char*>> extra) {
        return Mount(rig, extra);
    }
    static GenericPrinter& Mount(DeviceRig& rig,
                                 std::initializer_list<std::pair<const char*, const char*>> extra) {
        DeviceConfig config;
        config.SetName("01010001");
        SetGenericPrinterDefaults(config);
        // The SPEC values are hex text. In the cases below, job codes 0 and 1 send SPEC1 and
        // SPEC2, 4 and 5 send SPEC5 and SPEC6, and 7 sends SPEC8; SPEC9 opens the drawer.
        config.SetString("SPEC1", "1B4501");
        config.SetString("SPEC2", "1B4500");
        config.SetString("SPEC5", "1B2D01");
        config.SetString("SPEC6", "1B2D00");
        config.SetString("SPEC8", "0A");
        config.SetString("SPEC9", "1B700019FA");
        // Applied last, so a test can replace a value set above.
        for (auto [key, value] : extra) config.SetString(key, value);
        return rig.MountChild(std::make_unique<GenericPrinter>(), config, 0x01010001);
    }

    DeviceRig rig;
};

// A job from a compact description: "t:text" entries and control codes.
PrintJob Job(std::initializer_list<std::variant<const char*, int>> items) {
    PrintJob job;
    for (const auto& item : items) {
        // A literal 0 is held as an int, since the variant's constructor sees an int and not a
        // null pointer constant.
        if (std::holds_alternative<int>(item))
            job.AddSeqByte(static_cast<uint8_t>(std::get<int>(item)));
        else
            job.AddText(std::get<const char*>(item));
    }
    return job;
}

std::string Dashes(int count) {
    std::string hex;
    for (int i = 0; i < count; ++i) hex += "2d";
    return hex;
}

TEST_F(GenericPrinterTest, TurnsJobsIntoTheConfiguredBytes) {
    // In "dashes", codes 4 and 5 send nothing and code 18 draws the line, held to 80 dashes
    // although COLUMNS is 120. In "escpos itf" the blanks around 1234 are dropped before the
    // length, 4, is counted.
    struct Case {
        const char* name;
        std::initializer_list<std::pair<const char*, const char*>> settings;
        PrintJob job;
        std::string expected;
    } cases[] = {
        {"plain", {}, Job({"AB", 7}), "41420a"},
        // With CCOLORNL a red code in mid-line waits for the next line feed; without it, it is at once.
        {"colour after line feed",
         {{"CCOLORNL", "1"}},
         Job({"A", 0, "B", 7, "C", 1, 7}),
         "4142"
         "0a"
         "1b4501"
         "43"
         "0a"
         "1b4500"},
        {"colour at once",
         {{"CCOLORNL", "0"}},
         Job({"A", 0, "B", 7, "C"}),
         "41"
         "1b4501"
         "42"
         "0a"
         "43"},
        {"dashes", {{"TRACEJADO", "1"}, {"COLUMNS", "120"}}, Job({4, "x", 5, 18}), "78" + Dashes(80) + "0a"},
        {"no dashes",
         {{"TRACEJADO", "0"}},
         Job({4, "x", 5, 18}),
         "1b2d01"
         "78"
         "1b2d00"},
        {"escpos code 128",
         {{"ESCPOS_BARCODE", "1"}},
         Job({30, "AB1234"}),
         "1d6b4908"
         "7b424142"
         "7b430c22"},
        {"escpos itf",
         {{"ESCPOS_BARCODE", "1"}, {"ITF_SYS", "1"}},
         Job({30, " 1234 "}),
         "1d6b4604"
         "31323334"},
    };
    for (Case& c : cases) {
        // A rig for each case keeps one case's settings and printer state out of the next.
        DeviceRig local;
        GenericPrinter& printer = Mount(local, c.settings);
        (void)local.TakeSent();
        printer.WriteJob(c.job, false);
        EXPECT_EQ(RigHex(local.TakeSent()), c.expected) << c.name;
        EXPECT_EQ(printer.status, kDeviceBusy) << c.name;
    }
}

TEST_F(GenericPrinterTest, CarriesDrawerAndDisplayTrafficOnItsLine) {
    GenericPrinter& printer = Mount({});
    (void)rig.TakeSent();
    Attached drawer, display;
    drawer.Establish(0x07010001, nullptr, 0x07010001, 0, 1);
    display.Establish(0x01020001, nullptr, 0x01020001, 0, 1);
    DeviceConnection to_drawer(printer, drawer), to_display(printer, display);
    // The parent end is what the printer holds as its port; the test writes and reads at the child
    // end, in the device's place.
    DeviceLinkEnd drawer_port(to_drawer, LinkSide::Parent), drawer_end(to_drawer, LinkSide::Child);
    DeviceLinkEnd display_port(to_display, LinkSide::Parent), display_end(to_display, LinkSide::Child);
    printer.SetPort(0, &drawer_port);
    printer.SetPort(2, &display_port);

    const uint8_t open = 1;
    drawer_end.Write(std::span<const uint8_t>(&open, 1));
    rig.Poll();
    EXPECT_EQ(RigHex(rig.TakeSent()), "1b700019fa");

    const uint8_t text[] = {'H', 'E', 'L', 'L', 'O'};
    display_end.Write(text);
    rig.Poll();
    // ESC = 2 turns the line to the display and ESC = 1 turns it back, so later print data reaches
    // the printer.
    EXPECT_EQ(RigHex(rig.TakeSent()),
              "1b3d02"
              "48454c4c4f"
              "1b3d01");  // 3 + 5 + 3 bytes

    const uint8_t report_state = 2;
    drawer_end.Write(std::span<const uint8_t>(&report_state, 1));
    rig.Poll();
    EXPECT_EQ(RigHex(rig.TakeSent()), "1d61ff");

    // The printer's status byte: bit 4 says it reports the drawer, bit 2 is the drawer, bit 1 inverts.
    rig.AnswerHex("14");
    rig.Poll();
    // 0x14 has bits 4 and 2 set, which reads as 1; 0x16 adds bit 1, which turns the answer to 0.
    EXPECT_EQ(drawer_end.ReadByte(), 1);
    rig.AnswerHex("16");
    rig.Poll();
    EXPECT_EQ(drawer_end.ReadByte(), 0);
    // The link ends are locals and the printer lives on in the fixture's rig, so it must let go of
    // them here.
    printer.SetPort(0, nullptr);
    printer.SetPort(2, nullptr);
}

TEST_F(GenericPrinterTest, PrintsQueuedJobsThroughThePortAndWaitsForIt) {
    GenericPrinter& printer = Mount({{"COPIAS", "2"}});
    (void)rig.TakeSent();
    PrintJob job = Job({"X", 7});
    String bytes = job.Serialize();
    printer.Control(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.Data()), bytes.Length()));
    rig.Poll(4);
    EXPECT_EQ(RigHex(rig.TakeSent()), "580a");
    // The printer stays busy after a copy, so four polls sent just one. Setting it ready by hand
    // releases the second; after that the queue is empty.
    printer.status = kDeviceReady;
    rig.Poll(3);
    EXPECT_EQ(RigHex(rig.TakeSent()), "580a");
    printer.status = kDeviceReady;
    rig.Poll(3);
    EXPECT_EQ(rig.TakeSent(), "");
    EXPECT_TRUE(printer.Queue().empty());
}

}  // namespace
