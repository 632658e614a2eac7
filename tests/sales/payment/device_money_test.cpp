#include "sales/payment/device_money.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "data/catalogue/local_records.h"

#include "foundation/files/file_handle.h"
#include "foundation/files/remote_files.h"
#include "foundation/format/money.h"
#include "foundation/lifecycle/program_options.h"
#include "foundation/messages/message_queue.h"
#include "foundation/scheduler/scheduler.h"
#include "foundation/settings/terminal_identity.h"
#include "sales/payment/device_money_recovery.h"
#include "sales/payment/device_money_table.h"
#include "sales/payment/payment_set.h"
#include "sales/tables/mesa.h"
#include "sales/tables/table_list.h"
#include "support/site_tables.h"
#include "support/temp_folder.h"

namespace {

constexpr uint32_t kTerminal = 0x0B100001;
constexpr uint32_t kMachine = 0x0C010001;

DeviceMoneyRecord Asked(const char* transaction, int table, double amount, uint32_t device = kTerminal) {
    DeviceMoneyRecord record;
    record.transaction = String(transaction);
    record.process = 700 + table;
    record.table = table;
    record.method = 2;
    record.amount = amount;
    record.kind = device == kMachine ? DeviceMoneyKind::CashSale : DeviceMoneyKind::CardPayment;
    record.device = device;
    return record;
}

DeviceMoneyOutcome Answered(DeviceMoneyOutcome::Answer answer, double taken = 0, double returned = 0) {
    DeviceMoneyOutcome outcome;
    outcome.answer = answer;
    outcome.taken = taken;
    outcome.returned = returned;
    outcome.reference = String("AUT 123456");
    return outcome;
}

PaymentSet Paying(const char* transaction, double amount, bool unattended) {
    PaymentSet set;
    set.transaction = String(transaction);
    set.unattended = unattended;
    PaymentLine line;
    line.method = 2;
    line.value = amount;
    set.SetLines({line});
    return set;
}

class DeviceMoneyTest : public ::testing::Test {
  protected:
    void SetUp() override {
        site.Of<DeviceMoneyFileRecord>();
        OpenDeviceMoneyTable();
    }
    void TearDown() override {
        FreeTables();
        SetDeviceMoneyBook({});
        SetDeviceMoneyAmountQuestion({});
        SetDeviceMoneyQuestion({});
        SetDeviceMoneyHandBack(DeviceMoneyKind::CardPayment, {});
        SetDeviceMoneyHandBack(DeviceMoneyKind::CashSale, {});
    }
    // Tables 1 to 9, table 5 open with the process its records are sent with.
    Mesa& OpenTable() {
        LocalRecord local{};
        local.code = 1;
        CopyText(local.tables, "1:9");
        site.Put(local);
        CreateTables();
        Mesa* table = FindMesa(5);
        EXPECT_NE(table, nullptr);
        table->state.is_open = 1;
        table->header.process = 705;
        return *table;
    }
    // Runs the main screen's settling until done says so (or a few passes went by).
    template <typename Done>
    void RunSettling(Done done, int passes = 20) {
        const int phase = StartupPhase;
        StartupPhase = 0;
        for (int pass = 0; pass < passes && !done(); ++pass)
            RunScheduler(600, true, Restriction::Unrestricted, "test");
        StartupPhase = phase;
    }
    SiteTables site;
};

// The life of a record as a driver and the registration see it.
TEST_F(DeviceMoneyTest, ARecordHoldsItsKeyAndItsTableUntilTheSaleBooksIt) {
    const uint32_t number = OpenDeviceMoney(Asked("TX-1", 12, 12.5));
    ASSERT_TRUE(CurrentDeviceMoney(kTerminal));
    EXPECT_EQ(CurrentDeviceMoney(kTerminal)->number, number);
    NoteDeviceReference(kTerminal, "000417");
    EXPECT_TRUE(DeviceKeyHeld(kTerminal, "000417"));
    EXPECT_FALSE(DeviceKeyHeld(kMachine, "000417"));
    EXPECT_EQ(OpenDeviceMoneyOfTable(12).size(), 1u);

    NoteDeviceOutcome(kTerminal, Answered(DeviceMoneyOutcome::Answer::Approved));
    std::optional<DeviceMoneyRecord> record = FindDeviceMoney(number);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->state, DeviceMoneyState::Approved);
    EXPECT_DOUBLE_EQ(record->taken, 12.5);
    EXPECT_EQ(record->answer, String("AUT 123456"));
    // Approved is not settled: the key and the table stay held until the sale is booked.
    EXPECT_FALSE(CurrentDeviceMoney(kTerminal));
    EXPECT_TRUE(DeviceKeyHeld(kTerminal, "000417"));

