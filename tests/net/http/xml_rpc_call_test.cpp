#include <gtest/gtest.h>

#include <string>

#include "foundation/codepage/code_pages.h"
#include "foundation/messages/message_queue.h"
#include "net/http/xml_rpc_server.h"
#include "support/log_capture.h"

namespace {

std::string Call(const std::string& text) {
    return "<?xml version=\"1.0\"?><methodCall><methodName>SetPaymentInfo</methodName><params><param><value>"
           "<string>" +
           text + "</string></value></param></params></methodCall>";
}

// The first parameter's text as a method reads it, converted from UTF-8.
std::string FirstText(const std::string& body) {
    std::optional<XmlNode> call = ParseXmlRpcCall(body);
    if (!call) return "(not parsed)";
    XmlNode* params = call->Find("params");
    std::optional<String> text = XmlRpcGetString(XmlRpcParamValue(params, 0), true);
    return text ? std::string(text->View()) : "(no string)";
}

std::string FromUtf8(const char* text) {
    return std::string(ConvertCodePage(text, kUtf8CodePage, kProgramCodePage).View());
}

TEST(XmlRpcCall, CharacterReferencesReadLikeTheCallsOtherText) {
    struct Case {
        const char* sent;
        std::string read;
    } cases[] = {
        {"Jos&#233; Ant&#xF3;nio", FromUtf8("José António")},
        {"caf&#xe9; &#8364;", FromUtf8("café €")},
        // A decoded '<' or '&' is text, never markup or the start of another reference.
        {"a&#60;b&#x3C;/string&#62; &#38;#233; &#x26;amp;", "a<b</string> &#233; &amp;"},
        {"&lt;&amp;&quot;", "<&\""},
        // What names no character is kept as it came.
        {"&#0; &#xD800; &#x110000; &#; &#x; &#65 &#12a;", "&#0; &#xD800; &#x110000; &#; &#x; &#65 &#12a;"},
        {"<![CDATA[&#233;]]>", "&#233;"},
    };
    for (const Case& c : cases) EXPECT_EQ(FirstText(Call(c.sent)), c.read) << c.sent;
    // The program's own trees keep references as they stand.
    std::optional<XmlNode> file = XmlNode::Parse(Call("caf&#233;"));
    ASSERT_TRUE(file);
    EXPECT_EQ(std::string(file->GetText("params.param.value.string", "").View()), "caf&#233;");
}

TEST(XmlRpcCall, ReferencesAreDecodedBetweenTheBytesAndSectionsThatStayAsTheyAre) {
    struct Case {
        const char* sent;
        const char* decoded;
    } cases[] = {
        {"", ""},
        {"<a b=\"x\">plain</a>", "<a b=\"x\">plain</a>"},
        {"&#65;", "A"},
        {"x&#65;&#x42;y", "xABy"},
        {"<a>&#65;</a>&#66;", "<a>A</a>B"},
        {"a<!--&#66;-->b<![CDATA[&#67;]]>&#68;", "a<!--&#66;-->b<![CDATA[&#67;]]>D"},
        // A section left open runs to the end; a lone '&' or '<' is a byte like the others.
        {"&#65;<!-- &#66;", "A<!-- &#66;"},
        {"a & b < c &#", "a & b < c &#"},
        {"&#38;&#60;", "&amp;&lt;"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(std::string(DecodeXmlCharacterReferences(c.sent).View()), c.decoded) << c.sent;
}

TEST(XmlRpcCall, AMalformedBodyIsLoggedAndQueuesNothingForTheTill) {
    ClearBufferedMessages();
    const uint64_t queued = QueuedErrorCount();
    LogCapture capture(1);
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE(
            ParseXmlRpcCall("<?xml version=\"1.0\"?><methodCall><methodName>Query</methodName><params>"));
    const std::string log = capture.Finish();
    EXPECT_EQ(QueuedErrorCount(), queued);
    EXPECT_EQ(BufferedMessageCount(), 0u);
    EXPECT_NE(log.find("XML-RPC call not read: XML parsing: line "), std::string::npos) << log;
    // The program's own trees still report what they cannot read.
    EXPECT_FALSE(XmlNode::Parse("<?xml version=\"1.0\"?><a><b>"));
    EXPECT_EQ(QueuedErrorCount(), queued + 1);
    ClearBufferedMessages();
}

}  // namespace
