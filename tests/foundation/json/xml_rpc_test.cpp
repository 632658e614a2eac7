/*
 * Converts between XML-RPC trees and JsonValue in both directions and compares the results as
 * text. Reading starts from parsed XML and looks at ToText of the JSON value; writing adds a node
 * under a parent that the test supplies and looks at the XML printed from it. Single values come
 * first, then nested ones there and back, then whole calls and responses.
 */
#include "foundation/json/xml_rpc.h"

#include <gtest/gtest.h>

namespace {

// A refused text is reported as a failure and gives an empty node, so the caller can go on.
XmlNode MustParse(std::string_view text) {
    std::optional<XmlNode> tree = XmlNode::Parse(text, {.report_errors = false, .force_xml = true});
    EXPECT_TRUE(tree) << text;
    return tree ? std::move(*tree) : XmlNode();
}

// The tree ends with this function, so the returned value has to stand without it.
JsonValue ValueOf(std::string_view xml) {
    XmlNode value = MustParse(xml);
    return JsonFromXmlRpcValue(&value);
}

}  // namespace

TEST(XmlRpc, ReadsTypedValues) {
    // A value without a type element is a string, even when empty. Struct members that lack a name
    // or a value are left out, so of the three members in the long case only b remains. An array
    // without data, or with only a line end in it, is empty.
    struct Case {
        const char* xml;
        const char* json;
    } cases[] = {
        {"<value><i4>42</i4></value>", "42"},
        {"<value><int>-7</int></value>", "-7"},
        {"<value><double>1.5</double></value>", "1.5000"},
        {"<value><boolean>1</boolean></value>", "true"},
        {"<value><boolean>0</boolean></value>", "false"},
        {"<value><nil/></value>", "null"},
        {"<value>abc</value>", "\"abc\""},
        {"<value></value>", "\"\""},
        {"<value><string>a&amp;b</string></value>", "\"a&b\""},
        {"<value><string></string></value>", "\"\""},
        {"<value><dateTime.iso8601>20240101T10:00:00</dateTime.iso8601></value>", "\"20240101T10:00:00\""},
        {"<value><array><data><value><i4>1</i4></value><value>x</value></data></array></value>", "[1,\"x\"]"},
        {"<value><array><data>\n</data></array></value>", "[]"},
        {"<value><array></array></value>", "[]"},
        {"<value><struct><member><value><i4>1</i4></value></member>"
         "<member><name>b</name><value><i4>2</i4></value></member>"
         "<member><name>c</name></member></struct></value>",
         "{\"b\":2}"},
        {"<value><struct></struct></value>", "{}"},
    };
    for (auto c : cases) EXPECT_EQ(ValueOf(c.xml).ToText(), c.json) << c.xml;
    // A missing node reads as null, so a caller may pass a child it did not find.
    EXPECT_TRUE(JsonFromXmlRpcValue(nullptr).IsNull());
}

TEST(XmlRpc, WritesValuesByKindAndSize) {
    // Integers of up to nine digits become i4 and longer ones become strings. This holds even for
    // 2147483647, which has ten digits but would still fit in an i4. A double loses the trailing
    // zeros that its JSON text carries: 1.5000 is written as 1.5.
    struct Case {
        const char* json;
        const char* xml;
    } cases[] = {
        {"42", "<value><i4>42</i4></value>"},
        {"-123456789", "<value><i4>-123456789</i4></value>"},
        {"2147483647", "<value><string>2147483647</string></value>"},
        {"12345678901", "<value><string>12345678901</string></value>"},
        {"12345678901234567890", "<value><string>12345678901234567890</string></value>"},
        {"1.5", "<value><double>1.5</double></value>"},
        {"true", "<value><boolean>1</boolean></value>"},
        {"null", "<value><nil></nil></value>"},
        {"\"a<b\"", "<value><string>a&lt;b</string></value>"},
        {"[]", "<value><array><data></data></array></value>"},
        {"{}", "<value><struct></struct></value>"},
    };
    for (auto c : cases) {
        XmlNode parent("p");
        // The parse result is dereferenced unchecked, so each json entry in the table must be
        // valid.
        JsonToXmlRpcValue(*JsonValue::Parse(c.json), parent);
        String xml = parent.Child(0)->ToString(XmlForm::Xml);
        String flat;
        // Skips the XML header, then drops line ends and blanks, so that the layout does not
        // matter. An expected text with a blank in it could therefore never match.
        for (int i = String(XmlHeaderText()).Length(); i < xml.Length(); ++i)
            if (xml[i] != '\r' && xml[i] != '\n' && xml[i] != ' ') flat.AppendChar(xml[i]);
        EXPECT_EQ(flat, c.xml) << c.json;
    }
}

TEST(XmlRpc, NestedValuesSurviveARoundTrip) {
    // The long number is given as a string on purpose: as a number it would be written as a string
    // element and come back with quotes, and the texts would differ.
    JsonValue value = *JsonValue::Parse(
        "{\"name\":\"x y\",\"list\":[1,2.2500,true,null,{\"deep\":[[]]}],\"big\":\"12345678901\",\"e\":{}}");
    XmlNode parent("p");
    JsonToXmlRpcValue(value, parent);
    // The printed tree has p as its root, so the value is again its first child.
    XmlNode back = MustParse(parent.ToString(XmlForm::Xml).View());
    EXPECT_EQ(JsonFromXmlRpcValue(back.Child(0)).ToText(), value.ToText());
}

TEST(XmlRpc, ConvertsWholeMessages) {
    XmlNode call = MustParse(
        "<methodCall><methodName>sales.total</methodName><params>"
        "<param><value><i4>1</i4></value></param><param/><param><value>s</value></param>"
        "</params></methodCall>");
    // The empty param is skipped and leaves no null in the list, so the two values stand next to
    // each other.
    EXPECT_EQ(JsonFromXmlRpcMessage(call).ToText(), "{\"methodName\":\"sales.total\",\"params\":[1,\"s\"]}");
    XmlNode bare = MustParse("<methodCall><methodName>ping</methodName></methodCall>");
    // Without a params element there is no "params" member at all, not an empty array.
    EXPECT_EQ(JsonFromXmlRpcMessage(bare).ToText(), "{\"methodName\":\"ping\"}");
    XmlNode fault = MustParse(
        "<methodResponse><fault><value><struct><member><name>faultCode</name><value><int>4</int></value>"
        "</member></struct></value></fault></methodResponse>");
    EXPECT_EQ(JsonFromXmlRpcMessage(fault).ToText(), "{\"fault\":{\"faultCode\":4}}");

    // The caller names the root element; the conversion fills in what goes below it.
    XmlNode written("methodCall");
    JsonToXmlRpcMessage(*JsonValue::Parse("{\"methodName\":\"m\",\"params\":[1,\"two\"]}"), written);
    XmlNode back = MustParse(written.ToString(XmlForm::Xml).View());
    EXPECT_EQ(JsonFromXmlRpcMessage(back).ToText(), "{\"methodName\":\"m\",\"params\":[1,\"two\"]}");
}
