// The CashDro file exchange against a simulated machine that watches a temporary folder, answers
// the request files and keeps a ledger of the money in and out. Each scenario ends with one result
// whose figures equal the ledger.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <dirent.h>

#include <algorithm>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cashmachines/base/cash_machine.h"
#include "cashmachines/cashdro/cashdro_file_driver.h"
#include "devices/config/device_config.h"
#include "foundation/files/directory.h"
#include "foundation/files/path.h"
#include "foundation/format/money.h"
#include "foundation/lifecycle/program_options.h"
#include "foundation/messages/message_queue.h"
#include "foundation/scheduler/scheduler.h"
#include "foundation/time/clocks.h"
#include "sales/payment/device_money.h"
#include "sales/payment/device_money_recovery.h"
#include "sales/payment/device_money_table.h"
#include "support/fake_clock.h"
#include "support/site_tables.h"
#include "support/temp_folder.h"

namespace {

// Goes through the stream's buffer, so line breaks and other bytes come back as written. A file
// that can't be opened gives empty text, not an error.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Replaces what the file held. The temporary stream is closed at the end of the statement, so the
// whole text is on disk before the caller's next poll looks at it.
void WriteAll(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Takes a snapshot of the folder and closes it before returning, so callers may remove files while
// they walk the list. The order is whatever readdir gives, and a folder that can't be opened gives
// an empty list. Names that start with a dot are passed over.
std::vector<std::string> Names(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* entry = readdir(dir))
            if (entry->d_name[0] != '.') names.emplace_back(entry->d_name);
        closedir(dir);
    }
    return names;
}

// What the machine does with the money of a request.
struct Behaviour {
    // Amounts here are whole cents: 2000 is 20.00. The scenario tables fill these fields by
    // position, as in {500, 1000000, false, true} for a silent machine, so a new field belongs at
    // the end.
    int32_t insert = 0;                // the guest's money for a sale
    int32_t stock = 1000000;           // change it can give
    bool completes_at_cancel = false;  // the sale completes as the cancel file arrives
    bool silent = false;               // writes no answer at all
    bool half_written = false;         // the answer appears in two writes
};

// Plays the machine's side of the exchange. Step takes a request file, Start books the money and
// either answers or leaves the sale open, and a later CANCEL.txt closes an open sale through
// OnCancel. Answers go out through Answer, which also ends the current request.
class SimulatedCashDro {
  public:
    SimulatedCashDro(std::string folder, Behaviour behaviour)
        : folder_(std::move(folder)), behaviour_(behaviour) {}

    // The ledger, in cents. It is kept apart from the answers, so a silent machine still shows
    // money that went in and never came out.
    int64_t taken_in = 0;
    int64_t given_out = 0;
    std::vector<std::string> requests;  // the request files' names and contents, as read

    // One look at the folder.
    void Step() {
        // The second half of a split answer is added one Step after the first. Run polls the
        // driver between two Steps, so the driver gets to see the cut text at least once.
        if (!rest_.empty()) {
            WriteAll(rest_path_, ReadAll(rest_path_) + rest_);
            rest_.clear();
        }
        for (const std::string& name : Names(folder_)) {
            const std::string path = folder_ + "/" + name;
            // Has to come before the test for ".txt" below, which this name would pass too: the
            // cancel would then be taken for a request and its text parsed as an amount.
            if (name == "CANCEL.txt") {
                std::remove(path.c_str());
                OnCancel();
                continue;
            }
            // Passes over the .OK and .KO answers lying in the same folder, and any request name
            // that was already taken once.
            if (!name.ends_with(".txt") || seen_.count(name)) continue;
            seen_.insert(name);
            const std::string data = ReadAll(path);
            requests.push_back(name + ":" + data);
            // Removing the file is how the machine shows that it took the request. It goes before
            // Start, so an answer never appears beside its own request.
            std::remove(path.c_str());
            Start(name, data);
        }
    }

