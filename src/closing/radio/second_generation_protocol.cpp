#include "closing/radio/second_generation_protocol.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <deque>
#include <optional>
#include <string>

#include "cashday/sessions/clock_in.h"
#include "closing/radio/radio_staff_commands.h"
#include "closing/reports/cashier_reports.h"
#include "closing/reports/daily_report.h"
#include "closing/reports/day_totals.h"
#include "closing/reports/session_reports.h"
#include "closing/sessions/open_tables_list.h"
#include "data/access/access_checks.h"
#include "data/access/password_scramble.h"
#include "data/catalogue/cash_records.h"
#include "data/catalogue/document_records.h"
#include "data/catalogue/employee_records.h"
#include "data/catalogue/product_records.h"
#include "data/params/parameters.h"
#include "data/query/query_language.h"
#include "data/site/business_day.h"
#include "data/tables/table.h"
#include "devices/configuration/device_tree.h"
#include "devices/network/device_messages.h"
#include "devices/radio/radio_requests.h"
#include "documents/day/day_documents.h"
#include "foundation/codepage/code_pages.h"
#include "foundation/format/money.h"
#include "foundation/format/numbers.h"
#include "foundation/log/log.h"
#include "foundation/scheduler/scheduler.h"
#include "foundation/time/clocks.h"
#include "foundation/translation/translate.h"
#include "net/messages/net_message.h"
#include "sales/tables/mesa.h"
#include "sales/tables/table_list.h"
#include "ui/components/list_box.h"

namespace {

constexpr uint8_t kPing = 0x24;
constexpr uint8_t kClearPing = 0x25;
constexpr uint8_t kConfirmation = 0x01;
constexpr uint8_t kWantsConfirmation = 0x80;
constexpr uint8_t kStartedAddress = 0x80;
constexpr int kMasterAddress = 1;
constexpr int kAddresses = 256;

// The resend schedule, in ticks.
constexpr int64_t kShortWait = 45;
constexpr int64_t kMediumWait = 91;
constexpr int64_t kLongWait = 182;
constexpr int kMostRetries = 14;
constexpr int64_t kDormantTicks = 2729;
constexpr int64_t kDuplicateTicks = 90;
constexpr int64_t kSendPeriodMs = 500;

// Requests.
constexpr int kRequestHeader = 7;  // code, form, employee, table
// Items are bounded like every radio request, whatever the payload claims.
constexpr int kMaxRequestItems = 36;
constexpr int kTableListCode = 100;
constexpr int kTableListPairs = 26;  // 9 + 4 x 26 bytes fill one packet
constexpr int kClockInCode = 21;
constexpr int kClockOutCode = 22;
constexpr int kDownloadCode = 25;
constexpr int kNoPassword = 0xFFFF;
constexpr int kLoginBytes = 12;
constexpr int kTextLine = 16;
constexpr int kTextField = 20;

enum class PacketState : uint8_t { New = 0, Sent = 1, Dormant = 2 };

struct QueuedPacket {
    PacketState state = PacketState::New;
    RadioPacketOut packet;
    int64_t sent_at = 0;
    int retries = 0;
    uint8_t id = 0;
};

struct AddressIds {
    uint8_t next = 0;           // bit 7: started with a clear ping; low 4 bits count 0..15
    uint8_t last_received = 0;  // the last message id heard from the address
};

struct LastMessage {
    std::optional<AntennaV2Frame> frame;
    int64_t at = 0;
};

// The protocol's state, for the life of the program.
struct ProtocolState {
    std::deque<QueuedPacket> queue;
    std::array<AddressIds, kAddresses> ids{};
    std::array<int, kAddresses> logins{};  // the employee logged in per address
    LastMessage last;
    RadioPacketSender sender;
};

ProtocolState& State() {
    static ProtocolState state;
    return state;
}

bool GlobalProcess(void*);

void Put16(std::vector<uint8_t>& out, int value) {
    out.push_back(static_cast<uint8_t>(value & 0xFF));
    out.push_back(static_cast<uint8_t>((value >> 8) & 0xFF));
}
void Put32(std::vector<uint8_t>& out, int64_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>((value >> (8 * i)) & 0xFF));
}
int Word(std::span<const uint8_t> bytes, size_t at) {
    return at + 1 < bytes.size() ? bytes[at] | bytes[at + 1] << 8 : 0;
}

