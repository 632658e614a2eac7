/*
 * Checks table definitions: how field types turn into memory types and offsets, how keys are
 * compared, how fields are found by name, and how definitions are compared and stored as nodes.
 * Most tests build fields with Field, lay them out with Derived and, where keys matter, fill
 * Record buffers at the resulting offsets. Failed lookups report through a message queue shared by
 * the tests, so those tests clear it first and then drain it with TakeMessages.
 */
#include "data/tables/table_def.h"

#include <gtest/gtest.h>

#include <climits>
#include <compare>
#include <cstring>
#include <vector>

#include "foundation/messages/message_queue.h"

namespace {

// Takes the type as a plain letter and leaves the memory type underived, so callers that need it
// call DeriveMemoryType themselves.
FieldDef Field(const char* name, char type, int size, int decimal = 0, bool key = false, int offset = 0) {
    FieldDef field;
    field.SetName(name);
    field.type = static_cast<FieldType>(type);
    field.size = static_cast<int16_t>(size);
    field.decimal = static_cast<int16_t>(decimal);
    field.primary_key = key;
    field.offset = offset;
    return field;
}

// A definition laid out as a derived table.
TableDef Derived(std::vector<FieldDef> fields) {
    // Memory types come before the layout, since offsets follow from the bytes each field takes in
    // memory.
    for (FieldDef& field : fields) field.DeriveMemoryType();
    TableDef::LayOutDerived(fields);
    return TableDef("test", std::move(fields));
}

// A record of the definition, zero-filled, with integers, doubles or texts put at field offsets.
struct Record {
    // Keeps a reference to the definition, which must outlive the record. In the initializers def
    // names the parameter, so the size is read from it and not from the member that is not yet
    // bound.
    explicit Record(const TableDef& def) : bytes(def.RecordSize(), 0), def(def) {}
    Record& Int(int field, int32_t value) {
        std::memcpy(bytes.data() + def.Fields()[field].offset, &value, sizeof value);
        return *this;
    }
    Record& Double(int field, double value) {
        // Offsets are aligned to four, not eight, so a double may lie unaligned; memcpy copes with
        // that where a cast pointer would not.
        std::memcpy(bytes.data() + def.Fields()[field].offset, &value, sizeof value);
        return *this;
    }
    Record& Text(int field, const char* text) {
        // The text and its terminator must fit the field's memory, because strcpy does not check
        // the room.
        std::strcpy(reinterpret_cast<char*>(bytes.data() + def.Fields()[field].offset), text);
        return *this;
    }
    std::vector<uint8_t> bytes;
    const TableDef& def;
};

// Empties the queue and returns the texts in the order they were taken, so a second call gives
// just what was reported since.
std::vector<String> TakeMessages() {
    std::vector<String> texts;
    while (std::optional<BufferedMessage> message = TakeBufferedMessage()) {
        EXPECT_EQ(message->type, ErrorType::Database);
        texts.push_back(message->text);
    }
    return texts;
}

}  // namespace

TEST(FieldTypes, MemoryTypeSizeAndFileWidth) {
    struct Case {
        char type;
        int size, decimal;
        MemoryType memory;
        int memory_size, width;
    };
    // Decimals turn N and M into doubles and widen the file text by the point and the decimals: 9
    // + 1 + 2 = 12 and 10 + 1 + 4 = 15. C and E ignore them. Text takes one more byte in memory
    // than in the file, for the terminator. Q with a decimal is a double too, yet its width stays
    // 5.
    const Case cases[] = {
        {'N', 9, 2, MemoryType::Double, 8, 12},    {'N', 9, 0, MemoryType::Integer, 4, 9},
        {'M', 10, 4, MemoryType::Double, 8, 15},   {'M', 6, 0, MemoryType::Integer, 4, 6},
        {'C', 20, 3, MemoryType::Text, 21, 20},    {'D', 10, 0, MemoryType::Integer, 4, 10},
        {'E', 4, 2, MemoryType::Integer, 4, 4},    {'L', 1, 0, MemoryType::Integer, 4, 1},
        {'X', 0, 0, MemoryType::Calculated, 0, 0}, {'Q', 5, 1, MemoryType::Double, 8, 5},
    };
    for (const Case& c : cases) {
        FieldDef field = Field("f", c.type, c.size, c.decimal);
        field.DeriveMemoryType();
        EXPECT_EQ(field.memory_type, c.memory) << c.type << c.size << "." << c.decimal;
        EXPECT_EQ(field.MemorySize(), c.memory_size) << c.type;
        EXPECT_EQ(field.TextWidth(), c.width) << c.type;
    }
}