  private:
    void Start(const std::string& name, const std::string& data) {
        // Drops the four characters of ".txt". The stem that is left names the answer file: V….txt
        // is answered by V….OK or V….KO.
        current_ = name.substr(0, name.size() - 4);
        // stoi stops at the line break, so "1230\n0" gives 1230 and the second line is ignored.
        amount_ = std::stoi(data);
        // A payout is paid in full at once, with no regard to the stock, and is never left open
        // for a cancel.
        if (name[0] == 'P') {
            given_out += amount_;
            Answer(".OK", "<ImportePagado>" + std::to_string(amount_) + "</ImportePagado>");
            return;
        }
        // The money is booked even when it is too little. With 500 inserted for 1230 no answer is
        // written, and the request stays open until a cancel comes.
        taken_in += behaviour_.insert;
        if (behaviour_.insert >= amount_ && !behaviour_.completes_at_cancel) Complete();
    }
    void Complete() {
        // The change is held down to what the machine can give: 2000 for 1230 owes 770, but a
        // stock of 500 gives 500. The ledger and the answer both take this figure.
        const int32_t change = std::min(behaviour_.insert - amount_, behaviour_.stock);
        given_out += change;
        Answer(".OK", "<ImporteCobrado>" + std::to_string(behaviour_.insert) +
                          "</ImporteCobrado><ImporteCambio>" + std::to_string(change) + "</ImporteCambio>");
    }
    void OnCancel() {
        // The stem is cleared as a request is answered, so a cancel that arrives with nothing open
        // changes neither the ledger nor the folder.
        if (current_.empty()) return;
        if (behaviour_.silent) return;  // the link is cut: it never hears of the cancel
        // The race between guest and operator: the money was enough but Start held the sale open,
        // so the cancel file is answered with a finished sale and an .OK instead of a .KO.
        if (behaviour_.completes_at_cancel) {
            Complete();
            return;
        }
        // A real cancel gives back everything inserted, so in and out are equal: 500 in, 500 out.
        given_out += behaviour_.insert;
        Answer(".KO", "<MensajeError>Operacion cancelada</MensajeError>");
    }
    void Answer(const char* extension, const std::string& fields) {
        if (behaviour_.silent) return;
        const std::string text = "<?xml version=\"1.0\"?><Respuesta>" + fields + "</Respuesta>";
        // The path is built before the stem is cleared on the next line; the other way round the
        // answer would lose its request's name.
        const std::string path = folder_ + "/" + current_ + extension;
        current_.clear();
        // Writes only the first half of the text now and leaves the remainder for the next Step to
        // add.
        if (behaviour_.half_written) {
            WriteAll(path, text.substr(0, text.size() / 2));
            rest_ = text.substr(text.size() / 2);
            rest_path_ = path;
            return;
        }
        WriteAll(path, text);
    }

    std::string folder_;
    Behaviour behaviour_;
    // Request names already taken, so that none is booked twice.
    std::set<std::string> seen_;
    // Stem of the request still waiting for an answer; empty when none is open.
    std::string current_;
    int32_t amount_ = 0;
    // What is still to be added to the file at rest_path_; empty when no answer is half written.
    std::string rest_;
    std::string rest_path_;
};

// One driver on a temporary folder, with a clock that moves only when a test advances it. Tests
// either run a SimulatedCashDro against it or write the answer files themselves. The driver is
// declared after the clock and the folder, so it is destroyed before them.
class CashDroFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        ClearBufferedMessages();
        DeviceConfig config;
        config.SetString("CASHDRO_REQUEST_PATH", PathToProgram(folder.Path()).View());
        driver.SetInfo(config);
        driver.Init();
    }
    void TearDown() override { ClearBufferedMessages(); }

    // Runs the driver and the machine for ms of clock, each looking every 10 ms (the machine only
    // every 50 ms when slow).
    void Run(SimulatedCashDro& machine, int ms, int machine_every = 10) {
        // The driver polls before the machine looks. A request written in one turn can be taken in
        // that same turn, while its answer is read in the next turn at the earliest.
        for (int t = 0; t < ms; t += 10) {
            clock.AdvanceMs(10);
            (void)GetTicks();
            driver.Poll();
            if (t % machine_every == 0) machine.Step();
        }
    }
    void Start(bool sale, double amount) {
        // Counts each result and keeps the last, so a test can tell one answer from two. The count
        // has to be checked before result is read, since result is empty until the first answer.
        auto record = [this](const CashResult& r) {
            ++results;
            result = r;
        };
        if (sale)
            driver.Sale(++operation, 57, amount, record);
        else
            driver.Payment(++operation, 57, amount, record);
    }

    FakeClock clock;
    TempFolder folder;
    CashDroFileDriver driver;
    // Number of the operation started last: Start raises it before passing it on, so
    // Cancel(operation) always means the newest one.
    int operation = 0;
    int results = 0;
    std::optional<CashResult> result;
};

