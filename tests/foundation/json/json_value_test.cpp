/*
 * Checks JsonValue from the outside: text goes in through Parse, or values through setters and
 * constructors, and the results come out through Text, ToText and the typed accessors. Parse gives
 * an empty optional for text it refuses, while changes to a value return a bool, so the tests look
 * at these returns before they trust the content. Written text is often parsed again, which ties
 * writer and parser to the same escapes and number forms. The later tests cover copies that share
 * data, refused kind changes, and limits on depth and size.
 */
#include "foundation/json/json_value.h"

#include <gtest/gtest.h>

namespace {

// A refused text is reported and gives a null value, so the calling test goes on with failing
// comparisons and does not dereference an empty optional.
JsonValue MustParse(std::string_view text) {
    std::optional<JsonValue> value = JsonValue::Parse(text);
    EXPECT_TRUE(value) << text;
    return value.value_or(JsonValue());
}

}  // namespace

TEST(JsonValue, WritesCompactTextWithEscapes) {
    // A default value is null, and its first SetMember turns it into an object.
    JsonValue object;
    ASSERT_TRUE(object.SetMember("a", JsonValue(1)));
    ASSERT_TRUE(object.SetMember("b", JsonValue(String("x\"y"))));
    EXPECT_EQ(object.ToText(), "{\"a\":1,\"b\":\"x\\\"y\"}");

    JsonValue text(String("back\\slash\nline\rret\ttab\x01\x1f\xe9"));
    EXPECT_EQ(text.ToText(), "\"back\\\\slash\\nline\\rret\\ttab\\u0001\\u001f\xe9\"");
    EXPECT_EQ(JsonValue().ToText(), "null");
    EXPECT_EQ(JsonValue::Array({}).ToText(), "[]");
    EXPECT_EQ(JsonValue::Object({}).ToText(), "{}");
}

TEST(JsonValue, SettersGiveTheirNumberTexts) {
    JsonValue v;
    // A double is kept as text with four decimals, so 2.5 reads back as "2.5000".
    ASSERT_TRUE(v.SetDouble(2.5));
    EXPECT_EQ(v.Text(), "2.5000");
    ASSERT_TRUE(v.SetUInt(4000000000u));
    EXPECT_EQ(v.Text(), "4000000000");
    ASSERT_TRUE(v.SetInt64(-9000000000000000000));
    EXPECT_EQ(v.Text(), "-9000000000000000000");
    ASSERT_TRUE(v.SetUInt64(18446744073709551615u));
    EXPECT_EQ(v.Text(), "18446744073709551615");
    EXPECT_TRUE(v.IsUInt64Size());
    ASSERT_TRUE(v.SetBool(true));
    EXPECT_EQ(v.Kind(), JsonKind::Boolean);
    EXPECT_TRUE(v.AsBool());
    // The second argument chooses the kind: with true the number becomes a boolean, so 0 gives
    // "false", and with false it stays a number.
    EXPECT_EQ(JsonValue(0, true).Text(), "false");
    EXPECT_EQ(JsonValue(7, false).Kind(), JsonKind::Number);
    // A null text pointer gives the null value, whatever kind is asked for.
    EXPECT_TRUE(JsonValue(nullptr, JsonKind::String).IsNull());
}

