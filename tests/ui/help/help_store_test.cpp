#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "foundation/core/byte_writer.h"
#include "foundation/messages/message_queue.h"
#include "support/temp_folder.h"
#include "ui/help/help_prompts.h"
#include "ui/help/help_scramble.h"
#include "ui/help/help_store.h"

namespace {

class HelpStoreTest : public testing::Test {
  protected:
    void SetUp() override {
        ClearBufferedMessages();
        SetHelpPrompts({[this](ErrorType type, const char* text) {
                            errors.push_back({type, text});
                        },
                        nullptr, nullptr});
    }
    void TearDown() override {
        SetHelpPrompts({});
        ClearBufferedMessages();
    }

    // A text-form help file: the line count, the NUL-terminated lines, all scrambled.
    std::string TextForm(const std::vector<std::string>& lines, std::optional<int32_t> count = std::nullopt) {
        String plain;
        ByteWriter writer(plain);
        writer.I32(count.value_or(static_cast<int32_t>(lines.size())));
        for (const std::string& line : lines) {
            plain.Append(line);
            plain.AppendChar('\0');
        }
        return std::string(ScrambleHelpBytes(plain.View()).View());
    }
    std::string Path(const char* name) { return folder / name; }

    struct Error {
        ErrorType type;
        std::string text;
    };
    std::vector<Error> errors;
    TempFolder folder;
};

HelpStore SampleStore() {
    HelpStore store;
    store.HelpPagePut({7, "Access Error", "You may not.\rAsk a manager.\r", {290, 122}});
    store.HelpPagePut({290, "Invalid Employee", "Check the code.\r", {7}});
    store.HelpPagePut({122, "Share Error", "Wait.\r", {7, 290}});
    return store;
}

TEST_F(HelpStoreTest, BinaryFormRoundTripsAndKeepsNoTextInTheClear) {
    HelpStore store = SampleStore();
    std::string path = Path("help.900");
    ASSERT_TRUE(store.SaveHelpFile(path.c_str()));

    std::string bytes = TempFolder::Read(path);
    EXPECT_EQ(bytes.substr(0, 4), std::string("\xEF\xBE\xAD\xDE"));
    EXPECT_EQ(bytes.find("Access"), std::string::npos);
    EXPECT_EQ(bytes.find("manager"), std::string::npos);

    HelpStore loaded;
    ASSERT_TRUE(loaded.LoadHelpFile(path.c_str()));
    ASSERT_EQ(loaded.Count(), 3);
    for (const HelpPage& page : store.Pages()) {
        HelpPage back = loaded.HelpPageGet(page.code);
        EXPECT_EQ(back.title, page.title);
        EXPECT_EQ(back.text, page.text);
        EXPECT_EQ(back.links, page.links);
    }
    EXPECT_TRUE(errors.empty());
}

TEST_F(HelpStoreTest, TextFormOpensPagesAddsLinksAndEndsTextLinesInReturns) {
    std::vector<std::string> lines = {"before any page is ignored",
                                      "@5001 Antenna Configuration",
                                      "First line",
                                      "#163",
                                      "Second line",
                                      "@163 Antenna error",
                                      "Check it."};
    for (int i = 0; i < 9; ++i) lines.push_back("#" + std::to_string(1000 + i));
    lines.push_back("@42 " + std::string(80, 'T'));
    std::string path = Path("help.900");
    TempFolder::Write(path, TextForm(lines));

    HelpStore store;
    ASSERT_TRUE(store.LoadHelpFile(path.c_str()));
    ASSERT_EQ(store.Count(), 3);
    HelpPage antenna = store.HelpPageGet(5001);
    EXPECT_EQ(antenna.title, "Antenna Configuration");
    EXPECT_EQ(antenna.text, "First line\rSecond line\r");
    EXPECT_EQ(antenna.links, std::vector<int32_t>{163});
    // A ninth link is refused; a long title is cut to 63 characters.
    EXPECT_EQ(store.HelpPageGet(163).links.size(), 8u);
    EXPECT_EQ(store.HelpPageGet(163).links.back(), 1007);
    EXPECT_EQ(store.HelpPageGet(42).title, std::string(63, 'T'));
}

TEST_F(HelpStoreTest, MissingEmptyDamagedAndOversizedFilesLeaveTheStoreEmpty) {
    std::string good = TempFolder::Read([&] {
        std::string path = Path("good.900");
        (void)SampleStore().SaveHelpFile(path.c_str());
        return path;
    }());
    String huge_links;
    ByteWriter writer(huge_links);
    writer.I32(1);
    writer.I32(7);
    writer.I32(0x7FFFFFFF);
    struct Case {
        const char* name;
        std::string bytes;
        bool write;
    };
    const std::vector<Case> cases = {
        {"missing", "", false},
        {"empty", "", true},
        {"magic only", good.substr(0, 4), true},
        {"cut in a title", good.substr(0, 30), true},
        {"cut in the last text", good.substr(0, good.size() - 3), true},
        {"page count beyond the bytes",
         "\xEF\xBE\xAD\xDE" + std::string(ScrambleHelpBytes("\xFF\xFF\xFF\x7F").View()), true},
        {"link count beyond the bytes",
         "\xEF\xBE\xAD\xDE" + std::string(ScrambleHelpBytes(huge_links.View()).View()), true},
        {"text form without pages", TextForm({"no page here"}), true},
        {"negative line count", TextForm({"@1 One"}, -5), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        errors.clear();
        std::string path = Path("case.900");
        std::remove(path.c_str());
        if (c.write) TempFolder::Write(path, c.bytes);
        HelpStore store = SampleStore();
        EXPECT_FALSE(store.LoadHelpFile(path.c_str()));
        EXPECT_EQ(store.Count(), 0);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].type, ErrorType::Internal);
        EXPECT_EQ(errors[0].text, "Cannot find help file.");
    }

