/*
 * Checks the way of a print job from PrintJob::Send to the device. Send follows the redirections
 * to one printer, gives the job a spool sequence, writes the spool file and calls Route on the
 * installed PrinterDevices. The fixture installs a fake that records each Route call, and runs in
 * a temporary working directory with a temp folder for the spool files. Other tests cover what
 * surrounds the delivery: recovery of the spool counter, audit lines, the check value, handing the
 * job to a local driver, printer errors and the reuse of finished spool files.
 */
#include "documents/delivery/print_delivery.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "data/catalogue/parameter_records.h"
#include "documents/jobs/print_job.h"
#include "documents/templates/document_context.h"
#include "foundation/log/log.h"
#include "foundation/messages/message_queue.h"
#include "foundation/settings/program_settings.h"
#include "foundation/settings/terminal_identity.h"
#include "support/site_tables.h"
#include "support/temp_folder.h"

namespace {

// One recorded Route call. The bytes are copied into a string, because the view passed to Route
// need not outlive the call.
struct Routed {
    uint32_t device;
    std::string data;
    int printer;
    int sequence;
    bool at_owner;
};

class FakePrinters : public PrinterDevices {
  public:
    std::map<int, PrinterSetup> setups;
    std::vector<Routed> routed;

    // An empty result means that the printer has no configuration, which is not the same as one
    // that is disabled.
    std::optional<PrinterSetup> Setup(int printer) override {
        auto found = setups.find(printer);
        if (found == setups.end()) return std::nullopt;
        return found->second;
    }
    void Route(uint32_t device, std::string_view data, int printer, int sequence, bool at_owner) override {
        routed.push_back({device, std::string(data), printer, sequence, at_owner});
    }
    String EmployeeName(int) override { return "Ana"; }
};

class PrintDelivery : public ::testing::Test {
  protected:
    // Terminal 7 puts the spool sequences of these tests in the range from 7000 to 7999. Printers
    // 1 and 2 are plain working printers named P1 and P2.
    void SetUp() override {
        saved_dir_ = get_current_dir_name();
        ASSERT_EQ(chdir(folder_.Path().c_str()), 0);
        mkdir("temp", 0755);
        saved_terminal_ = ThisTerminal.number;
        ThisTerminal.number = 7;
        SetPrinterDevices(&printers_);
        for (int p : {1, 2}) printers_.setups[p] = PrinterSetup{0, 0, "P" + String::FromInt(p)};
    }
    void TearDown() override {
        // The devices are unset before printers_ is destroyed, since only a pointer to it was
        // installed.
        SetPrinterDevices(nullptr);
        ProgramSettings.Remove("ORVNET");
        ThisTerminal.number = saved_terminal_;
        ASSERT_EQ(chdir(saved_dir_), 0);
        // get_current_dir_name allocates the string, so it has to be freed, and only after chdir
        // has used it.
        free(saved_dir_);
    }
    void Redirect(int from, int to) { printers_.setups[from] = PrinterSetup{kPrinterRedirected, to, "R"}; }

    static PrintJob Receipt() {
        PrintJob job;
        job.AddControl(PrintCode::StartDocument);
        job.AddLine("Total 12,50");
        job.AddControl(PrintCode::EndDocument);
        return job;
    }