void LogSent(int antenna, const QueuedPacket& queued, int retry) {
    const int waiting = static_cast<int>(State().queue.size());
    const RadioPacketOut& packet = queued.packet;
    if (packet.port == kPortControl && packet.payload.size() == 2 && packet.payload[0] == kConfirmation)
        Log(LogCategory::Radio, 3, "sent %d.%d:00 > confirmation msg ID %02X, queued msgs: %d", antenna,
            packet.destination, packet.payload[1], waiting);
    else if (packet.port == kPortControl && packet.payload.size() == 1 && packet.payload[0] == kClearPing)
        Log(LogCategory::Radio, 3, "sent %d.%d:00 > clear ping, queued msgs: %d", antenna, packet.destination,
            waiting);
    else if (retry > 0)
        Log(LogCategory::Radio, 3,
            "sent %d.%d:%02X > RETRY %d packet with %d bytes, ID %02X, queued msgs: %d", antenna,
            packet.destination, packet.port, retry, static_cast<int>(packet.payload.size()), queued.id,
            waiting);
    else
        Log(LogCategory::Radio, 3, "sent %d.%d:%02X > packet with %d bytes, ID %02X, queued msgs: %d",
            antenna, packet.destination, packet.port, static_cast<int>(packet.payload.size()), queued.id,
            waiting);
}

// The packet goes out through every configured Antenna V2, on whichever terminal owns it.
void SendNow(const QueuedPacket& queued, int retry) {
    AntennaV2Packet out;
    out.message_id = queued.id;
    out.destination = queued.packet.destination;
    out.port = queued.packet.port;
    out.payload = queued.packet.payload;
    if (State().sender) {
        (void)State().sender(out);
        LogSent(0, queued, retry);
        return;
    }
    for (const uint32_t antenna : AntennaV2Devices()) {
        (void)SendDeviceMessage(antenna, out.Encode(antenna));
        LogSent(static_cast<int>(antenna & 0xFFFF), queued, retry);
    }
}

// A data packet's id: the address's next id with bit 7 (0 counts as 0x80).
uint8_t TakeDataId(int address) {
    AddressIds& ids = State().ids[address];
    const uint8_t id = ids.next == 0 ? kStartedAddress : static_cast<uint8_t>(ids.next | kStartedAddress);
    ids.next = id;
    return id;
}

int64_t ResendWait(int retries) {
    if (retries <= 2) return kShortWait;
    if (retries <= 4) return kMediumWait;
    return kLongWait;
}

bool GlobalProcess(void*) {
    ProtocolState& state = State();
    const int64_t now = GetTicks();
    std::array<bool, kAddresses> looked_at{};
    for (auto it = state.queue.begin(); it != state.queue.end();) {
        QueuedPacket& queued = *it;
        if (queued.packet.kind == RadioPacketKind::Immediate) {
            queued.id = 0;
            const QueuedPacket sent = queued;
            it = state.queue.erase(it);
            SendNow(sent, 0);
            continue;
        }
        // One data packet in flight per address.
        if (looked_at[queued.packet.destination]) {
            ++it;
            continue;
        }
        looked_at[queued.packet.destination] = true;
        switch (queued.state) {
            case PacketState::New:
                queued.state = PacketState::Sent;
                queued.sent_at = now;
                queued.retries = 0;
                queued.id = TakeDataId(queued.packet.destination);
                SendNow(queued, 0);
                break;
            case PacketState::Sent:
                if (now - queued.sent_at >= ResendWait(queued.retries)) {
                    queued.sent_at = now;
                    if (++queued.retries > kMostRetries) {
                        queued.state = PacketState::Dormant;
                    } else {
                        SendNow(queued, queued.retries);
                    }
                }
                break;
            case PacketState::Dormant:
                if (now - queued.sent_at >= kDormantTicks) queued.state = PacketState::New;
                break;
        }
        ++it;
    }
    if (state.queue.empty()) SetProcessPeriod(GlobalProcess, nullptr, 0);
    return false;
}

void Confirm(int address, uint8_t id) {
    SendRadioPacket(
        {RadioPacketKind::Immediate, static_cast<uint8_t>(address), kPortControl, {kConfirmation, id}});
}

void ControlPacket(const AntennaV2Frame& frame) {
    ProtocolState& state = State();
    const int address = frame.source;
    if (!frame.payload.empty() && frame.payload[0] == kClearPing) {
        std::erase_if(state.queue,
                      [address](const QueuedPacket& q) { return q.packet.destination == address; });
        return;
    }
    for (auto it = state.queue.begin(); it != state.queue.end(); ++it) {
        if (it->packet.destination != address || it->packet.kind != RadioPacketKind::Data) continue;
        if (frame.payload.size() >= 2 && frame.payload[0] == kConfirmation && it->id != 0 &&
            (frame.payload[1] & 0x7F) == (it->id & 0x7F)) {
            state.ids[address].next = static_cast<uint8_t>(((it->id + 1) & 0x0F) | kStartedAddress);
            state.queue.erase(it);
            return;
        }
        // Any word from the hand-held wakes what slept on the way.
        if (it->state == PacketState::Dormant) it->state = PacketState::New;
    }
}

