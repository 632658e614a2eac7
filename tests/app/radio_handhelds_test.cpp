// Second-generation hand-helds against the master as the program wires them: frames from an
// antenna go in, the packets the master sends are captured as an antenna would send them on.
#include "app/radio_connections.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "closing/radio/radio_staff_commands.h"
#include "closing/radio/second_generation_protocol.h"
#include "data/access/password_scramble.h"
#include "data/catalogue/cash_records.h"
#include "data/catalogue/client_records.h"
#include "data/catalogue/document_records.h"
#include "data/catalogue/employee_records.h"
#include "data/catalogue/parameter_records.h"
#include "data/catalogue/payment_records.h"
#include "data/catalogue/product_records.h"
#include "devices/radio/radio_requests.h"
#include "foundation/messages/message_queue.h"
#include "foundation/settings/program_settings.h"
#include "net/messages/net_message.h"
#include "sales/radio/radio_snapshots.h"
#include "sales/registration/registration.h"
#include "sales/tables/mesa.h"
#include "sales/tables/table_list.h"
#include "support/fake_clock.h"
#include "support/master_folder.h"
#include "support/master_services.h"
#include "support/sale_day.h"
#include "support/site_tables.h"
#include "ui/input/scancode_ring.h"
#include "ui/window/compositor.h"

