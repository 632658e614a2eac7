#include "input_fixture.h"

#include "foundation/files/file_stream.h"
#include "foundation/messages/message_queue.h"

namespace {

// A prefix of the press and release of key 1, tokens "5" (key 6) and "7" (key 8), and a suffix on
// key 28.
constexpr const char* kDefinition =
    "Test reader\n"
    "MAGNETIC\n"
    "#one\n#two\n#three\n#four\n#five\n"
    "10\n"
    "2\n"
    "12\n"
    "[prefix]\n"
    "11\n"
    "01\n"
    "[TOKENS]\n"
    "\"5\"\n16\n06\n"
    "\"7\"\n18\n08\n"
    "\"\xFE\"\n128\n028\n"
    "[END-OF-FILE]\n";

class CardWedgeTest : public InputTest {
  protected:
    void SetUp() override {
        InputTest::SetUp();
        Write("config/orvtsc00.c07", kDefinition);
        LoadCardWedges();
        CurrentParameters().card_formats = {7};
    }
    // Records scancodes, each gap ticks after the last.
    void Arrive(std::initializer_list<int> scancodes, int gap_ms = 0) {
        for (const int s : scancodes) {
            RecordScancode(static_cast<uint8_t>(s));
            clock.AdvanceMs(gap_ms);
        }
    }
};

TEST_F(CardWedgeTest, LoadsTheDefinitionFile) {
    const CardWedge* w = CardWedgeAt(7);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->name, "Test reader");
    EXPECT_EQ(w->type, kCardMagnetic);
    EXPECT_EQ(w->help[4], "five");
    EXPECT_EQ(w->rate, 10);
    EXPECT_EQ(w->timing, 2);
    EXPECT_EQ(w->max_length, 12);
    EXPECT_EQ(w->prefix, (std::vector<uint8_t>{1, 0x81}));
    ASSERT_EQ(w->tokens.size(), 3u);
    EXPECT_EQ(w->tokens[0].scancodes, (std::vector<uint8_t>{6, 0x86}));
    EXPECT_TRUE(w->tokens[2].IsSuffix());
    const std::vector<CardWedgeName> names = ListCardWedges(1000);
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(names[0].code, 1000 + 16 * 7);
}

TEST_F(CardWedgeTest, AFastReadBecomesCardDataAndLeavesNoKeys) {
    Arrive({1, 0x81, 6, 0x86, 6, 0x86, 8, 0x88});
    EXPECT_EQ(CheckCardWedges(), WedgeCheck::Claimed);  // the suffix is still missing
    EXPECT_FALSE(CardDataPending());
    Arrive({28, 0x9C});
    Drain();
    EXPECT_TRUE(CardDataPending());
    EXPECT_EQ(CardDataText(), "557");
    EXPECT_EQ(CardData().type, kCardMagnetic);
    EXPECT_TRUE(CardSourceSeen(7));
    EXPECT_EQ(Scancodes().Unread(), 0);
    EXPECT_FALSE(KeyAvailable());
}

TEST_F(CardWedgeTest, SlowTypingOfThePrefixBecomesOrdinaryKeys) {
    PrimaryLayout().LoadText("t\n\n6,5,%,.\n");
    Arrive({1, 0x81, 6, 0x86}, 300);
    Drain();
    EXPECT_FALSE(CardDataPending());
    std::vector<KeyEvent> keys = TakeKeys();
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[0].code, 1);
    EXPECT_EQ(keys[1].character, '5');
}

TEST_F(CardWedgeTest, MatcherOutcomes) {
    const CardWedge& w = *CardWedgeAt(7);
    struct Case {
        std::vector<int> scancodes;
        WedgeMatch match;
        const char* text;
    };
    const Case cases[] = {
        {{1}, WedgeMatch::MayBecome, ""},
        {{2}, WedgeMatch::NotThis, ""},
        {{1, 0x81, 6}, WedgeMatch::MayBecome, ""},
        {{1, 0x81, 9}, WedgeMatch::NotThis, ""},
        {{1, 0x81, 28, 0x9C}, WedgeMatch::NotThis, ""},  // empty sequence
        {{1, 0x81, 6, 0x86, 28, 0x9C}, WedgeMatch::Complete, "5"},
        // 2 + 6 x 2 scancodes pass the maximum of 12.
        {{1, 0x81, 6, 0x86, 6, 0x86, 6, 0x86, 6, 0x86, 6, 0x86, 6, 0x86}, WedgeMatch::NotThis, ""},
    };
    for (const Case& c : cases) {
        Scancodes().Clear();
        for (const int s : c.scancodes) Scancodes().Record(static_cast<uint8_t>(s), 100);
        String text;
        EXPECT_EQ(MatchCardWedge(w, Scancodes(), 100, text), c.match) << c.scancodes.size();
        if (c.match == WedgeMatch::Complete) {
            EXPECT_EQ(text, c.text);
            EXPECT_EQ(Scancodes().Unread(), 0);
        }
    }
    // A read that stops arriving is given up once its time passes; without timing it waits.
    Scancodes().Clear();
    Scancodes().Record(1, 100);
    String text;
    EXPECT_EQ(MatchCardWedge(w, Scancodes(), 111, text), WedgeMatch::MayBecome);
    EXPECT_EQ(MatchCardWedge(w, Scancodes(), 112, text), WedgeMatch::NotThis);
    CardWedge untimed = w;
    untimed.timing = 0;
    EXPECT_EQ(MatchCardWedge(untimed, Scancodes(), 100000, text), WedgeMatch::MayBecome);
    untimed.timing = 2;
    untimed.rate = 0;  // no rate: no limits rather than a division by zero
    EXPECT_EQ(MatchCardWedge(untimed, Scancodes(), 100000, text), WedgeMatch::MayBecome);
}