// The 12 permission bytes of a known employee.
std::array<uint8_t, kLoginBytes> PermissionBytes(const EmployeeRecord& employee) {
    std::array<uint8_t, kLoginBytes> bytes{};
    auto may = [&](std::initializer_list<int> operations) {
        return std::any_of(operations.begin(), operations.end(),
                           [&](int op) { return AccessLevelAllows(employee.category, op); });
    };
    auto set = [&](int byte, int bit, bool on) {
        if (on)
            bytes[byte] |= static_cast<uint8_t>(1 << bit);
        else
            bytes[byte] &= static_cast<uint8_t>(~(1 << bit));
    };
    bytes[0] = 3;
    set(1, 0, may({300}));
    set(1, 1, may({500}));
    set(1, 2, may({600}));
    set(2, 0, may({502, 519}));
    set(2, 1, may({511, 520}));
    set(2, 2, may({514, 515, 517}));
    set(2, 3, may({100, 514, 515, 516, 517}));
    set(2, 4, may({600}));
    bytes[3] = 0x07;
    set(4, 0, may({517}));
    set(4, 3, may({517}));
    set(5, 0, may({100}));
    set(5, 1, may({514}));
    set(5, 2, may({515}));
    set(5, 3, may({516}));
    set(5, 4, may({517}));
    bytes[6] = bytes[7] = bytes[8] = 0x3F;
    set(9, 4, may({302}));
    set(10, 2, may({302}));
    bytes[11] = 0x07;
    if (EmployeeClockedIn(employee.code)) {
        set(2, 0, false);
    } else {
        set(2, 1, false);
        set(1, 0, false);
    }
    if (may({311})) set(9, 0, true);
    if (may({312})) set(9, 1, true);
    if (may({316})) {
        set(9, 2, true);
        set(10, 0, true);
    }
    if (may({315})) {
        set(9, 3, true);
        set(9, 5, true);
        set(10, 1, true);
        set(10, 3, true);
    }
    if (may({318})) {
        set(9, 6, true);
        set(10, 4, true);
    }
    if (!may({521})) set(5, 1, false);
    return bytes;
}

std::optional<EmployeeRecord> FindEmployee(int code) {
    const Table* employees = Table::Lookup(EmployeeRecord::kTableName);
    return employees ? employees->GetByCode<EmployeeRecord>(code) : std::nullopt;
}

void SendLoginBytes(int employee, int address, const std::array<uint8_t, kLoginBytes>& bytes) {
    std::vector<uint8_t> payload;
    Put16(payload, employee);
    payload.insert(payload.end(), bytes.begin(), bytes.end());
    SendRadioPacket({RadioPacketKind::Data, static_cast<uint8_t>(address), kPortLogin, std::move(payload)});
}

// The login reply with the rights of the employee already logged in (after a clock-in, say).
void RefreshLogin(int employee, int address) {
    const auto record = FindEmployee(employee);
    if (record) SendLoginBytes(employee, address, PermissionBytes(*record));
}

// A hand-held whose address has no login is told to log in.
void AskForLogin(int employee, int address) { SendLoginBytes(employee, address, {}); }

void SendCommandReply(int address, std::vector<uint8_t> payload) {
    SendRadioPacket(
        {RadioPacketKind::Data, static_cast<uint8_t>(address), kPortCommandReply, std::move(payload)});
}

void SendTextReply(int address, std::string_view text) {
    std::vector<uint8_t> payload{0x01};
    for (const std::string_view line :
         {text.substr(0, std::min<size_t>(text.size(), kTextLine)),
          text.size() > kTextLine
              ? text.substr(kTextLine, std::min<size_t>(text.size() - kTextLine, kTextLine))
              : std::string_view()}) {
        const String latin = ToLatin9(line);
        std::array<uint8_t, kTextField> field{};
        std::memcpy(field.data(), latin.CStr(),
                    std::min<size_t>(static_cast<size_t>(latin.Length()), kTextField - 1));
        payload.insert(payload.end(), field.begin(), field.end());
    }
    payload.push_back(0);
    SendRadioPacket(
        {RadioPacketKind::Data, static_cast<uint8_t>(address), kPortTextReply, std::move(payload)});
}

// The answers of a staff operation run for a hand-held known by its address.
RadioStaffReplies ScreenReplies() {
    RadioStaffReplies replies;
    replies.tell = [](const char* text, bool error) {
        ShowRequestMessage(String(text), error ? RadioCopy::Plain : RadioCopy::None);
    };
    return replies;
}