namespace {

using sale_day::kWaiter;
// Login sends it as one two-byte word, so it must stay below 65536.
constexpr int kPassword = 4321;
constexpr int kSupervisor = 8;  // no password, may close the day
constexpr uint8_t kHandheld = 5;
constexpr uint8_t kOtherHandheld = 6;
constexpr int kTable = 5, kOtherTable = 6;
// Order codes, as a hand-held sends them. The products behind them have the codes 10 and 12, and
// those are what Quantity expects.
constexpr int kSoup = 7, kBread = 9;

// Plays both ends of the radio link. Hear encodes a frame, hands it to the master and runs the
// messages this defers; the replaced packet sender collects the answers in sent_; Deliver confirms
// them as a hand-held would, so that the next ones can go out. Login, Ask and AskWithArgument
// build the payloads that Hear sends.
class RadioHandheldsTest : public MasterFolderTest {
  public:
    void SetUp() override {
        MasterFolderTest::SetUp();
        clock_.realtime_ns = sale_day::AfternoonNanos();
        ProgramSettings.Clear();
        CompositorRunning = false;
        sale_day::PutOpenTill(site_);
        sale_day::PutDiningRoom(site_);
        sale_day::OpenDayTables(site_);
        // These tables are opened without rows; a test adds the parameters or denials that its
        // rule needs.
        site_.Of<ParamRecord>();
        site_.Of<ClientRecord>();
        site_.Of<AccessRightRecord>();
        site_.Of<ExclusionRecord>();
        site_.Of<ShortEmployeeCodeRecord>();
        // The record holds the scrambled password, while the login frame carries the plain number.
        // The last argument is the category to which Deny applies.
        PutEmployee(kWaiter, "Ana", ScramblePassword(kPassword), 0);
        PutEmployee(kSupervisor, "Rui", 0, 1);
        site_.Put(Article(10, kSoup, "Soup", 4.0));
        site_.Put(Article(12, kBread, "Bread", 1.5));
        PaymentMethodRecord cash;
        cash.code = 1;
        cash.forpay = 1;
        cash.rate = 1;
        CopyText(cash.name, "Cash");
        site_.Put(cash);
        StartMasterServices();
        RegisterRegistrationHandler();
        CreateTables();
        ClearRadioSnapshots();
        ConnectRadioHandhelds();
        // Packets end up in sent_ instead of going to an antenna. The lambda holds this fixture,
        // so TearDown has to replace it before the fixture is gone.
        SetRadioPacketSender([this](const AntennaV2Packet& packet) {
            sent_.push_back(packet);
            return 1;
        });
    }
    void TearDown() override {
        StopRadioTerminalProtocol();
        SetRadioPacketSender(nullptr);
        SetRadioCommandHandlers({});
        ClearRadioSnapshots();
        FreeTables();
        UnregisterNetHandler(NetCode::RegistaMesa);
        // Runs the messages still waiting while the master's services exist, so that none is left
        // for the next test.
        RunMaster();
        StopMasterServices();
        ResetInjectedKeys();
        ProgramSettings.Clear();
        MasterFolderTest::TearDown();
    }
    void PutEmployee(int code, const char* name, int password, int category) {
        EmployeeRecord employee;
        employee.code = code;
        employee.category = category;
        employee.passwfo = password;
        CopyText(employee.name, name);
        CopyText(employee.internal_name, name);
        CopyText(employee.table_group, "1:99");
        site_.Put(employee);
    }
    static ProductRecord Article(int code, int order_code, const char* name, double price) {
        ProductRecord product;
        product.code = code;
        product.order_code = order_code;
        product.forsale = 1;
        product.price1 = price;
        CopyText(product.short_name, name);
        return product;
    }
    // Stores an explicit refusal for a whole category. Without such a row the operation is open,
    // as the remote keyboard test shows by clearing the table.
    void Deny(int category, int operation) {
        AccessRightRecord denied{};
        denied.group_code = category;
        denied.access_id = operation;
        denied.allow = 0;
        site_.Put(denied);
    }
    // The work is done in the condition: messages are processed until none is left, including
    // those queued by the ones just run.
    static void RunMaster() {
        while (ProcessDeferredMessages(-1)) {
        }
    }
    // Low byte first: 4321 (0x10E1) goes out as 0xE1, 0x10. Bits above the sixteenth are lost.
    static void Word(std::vector<uint8_t>& out, int value) {
        out.push_back(static_cast<uint8_t>(value));
        out.push_back(static_cast<uint8_t>(value >> 8));
    }
    // A frame the hand-held sends through antenna 1, asking for a confirmation.
    void Hear(uint8_t address, uint8_t port, std::vector<uint8_t> payload) {
        AntennaV2Frame frame;
        frame.instance_id = 0x03010002;
        // The top bit is set and the low four bits count per address, starting at 1: the first
        // frame has 0x81, the fifteenth 0x8F, the sixteenth 0x80. A new number makes the master
        // take the frame as new and not as a resend.
        frame.message_id = static_cast<uint8_t>(0x80 | (++ids_[address] & 0x0F));
        frame.source = address;
        frame.port = port;
        frame.payload = std::move(payload);
        OnFromAntennaV2(frame.Encode());
        // Carries out what the frame has deferred, so a caller can look at the tables as soon as
        // Hear returns.
        RunMaster();
    }
    void Login(uint8_t address, int employee, int password) {
        std::vector<uint8_t> payload;
        Word(payload, employee);
        Word(payload, password);
        Hear(address, kPortLogin, payload);
    }
    // A request on port 4: code, form, employee, table, items {quantity, code}.
    void Ask(uint8_t address, int code, int form, int employee, int table,
             std::vector<std::pair<int, int>> items = {}, std::optional<int> aux = std::nullopt) {
        std::vector<uint8_t> payload;
        Word(payload, code);
        payload.push_back(static_cast<uint8_t>(form));
        Word(payload, employee);
        Word(payload, table);
        // The extra word stands between the table and the items; a bill uses it for the payment
        // method.
        if (aux) Word(payload, *aux);
        // A pair holds the order code first, but the quantity is sent first: {kSoup, 3} becomes 3,
        // 0, 7, 0.
        for (const auto& [code_of_item, quantity] : items) {
            Word(payload, quantity);
            Word(payload, code_of_item);
        }
        Hear(address, kPortRequest, payload);
    }
    // A request other than a table command: its code and its argument word.
    void AskWithArgument(uint8_t address, int code, int argument) {
        std::vector<uint8_t> payload;
        Word(payload, code);
        Word(payload, argument);
        Hear(address, kPortRequest, payload);
    }
    // Sends what is due and confirms every data packet as the hand-held would, until nothing waits.
    std::vector<AntennaV2Packet> Deliver() {
        std::vector<AntennaV2Packet> data;
        // Confirming one packet may release the next, hence the repeated passes. The limit of 64
        // ends the loop even if something stays queued for good.
        for (int pass = 0; pass < 64 && QueuedRadioPackets() > 0; ++pass) {
            // Without this the packets of the pass before would be collected and confirmed a
            // second time.
            sent_.clear();
            RadioSendPass();
            for (const AntennaV2Packet& packet : sent_) {
                if (packet.message_id == 0) continue;  // an immediate confirmation
                data.push_back(packet);
                AntennaV2Frame ack;
                ack.instance_id = 0x03010002;
                ack.source = packet.destination;
                ack.port = kPortControl;
                // A confirmation is the byte 0x01 followed by the id of the packet it answers.
                ack.payload = {0x01, packet.message_id};
                OnFromAntennaV2(ack.Encode());
            }
        }
        return data;
    }
    // Gives the first packet on the port, or null. The pointer leads into the caller's vector and
    // is dead once that vector is assigned again, as in out = Deliver().
    static const AntennaV2Packet* OnPort(const std::vector<AntennaV2Packet>& packets, uint8_t port) {
        for (const AntennaV2Packet& packet : packets)
            if (packet.port == port) return &packet;
        return nullptr;
    }
    // A text packet has one leading byte and two fields of 20 bytes, at 1 and at 21, read up to
    // their zero byte. The first line comes padded to 16 characters, which explains the runs of
    // spaces in the expected texts. No packet, or one under 41 bytes, gives an empty text.
    static std::string TextOf(const AntennaV2Packet* packet) {
        if (!packet || packet->payload.size() < 41) return {};
        const std::string first(reinterpret_cast<const char*>(&packet->payload[1]));
        const std::string second(reinterpret_cast<const char*>(&packet->payload[21]));
        return first + second;
    }
    // Takes the product code (10 for soup), not the order code, and needs a table that exists.
    double Quantity(int table, int article) { return FindMesa(table)->lines.ArticleQuantity(article); }