    TempFolder folder_;
    char* saved_dir_ = nullptr;
    int saved_terminal_ = 1;
    FakePrinters printers_;
};

TEST_F(PrintDelivery, RedirectionChainsEndAtOnePrinter) {
    Redirect(3, 5);
    Redirect(5, 3);
    Redirect(4, 4);
    Redirect(6, 8);
    Redirect(8, 9);
    Redirect(9, 2);
    printers_.setups[10] = PrinterSetup{kPrinterDisabled, 0, "off"};
    Redirect(11, 10);
    Redirect(12, 13);  // 13 has no configuration: it prints itself
    // A case lists the printers that are acceptable. For a cycle such as 3 and 5 either end will
    // do; the chain 6, 8, 9, 2 must end at 2. A result of 0 means no printer, which is what a
    // disabled one gives, directly or at the end of a redirection.
    struct Case {
        int printer;
        std::vector<int> results;
    } cases[] = {{3, {3, 5}}, {5, {3, 5}}, {4, {4}}, {6, {2}}, {10, {0}},
                 {11, {0}},   {12, {13}},  {0, {0}}, {1, {1}}};
    for (const Case& c : cases)
        EXPECT_THAT(c.results, ::testing::Contains(ResolvePrinter(c.printer))) << c.printer;
}

TEST_F(PrintDelivery, AJobForACycleOfRedirectionsIsDeliveredOnce) {
    Redirect(3, 5);
    Redirect(5, 3);
    PrintJob job = Receipt();
    job.info.spool_sequence = 41;
    SetSpoolCounter(13);
    job.Send(3);

    ASSERT_EQ(printers_.routed.size(), 1u);
    const Routed& routed = printers_.routed[0];
    EXPECT_TRUE(routed.printer == 3 || routed.printer == 5);
    EXPECT_EQ(routed.device, 0x01010000u | routed.printer);
    // The sequence is the terminal times 1000 plus twice the counter: 7 * 1000 + 2 * 13 = 7026.
    EXPECT_EQ(routed.sequence, 7026);
    EXPECT_FALSE(routed.at_owner);
    // Send uses the sequence only for the delivery, but the resolved printer stays in the job.
    EXPECT_EQ(job.info.spool_sequence, 41);  // the job's own sequence comes back
    EXPECT_EQ(job.info.printer, routed.printer);

    PrintJob sent;
    ASSERT_TRUE(sent.Deserialize(routed.data));
    EXPECT_EQ(sent.info.spool_sequence, 7026);
    EXPECT_EQ(sent.info.printer, routed.printer);

    // The spool file holds the same bytes and their check value.
    std::string spool =
        TempFolder::Read(folder_ / ("temp/i0" + std::to_string(routed.printer) + "07026.000"));
    // The four extra bytes are the check value, stored as the bytes of a uint32_t right after the
    // job.
    ASSERT_EQ(spool.size(), routed.data.size() + 4);
    EXPECT_EQ(spool.substr(0, routed.data.size()), routed.data);
    uint32_t check =
        SpoolCheckValue(std::span(reinterpret_cast<const uint8_t*>(routed.data.data()), routed.data.size()));
    EXPECT_EQ(spool.substr(routed.data.size()), std::string(reinterpret_cast<const char*>(&check), 4));
}

TEST_F(PrintDelivery, DroppedJobsReachNoDevice) {
    printers_.setups[4] = PrinterSetup{kPrinterDisabled, 0, "off"};
    Redirect(6, 4);
    PrintJob job = Receipt();
    // Printer 0 is none, 4 is disabled, 6 leads to the disabled 4, and 9 has no configuration. An
    // unconfigured printer resolves to itself, yet no job is routed to it.
    for (int printer : {0, 4, 6, 9}) job.Send(printer);
    EXPECT_TRUE(printers_.routed.empty());
}

TEST_F(PrintDelivery, SpoolingAtTheOwnerWritesNoFileHere) {
    ProgramSettings.Set("ORVNET", "1");
    SetSpoolCounter(600);
    PrintJob job = Receipt();
    job.Send(2);
    ASSERT_EQ(printers_.routed.size(), 1u);
    EXPECT_TRUE(printers_.routed[0].at_owner);
    // The counter wraps at 500 before it is doubled: 600 becomes 100, which gives 7000 + 200. The
    // job is numbered although the file is left to the owner.
    EXPECT_EQ(printers_.routed[0].sequence, 7200);
    EXPECT_FALSE(TempFolder::Exists(folder_ / "temp/i0207200.000"));
}

// A long queue outlasts the 500 sequences of a terminal: a sequence whose file still holds a job of
// that printer, waiting or kept for reprint, is passed over, and with every one taken the job is
// delivered without a spool file rather than over another job's.
TEST_F(PrintDelivery, ASequenceWhoseJobStillWaitsIsPassedOver) {
    const std::string temp = folder_ / "temp";
    TempFolder::Write(temp + "/i0207026.000", "waiting");
    TempFolder::Write(temp + "/i0207029.000", "kept");  // 7028, printed and kept
    SetSpoolCounter(13);
    PrintJob job = Receipt();
    // Counter 13 means 7026, whose file is there. Counter 14 means 7028, which is also taken
    // because the odd number after it, 7029, marks a job that was printed and kept. Counter 15
    // gives 7030.
    job.Send(2);
    job.Send(1);  // another printer's files do not hold it back
    ASSERT_EQ(printers_.routed.size(), 2u);
    EXPECT_EQ(printers_.routed[0].sequence, 7030);
    // The counter is shared by the printers and has moved on to 16, so the job for printer 1 gets
    // 7032.
    EXPECT_EQ(printers_.routed[1].sequence, 7032);
    EXPECT_EQ(TempFolder::Read(temp + "/i0207026.000"), "waiting");
    EXPECT_EQ(TempFolder::Read(temp + "/i0207029.000"), "kept");
    EXPECT_TRUE(TempFolder::Exists(temp + "/i0207030.000"));

    // Numbering wraps within the terminal's thousand.
    SetSpoolCounter(499);
    job.Send(1);
    job.Send(1);
    EXPECT_EQ(printers_.routed[2].sequence, 7998);
    EXPECT_EQ(printers_.routed[3].sequence, 7000);

    // Fills the remaining even sequences, all 500 of printer 2, and leaves the files already there
    // as they are, so that their content can be compared afterwards.
    for (int n = 0; n < 1000; n += 2)
        if (!TempFolder::Exists(temp + "/i020" + std::to_string(7000 + n) + ".000"))
            TempFolder::Write(temp + "/i020" + std::to_string(7000 + n) + ".000", "full");
    job.Send(2);
    ASSERT_EQ(printers_.routed.size(), 5u);
    // Sequence 0 tells the device that there is no spool file; the job itself carries the same 0.
    EXPECT_EQ(printers_.routed[4].sequence, 0);
    PrintJob sent;
    ASSERT_TRUE(sent.Deserialize(printers_.routed[4].data));
    EXPECT_EQ(sent.info.spool_sequence, 0);
    EXPECT_EQ(TempFolder::Read(temp + "/i0207026.000"), "waiting");
    EXPECT_EQ(TempFolder::Read(temp + "/i0207500.000"), "full");
}

TEST_F(PrintDelivery, WithoutDiskSpoolingTheJobIsNotNumbered) {
    SiteTables tables;
    // A DISKPR parameter whose other fields are zero switches disk spooling off.
    ParamRecord record{};
    CopyText(record.tipo, "DISKPR");
    tables.Put(record);
    SetSpoolCounter(13);
    PrintJob job = Receipt();
    job.Send(2);
    ASSERT_EQ(printers_.routed.size(), 1u);
    EXPECT_EQ(printers_.routed[0].sequence, 0);
    // The counter must not move for a job without a number, or sequences would be used up for
    // nothing.
    EXPECT_EQ(SpoolCounter(), 13);
    PrintJob sent;
    ASSERT_TRUE(sent.Deserialize(printers_.routed[0].data));
    EXPECT_EQ(sent.info.spool_sequence, 0);
    EXPECT_FALSE(TempFolder::Exists(folder_ / "temp/i0207026.000"));
}

// Without files the counter starts at 1. Otherwise it follows the highest sequence of this
// terminal, whatever the printer: 7029 belongs to counter 14, so the next is 15. The file of
// sequence 8999 is another terminal's, and the name with letters in its number is skipped.
TEST_F(PrintDelivery, SpoolCounterRestartsAfterTheFilesLeft) {
    RecoverSpoolCounter();
    EXPECT_EQ(SpoolCounter(), 1);
    for (const char* name : {"i0207026.000", "i0107029.000", "i0308999.000", "i01070xx.000"})
        TempFolder::Write(folder_ / "temp" + "/" + name, "x");
    RecoverSpoolCounter();
    EXPECT_EQ(SpoolCounter(), 15);
}

TEST_F(PrintDelivery, AuditLinesNameBothPrintersAndHoldThePrintedText) {
    Redirect(3, 2);
    // The section is the terminal number, and the file name "-" sends the log to standard output,
    // where the test can capture it.
    TempFolder::Write(folder_ / "log.ini", "[7]\nFileName=-\nClassCONTROL=2\n");
    LogInit();
    PrintJob job = Receipt();
    ::testing::internal::CaptureStdout();
    // Sent without a context, so the employee is 0 and the type is OTHER. The name Ana appears all
    // the same, because the fake gives it for every number.
    job.Send(3);
    std::string out = ::testing::internal::GetCapturedStdout();
    LogClose();
    EXPECT_THAT(
        out, ::testing::HasSubstr("[AUTO] PRINT_START, pr_code:2, orig_pr_code:3, emp_code:0, doc_type:OTHER "
                                  "[DESC] Print start, printer name:P2, original printer name:R, "
                                  "employee name:Ana, doc type:OTHER"));
    EXPECT_THAT(out, ::testing::HasSubstr("Total 12,50"));

    // The document context names the document type and the employee.
    DocumentContext context;
    context.document_type_name = "Invoice";
    context.employee = 12;
    LogInit();
    ::testing::internal::CaptureStdout();
    job.Send(3, &context);
    out = ::testing::internal::GetCapturedStdout();
    LogClose();
    EXPECT_THAT(out, ::testing::HasSubstr("emp_code:12, doc_type:Invoice [DESC]"));
    EXPECT_THAT(out, ::testing::HasSubstr("doc type:Invoice"));
    EXPECT_THAT(out, ::testing::HasSubstr("[AUTO] PRINT_END, [DESC] Print end"));
    EXPECT_EQ(printers_.routed.size(), 2u);
}

TEST_F(PrintDelivery, SpoolCheckValue) {
    EXPECT_EQ(SpoolCheckValue({}), 0x00580C00u);
    const uint8_t two[] = {1, 0xff};
    // The last byte weighs 1 and the one before it 2, each shifted up by 16 bits and added to the
    // start value.
    EXPECT_EQ(SpoolCheckValue(two), 0x00580C00u + 2u * 0x10000u + 1u * 0xff0000u);
    // Each byte weighed by its distance from the end modulo 65536, past that distance too.
    std::vector<uint8_t> bytes(200000);
    // A fixed seed gives the same bytes in each run, so a failing length can be repeated.
    uint32_t seed = 1;
    for (uint8_t& byte : bytes) byte = static_cast<uint8_t>((seed = seed * 1103515245u + 12345u) >> 24);
    // The lengths 65535 and 65537 lie on both sides of the point where the weight wraps to 0, and
    // the full 200000 bytes pass it several times.
    for (size_t length : {size_t{3}, size_t{16}, size_t{47}, size_t{65535}, size_t{65537}, bytes.size()}) {
        uint32_t check = 0x00580C00u;
        // The plain formula, one byte at a time, as the reference. The sum wraps in 32 bits, and
        // as each term is shifted by 16 the low half of the start value never changes.
        for (size_t k = 0; k < length; ++k)
            check += static_cast<uint32_t>((length - k) % 65536) * (uint32_t{bytes[k]} << 16);
        EXPECT_EQ(SpoolCheckValue(std::span(bytes.data(), length)), check) << length;
    }
}

TEST_F(PrintDelivery, ADriverHereTakesTheDeliveredJobOnceForItsOwnBytes) {
    // Acts as a driver in the same process that asks for the job while Route is still running, the
    // only time it can be had.
    struct Taking : FakePrinters {
        std::vector<std::string> taken;
        void Route(uint32_t device, std::string_view data, int printer, int sequence,
                   bool at_owner) override {
            FakePrinters::Route(device, data, printer, sequence, at_owner);
            const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(data.data()), data.size());
            // Equal content at another address must be refused. This is asked first, so it also
            // shows that a refused request does not use up the job.
            const std::string copy(data);
            // Bytes that are not the delivered ones, even equal ones, are read back as they are.
            EXPECT_EQ(TakeDeliveredJob(std::span(reinterpret_cast<const uint8_t*>(copy.data()), copy.size())),
                      nullptr);
            std::unique_ptr<PrintJob> job = TakeDeliveredJob(bytes);
            ASSERT_NE(job, nullptr);
            // Serialized again, the job must give exactly the delivered bytes; the comparison is
            // made after Send has returned.
            taken.emplace_back(job->Serialize().View());
            EXPECT_EQ(TakeDeliveredJob(bytes), nullptr);
        }
    } taking;
    taking.setups = printers_.setups;
    SetPrinterDevices(&taking);
    PrintJob job = Receipt();
    job.SetTitle("Bill");
    job.Send(2);
    ASSERT_EQ(taking.routed.size(), 1u);
    EXPECT_EQ(taking.taken, std::vector<std::string>{taking.routed[0].data});
    // Outside a delivery nothing is handed out.
    const String data = job.Serialize();
    EXPECT_EQ(TakeDeliveredJob(std::span(reinterpret_cast<const uint8_t*>(data.Data()),
                                         static_cast<size_t>(data.Length()))),
              nullptr);
    // taking is a local object, so the fixture's printers are installed again before it goes out
    // of scope.
    SetPrinterDevices(&printers_);
}