struct TypeRule {
    int code;
    char form0;
    char other;
};
// The table commands by code, in both numberings.
constexpr TypeRule kTypeRules[] = {
    {110, 'P', 'S'}, {120, 'A', 'C'}, {121, 'A', 0}, {130, 'S', 'T'}, {140, 'C', 'G'},
    {150, 0, 'D'},   {151, 'T', 0},   {152, 'T', 0}, {160, 'G', 'E'}, {170, 'D', 0},
};

int SwapBytes(int word) { return ((word & 0xFF) << 8) | ((word >> 8) & 0xFF); }

// Runs a table command for the logged-in employee and answers it.
void TableCommand(int address, int employee, std::span<const uint8_t> payload) {
    const int code = Word(payload, 0);
    const bool form0 = payload.size() > 2 && payload[2] == 0;
    RadioRequestRecord request;
    request.terminal = 0;
    request.address = address;
    request.employee = employee;
    request.table = Word(payload, 5);
    const size_t size = payload.size();
    request.aux = size > 8 ? Word(payload, 7) : size == 8 ? payload[7] : 0;
    const size_t items_at = (code == 152 && form0) || (code == 130 && !form0) ? 9 : kRequestHeader;
    const size_t count = size > items_at ? std::min<size_t>((size - items_at) / 4, kMaxRequestItems) : 0;
    for (size_t i = 0; i < count; ++i)
        request.items.push_back({Word(payload, items_at + 4 * i + 2), Word(payload, items_at + 4 * i)});

    RadioRequestScope scope(0, &request);
    if (code == kTableListCode) {
        request.type = 'A';
        request.items = {{0, 0}};
        ClearScreenReply();
        ExecuteRadioTableRequest(request);
        std::vector<uint8_t> reply;
        Put16(reply, kTableListCode);
        Put16(reply, request.table);
        const std::optional<std::vector<uint8_t>>& edit = ScreenReply().table_edit;
        const Mesa* table = FindMesa(request.table);
        reply.push_back(edit ? 3 : table && table->state.is_open ? 1 : 2);
        reply.insert(reply.end(), {0, 0, 0});
        const size_t pairs = edit && edit->size() >= 4 ? std::min<size_t>((*edit)[0], kTableListPairs) : 0;
        reply.push_back(static_cast<uint8_t>(pairs));
        for (size_t i = 0; i < pairs && 4 + 4 * i + 3 < edit->size(); ++i) {
            const size_t at = 4 + 4 * i;
            Put16(reply, Word(*edit, at + 2));  // quantity
            Put16(reply, Word(*edit, at));      // order code
        }
        ClearScreenReply();
        SendCommandReply(address, std::move(reply));
        return;
    }
    for (const TypeRule& rule : kTypeRules) {
        if (rule.code != code) continue;
        request.type = form0 ? rule.form0 : rule.other;
        if (code == 120 && form0) request.aux = 1;
        if (code == 121 && form0) request.aux = 0;
        if ((code == 120 && !form0) || (code == 140 && form0) || (code == 160 && form0))
            request.aux = SwapBytes(request.aux);
        if (code == 151 && form0) request.items = {{896, 1}};
    }
    // An order's items start where the argument word would be: that word is its first quantity,
    // not a number of persons.
    if (request.type == 'P' && items_at == kRequestHeader && !request.items.empty()) request.aux = 0;
    NoteRadioRequest(request);
    ExecuteRadioTableRequest(request);
}

void ClockCommand(int address, int employee, int code) {
    const RadioStaffReplies replies = ScreenReplies();
    // The login proved the password; the site's hand-held rules still apply.
    if (code == kClockInCode)
        (void)RadioClockIn(employee, std::nullopt, 0, replies);
    else
        (void)RadioClockOut(employee, std::nullopt, 0, replies);
    RefreshLogin(employee, address);
}