// Runs each scenario through the same driver and folder with a new machine, so a file or a queued
// operation left by one would show in the next. The driver's figures are checked against both the
// table and the ledger.
TEST_F(CashDroFiles, TheScenarioTableEndsWithOneResultEqualToTheLedger) {
    struct Scenario {
        const char* name;
        bool sale;
        double amount;
        Behaviour behaviour;
        bool cancel;  // the operator escapes once the request is out
        CashResultCode code;
        // The ledger's figures in cents; the two below are what the driver reports, in money. A
        // sale of 12.30 paid with 2000 gives 2000 - 1230 = 770, reported as 7.70.
        int64_t in, out;
        double paid, change;
    };
    // In the silent scenario the two sides differ on purpose: the ledger holds 500 that never came
    // out, while the driver reports nothing paid and Failed, because no answer told it of the
    // money.
    const Scenario scenarios[] = {
        {"12.30 paid with 20.00", true, 12.30, {2000}, false, CashResultCode::Done, 2000, 770, 20.00, 7.70},
        {"escape with 5.00 inserted", true, 12.30, {500}, true, CashResultCode::Cancelled, 500, 500, 0, 0},
        {"escape as it completes",
         true,
         12.30,
         {2000, 1000000, true},
         true,
         CashResultCode::Done,
         2000,
         770,
         20.00,
         7.70},
        {"short change", true, 12.30, {2000, 500}, false, CashResultCode::Done, 2000, 500, 20.00, 5.00},
        {"answer written in two goes",
         true,
         12.30,
         {2000, 1000000, false, false, true},
         false,
         CashResultCode::Done,
         2000,
         770,
         20.00,
         7.70},
        {"silent machine, then escape: not a cancel, the money may be inside",
         true,
         12.30,
         {500, 1000000, false, true},
         true,
         CashResultCode::Failed,
         500,
         0,
         0,
         0},
        {"refund", false, 7.70, {}, false, CashResultCode::Done, 0, 770, 0, 7.70},
    };
    for (const Scenario& s : scenarios) {
        SCOPED_TRACE(s.name);
        SimulatedCashDro machine(folder.Path(), s.behaviour);
        results = 0;
        result.reset();
        Start(s.sale, s.amount);
        // Twenty turns: enough for the request to go out and for a sale that needs no cancel to
        // finish, while the sales to be cancelled stay open.
        Run(machine, 200);
        if (s.cancel) {
            // The request is out: the cancel waits for the machine's answer.
            driver.Cancel(operation);
            EXPECT_EQ(results, 0);
        }
        // Long enough for the driver to give up on a machine that never answers the cancel. For
        // the other scenarios it shows that no second result follows.
        Run(machine, 15000);
        // Stops the test here if no result came, because the lines below read through the
        // optional.
        ASSERT_EQ(results, 1);
        EXPECT_EQ(result->code, s.code);
        EXPECT_EQ(machine.taken_in, s.in);
        EXPECT_EQ(machine.given_out, s.out);
        EXPECT_DOUBLE_EQ(result->paid, s.paid);
        EXPECT_DOUBLE_EQ(result->change, s.change);
        // A cancel file is not counted among the requests, so this holds for the cancelled
        // scenarios too: nothing was asked twice.
        EXPECT_EQ(machine.requests.size(), 1u);
        EXPECT_EQ(driver.Queued(), 0u);
        // Nothing is left in the folder for the machine to find later.
        EXPECT_TRUE(Names(folder.Path()).empty());
    }
}

// Checks the exact names and contents, and that requests go out one at a time. The folder is read
// before the simulated machine runs, since its first Step would take the file away.
TEST_F(CashDroFiles, RequestFilesAreNamedAndFilledForTheMachine) {
    SimulatedCashDro machine(folder.Path(), {2000});
    Start(true, 12.30);
    Start(true, 5.00);
    driver.Poll();
    // Only the first is out; the second waits for its answer.
    std::vector<std::string> names = Names(folder.Path());
    ASSERT_EQ(names.size(), 1u);
    // The name is V, the 57 passed to Sale padded to nine digits, then the tick count padded to
    // ten: ticks of 4242 would give V0000000570000004242.txt. The clock hasn't moved since the
    // poll, so GetTicks still returns the value the driver used.
    const std::string expected = "V000000057" + std::string(10 - std::to_string(GetTicks()).size(), '0') +
                                 std::to_string(GetTicks()) + ".txt";
    EXPECT_EQ(names[0], expected);
    // A sale is the amount in cents and a second line with 0. A payout, checked at the end, is the
    // amount and a line break alone.
    EXPECT_EQ(ReadAll(folder.Path() + "/" + names[0]), "1230\n0");
    Run(machine, 500);
    EXPECT_EQ(results, 2);
    ASSERT_EQ(machine.requests.size(), 2u);
    // The second sale of 5.00 goes out as 500 cents, after the first has been answered.
    EXPECT_NE(machine.requests[1].find(":500\n0"), std::string::npos);

    Start(false, 5.00);
    driver.Poll();
    names = Names(folder.Path());
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(names[0][0], 'P');
    EXPECT_EQ(ReadAll(folder.Path() + "/" + names[0]), "500\n");
}

// Both sales are still in the queue, as nothing has polled yet. Cancelling the second must answer
// inside the call itself, and the first must still go out as the only request.
TEST_F(CashDroFiles, ACancelBeforeTheFileIsOutAnswersAtOnceAndWritesNothing) {
    SimulatedCashDro machine(folder.Path(), {2000});
    Start(true, 12.30);
    Start(true, 3.00);
    driver.Cancel(operation);
    ASSERT_EQ(results, 1);
    EXPECT_EQ(result->code, CashResultCode::Cancelled);
    Run(machine, 500);
    EXPECT_EQ(results, 2);
    EXPECT_EQ(machine.requests.size(), 1u);
    EXPECT_EQ(driver.Queued(), 0u);
}