TEST(JsonValue, ParsesScalarsArraysAndObjects) {
    JsonValue array = MustParse("[1, 2.5, \"a\", true, null]");
    ASSERT_EQ(array.Kind(), JsonKind::Array);
    ASSERT_EQ(array.Count(), 5);
    EXPECT_EQ(array.GetElement(0)->Text(), "1");
    EXPECT_EQ(array.GetElement(1)->Text(), "2.5000");
    EXPECT_EQ(array.GetElement(2)->Kind(), JsonKind::String);
    EXPECT_EQ(array.GetElement(2)->Text(), "a");
    EXPECT_TRUE(array.GetElement(3)->AsBool());
    EXPECT_TRUE(array.GetElement(4)->IsNull());
    EXPECT_FALSE(array.GetElement(5));

    JsonValue object = MustParse("{\r\n\"a\" : {\"b\":[]},\r\n\"c\":\"d\", \"a\": 3}\r\n");
    ASSERT_EQ(object.Count(), 2);
    EXPECT_EQ(object.GetMemberAt(0)->name, "a");
    EXPECT_EQ(object.MemberInt("a", -1), 3);  // a repeated name replaces the value in its place
    EXPECT_EQ(object.MemberText("c", "none"), "d");
    // The second argument of the Member readers is the answer for a name that is not there.
    EXPECT_EQ(object.MemberText("x", "none"), "none");
    EXPECT_TRUE(object.MemberIsNull("x", true));
    EXPECT_EQ(MustParse(" 7 ").Text(), "7");
    // Plain integers are read leniently: a blank after the sign and leading zeros are dropped.
    // With an exponent the same freedoms are refused, see "1 e5" and "01e2" below.
    EXPECT_EQ(MustParse("- 5").Text(), "-5");
    EXPECT_EQ(MustParse("007").AsInt(), 7);
}

TEST(JsonValue, KeepsLongIntegersExactly) {
    EXPECT_EQ(MustParse("12345678901234567890").Text(), "12345678901234567890");
    EXPECT_EQ(MustParse("-1234567890123456789").Text(), "-1234567890123456789");
    EXPECT_TRUE(MustParse("123456789").IsInt32());
    // 1234567890 would fit in 32 bits, yet it is not counted as such, while the nine digits of
    // 123456789 are. The XML-RPC writer's choice between i4 and string shows the same border.
    EXPECT_FALSE(MustParse("1234567890").IsInt32());
    EXPECT_TRUE(MustParse("1234567890").IsInt64());
    EXPECT_EQ(MustParse("1234567890").AsInt64(), 1234567890);
    EXPECT_EQ(MustParse("12345678901234567890").AsUInt64(), 12345678901234567890u);
    // Every unsigned 64-bit value reads back from the text its setter writes, also above the signed
    // range with fewer than 20 digits; a leading zero reads as the same value.
    for (uint64_t value : {9223372036854775808ull, 9999999999999999999ull, 18446744073709551615ull}) {
        JsonValue number;
        ASSERT_TRUE(number.SetUInt64(value));
        EXPECT_EQ(MustParse(number.ToText().View()).AsUInt64(), value) << value;
    }
    // The text has 20 digits but its value only 19, so the leading zero must not count against the
    // limit, and it is gone from the stored text.
    EXPECT_EQ(MustParse("09999999999999999999").Text(), "9999999999999999999");
    // Nineteen digits with a sign can still be too small: the signed range ends at
    // -9223372036854775808.
    EXPECT_FALSE(JsonValue::Parse("-9999999999999999999"));
}

TEST(JsonValue, RefusesMalformedText) {
    const char* bad[] = {
        "[1,]",
        "{\"a\":1,}",
        "{\"a\":1}x",
        "[1 2]",
        "{a:1}",
        "{\"a\" 1}",
        "[,1]",
        "",
        "123456789012345678901",  // 21 digits
        "99999999999999999999",   // 20 digits beyond 64 bits
        "-12345678901234567890",  // 20 digits with a sign
        "1.2.3",
        "1-2",
        "-",
        ".",
        "tru",
        "\"open",
        "[1",
        "{\"a\":",
        "\"\\u12\"",
        "\"\\udc00\"",
        "\"\\ud800x\"",  // lone surrogates
        // Exponents only in the form JSON gives them.
        "1e",
        "e5",
        "1e+",
        "1e5.0",
        "1.e5",
        ".5e1",
        "01e2",
        "+1e2",
        "1e+-2",
        "1 e5",
        "--1e2",
        "1e400",
        // A NUL inside a string would cut it short for whoever reads the text.
        "\"a\\u0000b\"",
        "[\"a\\u0000b\"]",
    };
    for (const char* text : bad) EXPECT_FALSE(JsonValue::Parse(text)) << text;
}

