/*
 * Checks how a ScreenPrinter measures, stacks, scrolls and dumps its documents. The layout test
 * calls the static height function directly. The other tests use a fixture that mounts a printer
 * in a device rig, hands it serialized jobs and polls until they have become documents. The
 * fixture works inside a temporary folder, because the dump file is looked for there and the
 * printer is given no path for it.
 */
#include "drivers/printers/screen_printer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <variant>

#include "support/device_rig.h"
#include "support/temp_folder.h"

namespace {

constexpr PaperMetrics kMetrics{8, 16};

// An int becomes a sequence byte and a string becomes text, so {"A", 7} is the text A followed by
// byte 7, which ends the line.
PrintJob Job(std::initializer_list<std::variant<const char*, int>> items) {
    PrintJob job;
    for (const auto& item : items) {
        if (std::holds_alternative<int>(item))
            job.AddSeqByte(static_cast<uint8_t>(std::get<int>(item)));
        else
            job.AddText(std::get<const char*>(item));
    }
    return job;
}

TEST(ScreenPrinterLayout, DocumentHeightsFollowWhatIsDrawn) {
    // An expected height is the fixed 48 of a document plus what its content adds, at 16 per text
    // line: two lines give 32 + 48 = 80. A trailing line break adds no empty line, and a bar code
    // that cannot be coded adds nothing.
    struct Case {
        const char* name;
        PrintJob job;
        bool dashes;
        int height;
    } cases[] = {
        {"two lines", Job({"A", 7, "B", 7}), false, 2 * 16 + 48},
        {"text ending in a line break", Job({"A\n"}), false, 16 + 48},
        // A bar code takes the 32 pixels it is drawn in, so the next document does not overlap it.
        {"bar code", Job({30, "12345"}), false, 32 + 48},
        {"bar code that cannot be coded", Job({30, "\x80"}), false, 48},
        {"separator with dashes", Job({18}), true, 16 + 48},
        {"separator without", Job({18}), false, 48},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ScreenPrinter::DocumentHeight(c.job, c.dashes, kMetrics), c.height) << c.name;
}

class ScreenPrinterTest : public ::testing::Test {
  protected:
    ScreenPrinterTest() {
        // The returned string is allocated with malloc, so the destructor has to free it after
        // changing back.
        saved_dir_ = get_current_dir_name();
        EXPECT_EQ(chdir(folder_.Path().c_str()), 0);
        DeviceConfig config;
        config.SetName("01010002");
        config.SetInt("BACKLOG", 0);
        // The rig takes over the unique_ptr; printer only borrows the object and must not be
        // deleted here.
        printer = &rig.MountChild(std::make_unique<ScreenPrinter>(), config, 0x01010002);
        printer->SetMetrics(kMetrics);
    }
    ~ScreenPrinterTest() override {
        // This body runs before the members are destroyed, so the process has already left the
        // folder when folder_ goes away.
        EXPECT_EQ(chdir(saved_dir_), 0);
        free(saved_dir_);
    }
    void Print(const PrintJob& source) {
        PrintJob job(source);
        // The span below points into bytes, which therefore has to live until Control returns.
        String bytes = job.Serialize();
        printer->Control(
            std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.Data()), bytes.Length()));
        rig.Poll(3);
    }

    TempFolder folder_;
    char* saved_dir_ = nullptr;
    DeviceRig rig;
    ScreenPrinter* printer = nullptr;
};

TEST_F(ScreenPrinterTest, StacksDocumentsAndSelectsTheNewest) {
    Print(Job({"first", 7}));
    Print(Job({30, "12345", "second", 7}));
    ASSERT_EQ(printer->Documents().size(), 2u);
    EXPECT_TRUE(printer->Queue().empty());  // printed at once
    const auto& docs = printer->Documents();
    EXPECT_EQ(docs[0]->top, 0);
    EXPECT_EQ(docs[1]->top, docs[0]->height);
    EXPECT_EQ(printer->TotalHeight(), docs[1]->top + docs[1]->height);
    EXPECT_EQ(printer->Selected(), 1);
    EXPECT_EQ(docs[1]->time.Length(), 5);

    // The bar code is drawn inside its own document.
    Bitmap paper(400, printer->TotalHeight(), 1);
    printer->PaintPaper(paper, 0, 0, 400, printer->TotalHeight(), 0);
    int ink_rows_in_second = 0;
    for (int y = docs[1]->top; y < docs[1]->top + docs[1]->height; ++y)
        for (int x = 0; x < 400; ++x)
            if (paper.Pixel(x, y) == 0) {
                // The break after the first dark pixel makes a row count once, however much ink it
                // holds.
                ++ink_rows_in_second;
                break;
            }
    EXPECT_GE(ink_rows_in_second, 32);

    EXPECT_TRUE(printer->Close(false));
    EXPECT_TRUE(printer->Documents().empty());
}

TEST_F(ScreenPrinterTest, PaperMovesWithinItsDocuments) {
    Print(Job({"first", 7}));
    Print(Job({"second", 7}));
    const auto& docs = printer->Documents();
    const int total = printer->TotalHeight();
    // The newest document is shown from its top; moving down stops where the paper ends...
    EXPECT_EQ(printer->PaperScroll(), docs[1]->top);
    // The second argument is the height of the view, so the lowest position is the total height
    // minus 10.
    printer->MovePaper(1000, 10);
    EXPECT_EQ(printer->PaperScroll(), total - 10);
    // ...and moving up where it begins; choosing a document shows it from its top again.
    printer->MovePaper(-1000, 10);
    EXPECT_EQ(printer->PaperScroll(), 0);
    printer->MovePaper(5, 10);
    printer->Select(1);
    EXPECT_EQ(printer->PaperScroll(), docs[1]->top);
    // A paper shorter than the view does not move.
    printer->MovePaper(5, total + 50);
    // The limit would be total - (total + 50) = -50, which is raised to 0.
    EXPECT_EQ(printer->PaperScroll(), 0);
}

TEST_F(ScreenPrinterTest, DumpAppendsEveryDocumentsText) {
    TempFolder::Write(folder_ / "printer_dump.txt", "earlier\r\n");
    Print(Job({"one", 7}));
    Print(Job({"two", 7}));
    ASSERT_TRUE(printer->WriteDump());
    std::string dump = TempFolder::Read(folder_ / "printer_dump.txt");
    // Searching backwards from position 0 can match only at the very start, so this proves the
    // earlier content was kept in front.
    EXPECT_EQ(dump.rfind("earlier\r\n", 0), 0u);
    EXPECT_NE(dump.find("<--------------- screen printer dump ------------->"), std::string::npos);
    EXPECT_LT(dump.find("one"), dump.find("two"));
}

}  // namespace
