#include "foundation/files/file_stream.h"
#include "foundation/files/file_text_sink.h"

#include <gtest/gtest.h>

#include <string>

#include "fake_file_system.h"
#include "foundation/files/file_prompts.h"
#include "foundation/files/file_settings.h"
#include "foundation/messages/message_queue.h"
#include "support/temp_folder.h"

namespace {

class FileStreamTest : public ::testing::Test {
  protected:
    void SetUp() override { ClearBufferedMessages(); }
    void TearDown() override {
        SetFilesReadOnly(false);
        SetLowMemoryBuffers(false);
        ClearBufferedMessages();
    }
    std::string Path(const std::string& name) { return folder / name; }
    TempFolder folder;
};

std::string Pattern(int size) {
    std::string bytes(size, '\0');
    for (int i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 7 + i / 251);
    return bytes;
}

class RecordingPrompts : public FilePrompts {
  public:
    RecordingPrompts() { SetFilePrompts(this); }
    ~RecordingPrompts() override { SetFilePrompts(nullptr); }
    bool ErrorBox(ErrorType type, const String& text) override {
        boxes.push_back(text.CStr());
        if (on_box) on_box();
        return false;
    }
    [[noreturn]] void EndProgram() override { std::abort(); }
    std::vector<std::string> boxes;
    std::function<void()> on_box;
};

}  // namespace

TEST_F(FileStreamTest, ModesTruncateAppendAndKeepAsTheyShould) {
    std::string path = Path("modes.txt");
    TempFolder::Write(path, "0123456789");
    {
        FileStream stream(path.c_str(), FileMode::ReadWrite);
        ASSERT_TRUE(stream.IsOpen());
        EXPECT_EQ(stream.Size(), 10);
        EXPECT_TRUE(stream.Write("ab"));
        EXPECT_TRUE(stream.Close());
    }
    EXPECT_EQ(TempFolder::Read(path), "ab23456789");
    {
        FileStream stream(path.c_str(), FileMode::Append);
        EXPECT_EQ(stream.Position(), 10);
        EXPECT_TRUE(stream.Write("XY"));
    }
    EXPECT_EQ(TempFolder::Read(path), "ab23456789XY");
    {
        FileStream stream(path.c_str(), FileMode::Write);
        EXPECT_EQ(stream.Size(), 0);
    }
    EXPECT_EQ(TempFolder::Read(path), "");

    FileStream missing(Path("missing").c_str(), FileMode::Read, kShareRetry);
    EXPECT_FALSE(missing.IsOpen());
    EXPECT_EQ(missing.Read(nullptr, 1), -1);
    EXPECT_EQ(missing.Write("x", 1), -1);
}

TEST_F(FileStreamTest, RefusedOpenIsRetriedWithDoublingWaitsForTwentySeconds) {
    FakeFileSystem system;
    system.refuse = "locked";
    std::string path = Path("locked.txt");
    TempFolder::Write(path, "x");

    FileStream stream(path.c_str(), FileMode::Read, kShareRetry);
    EXPECT_FALSE(stream.IsOpen());
    std::vector<int> expected = {200, 400, 800, 1600, 3200, 3200, 3200, 3200, 3200, 3200};
    EXPECT_EQ(system.waits, expected);

    // Without the retry flag there is one attempt and no wait.
    system.waits.clear();
    FileStream once(path.c_str(), FileMode::Read);
    EXPECT_FALSE(once.IsOpen());
    EXPECT_TRUE(system.waits.empty());
}

TEST_F(FileStreamTest, AskingTellsTheUserAfterTwentySecondsAndGoesOnRetrying) {
    // The holder lets go three waits after the user has been told.
    class ReleasingSystem : public FakeFileSystem {
      public:
        int boxes = 0;
        int waits_after_box = 0;
        void Wait(int milliseconds) override {
            FakeFileSystem::Wait(milliseconds);
            if (boxes > 0 && ++waits_after_box == 3) refusing = false;
        }
    } system;
    system.refuse = "locked";
    RecordingPrompts prompts;
    prompts.on_box = [&] {
        ++system.boxes;
        system.waits.push_back(-1);
    };
    std::string path = Path("locked.txt");
    TempFolder::Write(path, "x");

    FileStream stream(path.c_str(), FileMode::Read, kShareRetry | kShareAsk);
    EXPECT_TRUE(stream.IsOpen());
    ASSERT_EQ(prompts.boxes.size(), 1u);
    EXPECT_EQ(prompts.boxes[0], "Opening file: " + path + "|file sharing error");
    std::vector<int> tail(system.waits.end() - 4, system.waits.end());
    EXPECT_EQ(tail, (std::vector<int>{-1, 300, 600, 1200}));
}