TEST(JsonValue, ReadsNumbersWithAnExponent) {
    // What standard writers give: a float of 1e20 is written "1e+20".
    const struct {
        const char* text;
        const char* number;
    } cases[] = {
        {"1e5", "100000"},
        {"0e+1", "0"},
        {"1E-2", "0.0100"},
        {"-2.5E+3", "-2500"},
        {"1.5e1", "15"},
        {"-0e0", "0"},
        {"2e-5", "0.0000"},
        {"1.23456e2", "123.4560"},
        {"1e+20", "100000000000000000000.0000"},
    };
    // A whole result is written without decimals, so -2.5E+3 gives "-2500"; others get four, so
    // 2e-5 shrinks to "0.0000". 1e+20 is whole too, but it lies above the unsigned 64-bit maximum
    // of about 1.8e19 and takes the four decimals.
    for (const auto& c : cases) {
        const JsonValue value = MustParse(c.text);
        EXPECT_EQ(value.Kind(), JsonKind::Number) << c.text;
        EXPECT_EQ(value.Text(), c.number) << c.text;
    }
    EXPECT_EQ(MustParse("{\"qnt\":1e2}").MemberInt("qnt", -1), 100);
    EXPECT_DOUBLE_EQ(MustParse("[1E-2]").GetElement(0)->AsDouble(), 0.01);
}

TEST(JsonValue, DecodesEscapesToUtf8) {
    // The four characters need one, two, three and four bytes. The last comes from a surrogate
    // pair: 0xd83d and 0xde00 join to U+1F600.
    EXPECT_EQ(MustParse("\"\\u0041\\u00e9\\u20ac\\ud83d\\ude00\"").Text(),
              "A\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80");
    EXPECT_EQ(MustParse("\"\\b\\f\\/\\\\\\\"\\n\\r\\t\"").Text(), "\b\f/\\\"\n\r\t");
    // What the writer escapes reads back as it was.
    String bytes;
    // Starts at 1 because the parser refuses a zero byte in a string. The bytes from 128 up do not
    // form valid UTF-8 in this order and must still come back unchanged.
    for (int c = 1; c < 256; ++c) bytes.AppendChar(static_cast<char>(c));
    EXPECT_EQ(MustParse(JsonValue(bytes).ToText()).Text(), bytes);
}

TEST(JsonValue, CopiesShareUntilChanged) {
    JsonValue original = MustParse("{\"a\":[1,2],\"b\":2}");
    JsonValue copy = original;
    EXPECT_EQ(original.ShareCount(), 2);
    // The first change separates the copy from the shared data, so the original keeps its old
    // text.
    ASSERT_TRUE(copy.SetMember("b", JsonValue(3)));
    ASSERT_TRUE(copy.SetMember("c", JsonValue(4)));
    EXPECT_EQ(original.ToText(), "{\"a\":[1,2],\"b\":2}");
    EXPECT_EQ(copy.ToText(), "{\"a\":[1,2],\"b\":3,\"c\":4}");

    // A child is a separate handle until stored back.
    JsonValue list = *copy.GetMember("a");
    ASSERT_TRUE(list.Append(JsonValue(3)));
    EXPECT_EQ(copy.MemberText("a", ""), "");
    EXPECT_EQ(copy.GetMember("a")->Count(), 2);
    ASSERT_TRUE(copy.SetMember("a", list));
    EXPECT_EQ(copy.GetMember("a")->Count(), 3);
    EXPECT_EQ(original.GetMember("a")->Count(), 2);
}

