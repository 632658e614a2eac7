#include "documents/jobs/print_job.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

namespace {

// The job as one compact string: nodes separated by '|', entries by ',': a number for a control
// byte, "q" for a QR entry and the quoted text for a text entry.
std::string Shape(const PrintJob& job) {
    std::string out;
    for (const auto& line : job.Lines().Children()) {
        if (!out.empty()) out += '|';
        bool first = true;
        for (const auto& entry : line->Children()) {
            if (!first) out += ',';
            first = false;
            if (entry->Name().Equals("seq"))
                out += std::to_string(entry->Int());
            else if (entry->Name().Equals("qr_code"))
                out += "q";
            else
                out += "'" + std::string(entry->GetBinary("value").View()) + "'";
        }
    }
    return out;
}

std::vector<std::string> TextLines(const PrintJob& job) {
    XmlNode node("out");
    job.ToTextLines(node);
    std::vector<std::string> lines;
    for (const auto& line : node.Children()) lines.emplace_back(line->Text().View());
    return lines;
}

PrintJob JobOfLines(int count) {
    PrintJob job;
    job.AddControl(PrintCode::StartDocument);
    for (int i = 0; i < count; ++i) job.AddLine("L" + std::to_string(i));
    job.AddControl(PrintCode::EndDocument);
    return job;
}

TEST(PrintJob, NodesFollowTheLineFeeds) {
    PrintJob job;
    job.AddText("");
    EXPECT_EQ(job.LineNodeCount(), 0);
    job.AddText("first");  // the first item sits alone, even a text
    job.AddText("a");
    job.AddText("b");
    job.AddLine("");  // only the line feed
    job.AddDouble("dd");
    EXPECT_EQ(Shape(job), "'first'|'a','b',7|2,'dd',3");
    EXPECT_EQ(job.ContentLength(), 7 + 3 + 3 + 1 + 1 + 4 + 1);

    job.AddQrCode("QR", 2, 3);
    job.AddQrCode("  ", 2, 3);  // no printable character: no content entry
    EXPECT_EQ(Shape(job), "'first'|'a','b',7|2,'dd',3|q,'QR'|q");
}

TEST(PrintJob, StartDocumentRestartsAJobButKeepsItsInfo) {
    PrintJob job;
    job.info.printer = 4;
    job.info.process_number = 77;
    job.MarkInvalidLayout();
    job.SetTitle("Report");
    job.SetHeading("H");
    job.AddControl(PrintCode::StartDocument);
    job.AddLine("x");
    job.AddControl(PrintCode::StartDocument);
    EXPECT_EQ(Shape(job), "12,1,5,3");
    EXPECT_EQ(job.ContentLength(), 4);
    EXPECT_TRUE(job.Title().IsEmpty());
    EXPECT_EQ(job.info.printer, 4);
    EXPECT_EQ(job.info.process_number, 77);
    EXPECT_TRUE(job.HasInvalidLayout());
}

TEST(PrintJob, FormattedAppends) {
    struct Case {
        void (PrintJob::*add)(std::string_view);
        std::string text;
        std::string shape;
    };
    const std::string forty(40, 'y');
    const Case cases[] = {
        {&PrintJob::AddCentred, std::string(200, 'y'), "'" + forty + "'"},
        {&PrintJob::AddCentred, "abc", "'" + std::string(18, ' ') + "abc'"},
        {&PrintJob::AddRightLine, "abc", "'" + std::string(37, ' ') + "abc',7"},
        {&PrintJob::AddDoubleCentred, "ab", "2,'" + std::string(9, ' ') + "ab',3"},
        {&PrintJob::AddDoubleRightLine, "ab", "2,'" + std::string(18, ' ') + "ab',3,7"},
        {&PrintJob::AddLine, std::string(300, 'z'), "'" + std::string(127, 'z') + "',7"},
    };
    for (const Case& c : cases) {
        PrintJob job;
        job.AddControl(PrintCode::StartDocument);
        (job.*c.add)(c.text);
        EXPECT_EQ(Shape(job), "12,1,5,3|" + c.shape) << c.text;
    }

    PrintJob rules;
    rules.AddControl(PrintCode::StartDocument);
    rules.AddRule(5);
    rules.AddRule(0);
    EXPECT_EQ(TextLines(rules), (std::vector<std::string>{std::string(40, '-'), [] {
                                                              std::string s;
                                                              for (int i = 0; i < 20; ++i) s += "- ";
                                                              return s;
                                                          }()}));

    PrintJob block;
    block.AddControl(PrintCode::StartDocument);
    block.AddTextBlock("one\n\ttwo\r\nthree");
    EXPECT_EQ(Shape(block), "12,1,5,3|'one',7|'two',7|'three'");
}

TEST(PrintJob, HeadingsFrameTheFirstAndLastEntries) {
    PrintJob job;
    job.AddControl(PrintCode::StartDocument);
    job.CloseHeading();  // nothing open: nothing printed
    job.SetHeading("A");
    job.NextHeading("B");
    job.NextHeading("C");
    job.CloseHeading();
    job.CloseHeading();
    EXPECT_EQ(Shape(job), "12,1,5,3|4,'A',5,7|18,'B',7|4,'C',5,7|18");
}

TEST(PrintJob, LineCountLeavesOutStartAndEnd) {
    EXPECT_EQ(PrintJob().LineCount(), 0);
    EXPECT_EQ(JobOfLines(2).LineCount(), 2);
    PrintJob open;  // no end of document: every node after the first counts
    open.AddControl(PrintCode::StartDocument);
    open.AddLine("a");
    open.AddLine("b");
    EXPECT_EQ(open.LineCount(), 2);
}

TEST(PrintJob, UpsideDownReversesTheLinesAndTwiceRestores) {
    PrintJob job = JobOfLines(3);
    const std::string before = Shape(job);
    const int length = job.ContentLength();
    job.ToggleUpsideDown();
    EXPECT_EQ(Shape(job), "12,1,5,3|10|'L2',7|'L1',7|'L0',7|11|13");
    EXPECT_EQ(job.ContentLength(), length + 2);
    job.ToggleUpsideDown();
    EXPECT_EQ(Shape(job), before);
    EXPECT_EQ(job.ContentLength(), length);

    PrintJob single;
    single.AddControl(PrintCode::StartDocument);
    single.ToggleUpsideDown();
    EXPECT_EQ(Shape(single), "12,1,5,3");
}

TEST(PrintJob, SplitPagesNumbersEveryPage) {
    PrintJob job = JobOfLines(32);  // header L0, 30 body lines, footer L31
    job.SetTitle("gone after the split");
    job.SplitPages(10, 1, 1, 1, "Page %d/%d", 40);
    std::vector<std::string> lines = TextLines(job);
    // Each page: header, 6 body lines (the last page padded), blank, page number, footer.
    ASSERT_EQ(lines.size(), 5u * 10u);
    for (int p = 0; p < 5; ++p) {
        const std::string* page = &lines[p * 10];
        EXPECT_EQ(page[0], "L0");
        EXPECT_EQ(page[1], "L" + std::to_string(1 + p * 6));
        EXPECT_EQ(page[7], "");
        std::string number = "Page " + std::to_string(p + 1) + "/5";
        EXPECT_EQ(page[8], std::string(40 - number.size(), ' ') + number);
        EXPECT_EQ(page[9], "L31");
    }
    EXPECT_TRUE(job.Title().IsEmpty());
}

TEST(PrintJob, SplitPagesCopiesStartWithABell) {
    PrintJob job = JobOfLines(3);
    job.SplitPages(10, 2, 1, 1, "Page %d/%d", 40);
    EXPECT_EQ(Shape(job), "12|'L0',7|'L1',7|7|7|7|7|7|7|7|'L2',7|13,6|'L0',7|'L1',7|7|7|7|7|7|7|7|'L2',7|13");
}

TEST(PrintJob, SplitPagesKeepsJobsThatCannotBeSplit) {
    // All lines in header and footer: printed as one page, not lost.
    PrintJob small = JobOfLines(2);
    small.SplitPages(10, 1, 2, 3, "Page %d/%d", 40);
    EXPECT_EQ(TextLines(small), (std::vector<std::string>{"L0", "L1", "", "", "", "", ""}));

    // A page with room for two body lines cannot also hold its number: left unsplit.
    PrintJob tight = JobOfLines(20);
    const std::string before = Shape(tight);
    tight.SplitPages(4, 1, 1, 1, "Page %d/%d", 40);
    EXPECT_EQ(Shape(tight), before);

    // Header and footer filling the page: nothing happens.
    tight.SplitPages(4, 1, 2, 2, "Page %d/%d", 40);
    EXPECT_EQ(Shape(tight), before);
}

TEST(PrintJob, PlainTextRendering) {
    PrintJob job;
    job.AddControl(PrintCode::StartDocument);
    job.AddDoubleLine("ab");
    job.AddControl(PrintCode::Separator);
    job.AddQrCode("https://x", 1, 4);
    job.AddControl(PrintCode::LineFeed);
    const uint8_t picture[] = {33};
    job.AddLine("");
    job.AddSeq(picture, 1);
    job.AddText(std::string("\x89PNG\r\n\x1a\n", 8));
    job.AddLine("");  // skipped with the picture data: the rest of the node is the picture's
    job.AddText(std::string(200, 'w'));
    EXPECT_EQ(TextLines(job), (std::vector<std::string>{" a b", std::string(40, '-'), "https://x", "",
                                                        std::string(127, 'w')}));
}

TEST(PrintJob, SerialisedFormRoundTrips) {
    PrintJob job = JobOfLines(3);
    job.info.printer = 3;
    job.info.spool_sequence = 7026;
    job.info.process_number = 12345;
    job.info.document_flag = 1;
    job.SetTitle("Day report");
    job.AddText(std::string("\0\xff\x80", 3));
    String data = job.Serialize();
    EXPECT_EQ(static_cast<size_t>(data.Length()), job.SerializedSize());
    EXPECT_EQ(job.info.format_version, 2);
    EXPECT_EQ(job.info.line_node_count, job.LineNodeCount());
    EXPECT_EQ(data.Byte(0), 0);
    EXPECT_EQ(data.Byte(149), 0);  // the tree begins with its own zero byte

    PrintJob back;
    ASSERT_TRUE(back.Deserialize(data.View()));
    EXPECT_EQ(Shape(back), Shape(job));
    EXPECT_EQ(back.Title(), "Day report");
    EXPECT_EQ(back.info.printer, 3);
    EXPECT_EQ(back.info.spool_sequence, 7026);
    EXPECT_EQ(back.info.process_number, 12345);
    EXPECT_EQ(back.info.document_flag, 1);
    EXPECT_EQ(back.info.line_node_count, job.LineNodeCount());
}

TEST(PrintJob, DamagedSerialisedFormsAreRefused) {
    PrintJob job = JobOfLines(5);
    job.SetTitle("t");
    String data = job.Serialize();
    std::string old_version(data.View());
    old_version[3] = 1;
    XmlNode value("lines");
    ASSERT_TRUE(value.SetText("not a line tree"));
    std::string broken =
        std::string(data.View().substr(0, 149)) + std::string(value.ToString(XmlForm::Bml).View());
    const std::string cases[] = {
        std::string(data.View().substr(0, 148)),                // shorter than the header
        std::string(data.View().substr(0, data.Length() - 3)),  // tree cut short
        old_version,
        broken,
    };
    for (const std::string& bytes : cases) {
        PrintJob back = JobOfLines(1);
        EXPECT_FALSE(back.Deserialize(bytes)) << bytes.size();
        EXPECT_EQ(back.LineNodeCount(), 0);
        EXPECT_TRUE(back.Title().IsEmpty());
    }
}

// What a printer of this terminal takes in place of reading the bytes back must print, spool and
// send on exactly as the job read back: every kind of entry, a title holding a NUL, and the fields
// the serialised form does not carry.
TEST(PrintJob, TheReceivedJobIsTheJobReadBack) {
    PrintJob job;
    job.AddControl(PrintCode::StartDocument);
    job.SetHeading("Drinks");
    job.NextHeading("Food");
    job.AddDoubleCentredLine("Table 4");
    job.AddRightLine("3,00");
    job.AddQrCode("https://x", 2, 5);
    const uint8_t picture[] = {static_cast<uint8_t>(PrintCode::PictureData)};
    job.AddSeq(picture, 1);
    job.AddText(std::string("\x89PNG\0\r\n", 7));
    job.AddTextBlock("a\nb\tc\n");
    job.CloseHeading();
    job.AddControl(PrintCode::EndDocument);
    job.info.printer = 3;
    job.info.spool_sequence = 7026;
    job.info.process_number = 12345;
    job.info.document_flag = 1;
    job.SetTitle(std::string_view("Bar\0hidden", 10));
    job.SetMailFlag(true);
    job.MarkInvalidLayout();

    const String data = job.Serialize();
    PrintJob back;
    ASSERT_TRUE(back.Deserialize(data.View()));
    PrintJob received = job.Received();

    EXPECT_EQ(Shape(received), Shape(back));
    EXPECT_EQ(TextLines(received), TextLines(back));
    EXPECT_EQ(received.LineCount(), back.LineCount());
    EXPECT_EQ(received.Title(), back.Title());
    EXPECT_EQ(received.Title(), "Bar");
    EXPECT_EQ(received.ContentLength(), back.ContentLength());
    EXPECT_EQ(received.MailFlag(), back.MailFlag());
    EXPECT_EQ(received.HasInvalidLayout(), back.HasInvalidLayout());
    const PrintJobInfo& a = received.info;
    const PrintJobInfo& b = back.info;
    EXPECT_EQ(std::tie(a.printer, a.format_version, a.spool_sequence, a.process_number, a.document_flag,
                       a.line_node_count),
              std::tie(b.printer, b.format_version, b.spool_sequence, b.process_number, b.document_flag,
                       b.line_node_count));
    // Sent on (a redirected printer), turned or paged, it gives the same bytes.
    EXPECT_EQ(received.Serialize(), back.Serialize());
    received.ToggleUpsideDown();
    back.ToggleUpsideDown();
    EXPECT_EQ(received.Serialize(), back.Serialize());
    received.SplitPages(4, 2, 1, 1, nullptr, PrintJob::kLineWidth);
    back.SplitPages(4, 2, 1, 1, nullptr, PrintJob::kLineWidth);
    EXPECT_EQ(received.Serialize(), back.Serialize());
    // The job it was made from is left as it was.
    EXPECT_EQ(job.Serialize(), data);
}

TEST(PrintJob, CopyTakesLinesAndInfoButNotTheTitle) {
    PrintJob job = JobOfLines(2);
    job.info.process_number = 9;
    job.SetTitle("title");
    PrintJob copy(job);
    EXPECT_EQ(Shape(copy), Shape(job));
    EXPECT_EQ(copy.ContentLength(), job.ContentLength());
    EXPECT_EQ(copy.info.process_number, 9);
    EXPECT_TRUE(copy.Title().IsEmpty());
    // The copy's tree serialises to the same bytes (its values keep their kinds).
    EXPECT_EQ(copy.Serialize().View().substr(149), job.Serialize().View().substr(149));
    copy.AddLine("only in the copy");
    EXPECT_NE(Shape(copy), Shape(job));
}

}  // namespace