TEST_F(PrintDelivery, PrinterErrorsAreQueuedWithTheName) {
    // The queue is shared by the whole program; messages left by earlier tests would otherwise end
    // up in texts.
    while (TakeBufferedMessage()) {
    }
    // Byte 3 holds the error code and the 32 bytes from 4 on the printer name, padded with zeros.
    // The same buffer is used again with only the changed bytes rewritten.
    std::vector<uint8_t> message(36, 0);
    message[0] = 30;
    message[1] = 2;
    message[3] = 1;
    std::memcpy(&message[4], "Kitchen", 7);
    HandlePrinterError(message);
    message[3] = 4;
    HandlePrinterError(message);
    std::fill(message.begin() + 4, message.end(), 'A');  // no NUL: the name ends with its field
    message[3] = 9;
    HandlePrinterError(message);
    // Three bytes end before the error code, so there is nothing to report and texts stays at
    // three.
    HandlePrinterError(std::span(message).first(3));  // too short: ignored

    std::vector<std::string> texts;
    while (auto queued = TakeBufferedMessage()) texts.emplace_back(queued->text.View());
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[0], "Printer Kitchen not responding. Error: Timeout");
    EXPECT_EQ(texts[1], "Printer Kitchen is low on paper.");
    EXPECT_THAT(texts[2], ::testing::StartsWith("Printer " + std::string(32, 'A') + " not responding."));
}

}  // namespace