TEST(TableDefLayout, DerivedOffsetsAlignNonTextFieldsToFour) {
    // The text b starts at 4 and takes 21 bytes, ending at 25, so the integer c moves up to 28.
    // The calculated x takes no room and gets a negative offset, and d follows c directly at 32.
    const TableDef def = Derived({Field("a", 'N', 6), Field("b", 'C', 20), Field("c", 'N', 6),
                                  Field("x", 'X', 0), Field("d", 'C', 2)});
    EXPECT_EQ(def.Fields()[0].offset, 0);
    EXPECT_EQ(def.Fields()[1].offset, 4);
    EXPECT_EQ(def.Fields()[2].offset, 28);
    EXPECT_LT(def.Fields()[3].offset, 0);
    EXPECT_EQ(def.Fields()[4].offset, 32);
    EXPECT_EQ(def.RecordSize(), 36);  // 32 + 3 bytes of text, rounded up
    EXPECT_EQ(Derived({Field("a", 'N', 6), Field("b", 'C', 20), Field("c", 'N', 6)}).RecordSize(), 32);
    // The one-character text takes two bytes, and the double then starts at 4, not at 8.
    EXPECT_EQ(Derived({Field("a", 'C', 1), Field("m", 'M', 10, 2)}).Fields()[1].offset, 4);
}

TEST(TableDefLayout, EmptyDefinitionAndNames) {
    const TableDef& empty = *TableDef::Empty();
    EXPECT_EQ(empty.FieldCount(), 0);
    EXPECT_EQ(empty.RecordSize(), 0);
    EXPECT_TRUE(empty.Name().IsEmpty());
    // Every call hands out the same shared object.
    EXPECT_EQ(TableDef::Empty().get(), TableDef::Empty().get());

    TableDef def;
    // A name without a dot gets the files.data prefix, while a dotted one is kept as given. An
    // empty name stays empty.
    def.SetName("orvtmart");
    EXPECT_EQ(def.Name(), "files.data.orvtmart");
    def.SetName("config.orvtsc01");
    EXPECT_EQ(def.Name(), "config.orvtsc01");
    // The name has a dot, so no prefix is added and the cut to the maximum length alone is tested.
    def.SetName(std::string(80, 'a') + ".b");
    EXPECT_EQ(def.Name().Length(), TableDef::kMaxNameLength);
    EXPECT_TRUE(TableDef("", std::vector<FieldDef>{}).Name().IsEmpty());
}

TEST(TableDefKeys, TwoIntegerKeysOrderByFirstThenSecondWhereverTheyLie) {
    // Keys on fields 0 and 1, and the same key on fields 1 and 2 behind a text field.
    TableDef front = Derived({Field("a", 'N', 6, 0, true), Field("b", 'N', 6, 0, true), Field("c", 'C', 3)});
    TableDef back = Derived({Field("c", 'C', 3), Field("a", 'N', 6, 0, true), Field("b", 'N', 6, 0, true)});
    // Two integer keys at the very start of the record get an order of their own; behind a text
    // field they fall under the wider integer order. Both must sort alike, which the loop checks
    // with the same values.
    EXPECT_EQ(front.Order(), KeyOrder::LeadingIntPair);
    EXPECT_EQ(back.Order(), KeyOrder::Integers);
    for (TableDef* def : {&front, &back}) {
        const int a = def == &front ? 0 : 1;
        Record r1(*def), r2(*def), r3(*def);
        r1.Int(a, 1).Int(a + 1, 9);
        r2.Int(a, 2).Int(a + 1, 1);
        r3.Int(a, 2).Int(a + 1, 5);
        EXPECT_TRUE(std::is_lt(def->CompareKeys(r1.bytes.data(), r2.bytes.data())));
        EXPECT_TRUE(std::is_lt(def->CompareKeys(r2.bytes.data(), r3.bytes.data())));
        EXPECT_TRUE(std::is_gt(def->CompareKeys(r3.bytes.data(), r1.bytes.data())));
        EXPECT_TRUE(std::is_eq(def->CompareKeys(r3.bytes.data(), r3.bytes.data())));
    }
}