    FakeClock clock_;
    SiteTables site_;
    // Packets since the last clear; Deliver empties it before each pass.
    std::vector<AntennaV2Packet> sent_;
    // The last message number used by each hand-held address, so two hand-helds count
    // independently.
    std::array<int, 256> ids_{};
};

TEST_F(RadioHandheldsTest, TheFirstPacketIsAClearPingAndALoginNeedsThePassword) {
    Login(kHandheld, kWaiter, 1111);
    // The login frame is confirmed on the next pass; the reply waits behind the clear ping.
    RadioSendPass();
    // One pass sends the confirmation of the login (id 0, naming frame 0x81) and the clear ping
    // (id 0x80). The answer to the login is ready but held back.
    ASSERT_EQ(sent_.size(), 2u);
    EXPECT_EQ(sent_[0].message_id, 0);
    EXPECT_EQ(sent_[0].payload, (std::vector<uint8_t>{0x01, 0x81}));
    EXPECT_EQ(sent_[1].message_id, 0x80);
    EXPECT_EQ(sent_[1].port, kPortControl);
    EXPECT_EQ(sent_[1].payload, (std::vector<uint8_t>{0x25}));
    sent_.clear();
    RadioSendPass();
    EXPECT_TRUE(sent_.empty()) << "nothing more before the clear ping is confirmed";
    // Built by hand because Deliver would send and confirm in one go, and the test has to look in
    // between.
    AntennaV2Frame ack;
    ack.instance_id = 0x03010002;
    ack.source = kHandheld;
    ack.payload = {0x01, 0x80};
    OnFromAntennaV2(ack.Encode());

    std::vector<AntennaV2Packet> out = Deliver();
    const AntennaV2Packet* refused = OnPort(out, kPortLogin);
    ASSERT_NE(refused, nullptr);
    // The ids the master gives count on from the ping's 0x80.
    EXPECT_EQ(refused->message_id, 0x81);
    ASSERT_EQ(refused->payload.size(), 14u);
    // Byte 2 tells the outcome: 7 for a wrong or absent password, 0 for a request without a valid
    // login, 3 for an accepted one. The rights follow from byte 3 on.
    EXPECT_EQ(refused->payload[2], 7);
    for (size_t i = 3; i < 14; ++i) EXPECT_EQ(refused->payload[i], 0) << "no rights after a wrong password";

    // An order after the refused login is not served: the hand-held is told to log in.
    Ask(kHandheld, 110, 0, kWaiter, kTable, {{kSoup, 2}});
    out = Deliver();
    const AntennaV2Packet* again = OnPort(out, kPortLogin);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->payload[2], 0);
    EXPECT_FALSE(FindMesa(kTable)->state.is_open);

    // Without a password at all, an employee who has one is refused as well.
    std::vector<uint8_t> bare;
    // The payload ends after the employee, so there is no password word at all, which differs from
    // sending a wrong one.
    Word(bare, kWaiter);
    Hear(kHandheld, kPortLogin, bare);
    out = Deliver();
    ASSERT_NE(OnPort(out, kPortLogin), nullptr);
    EXPECT_EQ(OnPort(out, kPortLogin)->payload[2], 7);