TEST_F(FileStreamTest, FailedOpenWithAskIsShownOrQueued) {
    std::string path = Path("none.txt");
    FileStream quiet(path.c_str(), FileMode::Read, kShareAsk);
    EXPECT_FALSE(quiet.IsOpen());
    auto queued = TakeBufferedMessage();
    ASSERT_TRUE(queued);
    EXPECT_EQ(queued->type, ErrorType::File);
    EXPECT_EQ(std::string(queued->text.CStr()), "Opening file: " + path + "|No such file or directory");
}

TEST_F(FileStreamTest, ReadOnlyLeavesFilesUntouched) {
    std::string path = Path("kept.txt");
    TempFolder::Write(path, "old");
    SetFilesReadOnly(true);
    FileStream write(path.c_str(), FileMode::Write);
    EXPECT_FALSE(write.IsOpen());
    FileStream read(path.c_str(), FileMode::Read);
    EXPECT_TRUE(read.IsOpen());
    FileStream update(path.c_str(), FileMode::ReadWrite);
    ASSERT_TRUE(update.IsOpen());
    EXPECT_TRUE(update.Write("new"));
    EXPECT_TRUE(update.Commit());
    EXPECT_TRUE(update.Truncate(0));
    EXPECT_TRUE(update.Close());
    EXPECT_EQ(TempFolder::Read(path), "old");
}

TEST_F(FileStreamTest, WritesAndSeeksActAtTheLogicalPositionAfterReading) {
    std::string path = Path("position.txt");
    TempFolder::Write(path, "abcdefghij");
    {
        FileStream stream(path.c_str(), FileMode::ReadWrite);
        char two[2];
        ASSERT_EQ(stream.Read(two, 2), 2);  // the whole file is now read ahead
        EXPECT_TRUE(stream.Write("XY"));
        EXPECT_EQ(stream.Position(), 4);
        ASSERT_EQ(stream.Read(two, 2), 2);
        EXPECT_EQ(std::string(two, 2), "ef");
        EXPECT_TRUE(stream.Seek(-3, FileStream::kFromCurrent));
        ASSERT_EQ(stream.Read(two, 2), 2);
        EXPECT_EQ(std::string(two, 2), "Ye");
        EXPECT_TRUE(stream.Close());
    }
    EXPECT_EQ(TempFolder::Read(path), "abXYefghij");
}

TEST_F(FileStreamTest, SeekingToTheCurrentPositionKeepsWritesBuffered) {
    std::string path = Path("buffered.txt");
    FileStream stream(path.c_str(), FileMode::Write);
    EXPECT_TRUE(stream.Write("pending"));
    EXPECT_TRUE(stream.Seek(7));
    EXPECT_EQ(TempFolder::Read(path), "");
    EXPECT_TRUE(stream.Seek(0));
    EXPECT_EQ(TempFolder::Read(path), "pending");
    EXPECT_TRUE(stream.Write("P"));
    EXPECT_TRUE(stream.Seek(0, FileStream::kFromEnd));
    EXPECT_EQ(stream.Position(), 7);
    EXPECT_TRUE(stream.Close());
    EXPECT_EQ(TempFolder::Read(path), "Pending");
}

TEST_F(FileStreamTest, PiecesOfEverySizeRoundTripThroughTheBuffer) {
    std::string bytes = Pattern(200000);
    for (bool low_memory : {false, true}) {
        SetLowMemoryBuffers(low_memory);
        for (int piece : {1, 1000, 8192, 32768, 50000, 200000}) {
            std::string path = Path("pieces.bin");
            {
                FileStream out(path.c_str(), FileMode::Write);
                for (size_t at = 0; at < bytes.size(); at += piece)
                    ASSERT_TRUE(out.Write(std::string_view(bytes).substr(at, piece)));
                ASSERT_TRUE(out.Close());
            }
            ASSERT_EQ(TempFolder::Read(path), bytes) << piece;
            FileStream in(path.c_str(), FileMode::Read);
            std::string back(bytes.size() + 10, '\0');
            int total = 0, got;
            while ((got = in.Read(back.data() + total, piece)) > 0) total += got;
            EXPECT_EQ(total, static_cast<int>(bytes.size()));
            back.resize(total);
            EXPECT_EQ(back, bytes) << piece << " low memory " << low_memory;
        }
    }
}

TEST_F(FileStreamTest, ReadLineReturnsLinesPiecesAndTheEnd) {
    std::string path = Path("lines.txt");
    TempFolder::Write(path, "first\nsecond line\nlast");
    FileStream stream(path.c_str(), FileMode::Read);
    EXPECT_EQ(stream.ReadLine().value(), "first\n");
    EXPECT_EQ(stream.ReadLine(4).value(), "seco");
    EXPECT_EQ(stream.ReadLine(4).value(), "nd l");
    EXPECT_EQ(stream.ReadLine().value(), "ine\n");
    EXPECT_EQ(stream.ReadLine().value(), "last");
    EXPECT_FALSE(stream.ReadLine());
}

