/*
 * Checks the helpers that controllers share: reading a display record from a child's queue, laying
 * out a 20-character line, and interpreting drawer requests and screen states. Link joins a
 * controller and a child, so bytes written at the child's end are read at the controller's port.
 */
#include "drivers/controllers/controller_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devices/framework/device.h"
#include "devices/links/device_connection.h"

namespace {

// Members are built in this order: the connection refers to both devices, and the two ends to the
// connection.
struct Link {
    Device controller, child;
    DeviceConnection connection{controller, child};
    DeviceLinkEnd port{connection, LinkSide::Parent};
    DeviceLinkEnd input{connection, LinkSide::Child};

    void FromChild(std::span<const uint8_t> bytes) { input.Write(bytes); }
};

TEST(ControllerSupport, ReadsTheDisplayRecordWithMissingBytesAsZero) {
    Link link;
    // With nothing queued there is no record, which differs from a record cut short.
    EXPECT_FALSE(ReadControllerDisplayRecord(link.port));

    DisplayRecord record;
    DisplayRecord::SetField(record.text1, "Coffee");
    DisplayRecord::SetField(record.amount_text1, "1,20");
    record.amount1 = 1.2;
    record.amount2 = 7.5;
    const auto bytes = record.Encode();
    link.FromChild(std::span<const uint8_t>(bytes).subspan(1));
    EXPECT_EQ(ReadControllerDisplayRecord(link.port), record);
    EXPECT_EQ(link.port.Pending(), 0);

    // Cut before the amounts: they read as 0, the texts stand.
    link.FromChild(std::span<const uint8_t>(bytes).subspan(1, 128));
    const std::optional<DisplayRecord> cut = ReadControllerDisplayRecord(link.port);
    ASSERT_TRUE(cut);
    EXPECT_EQ(DisplayRecord::FieldText(cut->text1), "Coffee");
    EXPECT_EQ(cut->amount1, 0.0);
    EXPECT_EQ(cut->amount2, 0.0);
}

TEST(ControllerSupport, DisplayLines) {
    // "Coffee" and "1,20" take 6 + 4 characters, so 10 spaces fill the line. An amount of 20
    // characters pushes the text out and loses its own last character to the leading space.
    struct Case {
        std::string_view text, amount, line;
    };
    const Case cases[] = {
        {"Coffee", "1,20", "Coffee          1,20"},
        {"", "", "                    "},
        {"A text of 25 characters!", "", "A text of 25 charact"},
        // The amount ends the line, a space replaces the 15th character of the text.
        {"A text of 25 characters!", "12,50", "A text of 25 c 12,50"},
        {"x", "12345678901234567890", " 1234567890123456789"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ControllerDisplayLine(c.text, c.amount).View(), c.line) << c.text << "|" << c.amount;
        EXPECT_EQ(ControllerDisplayLine(c.text, c.amount).Length(), 20);
    }
}

TEST(ControllerSupport, DrawerRequestsAndScreenStates) {
    Link link;
    const uint8_t open[] = {1}, query[] = {2};
    link.FromChild(query);
    link.FromChild(open);
    // Each call takes one request off the queue: the query is used up without opening, and the
    // next call finds the open request.
    EXPECT_FALSE(DrawerAsksToOpen(link.port));
    EXPECT_TRUE(DrawerAsksToOpen(link.port));
    EXPECT_FALSE(DrawerAsksToOpen(link.port));  // nothing queued

    const uint8_t inactive[] = {200}, active[] = {201}, other[] = {1};
    EXPECT_EQ(PortCodeForScreenState(inactive), PortCode::StopReading);
    EXPECT_EQ(PortCodeForScreenState(active), PortCode::ResumeReading);
    EXPECT_EQ(PortCodeForScreenState(other), std::nullopt);
    // An empty message has no first byte to look at and gives no code.
    EXPECT_EQ(PortCodeForScreenState({}), std::nullopt);
}

}  // namespace