    Login(kHandheld, kWaiter, kPassword);
    out = Deliver();
    const AntennaV2Packet* accepted = OnPort(out, kPortLogin);
    ASSERT_NE(accepted, nullptr);
    EXPECT_EQ(accepted->payload[2], 3);
    // One of the bytes that had to be zero after the refusal.
    EXPECT_EQ(accepted->payload[8], 0x3F);
    EXPECT_EQ(LoggedInEmployee(kHandheld), kWaiter);
}

TEST_F(RadioHandheldsTest, AHandheldQueriesAndEditsItsTableWithoutTouchingAnother) {
    Login(kHandheld, kWaiter, kPassword);
    Login(kOtherHandheld, kWaiter, kPassword);
    (void)Deliver();
    Ask(kHandheld, 110, 0, kWaiter, kTable, {{kSoup, 3}});
    Ask(kHandheld, 110, 0, kWaiter, kOtherTable, {{kBread, 2}});
    (void)Deliver();
    ASSERT_NEAR(Quantity(kTable, 10), 3.0, 1e-9);
    EXPECT_EQ(FindMesa(kTable)->header.persons, 0) << "the first quantity is no number of persons";

    Ask(kHandheld, 100, 1, kWaiter, kTable);
    std::vector<AntennaV2Packet> out = Deliver();
    const AntennaV2Packet* list = OnPort(out, kPortCommandReply);
    ASSERT_NE(list, nullptr);
    // Words go low byte first: the list opens with code 100 and table 5 and closes with the
    // quantity 3 and the order code 7, the same item layout as in a request.
    EXPECT_EQ(list->payload, (std::vector<uint8_t>{100, 0, kTable, 0, 3, 0, 0, 0, 1, 3, 0, kSoup, 0}));
    // A second hand-held queries the other table meanwhile.
    Ask(kOtherHandheld, 100, 1, kWaiter, kOtherTable);
    (void)Deliver();

    // 'E' (code 160, second numbering): soup down to 1.
    Ask(kHandheld, 160, 1, kWaiter, kTable, {{kSoup, 1}});
    out = Deliver();
    EXPECT_NEAR(Quantity(kTable, 10), 1.0, 1e-9);
    EXPECT_NEAR(Quantity(kOtherTable, 12), 2.0, 1e-9);
    EXPECT_EQ(TextOf(OnPort(out, kPortTextReply)), "  Cancelation      executed.");

    // The same request can also raise a quantity, here from 2 to 3 breads, and the soup on the
    // first table stays at 1.
    Ask(kOtherHandheld, 160, 1, kWaiter, kOtherTable, {{kBread, 3}});
    (void)Deliver();
    EXPECT_NEAR(Quantity(kOtherTable, 12), 3.0, 1e-9);
    EXPECT_NEAR(Quantity(kTable, 10), 1.0, 1e-9);
}

TEST_F(RadioHandheldsTest, ABillFromAHandheldClosesTheDocumentOnTheMaster) {
    Login(kHandheld, kWaiter, kPassword);
    Ask(kHandheld, 110, 0, kWaiter, kTable, {{kSoup, 2}, {kBread, 2}});
    (void)Deliver();
    // Partial bill (160, first numbering), then the rest (140, method 1 with its bytes swapped).
    Ask(kHandheld, 160, 0, kWaiter, kTable, {{kBread, 2}});
    std::vector<AntennaV2Packet> out = Deliver();
    EXPECT_EQ(TextOf(OnPort(out, kPortTextReply)).substr(0, 16), "Partial bill    ");
    RunMaster();
    ASSERT_EQ(site_.All<DocHeaderRecord>().size(), 1u);
    // Two breads at 1.50 make 3.00; the two soups stay on the table.
    EXPECT_NEAR(site_.All<DocHeaderRecord>()[0].total, 3.0, 1e-9);

    // 0x0100 is sent as 0x00, 0x01, so method 1 arrives with its high byte first.
    Ask(kHandheld, 140, 0, kWaiter, kTable, {}, 0x0100);
    out = Deliver();
    EXPECT_EQ(TextOf(OnPort(out, kPortTextReply)).substr(0, 16), "Bill table 5    ");
    RunMaster();
    const auto headers = site_.All<DocHeaderRecord>();
    ASSERT_EQ(headers.size(), 2u);
    // The soups add 2 * 4.00 to the 3.00 already billed, 11.00 in all. Comparing the sum keeps the
    // check free of the order in which the headers are listed.
    EXPECT_NEAR(headers[0].total + headers[1].total, 11.0, 1e-9);
    EXPECT_NE(headers[0].doc_number, headers[1].doc_number);
    EXPECT_EQ(site_.All<DocFooterRecord>().size(), 2u);
    // The table closes once the rest is billed, not after the partial bill alone.
    EXPECT_FALSE(FindMesa(kTable)->state.is_open);
}