TEST(JsonValue, RefusesIncompatibleKindChanges) {
    JsonValue object = MustParse("{\"a\":1}");
    // A refused change returns false and leaves the value as it was, which the ToText check below
    // confirms.
    EXPECT_FALSE(object.SetKind(JsonKind::Array));
    EXPECT_FALSE(object.Append(JsonValue(1)));
    EXPECT_FALSE(object.SetString("x"));
    EXPECT_EQ(object.ToText(), "{\"a\":1}");

    JsonValue scalar(String("12"));
    EXPECT_FALSE(scalar.SetMember("a", JsonValue(1)));
    ASSERT_TRUE(scalar.SetKind(JsonKind::Number));  // scalars change into each other
    EXPECT_EQ(scalar.ToText(), "12");

    JsonValue empty;
    ASSERT_TRUE(empty.SetKind(JsonKind::Object));
    ASSERT_TRUE(empty.SetKind(JsonKind::Array));  // nothing stored yet
    ASSERT_TRUE(empty.SetKind(JsonKind::Null));
    EXPECT_TRUE(empty.IsNull());
}

TEST(JsonValue, ReadsScalarsThroughTypedAccessors) {
    // Strings are read as numbers too, with a 0x prefix as hexadecimal: 0x1f is 16 + 15 = 31. Text
    // that is no number, and an array, read as 0.
    EXPECT_EQ(JsonValue("0x1f", JsonKind::String).AsInt(), 31);
    EXPECT_EQ(JsonValue("abc", JsonKind::String).AsUInt(), 0u);
    EXPECT_EQ(MustParse("[1]").AsInt(), 0);
    EXPECT_DOUBLE_EQ(JsonValue("2.25", JsonKind::Number).AsDouble(), 2.25);
    EXPECT_EQ(MustParse("[1]").Text(), "");
    JsonValue object = MustParse("{\"n\":5,\"d\":1.5,\"t\":true,\"u\":\"4000000000\"}");
    EXPECT_EQ(object.MemberInt64("n", 0), 5);
    EXPECT_DOUBLE_EQ(object.MemberDouble("d", 0), 1.5);
    EXPECT_TRUE(object.MemberBool("t", false));
    EXPECT_EQ(object.MemberUInt("u", 0), 4000000000u);
    EXPECT_EQ(object.MemberUInt64("x", 9), 9u);
    EXPECT_EQ(object.FindMember("x"), nullptr);
    EXPECT_FALSE(object.GetMemberAt(4));
}

TEST(JsonValue, BoundsNesting) {
    // A depth of 2 gives "[[]]". The limit itself is accepted and one level more is refused.
    auto nested = [](int depth) { return String::Repeat("[", depth) + String::Repeat("]", depth); };
    EXPECT_TRUE(JsonValue::Parse(nested(JsonValue::kMaxDepth).View()));
    EXPECT_FALSE(JsonValue::Parse(nested(JsonValue::kMaxDepth + 1).View()));
    // Far beyond the limit the parser has to stop early and return, since a recursion that
    // followed the input this deep could exhaust the stack.
    EXPECT_FALSE(JsonValue::Parse(nested(100000).View()));
    EXPECT_FALSE(JsonValue::Parse(String::Repeat("{\"a\":", 100000).View()));
}

TEST(JsonValue, ManyMembersParseInLinearTime) {
    String text("{");
    for (int i = 0; i < 200000; ++i) text.AppendFormat("\"m%d\":%d,", i, i);
    // Repeats the first name at the very end, so the count stays 200000 and the new value lands at
    // index 0. No time is measured, but comparing each name with all earlier ones would take about
    // 20 billion steps and show as a stalled test.
    text.AppendText("\"m0\":-1}");
    JsonValue object = MustParse(text.View());
    EXPECT_EQ(object.Count(), 200000);
    EXPECT_EQ(object.GetMemberAt(0)->value.AsInt(), -1);
    EXPECT_EQ(object.MemberInt("m199999", 0), 199999);
}
