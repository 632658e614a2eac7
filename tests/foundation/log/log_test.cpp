/*
 * Runs the real logger against ini files that each test writes into a temporary working directory.
 * LogInit reads these files and the terminal number and opens the sinks, Log and LogHexDump send
 * lines to them, and LogClose ends them. The tests then look at captured standard output, at the
 * dated log files or at a received datagram. Logger settings are global to the process, so the
 * fixture sets and restores them around each test.
 */
#include "foundation/log/log.h"

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "foundation/settings/terminal_identity.h"

namespace {

namespace fs = std::filesystem;

// Runs each test in a fresh working directory, where LogInit looks for its ini files.
class LogTest : public testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the X characters, so this must be an array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/orvanto_log_XXXXXX";
        directory_ = mkdtemp(pattern);
        previous_ = fs::current_path();
        fs::current_path(directory_);
        ThisTerminal.number = 1;
        // With the echo on, Flow lines would also appear in the output that the tests capture.
        SetLogFlowEcho(false);
    }
    void TearDown() override {
        // Closes the sinks while their directory still exists. The permission check, echo and
        // terminal number are reset because they would otherwise carry over into the next test.
        LogClose();
        SetLogPermissionCheck(nullptr);
        SetLogFlowEcho(true);
        ThisTerminal.number = 1;
        // Leaves the directory before it is removed; otherwise the process would stand in a
        // deleted directory.
        fs::current_path(previous_);
        fs::remove_all(directory_);
    }
    static void Write(const fs::path& name, const std::string& text) {
        // A bare file name has an empty parent path, which is replaced by the current directory.
        fs::create_directories(fs::path(name).parent_path().empty() ? "." : fs::path(name).parent_path());
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // LogInit reads it.
        std::ofstream(name, std::ios::binary) << text;
    }
    // A file that cannot be opened reads as empty text, so a missing log fails in the comparison
    // that follows.
    static std::string Read(const fs::path& name) {
        std::ifstream in(name, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // The lines one call writes on standard output.
    template <typename F>
    static std::string Printed(F&& f) {
        testing::internal::CaptureStdout();
        f();
        return testing::internal::GetCapturedStdout();
    }

    fs::path directory_, previous_;
};

int evaluations = 0;
// Counts how often it is called, which shows whether Log evaluated its arguments for a line that
// is dropped.
int Counted(int value) {
    ++evaluations;
    return value;
}

TEST_F(LogTest, DropsLinesBeforeEvaluatingTheirArgumentsWhenNoSinkListens) {
    evaluations = 0;
    Log(LogCategory::Flow, 1, "%d", Counted(1));  // no sink at all
    // ClassFLOW=2 lets Flow lines of level 1 and 2 through, the section [1] is for terminal 1, and
    // the file name "-" means standard output.
    Write("log.ini", "ClassFLOW=2\n[1]\nFileName=-\n");
    LogInit();
    std::string out = Printed([] {
        Log(LogCategory::Flow, 3, "flow three %d", Counted(3));
        Log(LogCategory::Debug, 1, "debug %d", Counted(4));
        LogHexDump(LogCategory::Debug, 1, "abc", Counted(3));
    });
    EXPECT_EQ(out, "");
    EXPECT_EQ(evaluations, 1);  // only the hex dump's length, which is an argument of a plain call
    // Level 2 is just within the limit, so the argument is evaluated once and the count rises from
    // 1 to 2.
    out = Printed([] { Log(LogCategory::Flow, 2, "flow two %d", Counted(2)); });
    EXPECT_EQ(evaluations, 2);
    EXPECT_TRUE(std::regex_match(out, std::regex(R"(\d\d:\d\d:\d\d \( *\d+ ms\) 1 FLOW 2    flow two 2\n)")))
        << out;
}

TEST_F(LogTest, ALineEndInTheTextIsNotDoubled) {
    Write("log.ini", "ClassDEVICE=4\n[1]\nFileName=-\n");
    LogInit();
    const std::string out = Printed([] {
        Log(LogCategory::Device, 4, "******** PR_IDLE ***********\r\n");
        Log(LogCategory::Device, 4, "%s ACK\r\n", "<--");
        Log(LogCategory::Device, 4, "\r\n");
    });
    // The pattern allows exactly one line end after each text, so a doubled one fails the match.
    // The third call had nothing but a line end and still gives a line with its prefix.
    EXPECT_TRUE(
        std::regex_match(out, std::regex("[^\r\n]* PR_IDLE \\*+\n[^\r\n]* <-- ACK\n[^\r\n]*DEVICE 4 *\n")))
        << out;
}

TEST_F(LogTest, EchoesFlowLinesOnTheConsoleBeforeTheScreenStarts) {
    // The sink is a file here, so whatever reaches standard output can only come from the echo.
    Write("log.ini", "ClassFLOW=1\nClassFILE=1\n[1]\nFileName=flow.log\n");
    LogInit();
    SetLogFlowEcho(true);
    std::string out = Printed([] {
        Log(LogCategory::Flow, 1, "Program start");
        Log(LogCategory::File, 1, "not echoed");
    });
    // The echoed text has no prefix, is padded with blanks and ends in a carriage return, so the
    // next one overwrites it on the same screen line.
    EXPECT_EQ(out, "Program start                        \r");
    SetLogFlowEcho(false);
    EXPECT_EQ(Printed([] { Log(LogCategory::Flow, 1, "quiet"); }), "");
}

TEST_F(LogTest, WritesTheDatedFileOfThisTerminalAndIndentsFileLines) {
    // The log date comes from the start of this record, not from the clock: 03/15/2026 becomes the
    // prefix 20260315 of the file name.
    Write("files/data/orvtdata.000", "03/15/2026 rest of the record...................\n");
    Write("log.ini", "ClassFILE=1\n[1]\nFileName=main.log\n[3]\nFileName=three.log\nClassNET=5\n");
    // Must be set before LogInit, which picks the section of this terminal. Here that is [3], so
    // main.log is not created.
    ThisTerminal.number = 3;
    LogInit();
    Log(LogCategory::Net, 5, "net line");
    Log(LogCategory::File, 1, "file line");
    LogClose();
    Log(LogCategory::Net, 1, "after close");  // harmless, and nowhere
    LogClose();
    EXPECT_FALSE(fs::exists("20260315_main.log"));
    std::string text = Read("20260315_three.log");
    EXPECT_TRUE(text.starts_with("\r\n====== LOG START ======\r\n\r\n"));
    EXPECT_NE(text.find(" 3 NET 5       net line\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find(" 3 FILE 1      file line\r\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("after close"), std::string::npos);
}

TEST_F(LogTest, TerminalSectionEnablesACategoryOnThatTerminalOnly) {
    Write("log.ini", "[2]\nFileName=-\n[3]\nFileName=-\nClassNET=5\n");
    ThisTerminal.number = 2;
    LogInit();
    EXPECT_EQ(Printed([] { Log(LogCategory::Net, 1, "x"); }), "");  // defines no levels: no sink
    ThisTerminal.number = 3;
    // A second LogInit reads the settings again for the new terminal number, without a LogClose in
    // between.
    LogInit();
    EXPECT_NE(Printed([] { Log(LogCategory::Net, 1, "x"); }), "");
}

TEST_F(LogTest, EachIniFileOfTheLogFolderAddsASink) {
    Write("log/a.ini", "ClassDATA=1\n[1]\nFileName=-\n");
    Write("log/b.ini", "ClassDATA=2\n[1]\nFileName=b.log\n");
    // Names a file but gives no levels, so it adds no sink and its file must not be created.
    Write("log/broken.ini", "[1]\nFileName=never.log\n");
    Write("log.ini", "ClassGUI=1\n[1]\nFileName=-\n");
    LogInit();
    std::string out = Printed([] {
        Log(LogCategory::Data, 2, "data two");
        Log(LogCategory::Gui, 1, "gui one");
    });
    EXPECT_EQ(out.find("data two"), std::string::npos);  // the standard-output sink wants level 1 only
    EXPECT_NE(out.find("gui one"), std::string::npos);
    LogClose();
    bool found = false;
    // This test writes no record with a date, so the file is found by the end of its name.
    for (const auto& entry : fs::directory_iterator(".")) {
        std::string name = entry.path().filename().string();
        if (name.ends_with("_b.log")) found = Read(entry.path()).find("data two") != std::string::npos;
        EXPECT_FALSE(name.ends_with("never.log"));
    }
    EXPECT_TRUE(found);
}

TEST_F(LogTest, DeletesLogFilesOlderThanTheKeptDays) {
    // With a log date of January 10 and the default of three days, January 7 is the oldest date
    // kept. The other two files are old enough to go, but their names do not end in _app.log and
    // they stay.
    Write("files/data/orvtdata.000", "01/10/2026");
    for (const char* name :
         {"20260106_app.log", "20260107_app.log", "20260101_other.log", "20260101_x_app.logs"})
        Write(name, "old");
    Write("log.ini", "ClassFLOW=1\n[1]\nFileName=app.log\n");
    LogInit();
    EXPECT_FALSE(fs::exists("20260106_app.log"));  // more than three days before the log date
    EXPECT_TRUE(fs::exists("20260107_app.log"));
    EXPECT_TRUE(fs::exists("20260101_other.log"));
    EXPECT_TRUE(fs::exists("20260101_x_app.logs"));
    EXPECT_TRUE(fs::exists("20260110_app.log"));

    Write("log.ini", "ClassFLOW=1\n[1]\nFileName=app.log\nDays=1\n");
    // One kept day moves the border to January 9, so the file of January 7 goes now.
    LogInit();
    EXPECT_FALSE(fs::exists("20260107_app.log"));

    // A negative count keeps the files of the log date, the open one among them.
    Write("log.ini", "ClassFLOW=1\n[1]\nFileName=app.log\nDays=-5\nAppend=1\n");
    // Taken literally, -5 would put the border at January 15 and delete the file just opened.
    // Append=1 keeps what the earlier runs wrote.
    LogInit();
    Log(LogCategory::Flow, 1, "still here");
    LogClose();
    EXPECT_NE(Read("20260110_app.log").find("still here"), std::string::npos);
}

TEST_F(LogTest, SendsDatagramsEndingWithAZeroByte) {
    int receiver = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free port, and getsockname then tells which one to put in the
    // ini file.
    ASSERT_EQ(bind(receiver, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    socklen_t length = sizeof address;
    getsockname(receiver, reinterpret_cast<sockaddr*>(&address), &length);
    // A datagram that does not arrive fails the test after two seconds instead of blocking it
    // forever.
    timeval timeout{2, 0};
    setsockopt(receiver, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);

    Write("log.ini",
          "ClassDATA=1\nCompress=1\nSocket=127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "\n");
    LogInit();
    Log(LogCategory::Data, 1, "datagram");
    Log(LogCategory::Data, 1, "datagram");
    char buffer[1100];
    ssize_t received = recv(receiver, buffer, sizeof buffer, 0);
    ASSERT_GT(received, 0);
    // The zero byte lets a receiver treat the buffer as a C string, as the next check does.
    EXPECT_EQ(buffer[received - 1], '\0');
    EXPECT_TRUE(std::string(buffer).ends_with(" 1 DATA 1   datagram")) << buffer;
    received = recv(receiver, buffer, sizeof buffer, 0);
    ASSERT_GT(received, 0);
    // Only the first character is fixed, since a time difference may follow it.
    EXPECT_EQ(buffer[0], 'A');  // the differential form of a repeated line
    close(receiver);

    // Names under .invalid do not resolve, so the socket cannot be set up. LogInit must still
    // return, and logging stays silent.
    Write("log.ini", "ClassDATA=1\nSocket=no-such-host.invalid\n");
    LogInit();
    EXPECT_EQ(Printed([] { Log(LogCategory::Data, 1, "x"); }), "");
}

TEST_F(LogTest, HexDumpRowsAndThePermissionCheck) {
    Write("log.ini", "ClassDEVICE=3\n[1]\nFileName=-stdout\n");
    LogInit();
    // 18 bytes make one full row of 16 and a second row of two, whose offset is 0010 in
    // hexadecimal.
    std::string bytes = "ABCDEFGHIJKLMNOP\x01Z";
    std::string out =
        Printed([&] { LogHexDump(LogCategory::Device, 2, bytes.data(), static_cast<int>(bytes.size())); });
    EXPECT_NE(out.find("  0000: 41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F 50  ABCDEFGHIJKLMNOP\n"),
              std::string::npos)
        << out;
    // Each missing byte leaves three blanks in the hex part and one in the text part, 14 times
    // here, so the columns stay aligned. The unprintable byte 0x01 shows as a dot.
    EXPECT_NE(out.find("  0010: 01 5A " + std::string(14 * 3, ' ') + " .Z" + std::string(14, ' ') + "\n"),
              std::string::npos)
        << out;

    // The check is asked when a line is logged, so a change takes effect without a new LogInit.
    SetLogPermissionCheck([] { return false; });
    EXPECT_EQ(Printed([] { Log(LogCategory::Device, 1, "hidden"); }), "");
    SetLogPermissionCheck([] { return true; });
    EXPECT_NE(Printed([] { Log(LogCategory::Device, 1, "shown"); }), "");
}

}  // namespace