TEST_F(CardWedgeTest, BarCodesGoToTheReaderDeviceWhenThereIsOne) {
    Write("config/orvtsc00.c08", String(kDefinition).CStr());
    std::string definition = kDefinition;
    definition.replace(definition.find("MAGNETIC"), 8, "BARCODE");
    Write("config/orvtsc00.c08", definition);
    LoadCardWedges();
    CurrentParameters().card_formats = {8};
    std::vector<std::string> sent;
    InputLink link;
    link.send_to_bar_code_reader = [&](const String& text) {
        sent.emplace_back(text.CStr());
        return true;
    };
    SetInputLink(link);
    Arrive({1, 0x81, 8, 0x88, 28, 0x9C});
    Drain();
    EXPECT_EQ(sent, (std::vector<std::string>{"7"}));
    EXPECT_FALSE(CardDataPending());
}

TEST_F(CardWedgeTest, FileErrorsAreReportedAndTokensWithoutScancodesDropped) {
    Write("config/orvtsc00.c09",
          "Broken\nTAG\n#a\nno "
          "hash\n#c\n#d\n#e\nten\n0\n10\n[PREFIX]\n[TOKENS]\n\"A\"\n\"B\n\"C\"\n130\n[END]\n");
    CardWedge w;
    ASSERT_TRUE(w.Load("config/orvtsc00.c09"));
    EXPECT_EQ(w.type, kCardTag);
    EXPECT_EQ(w.rate, -1);
    ASSERT_EQ(w.tokens.size(), 1u);
    EXPECT_EQ(w.tokens[0].text, "C");
    std::vector<std::string> errors;
    while (const auto message = TakeBufferedMessage()) errors.emplace_back(message->text.CStr());
    ASSERT_GE(errors.size(), 4u);
    EXPECT_NE(errors[0].find("technical help lines"), std::string::npos);
    EXPECT_NE(errors[1].find("a numeric value."), std::string::npos);
    EXPECT_NE(errors[2].find("token scancodes"), std::string::npos);
    EXPECT_NE(errors[3].find("token (\"x\")"), std::string::npos);
    EXPECT_NE(errors.back().find("[END-OF-FILE]"), std::string::npos);
    CardWedge missing;
    EXPECT_FALSE(missing.Load("config/orvtsc00.c10"));
}

TEST_F(CardWedgeTest, TokensPastTheTablesRoomAreDroppedWithOneComplaint) {
    std::string file = "Long\nBARCODE\n#\n#\n#\n#\n#\n1\n0\n99\n[PREFIX]\n[TOKENS]\n";
    // 40 tokens of 9 characters need 400 bytes of the 256.
    for (int i = 0; i < 40; ++i)
        file += "\"token" + std::to_string(1000 + i) + "\"\n1" + std::to_string(i + 2) + "\n";
    file += "[END-OF-FILE]\n";
    Write("config/orvtsc00.c11", file);
    CardWedge w;
    ASSERT_TRUE(w.Load("config/orvtsc00.c11"));
    EXPECT_EQ(w.tokens.size(), 25u);  // 25 x 10 bytes fit
    EXPECT_EQ(w.tokens.back().text, "token1024");
    int complaints = 0;
    while (const auto message = TakeBufferedMessage())
        if (message->text.Find("less tokens") >= 0) ++complaints;
    EXPECT_EQ(complaints, 1);
}

TEST_F(CardWedgeTest, ShippedDefinitionsReadTrackTwoAndBarCodes) {
    const std::string dir = std::getenv("ORVANTO_CONFIG_DIR");
    CardWedge magnetic, barcode;
    ASSERT_TRUE(magnetic.Load((dir + "/orvtsc00.c00").c_str()));
    ASSERT_TRUE(barcode.Load((dir + "/orvtsc00.c01").c_str()));
    EXPECT_EQ(magnetic.type, kCardMagnetic);
    EXPECT_EQ(barcode.type, kCardBarCode);
    EXPECT_FALSE(TakeBufferedMessage().has_value());
    SetCardWedge(0, std::make_unique<CardWedge>(magnetic));
    SetCardWedge(1, std::make_unique<CardWedge>(barcode));
    CurrentParameters().card_formats = {0, 1};
    // ;12=3? then F12 A-1 Enter.
    Arrive({39, 0xA7, 2, 0x82, 3, 0x83, 13, 0x8D, 4, 0x84, 42, 53, 0xB5, 0xAA});
    Drain();
    EXPECT_EQ(CardDataText(), "12=3");
    ClearCardData();
    Arrive({88, 0xD8, 42, 30, 0x9E, 0xAA, 12, 0x8C, 2, 0x82, 28, 0x9C});
    Drain();
    EXPECT_EQ(CardDataText(), "A-1");
    EXPECT_EQ(CardData().type, kCardBarCode);
}

}  // namespace