// The statistics reply: code, side value, sum, and the 24 bars.
void Statistics(int address, int code, int employee) {
    std::array<double, 24> hours{};
    double side = 0;
    if (code == 231) {
        if (const Table* details = Table::Lookup(DocDetailRecord::kTableName)) {
            for (const RecordRef& ref : details->Records()) {
                const auto line = Table::CopyAs<DocDetailRecord>(ref.Bytes());
                if (!line || line->operation_type != 1 || line->employee_code != employee) continue;
                const int hour =
                    std::clamp((line->operation_time[0] - '0') * 10 + (line->operation_time[1] - '0'), 0, 23);
                hours[hour] += RoundMoney(line->qnt * line->base_price) -
                               RoundMoney(line->qnt * line->discount) - RoundMoney(line->qnt * line->offer);
                side += line->qnt;
            }
        }
    } else if (code == 234) {
        DayDocuments docs;
        docs.OpenDay(CurrentBusinessDay());
        const HourlySales sales = SalesByHour(docs, false);
        for (int h = 0; h < 24; ++h) hours[h] = sales.total[h];
    }
    double sum = 0;
    for (const double value : hours) sum += value;
    std::array<double, 24> ordered{};
    for (int i = 0; i < 24; ++i) ordered[i] = hours[(i + 6) % 24];
    std::vector<uint8_t> reply;
    Put16(reply, code);
    Put16(reply, RoundToInt(side));
    Put32(reply, RoundToInt(sum));
    const std::vector<uint8_t> bars = StatisticsBars(ordered);
    reply.insert(reply.end(), bars.begin(), bars.end());
    SendCommandReply(address, std::move(reply));
}

struct ReportRule {
    int code;
    RadioReport access;  // whose access operation the report needs
};
constexpr ReportRule kReportRules[] = {
    {244, RadioReport::Shift},       {245, RadioReport::Daily},    {2411, RadioReport::OpenTables},
    {2412, RadioReport::OpenTables}, {2421, RadioReport::Session}, {2422, RadioReport::Session},
    {2431, RadioReport::Cashier},    {2432, RadioReport::Cashier},
};

bool ParamSet(const char* code) { return GetParamInt(code, 0) != 0; }

void PrintOpenCashierReport(const CashierDefRecord& cashier, int printer) {
    CashierReportOptions options;
    options.partial_totals = ParamSet("GAP21");
    options.documents = ParamSet("GAP22");
    options.convert = ParamSet("GAP24");
    options.hide_details = ParamSet("GAP26");
    PrintCashierReport(CurrentBusinessDay(), cashier.turno, cashier.codigo, options, printer);
}

// A report print; false for a code that is not one.
bool ReportCommand(int employee, int code, int argument, int printer) {
    const auto rule = std::find_if(std::begin(kReportRules), std::end(kReportRules),
                                   [code](const ReportRule& r) { return r.code == code; });
    if (rule == std::end(kReportRules)) return false;
    const RadioReplies replies = ScreenReplies();
    if (!EmployeeMayDo(employee, RadioReportOperation(rule->access))) {
        ShowRequestMessage(String(Translate("  No access to   this function.\aCOM")), RadioCopy::Plain);
        return true;
    }
    const DayNumber day = CurrentBusinessDay();
    switch (code) {
        case 244:
            if (argument != 0) {
                ShiftReportOptions options;
                options.distinguish_movements = ParamSet("GAP31");
                options.convert = ParamSet("GAP32");
                PrintShiftReport(day, argument, options, printer);
            }
            break;
        case 245: {
            DailyReportOptions options;
            options.family_level = GetParamInt("GAP41", 0);
            options.area_level = GetParamInt("GAP43", 0);
            options.sales_per_hour = ParamSet("PRTHOR");
            PrintDailyReport(day, options, printer);
            break;
        }
        case 2411:
            PrintOpenTables(argument, printer);
            break;
        case 2412:
            PrintOpenTables(kAllTablesEmployee, printer);
            break;
        case 2421:
            PrintRadioReport(RadioReport::Session, argument, printer, replies);
            break;
        case 2422: {
            DaySessionsOptions options;
            options.cancel_details = ParamSet("GAP11");
            options.offer_details = ParamSet("GAP12");
            options.consumption_details = ParamSet("GAP13");
            options.convert = ParamSet("GAP14");
            options.printer = printer;
            options.requester = employee;
            PrintDaySessionsReport(day, options);
            break;
        }
        case 2431:
        case 2432:
            if (const Table* cashiers = Table::Lookup(CashierDefRecord::kTableName)) {
                std::vector<CashierDefRecord> open;
                for (const RecordRef& ref : cashiers->Records())
                    if (const auto c = Table::CopyAs<CashierDefRecord>(ref.Bytes());
                        c && c->aberta == 1 && (code == 2432 || c->codigo == argument))
                        open.push_back(*c);
                for (const CashierDefRecord& cashier : open) PrintOpenCashierReport(cashier, printer);
            }
            break;
        default:
            break;
    }
    return true;
}

// One record of a download list: its code and its text.
struct ListEntry {
    int code = 0;
    String text;
};

// A text for the hand-held: ISO 8859-15, its first character in plain ASCII.
String HandheldText(std::string_view text) {
    String latin = ToLatin9(text);
    const String ascii = ToAscii(text);
    if (latin.Length() > 0 && ascii.Length() > 0) {
        String first(ascii.View().substr(0, 1));
        first += String(latin.View().substr(1));
        latin = first;
    }
    return latin;
}