TEST_F(RadioHandheldsTest, ClockInFromAHandheldFollowsTheSiteRule) {
    // A session row whose numero is left unset stands for an employee who is clocked out.
    CurSessionRecord out;
    out.codigo = kWaiter;
    site_.Put(out);
    Login(kHandheld, kWaiter, kPassword);
    (void)Deliver();
    AskWithArgument(kHandheld, 21, kWaiter);
    std::vector<AntennaV2Packet> sent = Deliver();
    EXPECT_EQ(TextOf(OnPort(sent, kPortTextReply)), " Must clock-in    at terminal.");
    // The refusal must leave the session as it was, not merely answer with a text.
    EXPECT_FALSE(site_.All<CurSessionRecord>()[0].numero != 0);

    ParamRecord allowed{};
    CopyText(allowed.tipo, "ASESCM");
    allowed.valor = 1;
    // The rule is looked up when a request comes in: the row alone changes the answer, with no new
    // login.
    site_.Put(allowed);
    AskWithArgument(kHandheld, 21, kWaiter);
    sent = Deliver();
    EXPECT_EQ(TextOf(OnPort(sent, kPortTextReply)), "Clock-in for:   Ana");
    ASSERT_NE(OnPort(sent, kPortLogin), nullptr) << "the rights are sent again";
    // Another employee's clock-in cannot be asked from this login.
    AskWithArgument(kHandheld, 21, kSupervisor);
    sent = Deliver();
    ASSERT_NE(OnPort(sent, kPortLogin), nullptr);
    // Outcome 0 again, the same answer as for an order without a login.
    EXPECT_EQ(OnPort(sent, kPortLogin)->payload[2], 0);
}

TEST_F(RadioHandheldsTest, AnOrderIsTheLoggedInEmployeesWhateverItsArgumentNames) {
    ParamRecord by_employee{};
    CopyText(by_employee.tipo, "PEDEMP");
    by_employee.valor = 1;
    site_.Put(by_employee);
    Login(kHandheld, kWaiter, kPassword);
    // The quantity 8 is also the supervisor's code. With PEDEMP set, a first quantity taken for an
    // employee would open the table under 8; the order has to book 8 soups under the waiter who
    // logged in.
    Ask(kHandheld, 110, 0, kWaiter, kTable, {{kSoup, kSupervisor}});
    (void)Deliver();
    ASSERT_NEAR(Quantity(kTable, 10), kSupervisor, 1e-9);
    EXPECT_EQ(FindMesa(kTable)->header.opening_emp, kWaiter);
}

TEST_F(RadioHandheldsTest, AnOrderHeardTwiceIsRunOnce) {
    Login(kHandheld, kWaiter, kPassword);
    (void)Deliver();
    // Written out instead of using Hear, which would give each frame a new id and so hide the
    // repetition.
    AntennaV2Frame order;
    order.instance_id = 0x03010002;
    order.message_id = 0x85;
    order.source = kHandheld;
    order.port = kPortRequest;
    order.payload = {110, 0, 0, kWaiter, 0, kTable, 0, 2, 0, kSoup, 0};
    OnFromAntennaV2(order.Encode());
    // The same frame through a second antenna at once, then resent through the first.
    AntennaV2Frame echo = order;
    // Nothing but the antenna differs; sender and message id stay the same.
    echo.instance_id = 0x03010003;
    OnFromAntennaV2(echo.Encode());
    OnFromAntennaV2(order.Encode());
    RunMaster();
    // Two soups, where running all three frames would have booked six.
    EXPECT_NEAR(Quantity(kTable, 10), 2.0, 1e-9);
    // The resend is confirmed again, the echo is not.
    sent_.clear();
    // Confirmations wait for a send pass, so those of all three frames come out together here.
    RadioSendPass();
    int confirmations = 0;
    for (const AntennaV2Packet& packet : sent_)
        if (packet.message_id == 0 && packet.payload == std::vector<uint8_t>{0x01, 0x85}) ++confirmations;
    // One for the first frame and one for the resend. A hand-held that resends has missed its
    // confirmation and needs another, although the order itself is not run again.
    EXPECT_EQ(confirmations, 2);
}

