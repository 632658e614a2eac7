/*
 * Saves trees to disk and loads them back in all three forms, comparing the raw file bytes with
 * what ToString gives for the same tree. Each test works in a TempFolder object of its own. The
 * failure test also reads the queue of buffered messages, which it empties before a step whose
 * messages it counts or takes.
 */
#include <gtest/gtest.h>

#include "foundation/codecs/compression.h"
#include "foundation/messages/message_queue.h"
#include "foundation/trees/xml_node.h"
#include "support/temp_folder.h"

namespace {

// The capitals in the names show whether a load kept or lowered the spelling, and the leading zero
// byte would cut the binary value short if it were handled as a C string.
XmlNode MixedCaseTree() {
    XmlNode root("Data");
    root.AddText("Port", "8080");
    root.AddElement("List")->AddBinary("Bin", String("\0\1\2", 3));
    return root;
}

}  // namespace

TEST(TreeFiles, SavesAndLoadsEveryForm) {
    TempFolder folder;
    XmlNode tree = MixedCaseTree();
    for (XmlForm form : {XmlForm::Xml, XmlForm::Compact, XmlForm::Bml}) {
        std::string path = folder / "tree";
        ASSERT_TRUE(tree.SaveFile(path.c_str(), form));
        std::string image = TempFolder::Read(path);
        std::optional<XmlNode> back = XmlNode::LoadFile(path.c_str());
        ASSERT_TRUE(back);
        // Lookups ignore case, so this path finds "Port" from BML as well as "port" from the text
        // forms.
        EXPECT_EQ(back->GetText("port", "?"), "8080");
        EXPECT_EQ(back->GetBinary("list.bin"), String("\0\1\2", 3));
        if (form == XmlForm::Bml) {
            // The CRC-32 of the image follows it; names keep their case.
            String written = tree.ToString(form);
            ASSERT_EQ(image.size(), static_cast<size_t>(written.Length()) + 4);
            // The checksum covers exactly the bytes before it and is stored low byte first:
            // 0x11223344 would appear as 44 33 22 11.
            uint32_t crc = Crc32(written.View());
            EXPECT_EQ(image.substr(written.Length()),
                      std::string({static_cast<char>(crc), static_cast<char>(crc >> 8),
                                   static_cast<char>(crc >> 16), static_cast<char>(crc >> 24)}));
            EXPECT_EQ(back->Name(), "Data");
        } else {
            EXPECT_EQ(image, tree.ToString(form).View());
            EXPECT_EQ(back->Name(), "data");  // names of text files come in lower case
            EXPECT_EQ(back->Child(0)->Name(), "port");
        }
    }
    // Parsed from memory the same text keeps its spelling.
    EXPECT_EQ(XmlNode::Parse(tree.ToString(XmlForm::Xml).View())->Name(), "Data");
}

TEST(TreeFiles, CompressedFilesAreGzipStreamsAndReadThrough) {
    TempFolder folder;
    std::string path = folder / "tree.gz";
    ASSERT_TRUE(MixedCaseTree().SaveFile(path.c_str(), XmlForm::Xml, {.compressed = true}));
    // The bytes 1F 8B open a gzip stream. LoadFile below gets no option saying that the file is
    // compressed.
    EXPECT_EQ(TempFolder::Read(path).substr(0, 2), "\x1f\x8b");
    std::optional<XmlNode> back = XmlNode::LoadFile(path.c_str());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->GetText("port", "?"), "8080");
}

TEST(TreeFiles, FailuresAreReported) {
    TempFolder folder;
    ClearBufferedMessages();
    EXPECT_FALSE(MixedCaseTree().SaveFile((folder / "missing/tree").c_str(), XmlForm::Xml));
    // Anything the failed save queued has to go, or the count below would not speak for the load
    // alone.
    ClearBufferedMessages();
    EXPECT_FALSE(XmlNode::LoadFile((folder / "absent").c_str()));
    EXPECT_EQ(BufferedMessageCount(), 0u);  // a missing file fails without a message

    std::string bad = folder / "bad.xml";
    TempFolder::Write(bad, "<?xml?>\n<a><b/>x</a>");
    EXPECT_FALSE(XmlNode::LoadFile(bad.c_str()));
    std::optional<BufferedMessage> message = TakeBufferedMessage();
    ASSERT_TRUE(message);
    // The position counts from 0: the declaration and line feed take 0 to 7, `<a>` 8 to 10, `<b/>`
    // 11 to 14, so the stray x is character 15.
    EXPECT_EQ(message->text, "XML parsing: character 15");
    TempFolder::Write(bad, "<a x/y>1</a>");  // a '/' inside a start tag is refused in files
    EXPECT_FALSE(XmlNode::LoadFile(bad.c_str(), {.report_errors = false, .force_xml = true}));
    EXPECT_TRUE(XmlNode::Parse("<a x/y>1</a>", {.report_errors = false, .force_xml = true}));
    TempFolder::Write(bad, std::string("\0\1a", 3));
    EXPECT_FALSE(XmlNode::LoadFile(bad.c_str()));
    message = TakeBufferedMessage();
    ASSERT_TRUE(message);
    EXPECT_EQ(message->text, "BML parsing: error 2 bytes inside the block");
}