std::vector<ListEntry> QueryList(const char* query, const char* code_field, const char* text_field) {
    std::vector<ListEntry> entries;
    const QueryResult result = ExecuteQuery(query);
    for (const RecordRef& ref : result.table.Records())
        entries.push_back(
            {result.table.GetIntByName(ref.Bytes(), code_field),
             HandheldText(result.table.GetStringByName(ref.Bytes(), text_field).Trim().View())});
    return entries;
}

// The list buffer: u16 count, byte record size, then {u16 code, NUL-terminated text}.
std::vector<uint8_t> ListBuffer(const std::vector<ListEntry>& entries, int record_size) {
    std::vector<uint8_t> out;
    Put16(out, static_cast<int>(entries.size()));
    out.push_back(static_cast<uint8_t>(record_size));
    for (const ListEntry& entry : entries) {
        Put16(out, entry.code);
        std::vector<uint8_t> text(static_cast<size_t>(record_size - 2), 0);
        std::memcpy(text.data(), entry.text.CStr(),
                    std::min<size_t>(static_cast<size_t>(entry.text.Length()), text.size() - 1));
        out.insert(out.end(), text.begin(), text.end());
    }
    return out;
}

void SendTerminalDownload(int address) {
    const int64_t now = ProgramLocalSeconds();
    std::vector<uint8_t> clock{0x03};
    Put32(clock, now);
    clock.push_back(0);
    Put32(clock, now);
    clock.push_back(0);
    SendRadioPacket({RadioPacketKind::Data, static_cast<uint8_t>(address), kPortTextReply, std::move(clock)});

    const std::vector<ListEntry> employees =
        QueryList("Sort(Select(Filter(employee, deleted, =, 0),code,internal_name),internal_name,asc)",
                  "code", "internal_name");
    const std::vector<ListEntry> products = QueryList(
        "Sort(Filter(Select(Filter(product,deleted,=,0),order_code,short_name),order_code,<>,0),order_code,"
        "asc)",
        "order_code", "short_name");
    std::vector<ListEntry> families;
    for (ListEntry& family : QueryList(
             "Sort(Select(Filter(family,deleted,=,0),code,short_name),short_name,asc)", "code", "short_name"))
        if (family.code % 100 != 0) families.push_back(std::move(family));
    families.insert(families.begin(), {0, String("(All)")});

    // Each family's products, by name, as positions in the product list.
    const Table* articles = Table::Lookup(ProductRecord::kTableName);
    std::vector<uint8_t> index, members;
    for (const ListEntry& family : families) {
        std::vector<std::pair<String, int>> named;
        for (int position = 0; position < static_cast<int>(products.size()); ++position) {
            bool member = family.code == 0;
            if (!member && articles)
                if (const auto article =
                        articles->GetWhere<ProductRecord>({{"order_code", products[position].code}}))
                    member = article->family_code == family.code;
            if (member) named.emplace_back(products[position].text, position);
        }
        std::stable_sort(named.begin(), named.end(), [](const auto& a, const auto& b) {
            return std::strcmp(a.first.CStr(), b.first.CStr()) < 0;
        });
        Put16(index, static_cast<int>(members.size()));
        Put16(index, static_cast<int>(named.size()));
        for (const auto& [name, position] : named) {
            Put16(members, position);
            Put16(members, 0);
        }
    }
    ListBox printer_list;
    AddPrintersToList(printer_list, true, true);
    std::vector<ListEntry> printers;
    for (const ListBoxItem& item : printer_list.Items())
        printers.push_back({item.code, HandheldText(item.text)});
    const std::vector<ListEntry> cashiers =
        QueryList("Sort(Select(orvtcaix,codigo,dscr),dscr,asc)", "codigo", "dscr");
    const std::vector<ListEntry> methods =
        QueryList("Sort(Select(Filter(Filter(paymentmethod,deleted,=,0),forpay,=,1),code,name),name,asc)",
                  "code", "name");

    const std::vector<std::vector<uint8_t>> lists = {
        ListBuffer(employees, 19), ListBuffer(products, 16), ListBuffer(families, 16), index, members,
        ListBuffer(printers, 24),  ListBuffer(cashiers, 22), ListBuffer(methods, 20)};
    constexpr size_t kChunk = 64;
    size_t total = 0;
    for (const auto& list : lists) total += std::max<size_t>(1, (list.size() + kChunk - 1) / kChunk);
    size_t sent = 0;
    for (size_t i = 0; i < lists.size(); ++i) {
        const int id = 31 + static_cast<int>(i);
        for (size_t offset = 0; offset < lists[i].size() || offset == 0; offset += kChunk) {
            std::vector<uint8_t> payload{static_cast<uint8_t>(sent * 100 / total)};
            if (offset == 0) {
                payload.push_back(0x22);
                Put16(payload, id);
                Put32(payload, 0);
            }
            const size_t length = std::min(kChunk, lists[i].size() - std::min(offset, lists[i].size()));
            payload.push_back(0x12);
            Put16(payload, id);
            Put32(payload, static_cast<int64_t>(offset));
            payload.push_back(static_cast<uint8_t>(length));
            payload.insert(payload.end(), lists[i].begin() + static_cast<std::ptrdiff_t>(offset),
                           lists[i].begin() + static_cast<std::ptrdiff_t>(offset + length));
            SendRadioPacket(
                {RadioPacketKind::Data, static_cast<uint8_t>(address), kPortDownload, std::move(payload)});
            ++sent;
            if (lists[i].empty()) break;
        }
    }
    std::vector<uint8_t> last{100};
    for (int i = 1; i <= 8; ++i) {
        last.push_back(0x22);
        Put16(last, i);
        Put32(last, 0);
        last.push_back(0x32);
        Put16(last, 30 + i);
        Put16(last, i);
    }
    SendRadioPacket({RadioPacketKind::Data, static_cast<uint8_t>(address), kPortDownload, std::move(last)});
    std::vector<uint8_t> done;
    Put16(done, kDownloadCode);
    SendCommandReply(address, std::move(done));
}