TEST_F(RadioHandheldsTest, TheDownloadAndUnknownCodesAreAnswered) {
    Login(kHandheld, kWaiter, kPassword);
    (void)Deliver();
    AskWithArgument(kHandheld, 25, 0);
    std::vector<AntennaV2Packet> out = Deliver();
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out[0].port, kPortTextReply);
    // The text port also carries the clock; the first payload byte tells the kinds apart.
    EXPECT_EQ(out[0].payload[0], 0x03) << "the clock comes first";
    int chunks = 0;
    // Points into out, so it must be used before out is filled again below.
    const AntennaV2Packet* last = nullptr;
    for (const AntennaV2Packet& packet : out)
        if (packet.port == kPortDownload) {
            ++chunks;
            last = &packet;
        }
    EXPECT_GE(chunks, 9) << "a chunk of each list and the closing packet";
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->payload.size(), 97u);
    EXPECT_EQ(last->payload[0], 100);
    // The command reply comes after all the data and repeats code 25, which marks the end of the
    // download.
    EXPECT_EQ(out.back().port, kPortCommandReply);
    EXPECT_EQ(out.back().payload, (std::vector<uint8_t>{25, 0}));

    AskWithArgument(kHandheld, 77, 0);
    out = Deliver();
    ASSERT_NE(OnPort(out, kPortCommandReply), nullptr);
    // An unknown code still gets a reply: its own code as a word, then eight zero bytes.
    EXPECT_EQ(OnPort(out, kPortCommandReply)->payload, (std::vector<uint8_t>{77, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

// The largest absolute value is drawn as 32 and the others in proportion: with -10 as the largest,
// -10 gives -32 and 5 gives 5 * 32 / 10 = 16. Negative bars travel as signed bytes. A day of zeros
// has no largest value to divide by and must give zeros.
TEST_F(RadioHandheldsTest, StatisticsBarsScaleByTheLargestAbsoluteValue) {
    std::vector<double> hours(24, 0);
    hours[0] = -10;
    hours[1] = 5;
    const std::vector<uint8_t> bars = StatisticsBars(hours);
    EXPECT_EQ(static_cast<int8_t>(bars[0]), -32);
    EXPECT_EQ(bars[1], 16);
    EXPECT_EQ(StatisticsBars(std::vector<double>(24, 0)), std::vector<uint8_t>(24, 0));
}

TEST_F(RadioHandheldsTest, TheRemoteKeyboardNeedsAClockedInEmployeeWithTheDayClose) {
    CurSessionRecord session;
    session.codigo = kSupervisor;
    session.caixa = 1;
    session.numero = 1;
    // Matches the command's terminal 12. The command carries no employee code, so this session
    // ties it to the supervisor.
    session.comando = 12;
    site_.Put(session);
    RadioCommand command;
    command.type = 'O';
    command.terminal = 12;
    command.argument = 7;
    std::vector<std::string> answers;
    RadioStaffReplies replies;
    replies.tell = [&](const char* text, bool) { answers.emplace_back(text); };
    const std::vector<RadioEntry> keys = {{899 + 1, 28}};  // Enter on this terminal

    // Category 1 is the supervisor's, so this takes the operation away from the very employee who
    // is clocked in.
    Deny(1, 513);
    ExecuteRadioStaffCommand(command, keys, replies);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0], "  No access to   this function.");
    // The refusal has to stop the keys as well as send the text.
    EXPECT_TRUE(InjectedScancodes().empty());

    // With the denying row gone the same command goes through, and without an answer.
    site_.Of<AccessRightRecord>().Clear();
    answers.clear();
    ExecuteRadioStaffCommand(command, keys, replies);
    EXPECT_TRUE(answers.empty());
    // One entry makes a full key stroke: 28 for the press and 28 + 128 = 156 for the release.
    EXPECT_EQ(std::vector<uint8_t>(InjectedScancodes().begin(), InjectedScancodes().end()),
              (std::vector<uint8_t>{28, 28 + 128}));

    // Clocked out, the same employee drives nothing.
    ResetInjectedKeys();
    session.numero = 0;
    site_.Put(session);
    ExecuteRadioStaffCommand(command, keys, replies);
    EXPECT_TRUE(InjectedScancodes().empty());
}

}  // namespace