TEST_F(FileStreamTest, ConfigLinesSkipCommentsAndComplainAfterTheEnd) {
    std::string path = Path("config.txt");
    TempFolder::Write(
        path, "; heading\n\n   \t\n  value one  ; comment\r\n\"a;b\" ; cut\n-12\n12a\n\nyes\nmaybe\n");
    FileStream stream(path.c_str(), FileMode::Read);
    EXPECT_EQ(stream.NextConfigLine(true), "value one");
    EXPECT_EQ(stream.LineNumber(), 4);
    EXPECT_EQ(stream.NextConfigLine(false), "\"a;b\"");
    stream.NextConfigLine(true);
    EXPECT_EQ(stream.LineAsInt(), -12);
    stream.NextConfigLine(true);
    EXPECT_EQ(stream.LineAsInt(), -1);
    auto complaint = TakeBufferedMessage();
    ASSERT_TRUE(complaint);
    EXPECT_EQ(std::string(complaint->text.CStr()),
              "On line 7 of file " + path + " expected a numeric value.");
    stream.NextConfigLine(true);
    EXPECT_TRUE(stream.LineAsYesNo());
    stream.NextConfigLine(true);
    EXPECT_FALSE(stream.LineAsYesNo());
    EXPECT_EQ(BufferedMessageCount(), 1u);
    ClearBufferedMessages();

    EXPECT_EQ(stream.NextConfigLine(true), FileStream::kEndOfFile);
    EXPECT_EQ(BufferedMessageCount(), 0u);
    EXPECT_EQ(stream.NextConfigLine(true), FileStream::kEndOfFile);
    EXPECT_EQ(stream.NextConfigLine(true), FileStream::kEndOfFile);
    EXPECT_EQ(BufferedMessageCount(), 2u);
    EXPECT_NE(std::string(TakeBufferedMessage()->text.CStr()).find("expected more data."), std::string::npos);
}

TEST_F(FileStreamTest, AFullDiskFailsTheWriteAndTheClose) {
    FileStream stream("/dev/full", FileMode::Write);
    ASSERT_TRUE(stream.IsOpen());
    EXPECT_TRUE(stream.Write("fits in the buffer"));
    EXPECT_FALSE(stream.Flush());
    EXPECT_TRUE(stream.HasFailed());
    EXPECT_FALSE(stream.Close());

    FileStream large("/dev/full", FileMode::Write);
    std::string bytes = Pattern(100000);
    EXPECT_EQ(large.Write(bytes.data(), static_cast<int>(bytes.size())), -1);
}

TEST_F(FileStreamTest, WriteErrorsWithAskAreQueuedAndTriedAgain) {
    FakeFileSystem system;
    system.disk_space = 0;
    FileStream stream(Path("ask.txt").c_str(), FileMode::Write, kShareAsk);
    EXPECT_TRUE(stream.Write("x"));
    EXPECT_FALSE(stream.Close());
    ASSERT_GE(BufferedMessageCount(), 1u);
    auto message = TakeBufferedMessage();
    EXPECT_EQ(message->type, ErrorType::Stream);
    EXPECT_EQ(message->text, "Drive unprepared");
}

TEST_F(FileStreamTest, ProgressFollowsThePercentageRead) {
    class Percentages : public ProgressDisplay {
      public:
        void SetPercent(int percent) override { seen.push_back(percent); }
        std::vector<int> seen;
    } display;
    std::string path = Path("progress.bin");
    TempFolder::Write(path, Pattern(1000));
    FileStream stream(path.c_str(), FileMode::Read);
    stream.SetProgress(&display);
    char chunk[250];
    while (stream.Read(chunk, sizeof chunk) > 0) {
    }
    EXPECT_EQ(display.seen, (std::vector<int>{25, 50, 75, 100}));
}

TEST(FileStreamHelpers, BlankCharsAndHexValues) {
    for (char c : {' ', '\n', '\t', '\r', '\0'}) EXPECT_TRUE(IsBlankChar(c));
    EXPECT_FALSE(IsBlankChar('a'));
    EXPECT_EQ(HexValue("0aFf", 4), 0x0AFFu);
    EXPECT_EQ(HexValue("00000110", 8), 0x110u);
}

TEST_F(FileStreamTest, AFileTextSinkWritesThroughAndStaysFailed) {
    std::string path = Path("sink.txt");
    {
        FileStream stream(path.c_str(), FileMode::Write);
        FileTextSink sink(stream);
        EXPECT_TRUE(sink.Write(std::string_view("through the sink")));
    }
    EXPECT_EQ(TempFolder::Read(path), "through the sink");

    FileStream full("/dev/full", FileMode::Write);
    FileTextSink sink(full);
    std::string big(100000, 'x');
    EXPECT_FALSE(sink.Write(big));
    EXPECT_FALSE(sink.Write(std::string_view("small")));
}
