/*
 * Checks two filters that rewrite XML as text, without building a tree. One moves attributes and
 * content into child elements named __ATTRIBUTE__ and __VALUE__, the other drops namespace
 * prefixes from tag names. Tables pair each input with its exact output, and one test parses the
 * normalized text to show which paths then lead to the values.
 */
#include "foundation/trees/xml_filters.h"

#include <gtest/gtest.h>

#include "foundation/trees/xml_node.h"

// An unquoted value ends the reading of attributes: from x='1' y=2 z='3' only x comes through,
// though the content is still kept.
TEST(NormalizeXmlText, MovesAttributesAndContentIntoChildren) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"<a/>", "<a><__VALUE__></__VALUE__></a>"},
        {"<a />", "<a><__VALUE__></__VALUE__></a>"},
        {"<a><b>1</b></a>", "<a><__VALUE__><b><__VALUE__>1</__VALUE__></b></__VALUE__></a>"},
        {"<a x='1'>t</a>", "<a><__ATTRIBUTE__><x>1</x></__ATTRIBUTE__><__VALUE__>t</__VALUE__></a>"},
        {"<a x=\"1\" y = 'two'/>",
         "<a><__ATTRIBUTE__><x>1</x><y>two</y></__ATTRIBUTE__><__VALUE__></__VALUE__></a>"},
        {"<a x='1' y=2 z='3'>t</a>",
         "<a><__ATTRIBUTE__><x>1</x></__ATTRIBUTE__><__VALUE__>t</__VALUE__></a>"},
        {"<a x='&lt;>'>t</a>", "<a><__ATTRIBUTE__><x>&lt;></x></__ATTRIBUTE__><__VALUE__>t</__VALUE__></a>"},
        {"<?xml version=\"1.0\"?>", "<?xml version=\"1.0\"?>"},
    };
    for (auto c : cases) EXPECT_EQ(NormalizeXmlText(c.in), c.out) << c.in;
}

TEST(NormalizeXmlText, GivesPathsThroughValueAndAttributeLevels) {
    String text = NormalizeXmlText("<?xml version=\"1.0\"?><Doc ID='7'><Piece>v</Piece></Doc>");
    std::optional<XmlNode> tree = XmlNode::Parse(text.View());
    ASSERT_TRUE(tree);
    // Each element has a __VALUE__ level of its own, so the path crosses one for Doc and another
    // for Piece.
    EXPECT_EQ(tree->GetText("__VALUE__.Piece.__VALUE__", "?"), "v");
    EXPECT_EQ(tree->GetText("__ATTRIBUTE__.ID", "?"), "7");
}

// Everything up to the last colon of a tag name goes, so a:b:c becomes c, while colons in
// attributes, text, comments and CDATA stay.
TEST(StripXmlNamespaces, RemovesPrefixesFromTagNamesOnly) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"<s:Envelope><s:Body/></s:Envelope>\r\n", "<Envelope><Body/></Envelope>\r\n"},
        {"<soap:Body xmlns:soap=\"u:v\">x/y:z</soap:Body>", "<Body xmlns:soap=\"u:v\">x/y:z</Body>"},
        {"<a>x/y:z</a>tail", "<a>x/y:z</a>tail"},
        {"<?xml version=\"1.0\"?><!-- <p:q> --><![CDATA[<p:q>]]><a:b:c/>",
         "<?xml version=\"1.0\"?><!-- <p:q> --><![CDATA[<p:q>]]><c/>"},
        {"<unterminated:", "<"},
    };
    for (auto c : cases) EXPECT_EQ(StripXmlNamespaces(c.in), c.out) << c.in;
}