void Request(int address, std::span<const uint8_t> payload) {
    const int code = Word(payload, 0);
    const int logged_in = State().logins[address];
    const int employee_field = Word(payload, 3);
    // Requests are served only for the employee logged in at this address.
    if (logged_in == 0 || !FindEmployee(logged_in)) return AskForLogin(employee_field, address);
    const bool table_command = std::to_string(code)[0] == '1';
    if (table_command) {
        if (employee_field != logged_in) return AskForLogin(employee_field, address);
        return TableCommand(address, logged_in, payload);
    }
    const int argument = payload.size() > 2 ? Word(payload, 2) : 0;
    if (code == kClockInCode || code == kClockOutCode) {
        if (payload.size() > 2 && argument != logged_in) return AskForLogin(argument, address);
        return ClockCommand(address, logged_in, code);
    }
    if (code == kDownloadCode) return SendTerminalDownload(address);
    if (code >= 231 && code <= 234) return Statistics(address, code, code == 231 ? argument : 0);
    const int report_argument = payload.size() > 5 ? argument : 0;
    const int printer = payload.size() >= 2 ? Word(payload, payload.size() - 2) : 0;
    if (payload.size() > 5 && ReportCommand(logged_in, code, report_argument, printer)) return;
    if (payload.size() <= 5 && ReportCommand(logged_in, code, 0, printer)) return;
    std::vector<uint8_t> reply;
    Put16(reply, code);
    reply.insert(reply.end(), 8, 0);
    SendCommandReply(address, std::move(reply));
}

String FrameLog(const AntennaV2Frame& frame) {
    String text = String::Format("rcvd %d.%d:%02X < ", frame.AntennaNumber(), frame.source, frame.port);
    if (frame.port != kPortControl)
        text += String::Format("packet with %d bytes with ID %02X", static_cast<int>(frame.payload.size()),
                               frame.message_id);
    else if (frame.payload.size() == 1 && frame.payload[0] == kPing)
        text += "ping";
    else if (frame.payload.size() == 1 && frame.payload[0] == kClearPing)
        text += "clear ping";
    else if (frame.payload.size() == 2 && frame.payload[0] == kConfirmation)
        text += String::Format("confirmation of msg ID %02X", frame.payload[1]);
    else
        text += String::Format("(unknown protocol) size %d bytes", static_cast<int>(frame.payload.size()));
    return text;
}

void HandleFromAntennaV2() { OnFromAntennaV2(CurrentNetPayload()); }

}  // namespace

void StartRadioTerminalProtocol() {
    Log(LogCategory::Radio, 1, "radio global optimization started");
    ProtocolState& state = State();
    state.queue.clear();
    state.ids = {};
    state.logins = {};
    state.last = {};
    RegisterProcess("Radio Terminal Global Process", GlobalProcess, nullptr, kProcessOrdinary);
    RegisterNetHandler(NetCode::FromAntenaV2, false, HandleFromAntennaV2);
}