    // More than 20000 lines: queued, not shown, and dropped.
    errors.clear();
    std::string path = Path("large.900");
    TempFolder::Write(path, TextForm({"@1 One", "text"}, 20001));
    HelpStore store;
    EXPECT_FALSE(store.LoadHelpFile(path.c_str()));
    EXPECT_EQ(store.Count(), 0);
    EXPECT_TRUE(errors.empty());
    std::optional<BufferedMessage> queued = TakeBufferedMessage();
    ASSERT_TRUE(queued.has_value());
    EXPECT_EQ(queued->type, ErrorType::Internal);
    EXPECT_EQ(queued->text, "Size of help file too large. Continue?");
}

TEST_F(HelpStoreTest, BinaryPageWithMoreThanEightLinksKeepsTheFirstEight) {
    String block;
    ByteWriter writer(block);
    writer.I32(1);
    writer.I32(5);
    writer.I32(10);
    for (int i = 0; i < 10; ++i) writer.I32(100 + i);
    char title[64] = "Ten links";
    writer.Bytes(std::string_view(title, sizeof title));
    writer.Bytes("text");
    writer.U8(0);
    std::string path = Path("links.900");
    TempFolder::Write(path, "\xEF\xBE\xAD\xDE" + std::string(ScrambleHelpBytes(block.View()).View()));

    HelpStore store;
    ASSERT_TRUE(store.LoadHelpFile(path.c_str()));
    HelpPage page = store.HelpPageGet(5);
    EXPECT_EQ(page.title, "Ten links");
    EXPECT_EQ(page.text, "text");
    EXPECT_EQ(page.links, (std::vector<int32_t>{100, 101, 102, 103, 104, 105, 106, 107}));
}

TEST_F(HelpStoreTest, PagesAreReplacedDeletedFromEveryLinkAndMissingOnesSaySo) {
    HelpStore store = SampleStore();
    store.HelpPagePut({290, "Employee", "New text.\r", {122}});
    EXPECT_EQ(store.Count(), 3);
    EXPECT_EQ(store.HelpPageGet(290).title, "Employee");

    store.HelpPageDelete(7);
    EXPECT_FALSE(store.HelpPageExists(7));
    EXPECT_EQ(store.HelpPageGet(122).links, std::vector<int32_t>{290});
    EXPECT_EQ(store.HelpPageGet(290).links, std::vector<int32_t>{122});

    HelpPage missing = store.HelpPageGet(7);
    EXPECT_EQ(missing.title, "");
    EXPECT_TRUE(missing.links.empty());
    EXPECT_EQ(missing.text, "Help not available.");

    HelpPage page{1, "", "", {}};
    for (int i = 0; i < 8; ++i) EXPECT_TRUE(page.AddLink(10 + i));
    EXPECT_FALSE(page.AddLink(99));
    EXPECT_FALSE(page.AddLink(10));
}

TEST(HelpScrambleTest, EveryByteComesBackAndLettersChange) {
    std::string all;
    for (int i = 0; i < 256; ++i) all.push_back(static_cast<char>(i));
    String scrambled = ScrambleHelpBytes(all);
    EXPECT_EQ(std::string(UnscrambleHelpBytes(scrambled.View()).View()), all);
    EXPECT_NE(std::string(ScrambleHelpBytes("Help").View()), "Help");
}

// The shipped help file loads and holds a page for every error type and every screen that names
// one.
TEST_F(HelpStoreTest, ShippedHelpFileCoversErrorTypesAndScreens) {
    const char* dir = std::getenv("ORVANTO_CONFIG_DIR");
    ASSERT_NE(dir, nullptr);
    std::string path = std::string(dir) + "/orvtsc00.900";
    HelpStore store;
    ASSERT_TRUE(store.LoadHelpFile(path.c_str()));
    const int codes[] = {1,    7,    37,   63,   65,   73,   77,   122,  124,  128,  150,  163,
                         175,  178,  183,  191,  290,  343,  948,  987,  1025, 1449, 2081, 2693,
                         5001, 5008, 5009, 5010, 5011, 5012, 5013, 5014, 5036, 5037, 5044, 5045,
                         5046, 5047, 5048, 5049, 5050, 5051, 5052, 5063, 5065, 5073, 5075, 5080};
    for (int code : codes) {
        SCOPED_TRACE(code);
        ASSERT_TRUE(store.HelpPageExists(code));
        HelpPage page = store.HelpPageGet(code);
        EXPECT_FALSE(page.title.empty());
        EXPECT_FALSE(page.text.empty());
        for (int32_t link : page.links) EXPECT_TRUE(store.HelpPageExists(link)) << link;
    }
}

}  // namespace