// A done job's spool file becomes a spare, which the next job is written into and renamed from:
// the spool file appears whole, eight spares at most are kept, and a restart takes up those left.
TEST_F(PrintDelivery, DoneSpoolFilesAreSparesForTheJobsAfter) {
    // Makes the list of spares match this test's folder, which has none yet.
    RecoverSpoolCounter();
    const std::string temp = folder_ / "temp";
    // Compares the whole file with the data and its check value. This also shows that a reused
    // spare is cut to size: "first job" left 9 + 4 bytes, and "second" must leave exactly 6 + 4.
    const auto written = [&](const char* name, std::string_view data) {
        const std::string bytes = TempFolder::Read(temp + "/" + name);
        if (bytes.size() < 4 || bytes.substr(0, bytes.size() - 4) != data) return false;
        const std::string copy(data);
        const uint32_t check = SpoolCheckValue(
            std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(copy.data()), copy.size()));
        return std::memcmp(bytes.data() + bytes.size() - 4, &check, 4) == 0;
    };
    ASSERT_TRUE(WriteSpoolFile("temp\\i0107002.000", "first job"));
    RetireSpoolFile("temp\\i0107002.000");
    EXPECT_FALSE(TempFolder::Exists(temp + "/i0107002.000"));
    EXPECT_TRUE(TempFolder::Exists(temp + "/ispare0.spr"));
    ASSERT_TRUE(WriteSpoolFile("temp\\i0107004.000", "second"));
    EXPECT_TRUE(written("i0107004.000", "second"));
    // The spare was renamed into the new spool file and so no longer exists under its own name.
    EXPECT_FALSE(TempFolder::Exists(temp + "/ispare0.spr"));

    for (int i = 0; i < 10; ++i) {
        const std::string name = "temp\\i01071" + std::to_string(10 + i) + ".000";
        ASSERT_TRUE(WriteSpoolFile(name.c_str(), "job"));
    }
    for (int i = 0; i < 10; ++i) RetireSpoolFile(("temp\\i01071" + std::to_string(10 + i) + ".000").c_str());
    for (int i = 0; i < 10; ++i) {
        SCOPED_TRACE(i);
        EXPECT_FALSE(TempFolder::Exists(temp + "/i01071" + std::to_string(10 + i) + ".000"));
        // The first eight files retired become spares 0 to 7; the last two are deleted, as the
        // limit is reached.
        EXPECT_EQ(TempFolder::Exists(temp + "/ispare" + std::to_string(i) + ".spr"), i < 8);
    }
    // The spares are no spool files: only the job still spooled counts, and a restart uses them.
    RecoverSpoolCounter();
    // Only i0107004.000 is still spooled. Sequence 7004 belongs to counter 2, so the next one is
    // 3.
    EXPECT_EQ(SpoolCounter(), 3);
    // A spare that disappears after the restart must not make a write fail. Nine jobs follow, more
    // than the spares there are, so some files have to be created new.
    std::remove((temp + "/ispare3.spr").c_str());
    for (int i = 0; i < 9; ++i) {
        const std::string name = "i01072" + std::to_string(10 + i) + ".000";
        ASSERT_TRUE(WriteSpoolFile(("temp\\" + name).c_str(), "again " + std::to_string(i)));
        EXPECT_TRUE(written(name.c_str(), "again " + std::to_string(i)));
    }
    for (int i = 0; i < 8; ++i)
        EXPECT_FALSE(TempFolder::Exists(temp + "/ispare" + std::to_string(i) + ".spr"));
}

// Two and five digits are least widths and not limits: printer 100 and sequence 123456 are written
// in full and make the name longer. The sign of -1 counts as one of its two places.
TEST(SpoolFileNames, GiveTwoDigitsOfPrinterAndFiveOfSequence) {
    const struct {
        int printer, sequence;
        const char* name;
    } kCases[] = {
        {1, 1002, "temp\\i0101002.000"},    {0, 0, "temp\\i0000000.000"},
        {99, 99999, "temp\\i9999999.000"},  {100, 7, "temp\\i10000007.000"},
        {3, 123456, "temp\\i03123456.000"}, {-1, 5, "temp\\i-100005.000"},
    };
    for (const auto& c : kCases) EXPECT_EQ(SpoolFileName(c.printer, c.sequence).View(), c.name) << c.name;
}