TEST(TableDefKeys, IntegerKeysDoNotOverflowAtTheExtremes) {
    TableDef one = Derived({Field("a", 'N', 9, 0, true)});
    TableDef spread = Derived({Field("c", 'C', 1), Field("a", 'N', 9, 0, true)});
    // The text key is left empty in both records, so the comparison goes on to the integer.
    TableDef general = Derived({Field("t", 'C', 3, 0, true), Field("a", 'N', 9, 0, true)});
    ASSERT_EQ(general.Order(), KeyOrder::General);
    for (const TableDef* def : {&one, &spread, &general}) {
        const int a = def == &one ? 0 : 1;
        Record low(*def), high(*def);
        low.Int(a, INT_MIN);
        high.Int(a, 1);
        // A comparison by subtraction would compute INT_MIN - 1, which overflows and could come
        // out positive, putting the lowest key last.
        EXPECT_TRUE(std::is_lt(def->CompareKeys(low.bytes.data(), high.bytes.data())));
        high.Int(a, INT_MAX);
        EXPECT_TRUE(std::is_lt(def->CompareKeys(low.bytes.data(), high.bytes.data())));
    }
}

TEST(TableDefKeys, TextKeysOrderByByteValue) {
    TableDef lead = Derived({Field("t", 'C', 8, 0, true), Field("n", 'N', 2)});
    // The integer key is zero in all three records, so the text behind it decides.
    TableDef general = Derived({Field("n", 'N', 2, 0, true), Field("t", 'C', 8, 0, true)});
    EXPECT_EQ(lead.Order(), KeyOrder::LeadingText);
    for (const TableDef* def : {&lead, &general}) {
        const int t = def == &lead ? 0 : 1;
        Record upper(*def), lower(*def), high(*def);
        // 'Z' is 90 and 'a' is 97, so upper case sorts first. The lead byte 0xC3 is 195, but as a
        // signed char it would be negative and sort before both.
        upper.Text(t, "Zebra");
        lower.Text(t, "apple");
        high.Text(t, "\xc3\xa9");  // a byte above 127 sorts after ASCII
        EXPECT_TRUE(std::is_lt(def->CompareKeys(upper.bytes.data(), lower.bytes.data())));
        EXPECT_TRUE(std::is_gt(def->CompareKeys(high.bytes.data(), lower.bytes.data())));
    }
}

TEST(TableDefKeys, GeneralOrderTakesDoublesWithinAMillionthAsEqual) {
    TableDef def = Derived({Field("rate", 'N', 3, 2, true), Field("n", 'N', 4, 0, true)});
    Record a(def), b(def);
    a.Double(0, 1.0).Int(1, 5);
    // The rates differ by 0.0000005, under a millionth, so they tie and 5 against 4 decides. The
    // next value differs by 0.00001, so there the rate itself decides.
    b.Double(0, 1.0 + 5e-7).Int(1, 4);
    EXPECT_TRUE(std::is_gt(def.CompareKeys(a.bytes.data(), b.bytes.data())));  // decided by the integer
    b.Double(0, 1.00001);
    EXPECT_TRUE(std::is_lt(def.CompareKeys(a.bytes.data(), b.bytes.data())));

    // Without a key field any two records compare as equal, here 0 and 3.
    TableDef none = Derived({Field("n", 'N', 4)});
    Record x(none), y(none);
    y.Int(0, 3);
    EXPECT_EQ(none.Order(), KeyOrder::None);
    EXPECT_TRUE(std::is_eq(none.CompareKeys(x.bytes.data(), y.bytes.data())));
}

// Sixteen key fields are the most a definition takes. The seventeenth ends the process with exit
// code 5, so that construction runs in the death test's child process, and the test then goes on
// with sixteen.
TEST(TableDefKeysDeathTest, SeventeenKeyFieldsStopTheProgram) {
    std::vector<FieldDef> fields;
    for (int i = 0; i < 17; ++i) fields.push_back(Field("k", 'N', 2, 0, true));
    TableDef::LayOutDerived(fields);
    // The stop is reported on standard output, which the death test does not see.
    EXPECT_EXIT(TableDef("many", fields), testing::ExitedWithCode(5), "");
    fields.pop_back();
    EXPECT_EQ(TableDef("sixteen", fields).KeyCount(), 16);
}

