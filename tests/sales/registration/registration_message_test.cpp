// The REGISTA_MESA payload: what a close writes is read back block by block, and a payload with
// anything short, negative or left over is refused whole.
#include <gtest/gtest.h>

#include <functional>

#include "sales/documents/document_types.h"
#include "sales/registration/registration.h"
#include "support/site_tables.h"

namespace {

LineItem Item(int product, double qnt, double price) {
    LineItem item;
    item.operation_type = 1;
    item.product_code = product;
    item.qnt = qnt;
    item.base_price = price;
    std::memcpy(item.relation_time, "00:00", 6);
    CopyText(item.description, "Dish");
    return item;
}

// The two documents differ in each value the tests read back: process 100 and 101, one and two
// payment lines, change 0 and 0.5. Swapped or merged blocks would therefore show.
std::vector<CloseElement> TwoDocuments() {
    std::vector<CloseElement> elements;
    for (int i = 0; i < 2; ++i) {
        CloseElement element{std::make_unique<Mesa>(5, 1, true), {}};
        element.mesa->Open(3, 2, 100 + i);
        element.mesa->lines.Append(Item(10 + i, 1 + i, 2.5));
        element.mesa->RecalcTotal();
        element.payments.employee = 3;
        element.payments.document_type = kDocCashSale;
        element.payments.change = 0.5 * i;
        std::vector<PaymentLine> lines(static_cast<size_t>(i + 1));
        for (PaymentLine& line : lines) line.value = 1.25;
        element.payments.SetLines(lines);
        elements.push_back(std::move(element));
    }
    return elements;
}

// Copies by length, not up to a terminator, because the message is binary and holds zero bytes.
std::vector<uint8_t> Bytes(const String& text) { return {text.Data(), text.Data() + text.Length()}; }

TEST(RegistrationMessage, BlocksAndTheRemainingTableReadBack) {
    Mesa remaining(5, 1, true);
    // The table left after the close has its own product, and its image travels behind the blocks,
    // so it can't be mistaken for one of the closed documents.
    remaining.Open(3, 1, 102);
    remaining.lines.Append(Item(30, 4, 1.0));
    const String bytes = BuildRegistrationMessage(5, true, TwoDocuments(), remaining.BuildImage().View());
    const std::vector<uint8_t> payload = Bytes(bytes);
    const auto view = ParseRegistrationMessage(payload);
    ASSERT_TRUE(view);
    EXPECT_EQ(view->table_number, 5);
    EXPECT_TRUE(view->no_file);
    ASSERT_EQ(view->blocks.size(), 2u);
    for (int i = 0; i < 2; ++i) {
        const RegistrationBlockView& block = view->blocks[static_cast<size_t>(i)];
        EXPECT_EQ(block.payments.LineCount(), i + 1);
        EXPECT_DOUBLE_EQ(block.payments.change, 0.5 * i);
        // A fresh table for each block, so that the single line counted below can only come from
        // this image.
        Mesa document(5, 1, true);
        ASSERT_EQ(
            document.ApplyImage({reinterpret_cast<const char*>(block.image.data()), block.image.size()}),
            Mesa::ApplyResult::Applied);
        EXPECT_EQ(document.header.process, 100 + i);
        EXPECT_EQ(document.lines.Count(), 1);
    }
    Mesa after(5, 1, true);
    ASSERT_EQ(
        after.ApplyImage({reinterpret_cast<const char*>(view->final_image.data()), view->final_image.size()}),
        Mesa::ApplyResult::Applied);
    EXPECT_EQ(after.lines.Count(), 1);
    EXPECT_EQ(payload[0], 36);
}

TEST(RegistrationMessage, DamagedPayloadsAreRefusedWhole) {
    Mesa remaining(5, 1, true);
    const std::vector<uint8_t> whole =
        Bytes(BuildRegistrationMessage(5, false, TwoDocuments(), remaining.BuildImage().View()));
    // The undamaged bytes must parse first; otherwise the refusals below would prove nothing about
    // the damage.
    ASSERT_TRUE(ParseRegistrationMessage(whole));
    // The offsets follow the layout: a 16-byte head with the block count in bytes 12 to 15, low
    // byte first, then the first block, whose payment count is at its bytes 22 and 23. Setting the
    // top byte of a count to 0x80 makes it negative, and 0x10 in byte 22 claims 16 payment lines
    // where one was sent. Cutting at 16 + 50 = 66 bytes ends inside the first payments.
    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> damage;
    } cases[] = {
        {"empty", [](auto& bytes) { bytes.clear(); }},
        {"cut in the head", [](auto& bytes) { bytes.resize(10); }},
        {"cut in the final image", [](auto& bytes) { bytes.resize(bytes.size() - 7); }},
        {"cut in the first payments", [](auto& bytes) { bytes.resize(16 + 50); }},
        {"bytes left over", [](auto& bytes) { bytes.push_back(0); }},
        {"another code", [](auto& bytes) { bytes[0] = 35; }},
        {"negative block count", [](auto& bytes) { bytes[15] = 0x80; }},
        {"more blocks than sent", [](auto& bytes) { bytes[12] = 3; }},
        {"negative payment count", [](auto& bytes) { bytes[16 + 23] = 0x80; }},
        {"payment count beyond the bytes", [](auto& bytes) { bytes[16 + 22] = 0x10; }},
        {"image magic broken", [](auto& bytes) { bytes[16 + 40 + 68 + 8] ^= 0xFF; }},
    };
    for (const Case& c : cases) {
        // Each case damages its own copy, so one refusal can't be caused by the damage of another.
        std::vector<uint8_t> bytes = whole;
        c.damage(bytes);
        EXPECT_FALSE(ParseRegistrationMessage(bytes)) << c.what;
    }
}

}  // namespace