    BookDeviceMoney(record->process, "TX-OTHER", Paying("TX-OTHER", 12.5, true));
    EXPECT_EQ(FindDeviceMoney(number)->state, DeviceMoneyState::Approved) << "another payment's sale";
    // A sale that closes with no line of the record's method (every line cancelled, or paid by
    // another method) holds none of its money: the record stays open, to be handed back or told.
    BookDeviceMoney(record->process, "", PaymentSet());
    EXPECT_EQ(FindDeviceMoney(number)->state, DeviceMoneyState::Approved) << "a sale without payments";
    PaymentSet by_cash = Paying("", 12.5, false);
    std::vector<PaymentLine> cash = by_cash.Lines();
    cash[0].method = 1;
    by_cash.SetLines(cash);
    BookDeviceMoney(record->process, "", by_cash);
    EXPECT_EQ(FindDeviceMoney(number)->state, DeviceMoneyState::Approved) << "a sale paid by another method";
    BookDeviceMoney(record->process, "TX-1", Paying("TX-1", 12.5, true));
    EXPECT_EQ(FindDeviceMoney(number)->state, DeviceMoneyState::Booked);
    EXPECT_FALSE(DeviceKeyHeld(kTerminal, "000417"));
    EXPECT_TRUE(OpenDeviceMoneyOfTable(12).empty());
    EXPECT_EQ(FindDeviceMoney("TX-1", 12)->number, number);
}

TEST_F(DeviceMoneyTest, ACashMachineHoldingMoneyOfAFailedSaleKeepsItsRecordOpen) {
    const struct {
        const char* what;
        DeviceMoneyOutcome outcome;
        DeviceMoneyState state;
        bool open;
    } cases[] = {
        {"finished", Answered(DeviceMoneyOutcome::Answer::Money, 20, 7.5), DeviceMoneyState::Approved, true},
        {"20 in, nothing back", Answered(DeviceMoneyOutcome::Answer::Money, 10, 0), DeviceMoneyState::Refused,
         true},
        {"refused, all back", Answered(DeviceMoneyOutcome::Answer::Refused, 10, 10),
         DeviceMoneyState::Refused, false},
        {"refused, nothing in", Answered(DeviceMoneyOutcome::Answer::Refused), DeviceMoneyState::Refused,
         false},
    };
    for (const auto& c : cases) {
        const uint32_t number = OpenDeviceMoney(Asked(c.what, 5, 12.5, kMachine));
        NoteDeviceOutcome(kMachine, c.outcome);
        const DeviceMoneyRecord record = *FindDeviceMoney(number);
        EXPECT_EQ(record.state, c.state) << c.what;
        EXPECT_EQ(record.IsOpen(), c.open) << c.what;
        if (record.IsOpen()) CloseDeviceMoney(number, DeviceMoneyState::Told, "told");
    }
}