TEST(TableDefLookup, FindsByWholeNameOrAnyPartAfterADot) {
    const TableDef def = Derived({Field("files.data.orvtmart.codg", 'N', 6), Field("nome", 'C', 10),
                                  Field("Codg", 'N', 2), Field("files.data.x.nome", 'C', 4)});
    // Field 0 matches by its last part and field 2 by its whole name; the earlier field wins.
    EXPECT_EQ(def.FindField("CODG"), 0);
    EXPECT_EQ(def.FindField("orvtmart.codg"), 0);
    EXPECT_EQ(def.FindField("NOME"), 1);
    EXPECT_EQ(def.FindField("x.nome"), 3);
    EXPECT_EQ(def.FindField("cod"), std::nullopt);
    EXPECT_EQ(def.FindField("data.orvtmart"), std::nullopt);  // a part runs to the end of the name
    EXPECT_EQ(def.FindFieldExact("Codg"), 2);                 // the exact name before a case-blind one
    // No field is spelled NOME, so the search falls back to ignoring case.
    EXPECT_EQ(def.FindFieldExact("NOME"), 1);
    EXPECT_EQ(def.FindFieldExact("orvtmart.codg"), std::nullopt);  // whole names only
}

TEST(TableDefLookup, NamesAndShortNamesByIndex) {
    const TableDef def = Derived({Field("files.data.orvtmart.codg", 'N', 6), Field("nome", 'C', 10)});
    EXPECT_EQ(def.FieldShortName(0), "codg");
    EXPECT_EQ(def.FieldShortName(1), "nome");
    // An index out of range gives an empty name or a null field, on either side.
    EXPECT_EQ(def.FieldShortName(2), "");
    EXPECT_EQ(def.FieldName(-1), "");
    EXPECT_EQ(def.FieldAt(2), nullptr);
    EXPECT_EQ(def.FieldAt(1)->name, "nome");
}

TEST(TableDefLookup, UnknownFieldsAreReported) {
    // Messages left by an earlier test would upset the counts below.
    ClearBufferedMessages();
    const TableDef small = Derived({Field("files.data.p.code", 'N', 6), Field("name", 'C', 10)});
    EXPECT_EQ(small.FieldIndexOrReport("JOIN", "pryce"), std::nullopt);
    EXPECT_EQ(small.FieldOffset("name"), 4);
    // Zero is also the true offset of the first field, so the message is the one sign that the
    // name was unknown.
    EXPECT_EQ(small.FieldOffset("nothing"), 0);
    EXPECT_EQ(small.FindField("nothing"), std::nullopt);  // silent
    std::vector<String> messages = TakeMessages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(
        messages[0],
        "JOIN: Unknown field 'pryce'. Fields available:|files.data.p.code|data.p.code|p.code|code|name");
    EXPECT_EQ(messages[1], "Field name not found:\\nothing");

    std::vector<FieldDef> many;
    // With twelve fields the report names just those close to the unknown one. Both prise and
    // prize are one letter away from price, and t.prize is matched and shown by its last part.
    for (const char* name : {"a", "b", "c", "d", "e", "prise", "g", "h", "i", "j", "k", "t.prize"}) {
        many.push_back(Field(name, 'N', 2));
    }
    const TableDef large = Derived(many);
    EXPECT_EQ(large.FieldIndexOrReport("FILTER", "price"), std::nullopt);
    messages = TakeMessages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "FILTER: Unknown field 'price'. Similar fields available:|prise|prize");
}

TEST(TableDefLookup, ReportStopsOnceItReachesItsLimit) {
    ClearBufferedMessages();
    std::vector<FieldDef> fields;
    // The opening text takes 43 characters and each field adds 65: its 62-character name and the
    // part "x", each after a bar. Five fields make 368 and the sixth passes 420, so the ninth,
    // made of the letter i, is not listed.
    for (int i = 0; i < 9; ++i) fields.push_back(Field((std::string(60, 'a' + i) + ".x").c_str(), 'N', 2));
    EXPECT_EQ(Derived(fields).FieldIndexOrReport("SORT", "zz"), std::nullopt);
    std::vector<String> messages = TakeMessages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_GE(messages[0].Length(), 420);
    EXPECT_LT(messages[0].Length(), 420 + 64);
    EXPECT_EQ(messages[0].Find(std::string(60, 'i')), -1);
}