// No simulated machine runs here; the test writes the answer itself, so that it can stay cut short
// for as long as the test needs.
TEST_F(CashDroFiles, AnUnreadableAnswerFailsAfterASecondAndAnUnwritableFolderAtOnce) {
    Start(true, 12.30);
    driver.Poll();
    std::vector<std::string> names = Names(folder.Path());
    ASSERT_EQ(names.size(), 1u);
    const std::string stem = names[0].substr(0, names[0].size() - 4);
    WriteAll(folder.Path() + "/" + stem + ".OK", "<?xml version=\"1.0\"?><Respuesta><Importe");
    // The first poll after this finds the cut text and starts the wait. At 900 ms more the driver
    // must still be rereading, as the machine may be in the middle of writing; at 1100 ms it must
    // have given up.
    clock.AdvanceMs(20);
    driver.Poll();
    clock.AdvanceMs(900);
    driver.Poll();
    EXPECT_EQ(results, 0) << "still read again";
    clock.AdvanceMs(200);
    driver.Poll();
    ASSERT_EQ(results, 1);
    EXPECT_EQ(result->code, CashResultCode::Failed);
    // Done but unreadable: the machine may have taken the money, and its answer stays.
    EXPECT_TRUE(result->outcome_unknown);
    EXPECT_NE(result->message.View().find(FormatMoney(12.30).View()), std::string_view::npos)
        << result->message.CStr();
    EXPECT_TRUE(FileExists((folder.Path() + "/" + stem + ".OK").c_str()));

    // Points the same driver at a folder that was never created. The request can't be written, so
    // one poll gives the failure with no wait on the clock.
    DeviceConfig config;
    config.SetString("CASHDRO_REQUEST_PATH", PathToProgram(folder.Path() + "/missing").View());
    driver.SetInfo(config);
    driver.Init();
    Start(true, 1.00);
    driver.Poll();
    ASSERT_EQ(results, 2);
    EXPECT_EQ(result->code, CashResultCode::Failed);
}