// Which payments of a table with an open record may go on: only its repeat.
TEST_F(DeviceMoneyTest, OnlyTheRepeatOfAnApprovedPaymentMayPayItsTable) {
    Mesa table(12, 1, true);
    table.state.is_open = 1;
    table.header.process = 712;
    EXPECT_FALSE(UnsettledPaymentText(table, Paying("TX-1", 12.5, true)));

    const uint32_t number = OpenDeviceMoney(Asked("TX-1", 12, 12.5));
    const std::optional<String> waiting = UnsettledPaymentText(table, Paying("TX-1", 12.5, true));
    ASSERT_TRUE(waiting) << "the outcome is not known: even the repeat waits";
    EXPECT_NE(std::string(waiting->View()).find(FormatMoney(12.5).CStr()), std::string::npos)
        << waiting->CStr();
    EXPECT_NE(std::string(waiting->View()).find("table 12"), std::string::npos) << waiting->CStr();

    NoteDeviceMoneyOutcome(number, Answered(DeviceMoneyOutcome::Answer::Approved));
    const struct {
        const char* what;
        PaymentSet payments;
        bool may_pay;
    } cases[] = {
        {"the hand-held's repeat", Paying("TX-1", 12.5, true), true},
        {"another hand-held payment", Paying("TX-2", 12.5, true), false},
        {"the till's screen, same amount", Paying("", 12.5, false), true},
        {"the till's screen, another amount", Paying("", 10, false), false},
        {"an unattended close without identifier", Paying("", 12.5, true), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(!UnsettledPaymentText(table, c.payments), c.may_pay) << c.what;
        EXPECT_EQ(RepeatedCardPayment(12, c.payments, 2, c.payments.Lines()[0].value).has_value(), c.may_pay)
            << c.what;
    }

    // A cash sale the machine finished: its repeat (the cash step books what the machine took).
    CloseDeviceMoney(number, DeviceMoneyState::Booked);
    DeviceMoneyRecord cash = Asked("TX-3", 12, 12.5, kMachine);
    cash.method = 2;  // the method of the lines above
    const uint32_t machine = OpenDeviceMoney(cash);
    NoteDeviceMoneyOutcome(machine, Answered(DeviceMoneyOutcome::Answer::Money, 20, 7.5));
    EXPECT_FALSE(UnsettledPaymentText(table, Paying("TX-3", 12.5, true)));
    EXPECT_FALSE(UnsettledPaymentText(table, Paying("", 12.5, false)));
    EXPECT_TRUE(UnsettledPaymentText(table, Paying("TX-4", 12.5, true)));
}

// At start-up: an unknown outcome goes to the operator, whose answer is kept; approved money for a
// table that moved on goes back through its hook, or is named when it cannot.
TEST_F(DeviceMoneyTest, RecoveryAsksTheOperatorAndHandsBackWhatNoTableWaitsFor) {
    std::vector<std::string> asked;
    SetDeviceMoneyQuestion([&](const char* text) {
        asked.emplace_back(text);
        return true;
    });
    std::vector<uint32_t> handed_back;
    SetDeviceMoneyHandBack(DeviceMoneyKind::CardPayment, [&](const DeviceMoneyRecord& record) {
        handed_back.push_back(record.number);
        return true;
    });
    SetDeviceMoneyHandBack(DeviceMoneyKind::CashSale, [](const DeviceMoneyRecord&) { return false; });
    const uint32_t unknown = OpenDeviceMoney(Asked("TX-1", 31, 12.5));
    const uint32_t approved = OpenDeviceMoney(Asked("TX-2", 32, 8));
    NoteDeviceMoneyOutcome(approved, Answered(DeviceMoneyOutcome::Answer::Approved));
    const uint32_t held = OpenDeviceMoney(Asked("TX-3", 33, 20, kMachine));
    NoteDeviceMoneyOutcome(held, Answered(DeviceMoneyOutcome::Answer::Money, 20, 0));
    ASSERT_EQ(FindDeviceMoney(held)->state, DeviceMoneyState::Approved);

    StartDeviceMoneyRecovery();
    EXPECT_TRUE(asked.empty()) << "nothing waits on the screen during start-up";
    const int phase = StartupPhase;
    StartupPhase = 0;
    for (int pass = 0; pass < 20 && (asked.empty() || !OpenDeviceMoneyRecords().empty()); ++pass)
        RunScheduler(600, true, Restriction::Unrestricted, "test");
    StartupPhase = phase;

    ASSERT_EQ(asked.size(), 1u);
    EXPECT_NE(asked[0].find("Was this card payment approved on the terminal?"), std::string::npos);
    EXPECT_NE(asked[0].find("table 31"), std::string::npos) << asked[0];
    // The operator said yes: approved, and its table (gone) gets it back like the other one.
    EXPECT_EQ(
        std::string(FindDeviceMoney(unknown)->note.View()).rfind("The operator said it was approved", 0), 0u);
    EXPECT_EQ(handed_back, (std::vector<uint32_t>{approved, unknown}));
    EXPECT_EQ(FindDeviceMoney(approved)->state, DeviceMoneyState::HandedBack);
    EXPECT_EQ(FindDeviceMoney(held)->state, DeviceMoneyState::Told);
    EXPECT_NE(std::string(FindDeviceMoney(held)->note.View()).find(FormatMoney(20).CStr()), std::string::npos)
        << FindDeviceMoney(held)->note.CStr();
}

TEST_F(DeviceMoneyTest, SettledRecordsAreForgottenAfterAWeekAndOpenOnesNever) {
    DeviceMoneyRecord old = Asked("TX-OLD", 1, 5);
    old.time = 1000;
    const uint32_t settled = OpenDeviceMoney(old);
    CloseDeviceMoney(settled, DeviceMoneyState::Told, "told");
    const uint32_t open = OpenDeviceMoney(old);
    const uint32_t recent = OpenDeviceMoney(Asked("TX-NEW", 2, 5));
    CloseDeviceMoney(recent, DeviceMoneyState::Booked);
    ForgetSettledDeviceMoney(7 * 86400);
    EXPECT_FALSE(FindDeviceMoney(settled));
    EXPECT_TRUE(FindDeviceMoney(open));
    EXPECT_TRUE(FindDeviceMoney(recent));
}

// A client keeps its records in a file of its own, read again after a restart, and hands them to
// the master's table; once the master has booked one, the file forgets it.
TEST_F(DeviceMoneyTest, AClientKeepsItsRecordsInItsOwnFileUntilTheMasterHasThem) {
    TempFolder folder;
    char previous[4096];
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(chdir(folder.Path().c_str()), 0);
    mkdir("temp", 0755);
    ThisTerminal.number = 2;
    OpenDeviceMoneyTable();
    const uint32_t number = OpenDeviceMoney(Asked("TX-C", 40, 9.5));
    EXPECT_EQ(number / 10000000, 2u) << "numbered in the client's own range";
    NoteDeviceOutcome(kTerminal, Answered(DeviceMoneyOutcome::Answer::Approved));
    EXPECT_TRUE(TempFolder::Exists(folder / "temp/devmoney.002"));

    // A restart whose master table never heard of it (the link was down).
    Table& site_table = site.Of<DeviceMoneyFileRecord>();
    site_table.Clear();
    OpenDeviceMoneyTable();
    ASSERT_TRUE(FindDeviceMoney(number));
    EXPECT_EQ(FindDeviceMoney(number)->state, DeviceMoneyState::Approved);
    TakeOverOwnDeviceMoney();
    EXPECT_EQ(site_table.Count(), 1) << "handed to the master";

    // The master's registration books it; the client's file lets it go.
    DeviceMoneyFileRecord booked = *site_table.GetAt<DeviceMoneyFileRecord>(0);
    booked.state = static_cast<int32_t>(DeviceMoneyState::Booked);
    (void)site_table.Put(&booked, false);
    TakeOverOwnDeviceMoney();
    EXPECT_EQ(TempFolder::Read(folder / "temp/devmoney.002"), "");
    EXPECT_FALSE(FindDeviceMoney(number)->IsOpen());
    ThisTerminal.number = 1;
    ASSERT_EQ(chdir(previous), 0);
}

// On a client whose link was down, a late answer noted in its own file over a record that the
// master holds given up is what counts, and goes to the master with the link.
TEST_F(DeviceMoneyTest, AClientsLateAnswerOverAGivenUpRecordReachesTheMaster) {
    TempFolder folder;
    char previous[4096];
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(chdir(folder.Path().c_str()), 0);
    mkdir("temp", 0755);
    ThisTerminal.number = 2;
    OpenDeviceMoneyTable();
    Table& site_table = site.Of<DeviceMoneyFileRecord>();
    const uint32_t number = OpenDeviceMoney(Asked("TX-L", 40, 9.5));
    NoteDeviceOutcome(kTerminal, Answered(DeviceMoneyOutcome::Answer::GivenUp));
    const DeviceMoneyFileRecord given_up = *site_table.GetAt<DeviceMoneyFileRecord>(0);
    ASSERT_EQ(given_up.state, static_cast<int32_t>(DeviceMoneyState::GivenUp));
    TakeOverOwnDeviceMoney();
    EXPECT_EQ(TempFolder::Read(folder / "temp/devmoney.002"), "") << "the master holds it as the file does";

    // The approval comes while the link is down: the master's table still says given up.
    NoteDeviceMoneyOutcome(number, Answered(DeviceMoneyOutcome::Answer::Approved));
    (void)site_table.Put(&given_up, false);
    EXPECT_EQ(FindDeviceMoney(number)->state, DeviceMoneyState::Approved);
    TakeOverOwnDeviceMoney();
    EXPECT_EQ(site_table.GetAt<DeviceMoneyFileRecord>(0)->state,
              static_cast<int32_t>(DeviceMoneyState::Approved));
    EXPECT_EQ(FindDeviceMoney(number)->state, DeviceMoneyState::Approved);
    ThisTerminal.number = 1;
    ASSERT_EQ(chdir(previous), 0);
}

// "No" to a time-out leaves the record given up: the table is free, the reference stays held, and
// only the device's own answer, carrying that reference, comes back to it.
TEST_F(DeviceMoneyTest, AGivenUpPaymentFreesItsTableAndTakesTheDevicesLateAnswer) {
    Mesa& table = OpenTable();
    std::vector<uint32_t> booked, handed_back;
    SetDeviceMoneyBook([&](const DeviceMoneyRecord& record) {
        booked.push_back(record.number);
        BookDeviceMoney(record.process, record.transaction.View(),
                        Paying(record.transaction.CStr(), record.amount, true));
        return DeviceMoneyBookResult::Booked;
    });
    SetDeviceMoneyHandBack(DeviceMoneyKind::CardPayment, [&](const DeviceMoneyRecord& record) {
        handed_back.push_back(record.number);
        return true;
    });
    const struct {
        const char* what;
        bool table_as_it_was;
        DeviceMoneyOutcome::Answer late;
        DeviceMoneyState state;
    } cases[] = {
        {"approved, table as it was", true, DeviceMoneyOutcome::Answer::Approved, DeviceMoneyState::Booked},
        {"approved, table paid meanwhile", false, DeviceMoneyOutcome::Answer::Approved,
         DeviceMoneyState::HandedBack},
        {"refused", true, DeviceMoneyOutcome::Answer::Refused, DeviceMoneyState::Refused},
    };
    for (const auto& c : cases) {
        booked.clear();
        handed_back.clear();
        table.state.is_open = 1;
        table.header.process = 705;
        const uint32_t number = OpenDeviceMoney(Asked(c.what, 5, 12.5));
        NoteDeviceReference(kTerminal, "417");
        NoteDeviceOutcome(kTerminal, Answered(DeviceMoneyOutcome::Answer::GivenUp));
        EXPECT_EQ(FindDeviceMoney(number)->state, DeviceMoneyState::GivenUp) << c.what;
        EXPECT_TRUE(OpenDeviceMoneyOfTable(5).empty()) << c.what;
        EXPECT_FALSE(UnsettledPaymentText(table, Paying("TX-NEXT", 12.5, true))) << c.what;
        EXPECT_TRUE(DeviceKeyHeld(kTerminal, "417")) << c.what;
        EXPECT_FALSE(GivenUpDeviceMoney(kTerminal, "418")) << c.what;
        EXPECT_FALSE(GivenUpDeviceMoney(kMachine, "417")) << c.what;
        ASSERT_TRUE(GivenUpDeviceMoney(kTerminal, "417")) << c.what;
        EXPECT_EQ(GivenUpDeviceMoney(kTerminal, "417")->number, number) << c.what;
        // Nothing but an answer of the device changes it.
        for (DeviceMoneyOutcome::Answer other :
             {DeviceMoneyOutcome::Answer::Money, DeviceMoneyOutcome::Answer::Unknown,
              DeviceMoneyOutcome::Answer::GivenUp})
            NoteDeviceMoneyOutcome(number, Answered(other, 20));
        EXPECT_EQ(FindDeviceMoney(number)->state, DeviceMoneyState::GivenUp) << c.what;

        if (!c.table_as_it_was) table.header.process = 706;
        SettleDeviceMoney(number, Answered(c.late));
        EXPECT_TRUE(booked.empty()) << c.what << ": booked inside the driver's poll";
        RunSettling([&] { return !FindDeviceMoney(number)->IsOpen(); });
        EXPECT_EQ(FindDeviceMoney(number)->state, c.state) << c.what;
        EXPECT_EQ(booked.size(), c.state == DeviceMoneyState::Booked ? 1u : 0u) << c.what;
        EXPECT_EQ(handed_back.size(), c.state == DeviceMoneyState::HandedBack ? 1u : 0u) << c.what;
        EXPECT_FALSE(GivenUpDeviceMoney(kTerminal, "417")) << c.what;
    }
}

// An approved record of a table as it was books itself: not while another payment of the table is on
// a device or the table is in use, and when the table cannot take it the operator is told and the
// record waits for the payment that repeats it.
TEST_F(DeviceMoneyTest, AnApprovedPaymentBooksItselfOnceItsTableIsFree) {
    OpenTable();
    std::vector<DeviceMoneyBookResult> answers;
    int calls = 0;
    SetDeviceMoneyBook([&](const DeviceMoneyRecord& record) {
        const DeviceMoneyBookResult result = answers.at(calls++);
        if (result == DeviceMoneyBookResult::Booked)
            BookDeviceMoney(record.process, record.transaction.View(),
                            Paying(record.transaction.CStr(), record.amount, true));
        return result;
    });
    answers = {DeviceMoneyBookResult::TableBusy, DeviceMoneyBookResult::Booked};
    const uint32_t approved = OpenDeviceMoney(Asked("TX-1", 5, 12.5));
    NoteDeviceMoneyOutcome(approved, Answered(DeviceMoneyOutcome::Answer::Approved));
    const uint32_t under_way = OpenDeviceMoney(Asked("TX-2", 5, 12.5, 0x0B030001));
    SettleDeviceMoney(approved, Answered(DeviceMoneyOutcome::Answer::Approved));
    RunSettling([] { return false; }, 3);
    EXPECT_EQ(calls, 0) << "another payment of the table is on a device";
    CloseDeviceMoney(under_way, DeviceMoneyState::Told);
    RunSettling([&] { return !FindDeviceMoney(approved)->IsOpen(); });
    EXPECT_EQ(calls, 2) << "tried again once the table was no longer in use";
    EXPECT_EQ(FindDeviceMoney(approved)->state, DeviceMoneyState::Booked);

    calls = 0;
    answers = {DeviceMoneyBookResult::NotBooked};
    const uint32_t refused = OpenDeviceMoney(Asked("TX-3", 5, 10));
    SettleDeviceMoney(refused, Answered(DeviceMoneyOutcome::Answer::Approved));
    const uint64_t queued = QueuedErrorCount();
    RunSettling([&] { return calls > 0; });
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(FindDeviceMoney(refused)->state, DeviceMoneyState::Approved) << "left to its repeat";
    EXPECT_GT(QueuedErrorCount(), queued) << "the operator is told";
    CloseDeviceMoney(refused, DeviceMoneyState::Told);
}

// Asked about a cash sale whose end the till did not learn, the operator says what the machine took
// in and gave back, unless the machine was seen holding amounts; the booked or handed-back money is
// that, never simply the amount asked.
TEST_F(DeviceMoneyTest, TheOperatorsAnswerAboutACashSaleCarriesTheMachinesAmounts) {
    std::vector<std::string> questions, amounts_asked;
    bool yes = true;
    std::vector<double> typed;
    SetDeviceMoneyQuestion([&](const char* text) {
        questions.emplace_back(text);
        return yes;
    });
    SetDeviceMoneyAmountQuestion([&](const char* title) {
        amounts_asked.emplace_back(title);
        const double value = typed.front();
        typed.erase(typed.begin());
        return value;
    });
    SetDeviceMoneyHandBack(DeviceMoneyKind::CashSale, [](const DeviceMoneyRecord&) { return false; });
    OpenTable();
    const struct {
        const char* what;
        bool yes;
        double seen_taken, seen_returned;
        std::vector<double> typed;
        DeviceMoneyState state;
        double taken, returned;
    } cases[] = {
        {"yes, the operator's amounts", true, 0, 0, {20, 7.7}, DeviceMoneyState::Approved, 20, 7.7},
        {"yes, short of the amount", true, 0, 0, {10, 0}, DeviceMoneyState::Told, 10, 0},
        {"yes, the amounts seen", true, 20, 7.7, {}, DeviceMoneyState::Approved, 20, 7.7},
        {"no", false, 0, 0, {}, DeviceMoneyState::Refused, 0, 0},
        {"no, money seen inside", false, 20, 0, {}, DeviceMoneyState::Told, 20, 0},
    };
    for (const auto& c : cases) {
        questions.clear();
        amounts_asked.clear();
        yes = c.yes;
        typed = c.typed;
        const uint32_t number = OpenDeviceMoney(Asked(c.what, 5, 12.3, kMachine));
        if (c.seen_taken > 0) {
            // What the machine was last seen holding, kept on the record while it is still sent.
            DeviceMoneyFileRecord file =
                *site.Of<DeviceMoneyFileRecord>().Get<DeviceMoneyFileRecord>({static_cast<int32_t>(number)});
            file.taken = c.seen_taken;
            file.returned = c.seen_returned;
            (void)site.Of<DeviceMoneyFileRecord>().Put(&file, false);
        }
        AskAboutDeviceMoney(number);
        RunSettling([&] {
            const DeviceMoneyRecord now = *FindDeviceMoney(number);
            return now.state != DeviceMoneyState::Sent && !now.HoldsMoney();
        });
        ASSERT_EQ(questions.size(), 1u) << c.what;
        EXPECT_NE(questions[0].find("Did the cash machine take this payment?"), std::string::npos) << c.what;
        EXPECT_EQ(questions[0].find(FormatMoney(7.7).CStr()) != std::string::npos, c.seen_returned > 0)
            << c.what << ": " << questions[0];
        EXPECT_EQ(amounts_asked.size(), c.yes && c.seen_taken == 0 ? 2u : 0u) << c.what;
        const DeviceMoneyRecord record = *FindDeviceMoney(number);
        EXPECT_EQ(record.state, c.state) << c.what;
        EXPECT_DOUBLE_EQ(record.taken, c.taken) << c.what;
        EXPECT_DOUBLE_EQ(record.returned, c.returned) << c.what;
        if (record.IsOpen()) CloseDeviceMoney(number, DeviceMoneyState::Told);
    }
}

// The master's file server while the link is down: it answers nothing, and says what it was asked.
class UnreachableMaster : public RemoteFiles {
  public:
    std::vector<std::string> asked;

    FileOpenResult Open(const char* path, FileMode, int) override {
        asked.push_back(std::string("open ") + path);
        FileOpenResult result;
        result.error = FileErrorKind::Failed;
        return result;
    }
    FileIoResult Read(int, void*, int) override { return {0, FileErrorKind::Failed}; }
    FileIoResult Write(int, const void*, int) override { return {0, FileErrorKind::Failed}; }
    bool Flush(int) override { return false; }
    bool Commit(int) override { return false; }
    bool Truncate(int, int64_t) override { return false; }
    int64_t Seek(int, int64_t, int) override { return -1; }
    bool Close(int) override { return false; }
    bool Delete(const char* path) override { return asked.push_back(std::string("delete ") + path), false; }
    bool Rename(const char* from, const char*) override {
        return asked.push_back(std::string("rename ") + from), false;
    }
    bool MakeDirectory(const char*) override { return false; }
    bool RemoveDirectory(const char*) override { return false; }
    std::vector<String> List(const char*, int) override { return {}; }
};

// A client writes its file in its own folder, never through the master's file server: while the
// link is down the device's answer is kept all the same, and a restart finds it.
TEST_F(DeviceMoneyTest, AClientKeepsItsOwnFileWhileItsMasterCannotBeReached) {
    TempFolder folder;
    const std::string path = folder.Path();
    EXPECT_EXIT(
        {
            UnreachableMaster master;
            bool ok = chdir(path.c_str()) == 0 && mkdir("temp", 0755) == 0;
            EnableFileSharingClient(master);
            ThisTerminal.number = 2;
            OpenDeviceMoneyTable();
            const uint32_t number = OpenDeviceMoney(Asked("TX-L", 41, 9.6, kMachine));
            NoteDeviceOutcome(kMachine, Answered(DeviceMoneyOutcome::Answer::Money, 10, 0.4));
            site.Of<DeviceMoneyFileRecord>().Clear();
            OpenDeviceMoneyTable();
            const std::optional<DeviceMoneyRecord> again = FindDeviceMoney(number);
            ok = ok && again && again->state == DeviceMoneyState::Approved;
            for (const std::string& call : master.asked)
                ok = ok && call.find("devmoney") == std::string::npos;
            std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_TRUE(TempFolder::Exists(folder / "temp/devmoney.002"));
}

}  // namespace