TEST(TableDefStructure, ComparisonsTightenStepByStep) {
    const std::vector<FieldDef> base = {Field("a", 'N', 6, 0, false, 0), Field("b", 'C', 5, 0, false, 4)};
    TableDef def("t", base);
    // Builds a changed copy of the base fields. Memory types are derived after the change, because
    // a change such as two decimals turns an integer into a double.
    auto with = [&](auto change) {
        std::vector<FieldDef> fields = base;
        change(fields);
        for (FieldDef& field : fields) field.DeriveMemoryType();
        return fields;
    };
    const auto renamed_wider_int = with([](auto& f) {
        f[0].name = "z";
        f[0].size = 9;
    });
    const auto moved = with([](auto& f) { f[1].offset = 8; });
    const auto text_size = with([](auto& f) { f[1].size = 6; });
    const auto to_double = with([](auto& f) { f[0].decimal = 2; });
    EXPECT_TRUE(def.HasSameFields(def.Fields()));
    // The type check accepts moved fields, the layout check also wants equal offsets, and the
    // field check refuses even a new name and size that leave the layout alone.
    EXPECT_TRUE(def.HasSameLayout(renamed_wider_int));
    EXPECT_FALSE(def.HasSameFields(renamed_wider_int));
    EXPECT_TRUE(def.HasSameTypes(moved));
    EXPECT_FALSE(def.HasSameLayout(moved));
    // One more character changes the bytes the text takes, so even the loosest check fails.
    EXPECT_FALSE(def.HasSameTypes(text_size));
    EXPECT_FALSE(def.HasSameTypes(to_double));
    EXPECT_FALSE(def.HasSameTypes(std::vector<FieldDef>(base.begin(), base.begin() + 1)));
}

TEST(FieldNodes, RelationAndKeyRoundTrip) {
    FieldDef field = Field("atr1", 'N', 6, 0, true, 68);
    field.foreign_table = "param";
    field.foreign_field = "code";
    field.on_field = "param_type";
    field.on_value = "ATR1";
    XmlNode node;
    field.WriteNode(node);
    EXPECT_EQ(node.Name(), "atr1");
    EXPECT_EQ(node.GetText("type", ""), "N");
    EXPECT_EQ(node.GetInt("primary_key", 0), 1);
    // Zero decimals leave no node, and neither do a false key flag or a missing relation, as the
    // price field shows further down.
    EXPECT_EQ(node.Find("decimal"), nullptr);
    EXPECT_EQ(node.GetText("foreign.on_value", ""), "ATR1");

    const FieldDef read = FieldDef::FromNode(node);
    EXPECT_EQ(read.name, "atr1");
    EXPECT_EQ(read.type, FieldType::Number);
    EXPECT_TRUE(read.primary_key);
    EXPECT_EQ(read.size, 6);
    // The offset 68 does not come back: a field read from a node starts at 0 and has to be laid
    // out again. Its memory type is derived on reading.
    EXPECT_EQ(read.offset, 0);
    EXPECT_EQ(read.memory_type, MemoryType::Integer);
    EXPECT_EQ(read.foreign_table, "param");
    EXPECT_EQ(read.on_field, "param_type");

    FieldDef price = Field(std::string(100, 'p').c_str(), 'M', 10, 4);
    XmlNode price_node;
    price.WriteNode(price_node);
    EXPECT_EQ(price_node.Find("primary_key"), nullptr);
    EXPECT_EQ(price_node.Find("foreign"), nullptr);
    const FieldDef price_read = FieldDef::FromNode(price_node);
    // The name of 100 characters was cut to the longest a field can hold.
    EXPECT_EQ(price_read.name.Length(), FieldDef::kMaxNameLength);
    EXPECT_EQ(price_read.decimal, 4);
    EXPECT_EQ(price_read.memory_type, MemoryType::Double);
    EXPECT_FALSE(price_read.HasRelation());
}