// Each case asks 12.30 and gets a complete answer whose amount taken varies. Only a plain run of
// digits that fits may count as money; the other cases must fail with zero figures and an unknown
// outcome.
TEST_F(CashDroFiles, AnAmountThatIsNotWholeCentsMakesTheAnswerBadAndNamesTheAmountAsked) {
    struct Case {
        const char* name;
        std::string taken;
        CashResultCode code;
    };
    const Case cases[] = {
        {"whole cents", "2000", CashResultCode::Done},
        {"a letter inside", "20x00", CashResultCode::Failed},
        {"negative", "-2000", CashResultCode::Failed},
        {"beyond 32 bits", std::string(100000, '9'), CashResultCode::Failed},
        {"a fraction", "2000.5", CashResultCode::Failed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Start(true, 12.30);
        // Polls until the request appears, for at most ten turns. This relies on the folder being
        // empty as the case begins.
        for (int i = 0; i < 10 && Names(folder.Path()).empty(); ++i) {
            clock.AdvanceMs(10);
            (void)GetTicks();
            driver.Poll();
        }
        std::vector<std::string> names = Names(folder.Path());
        ASSERT_EQ(names.size(), 1u);
        const std::string stem = folder.Path() + "/" + names[0].substr(0, names[0].size() - 4);
        // The test acts as the machine: it takes the request away, then answers under the same
        // stem.
        std::remove((stem + ".txt").c_str());
        WriteAll(stem + ".OK", "<?xml version=\"1.0\"?><Respuesta><ImporteCobrado>" + c.taken +
                                   "</ImporteCobrado><ImporteCambio>770</ImporteCambio></Respuesta>");
        const int before = results;
        // One poll is enough even for the bad amounts. The text is complete, so there is nothing
        // to wait for, unlike an answer that is cut short.
        clock.AdvanceMs(10);
        driver.Poll();
        ASSERT_EQ(results, before + 1);
        EXPECT_EQ(result->code, c.code) << result->message.CStr();
        if (c.code == CashResultCode::Done) {
            EXPECT_DOUBLE_EQ(result->paid, 20.00);
            continue;
        }
        EXPECT_EQ(result->paid, 0);
        EXPECT_EQ(result->change, 0);
        // The amount asked for is named; nothing that did not parse is named as money.
        EXPECT_NE(result->message.View().find(FormatMoney(12.30).View()), std::string_view::npos)
            << result->message.CStr();
        // Guards against half-read numbers: "20x00" read up to the letter would be 20 cents, or
        // 0.20, and "-2000" would be -20.00.
        EXPECT_EQ(result->message.View().find(FormatMoney(0.20).View()), std::string_view::npos);
        EXPECT_EQ(result->message.View().find(FormatMoney(-20.00).View()), std::string_view::npos);
        EXPECT_TRUE(result->outcome_unknown);
        EXPECT_TRUE(FileExists((stem + ".OK").c_str())) << "the answer stays to settle the operation";
        // The driver leaves this file in place, so the test has to clear it. Otherwise the next
        // case would see a folder that isn't empty and never poll its own request out.
        std::remove((stem + ".OK").c_str());
    }
}

// Goes through what a restart can find. An answer decides by its content; a request still lying
// there was never taken, so it counts as refused; with neither, the driver writes a cancel and
// waits, and silence leaves the outcome unknown.
TEST_F(CashDroFiles, AnOperationARestartLeftOpenIsSettledBeforeAnythingNewIsAsked) {
    struct Case {
        const char* name;
        const char* lying;  // what lies in the folder: an answer, the request itself, or nothing
        std::string text;
        bool machine_answers_cancel;
        DeviceMoneyOutcome::Answer answer;
        double taken, returned;
        bool cancel_file;
        bool whole_path;  // the record holds the request's whole path, as records of before do
    };
    const Case cases[] = {
        {"an .OK lying unread", ".OK",
         "<ImporteCobrado>2000</ImporteCobrado><ImporteCambio>770</ImporteCambio>", false,
         DeviceMoneyOutcome::Answer::Approved, 20.00, 7.70, false, false},
        {"an .OK lying unread, named by its whole path", ".OK",
         "<ImporteCobrado>2000</ImporteCobrado><ImporteCambio>770</ImporteCambio>", false,
         DeviceMoneyOutcome::Answer::Approved, 20.00, 7.70, false, true},
        {"a .KO lying unread", ".KO", "<MensajeError>Operacion cancelada</MensajeError>", false,
         DeviceMoneyOutcome::Answer::Refused, 0, 0, false, false},
        {"an .OK whose amount cannot be read", ".OK", "<ImporteCobrado>20x00</ImporteCobrado>", false,
         DeviceMoneyOutcome::Answer::Unknown, 0, 0, false, false},
        {"the request never taken", ".txt", "1230\n0", false, DeviceMoneyOutcome::Answer::Refused, 0, 0,
         false, false},
        {"taken, the cancel answered", "", "", true, DeviceMoneyOutcome::Answer::Refused, 0, 0, true, false},
        {"taken, the machine silent", "", "", false, DeviceMoneyOutcome::Answer::Unknown, 0, 0, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has a folder of its own, so no file from the case before can settle this one.
        TempFolder machine_folder;
        // A folder too long for the whole path to fit in the record, unless the record holds it.
        std::string path = machine_folder.Path();
        if (!c.whole_path) {
            path += "/requests_of_the_cash_machine_at_the_bar_of_the_first_floor";
            ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
        }
        // A new driver stands for the restarted program: it knows nothing of the earlier request
        // beyond what the record and the folder tell it.
        CashDroFileDriver restarted;
        DeviceConfig config;
        config.SetString("CASHDRO_REQUEST_PATH", PathToProgram(path).View());
        restarted.SetInfo(config);
        restarted.Init();
        // The name a sale for 57 at tick 4242 would have had. The record's reference leads to the
        // same stem, and the answer is looked for beside it.
        const std::string stem = path + "/V0000000570000004242";
        // A request is written as its plain lines, while an answer gets the XML around its fields.
        if (c.lying[0] == '.')
            WriteAll(stem + c.lying, c.lying == std::string(".txt")
                                         ? c.text
                                         : "<?xml version=\"1.0\"?><Respuesta>" + c.text + "</Respuesta>");
        DeviceMoneyRecord record;
        record.kind = DeviceMoneyKind::CashSale;
        record.amount = 12.30;
        record.reference =
            c.whole_path ? String(PathToProgram(stem + ".txt").View()) : String("V0000000570000004242.txt");
        std::optional<DeviceMoneyOutcome> outcome;
        // An answer lying there is removed only once its outcome is handed over (and recorded).
        const bool answer_lying = c.lying == std::string(".OK") || c.lying == std::string(".KO");
        bool lying_when_settled = false;
        // The callback looks at the folder at the very moment of the handover, which shows whether
        // the driver removed the answer too early.
        ASSERT_TRUE(restarted.SettleDeviceMoney(record, [&](const DeviceMoneyOutcome& o) {
            outcome = o;
            lying_when_settled = FileExists((stem + c.lying).c_str());
        }));
        // A sale asked meanwhile waits: its request goes out only once the settling has ended.
        restarted.Sale(1, 58, 1.00, [](const CashResult&) {});
        bool cancel_seen = false;
        // Ends as soon as there is an outcome; the limit only keeps a driver that never settles
        // from hanging the test.
        for (int t = 0; t < 15000 && !outcome; t += 10) {
            clock.AdvanceMs(10);
            (void)GetTicks();
            restarted.Poll();
            // Notes the cancel file once. Where the machine is to answer, it takes the file and
            // writes a .KO; otherwise nothing follows and the driver has to run out of patience.
            if (FileExists((path + "/CANCEL.txt").c_str()) && !cancel_seen) {
                cancel_seen = true;
                if (c.machine_answers_cancel) {
                    std::remove((path + "/CANCEL.txt").c_str());
                    WriteAll(stem + ".KO",
                             "<?xml version=\"1.0\"?><Respuesta><MensajeError>x</MensajeError></Respuesta>");
                }
            }
            for (const std::string& name : Names(path))
                EXPECT_FALSE(name.starts_with("V000000058")) << "a new request before the settling ended";
        }
        ASSERT_TRUE(outcome);
        EXPECT_EQ(outcome->answer, c.answer) << outcome->text.CStr();
        EXPECT_DOUBLE_EQ(outcome->taken, c.taken);
        EXPECT_DOUBLE_EQ(outcome->returned, c.returned);
        EXPECT_EQ(cancel_seen, c.cancel_file);
        // For a request never taken this expects false: the .txt must be gone before the outcome
        // is handed over, or the machine could still take a sale already settled as refused.
        EXPECT_EQ(lying_when_settled, answer_lying);
        // An .OK that cannot be read stays for as long as its record is unsettled.
        const bool kept = c.answer == DeviceMoneyOutcome::Answer::Unknown && c.lying == std::string(".OK");
        for (const char* extension : {".OK", ".KO", ".txt"})
            EXPECT_EQ(FileExists((stem + extension).c_str()), kept && extension == std::string(".OK"))
                << extension;
        for (int t = 0; t < 200; t += 10) {
            clock.AdvanceMs(10);
            (void)GetTicks();
            restarted.Poll();
        }
        const std::vector<std::string> names = Names(path);
        // Exactly one request for 58: the waiting sale was neither lost nor sent twice.
        EXPECT_EQ(std::count_if(names.begin(), names.end(),
                                [](const std::string& n) { return n.starts_with("V000000058"); }),
                  1)
            << "the queued sale goes out after the settling";
    }
}

// A kill may come right after the driver removes the machine's answer: by then the record must hold
// what the machine did, or the restart finds neither the answer nor the outcome.
TEST_F(CashDroFiles, TheMachinesAnswerIsInTheRecordBeforeItsFileIsRemoved) {
    SiteTables site;
    site.Of<DeviceMoneyFileRecord>();
    OpenDeviceMoneyTable();
    struct Case {
        const char* name;
        bool sale;
        const char* extension;
        std::string fields;
        bool superseded;  // the sender gave the record up and opened the next one meanwhile
        DeviceMoneyState state;
        double taken, returned;
    };
    const Case cases[] = {
        {"a finished sale", true, ".OK",
         "<ImporteCobrado>3500</ImporteCobrado><ImporteCambio>1820</ImporteCambio>", false,
         DeviceMoneyState::Approved, 35.00, 18.20},
        {"a sale not done", true, ".KO", "<MensajeError>Operacion cancelada</MensajeError>", false,
         DeviceMoneyState::Refused, 0, 0},
        {"a payout made", false, ".OK", "<ImportePagado>770</ImportePagado>", false,
         DeviceMoneyState::Approved, 0, 7.70},
        {"an answer whose record was given up", true, ".OK",
         "<ImporteCobrado>3500</ImporteCobrado><ImporteCambio>1820</ImporteCambio>", true,
         DeviceMoneyState::Sent, 0, 0},
    };
    CashDroFileDriver machine;
    // Gives the driver an instance id, which the records below carry as their device.
    machine.Establish(CashDroFileDriver::kTypeId, &kCashDroFileType, CashDroFileDriver::kTypeId, 0, 0);
    DeviceConfig config;
    config.SetString("CASHDRO_REQUEST_PATH", PathToProgram(folder.Path()).View());
    machine.SetInfo(config);
    machine.Init();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DeviceMoneyRecord asked;
        asked.transaction = String(c.name);
        asked.table = 6;
        asked.amount = c.sale ? 16.80 : 7.70;
        asked.kind = c.sale ? DeviceMoneyKind::CashSale : DeviceMoneyKind::CashPayout;
        asked.device = machine.InstanceId();
        // The record is opened before the sale is asked, so it is there to receive the request's
        // name as the file goes out.
        uint32_t number = OpenDeviceMoney(asked);
        int answered = 0;
        auto count = [&](const CashResult&) { ++answered; };
        if (c.sale)
            machine.Sale(++operation, 57, asked.amount, count);
        else
            machine.Payment(++operation, 57, asked.amount, count);
        for (int i = 0; i < 10 && Names(folder.Path()).empty(); ++i) {
            clock.AdvanceMs(10);
            (void)GetTicks();
            machine.Poll();
        }
        std::vector<std::string> names = Names(folder.Path());
        ASSERT_EQ(names.size(), 1u);
        const std::string stem = folder.Path() + "/" + names[0].substr(0, names[0].size() - 4);
        // The test never sets the reference. Sending the request filled it with the file's name,
        // which is what a restart needs to find the answer.
        EXPECT_EQ(FindDeviceMoney(number)->reference, String(names[0]));
        // From here number means the new record. The late answer belongs to the earlier request,
        // so the new record must stay Sent with zero figures and not receive the 35.00 and 18.20.
        if (c.superseded) {
            CloseDeviceMoney(number, DeviceMoneyState::Told);
            asked.transaction = String("the next sale");
            number = OpenDeviceMoney(asked);
        }
        // The machine takes the request and answers it.
        std::remove((stem + ".txt").c_str());
        WriteAll(stem + c.extension, "<?xml version=\"1.0\"?><Respuesta>" + c.fields + "</Respuesta>");
        clock.AdvanceMs(10);
        machine.Poll();
        // Checked before the record is read: the file is already gone, so whatever the record
        // lacks now would be lost in a kill at this point. For the sale, 3500 - 1680 = 1820 must
        // be there as 18.20.
        ASSERT_FALSE(FileExists((stem + c.extension).c_str())) << "the answer is read and removed";
        const std::optional<DeviceMoneyRecord> record = FindDeviceMoney(number);
        ASSERT_TRUE(record);
        EXPECT_EQ(record->state, c.state);
        EXPECT_DOUBLE_EQ(record->taken, c.taken);
        EXPECT_DOUBLE_EQ(record->returned, c.returned);
        // The caller gets its one result even when the record it was opened under has been given
        // up.
        EXPECT_EQ(answered, 1);
        // Closes the record so that the next case doesn't start with one still open.
        CloseDeviceMoney(number, DeviceMoneyState::Booked);
    }
}

// An ".OK" that cannot be read (cut short, or amounts that are not whole cents) says the machine
// finished without saying what it took: the operation is unknown, not refused. Its record stays as
// sent and its answer stays in the folder, so that the file settles the record once it reads, or
// the operator does first. What the file says holds over an answer the operator gives after it.
TEST_F(CashDroFiles, AnAnswerThatCannotBeReadIsUnknownUntilItReadsOrTheOperatorAnswers) {
    SiteTables site;
    site.Of<DeviceMoneyFileRecord>();
    OpenDeviceMoneyTable();
    const std::string whole =
        "<?xml version=\"1.0\"?><Respuesta><ImporteCobrado>2000</ImporteCobrado><ImporteCambio>770"
        "</ImporteCambio></Respuesta>";
    enum class Then : uint8_t {
        FileReads,        // the machine's answer reads in full
        OperatorFirst,    // the operator answers before it does
        ReadsWhileAsked,  // it reads while the question is on the screen, and the operator says no
    };
    struct Case {
        const char* name;
        std::string unreadable;
        Then then;
    };
    const Case cases[] = {
        {"cut short", whole.substr(0, whole.size() / 2), Then::FileReads},
        {"an amount that is not whole cents",
         "<?xml version=\"1.0\"?><Respuesta><ImporteCobrado>20x00</ImporteCobrado></Respuesta>",
         Then::FileReads},
        {"cut short, the operator answers first", whole.substr(0, whole.size() / 2), Then::OperatorFirst},
        {"cut short, it reads while the operator is asked", whole.substr(0, whole.size() / 2),
         Then::ReadsWhileAsked},
    };
    CashDroFileDriver machine;
    machine.Establish(CashDroFileDriver::kTypeId, &kCashDroFileType, CashDroFileDriver::kTypeId, 0, 0);
    DeviceConfig config;
    config.SetString("CASHDRO_REQUEST_PATH", PathToProgram(folder.Path()).View());
    machine.SetInfo(config);
    machine.Init();
    // Polls with no simulated machine, so the answer file changes only when the test writes it.
    auto run = [&](int ms) {
        for (int t = 0; t < ms; t += 10) {
            clock.AdvanceMs(10);
            (void)GetTicks();
            machine.Poll();
        }
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DeviceMoneyRecord asked;
        asked.transaction = String(c.name);
        asked.table = 6;
        asked.amount = 12.30;
        asked.kind = DeviceMoneyKind::CashSale;
        asked.device = machine.InstanceId();
        const uint32_t number = OpenDeviceMoney(asked);
        std::optional<CashResult> answered;
        machine.Sale(++operation, 57, 12.30, [&](const CashResult& r) { answered = r; });
        run(20);
        std::vector<std::string> names = Names(folder.Path());
        ASSERT_EQ(names.size(), 1u);
        const std::string ok = folder.Path() + "/" + names[0].substr(0, names[0].size() - 4) + ".OK";
        std::remove((folder.Path() + "/" + names[0]).c_str());
        WriteAll(ok, c.unreadable);
        // Longer than the second for which an unreadable answer is reread, so the failure has been
        // reported by now.
        run(1500);
        ASSERT_TRUE(answered);
        EXPECT_EQ(answered->code, CashResultCode::Failed);
        EXPECT_TRUE(answered->outcome_unknown);
        EXPECT_NE(answered->message.View().find(FormatMoney(12.30).View()), std::string_view::npos)
            << answered->message.CStr();
        EXPECT_EQ(FindDeviceMoney(number)->state, DeviceMoneyState::Sent) << "unknown, not refused";

        // The cash step hands the unknown outcome to the machine to settle; the answer still does
        // not read, so the operator is asked and the file stays.
        std::optional<DeviceMoneyOutcome> first;
        // Hands each outcome on to the record, as a caller would. The unknown outcome leaves the
        // record Sent, which keeps it open for a later reading of the file.
        ASSERT_TRUE(machine.SettleDeviceMoney(*FindDeviceMoney(number), [&](const DeviceMoneyOutcome& o) {
            first = o;
            SettleDeviceMoney(number, o);
        }));
        run(1500);
        ASSERT_TRUE(first);
        EXPECT_EQ(first->answer, DeviceMoneyOutcome::Answer::Unknown);
        EXPECT_EQ(FindDeviceMoney(number)->state, DeviceMoneyState::Sent);
        ASSERT_TRUE(FileExists(ok.c_str()));

        // Here the text never becomes readable. The record alone is settled, and the driver must
        // notice that by itself and remove the answer it was keeping.
        if (c.then == Then::OperatorFirst) {
            DeviceMoneyOutcome said;
            said.answer = DeviceMoneyOutcome::Answer::Refused;
            SettleDeviceMoney(number, said);
            run(1500);
            EXPECT_FALSE(FileExists(ok.c_str())) << "settled without it: the answer goes";
            EXPECT_EQ(FindDeviceMoney(number)->state, DeviceMoneyState::Refused)
                << "the operator's word holds";
            continue;
        }
        if (c.then == Then::ReadsWhileAsked) {
            int asked = 0;
            // The question repairs the file and polls the driver before it returns, so the
            // machine's answer is recorded while the operator is still being asked. The false that
            // comes after it must not overwrite the approval.
            SetDeviceMoneyQuestion([&](const char*) {
                ++asked;
                WriteAll(ok, whole);
                run(1500);
                return false;
            });
            // StartupPhase is shared by the whole program, so its value is kept and put back after
            // the passes.
            const int phase = StartupPhase;
            StartupPhase = 0;
            // Runs the scheduler until the question has come up, for at most twenty passes, so a
            // question that never comes fails the count below instead of looping on.
            for (int pass = 0; pass < 20 && asked == 0; ++pass) {
                clock.AdvanceMs(600);
                RunScheduler(0, true, Restriction::Unrestricted, "test");
            }
            // Until the settling step ends itself, so that it is not left timed by this clock.
            for (int pass = 0; pass < 3; ++pass) {
                clock.AdvanceMs(600);
                RunScheduler(0, true, Restriction::Unrestricted, "test");
            }
            StartupPhase = phase;
            // The question holds references to locals of this block, so it has to be taken away
            // before they go out of scope.
            SetDeviceMoneyQuestion({});
            EXPECT_EQ(asked, 1);
        } else {
            // No new settling is asked for: the driver still watches the file from before, and the
            // full text alone must be enough to approve the record.
            WriteAll(ok, whole);
            run(1500);
        }
        const DeviceMoneyRecord record = *FindDeviceMoney(number);
        // Approved; once the main screen has run, handed on as money for a table that is not here.
        if (c.then == Then::ReadsWhileAsked)
            EXPECT_NE(record.state, DeviceMoneyState::Refused) << "not the operator's no";
        else
            EXPECT_EQ(record.state, DeviceMoneyState::Approved);
        // Holds whichever way the file came to be read: 2000 and 770 cents become 20.00 and 7.70.
        EXPECT_DOUBLE_EQ(record.taken, 20.00);
        EXPECT_DOUBLE_EQ(record.returned, 7.70);
        EXPECT_FALSE(FileExists(ok.c_str())) << "read, recorded, then removed";
        CloseDeviceMoney(number, DeviceMoneyState::Booked);
    }
}

}  // namespace
