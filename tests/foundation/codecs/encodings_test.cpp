/*
 * These tests fix the exact text forms of several encodings and how their decoders treat malformed
 * input, which differs from one to the next. The URL and Base64 decoders are lenient and return a
 * best effort or an empty string, whereas the hex decoder refuses and queues an error message. The
 * last tests cover scrambling and RC4, where the output is checked by turning it back into the
 * source or against a known vector.
 */
#include "foundation/codecs/encodings.h"

#include <gtest/gtest.h>

#include <string>

#include "foundation/codecs/rc4.h"
#include "foundation/messages/message_queue.h"
#include "foundation/text/string.h"

namespace {

String Bytes(std::string_view bytes) { return String(bytes); }
std::string Std(const String& s) { return std::string(s.View()); }

}  // namespace

TEST(Encodings, UrlEncodeAndDecode) {
    EXPECT_EQ(Std(Bytes("a b/\xE9-._~Z9").UrlEncode()), "a%20b%2F%E9-._~Z9");
    // A '+' becomes a space and a decoded zero byte is dropped. When the second character after
    // '%' is no hex digit, the first digit counts alone and that second character is swallowed, so
    // "%4q!" gives the byte 4 and "!". A doubled percent sign gives one.
    struct Case {
        const char* in;
        std::string out;
    } cases[] = {
        {"a+b%41%%", "a bA%"},
        {"%00x", "x"},
        {"%4", std::string("\x04")},
        {"%zqr", "zr"},
        {"%", "%"},
        {"%%41", "%41"},
        {"%4q!", std::string("\x04!")},
    };
    for (const auto& c : cases) EXPECT_EQ(Std(Bytes(c.in).UrlDecode()), c.out) << c.in;
}

TEST(Encodings, Base64RoundTripsAndDecodesLeniently) {
    for (std::string text : {"", "M", "Ma", "Man", "Many bytes\x01\xFF"}) {
        String encoded = Bytes(text).Base64Encode();
        EXPECT_EQ(encoded.Length() % 4, 0);
        if (!text.empty()) {
            EXPECT_EQ(Std(encoded.Base64Decode()), text);
        }
    }
    EXPECT_EQ(Std(Bytes("Man").Base64Encode()), "TWFu");
    EXPECT_EQ(Std(Bytes("Many bytes\x01\xFF").Base64Encode()), "TWFueSBieXRlcwH/");
    // No more than two '=' shorten a group, so four of them still leave one byte of the three, a
    // zero.
    EXPECT_EQ(Std(Bytes("====").Base64Decode()), std::string(1, '\0'));
    EXPECT_EQ(Std(Bytes("TWE=").Base64Decode()), "Ma");
    EXPECT_EQ(Std(Bytes(std::string_view("TWE=\0", 5)).Base64Decode()), "Ma");
    EXPECT_EQ(Std(Bytes("TWFuX").Base64Decode()), "");
    EXPECT_EQ(Std(Bytes("").Base64Decode()), "");
    // The values are 19, 0, 5 and 46. They pack into 19 * 4 = 76 ('L'), 5 / 4 = 1, and 1 * 64 + 46
    // = 110 ('n').
    EXPECT_EQ(Std(Bytes("T*Fu").Base64Decode()), std::string("L\x01n", 3));  // '*' counts as 0

    // The text decodes to the single byte E9, which is then taken as a character code and written
    // as two bytes of UTF-8.
    EXPECT_EQ(Std(Bytes("6Q==").Base64DecodeToUtf8()), "\xC3\xA9");
    EXPECT_EQ(Std(Bytes("TWE=").Base64DecodeToUtf8()), "Ma");
    EXPECT_EQ(Std(Bytes("TWE").Base64DecodeToUtf8()), "");
}

TEST(Encodings, Ascii85) {
    EXPECT_EQ(Std(Bytes(std::string(4, '\0')).Ascii85Encode(false)), "z");
    // The short form "z" stands for four zero bytes. A partial group of n bytes is written as n +
    // 1 characters instead, here two.
    EXPECT_EQ(Std(Bytes(std::string(1, '\0')).Ascii85Encode(false)), "!!");
    EXPECT_EQ(Std(Bytes("Man ").Ascii85Encode(false)), "9jqo^");
    EXPECT_EQ(Std(Bytes("Man sure").Ascii85Encode(false)), "9jqo^F*2M7");
    // Thirteen groups of five characters reach 64 and break the line once.
    String wrapped = Bytes(std::string(13 * 4, 'a')).Ascii85Encode(true);
    // Twelve groups make 60 characters and the thirteenth makes 65. The break waits for the group
    // to finish, so it lands at index 65.
    EXPECT_EQ(wrapped.Length(), 13 * 5 + 1);
    EXPECT_EQ(wrapped[13 * 5], '\n');
}

TEST(Encodings, HexForms) {
    EXPECT_EQ(Std(Bytes("\x0a\xff").HexLower()), "0aff");
    EXPECT_EQ(Std(HexEncodeUpper("\x0a\xff")), "0AFF");
    // The message queue outlives a single test, so it is emptied first. Each failure below then
    // has to supply the one message that is taken.
    ClearBufferedMessages();
    EXPECT_EQ(Std(*HexDecode("0aFF", 2)), "\x0a\xff");
    // The second argument is the number of bytes wanted: "001122" is well-formed hex but holds
    // three.
    for (const char* bad : {"ABC", "0g", "001122"}) {
        EXPECT_FALSE(HexDecode(bad, 2)) << bad;
        auto message = TakeBufferedMessage();
        ASSERT_TRUE(message);
        EXPECT_EQ(message->type, ErrorType::Syntax);
        EXPECT_EQ(message->text, "Hexadecimal sequence invalid.");
    }
}

TEST(Encodings, DecodeEscapes) {
    // Two hex digits and the doubled backslash are decoded. The sequence \n and an \x with one
    // digit pass through unchanged.
    EXPECT_EQ(Std(DecodeEscapes("a\\x41\\\\b\\n\\x4")), "aA\\b\\n\\x4");
    EXPECT_EQ(Std(DecodeEscapes("end\\")), "end\\");
}

TEST(Scramble, RoundTripsAndChangesFromCallToCall) {
    String secret("pkcs12 password");
    String first = secret.Scramble(), second = secret.Scramble();
    EXPECT_NE(first, second);
    EXPECT_EQ(first.Length(), secret.Length() + 4);
    EXPECT_EQ(first.Unscramble(), secret);
    EXPECT_EQ(second.Unscramble(), secret);
    // A scrambled string is 4 bytes longer than its source, so three bytes cannot be one and give
    // an empty result.
    EXPECT_EQ(String("abc").Unscramble(), "");
    EXPECT_EQ(String().Scramble().Unscramble(), "");
}

TEST(Rc4, MatchesTheKnownKeystreamAndDecipherRecords) {
    // The classic test vector: key "Key", text "Plaintext".
    String text("Plaintext");
    String out = text;
    Rc4(std::string_view("Key")).Crypt(text.Data(), out.Buffer(), text.Length());
    EXPECT_EQ(Std(out.HexLower()), "bbf316e8d940af0ad3");

    std::string record(kKeyRecordSize, 'r');
    String enciphered(record);
    // RC4 combines data with a keystream by exclusive or, so the same operation enciphers and
    // deciphers. The keystream moves on with use, which is why each run starts from a new object.
    Rc4(std::string_view("k")).DropCrypt(record.data(), enciphered.Buffer(), record.size());
    EXPECT_EQ(Std(*DecipherKeyRecord(enciphered, "k")), record);
    EXPECT_FALSE(DecipherKeyRecord("short", "k"));
}