void StopRadioTerminalProtocol() {
    UnregisterProcess(GlobalProcess, nullptr);
    UnregisterNetHandler(NetCode::FromAntenaV2);
    State().queue.clear();
}

void SendRadioPacket(RadioPacketOut packet) {
    if (packet.payload.size() > kMaxRadioPayload) return;
    ProtocolState& state = State();
    const bool was_empty = state.queue.empty();
    if (packet.kind == RadioPacketKind::Data && packet.destination != kMasterAddress &&
        state.ids[packet.destination].next == 0) {
        state.ids[packet.destination].next = kStartedAddress;
        QueuedPacket ping;
        ping.packet = {RadioPacketKind::Data, packet.destination, kPortControl, {kClearPing}};
        state.queue.push_back(ping);
        Log(LogCategory::Radio, 2, "clear ping to terminal %d added to send queue", packet.destination);
    }
    QueuedPacket queued;
    queued.packet = std::move(packet);
    state.queue.push_back(std::move(queued));
    if (was_empty) SetProcessPeriod(GlobalProcess, nullptr, kSendPeriodMs);
}

void SendLoginReply(int employee, int password, int address) {
    ProtocolState& state = State();
    state.logins[address] = 0;
    const auto record = FindEmployee(employee);
    if (!record) return SendLoginBytes(employee, address, {});
    const int stored = UnscramblePassword(record->passwfo);
    // An employee who has a password must give it; a refusal carries no rights.
    if (stored != 0 && (password < 0 || password == kNoPassword || password != stored)) {
        std::array<uint8_t, kLoginBytes> refused{};
        refused[0] = 7;
        return SendLoginBytes(employee, address, refused);
    }
    state.logins[address] = employee;
    SendLoginBytes(employee, address, PermissionBytes(*record));
}

int LoggedInEmployee(int address) {
    return address >= 0 && address < kAddresses ? State().logins[address] : 0;
}

void RadioSendPass() { (void)GlobalProcess(nullptr); }

void SetRadioPacketSender(RadioPacketSender sender) { State().sender = std::move(sender); }

int QueuedRadioPackets() { return static_cast<int>(State().queue.size()); }

std::vector<uint8_t> StatisticsBars(std::span<const double> hours) {
    double largest = 0;
    for (const double value : hours) largest = std::max(largest, std::fabs(value));
    std::vector<uint8_t> bars(hours.size(), 0);
    if (largest <= 1e-6) return bars;
    for (size_t i = 0; i < hours.size(); ++i)
        bars[i] = static_cast<uint8_t>(static_cast<int8_t>(RoundToInt(hours[i] * 32 / largest)));
    return bars;
}

void OnFromAntennaV2(std::span<const uint8_t> record) {
    std::optional<AntennaV2Frame> decoded = AntennaV2Frame::Decode(record);
    if (!decoded) return;
    AntennaV2Frame frame = std::move(*decoded);
    frame.instance_id &= 0xFFFF;
    ProtocolState& state = State();
    String line = FrameLog(frame);
    const int64_t now = GetTicks();
    // The same frame heard by a second antenna is handled once.
    if (state.last.frame && now - state.last.at <= kDuplicateTicks &&
        state.last.frame->instance_id != frame.instance_id &&
        state.last.frame->message_id == frame.message_id && state.last.frame->source == frame.source &&
        state.last.frame->port == frame.port && state.last.frame->payload == frame.payload) {
        line += " IGNORED";
        Log(LogCategory::Radio, 3, "%s", line.CStr());
        return;
    }
    Log(LogCategory::Radio, 3, "%s", line.CStr());
    state.last = {frame, now};
    const int address = frame.source;
    const bool wants_confirmation = (frame.message_id & kWantsConfirmation) != 0;
    if (frame.port != kPortControl && wants_confirmation) Confirm(address, frame.message_id);

    const bool repeated = frame.message_id != 0 && frame.message_id == state.ids[address].last_received;
    if (!repeated) {
        if (frame.message_id != 0) state.ids[address].last_received = frame.message_id;
        if (frame.port == kPortControl) {
            ControlPacket(frame);
        } else {
            ClearScreenReply();
            const std::span<const uint8_t> payload(frame.payload);
            switch (frame.port & 0x0F) {
                case kPortLogin:
                    SendLoginReply(Word(payload, 0), payload.size() > 3 ? Word(payload, 2) : -1, address);
                    break;
                case kPortRequest:
                    Request(address, payload);
                    break;
                default:
                    break;
            }
            if (!ScreenReply().text.empty()) SendTextReply(address, ScreenReply().text);
            ClearScreenReply();
        }
    }
    if (frame.port == kPortControl && wants_confirmation) Confirm(address, frame.message_id);
}
