/*
 * Turns frames from second-generation hand-helds into logins and employee requests, and builds the
 * packets that answer them. The transport calls OnFrame for a received frame; a login goes to
 * SendLoginReply, which checks the password and writes the logins array, and a request goes to
 * Request, which reads that array and runs a row of the operation table. Replies are queued with
 * SendRadioPacket rather than sent directly. StartRadioSession must run first, because the table
 * and the clocked-in query are empty until then.
 */
#include "devices/radio/radio_session.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "data/access/access_checks.h"
#include "data/access/password_scramble.h"
#include "data/catalogue/employee_records.h"
#include "data/tables/table.h"
#include "devices/radio/radio_requests.h"
#include "foundation/codepage/code_pages.h"
#include "foundation/text/string.h"

namespace {

constexpr int kAddresses = 256;
// A password word with this value is treated like no password at all, so it cannot open an account
// that has one.
constexpr int kNoPassword = 0xFFFF;
constexpr int kLoginBytes = 12;
constexpr int kTextLine = 16;
// Each 16-character line travels in a 20-byte field padded with zeros.
constexpr int kTextField = 20;
constexpr size_t kUnansweredZeros = 8;

using LoginBytes = std::array<uint8_t, kLoginBytes>;

// The session's state, for the life of the program.
struct SessionState {
    std::array<int, kAddresses> logins{};  // the employee logged in per address
    RadioClockedInQuery clocked_in;
    std::vector<RadioOperation> operations;
};

SessionState& State() {
    static SessionState state;
    return state;
}

// With no query connected nobody counts as clocked in.
bool ClockedIn(int employee) { return State().clocked_in && State().clocked_in(employee); }

// The 12 permission bytes of a known employee.
LoginBytes PermissionBytes(const EmployeeRecord& employee) {
    LoginBytes bytes{};
    // True when the employee's category is allowed at least one of the listed operations.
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
    // Comes after the sets above because it takes rights away again: a clocked-in employee loses
    // bit 0 of byte 2, anyone else loses bit 1 of byte 2 and bit 0 of byte 1.
    if (ClockedIn(employee.code)) {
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
    // Operation 514 alone is not enough for this bit. A category with 514 but without 521 had it
    // set above and loses it here, while bits 2 and 3 of byte 2 stay on.
    if (!may({521})) set(5, 1, false);
    return bytes;
}

// A missing employee table gives the same result as an unknown code, so logins and requests are
// then turned down.
std::optional<EmployeeRecord> FindEmployee(int code) {
    const Table* employees = Table::Lookup(EmployeeRecord::kTableName);
    return employees ? employees->GetByCode<EmployeeRecord>(code) : std::nullopt;
}

// The payload is 14 bytes: the employee word, low byte first, then the 12 login bytes.
void SendLoginBytes(int employee, int address, const LoginBytes& bytes) {
    std::vector<uint8_t> payload;
    PutRadioWord(payload, employee);
    payload.insert(payload.end(), bytes.begin(), bytes.end());
    SendRadioPacket({RadioPacketKind::Data, static_cast<uint8_t>(address), kPortLogin, std::move(payload)});
}

// A hand-held whose address has no login is told to log in.
void AskForLogin(int employee, int address) { SendLoginBytes(employee, address, {}); }

// Whether the request carries the name its row asks for besides the login; the name it carries.
bool CarriesName(const RadioOperation& operation, const RadioSessionRequest& request, int& named) {
    switch (operation.identity) {
        case RadioIdentity::Login:
            return true;
        case RadioIdentity::EmployeeWord:
            // A payload too short to hold the word reads as 0, which cannot equal the logged-in
            // employee, so it counts as a wrong name.
            named = RadioWord(request.payload, 3);
            return named == request.employee;
        case RadioIdentity::ArgumentIfGiven:
            named = request.Argument();
            // A payload of just the code passes. With three bytes the argument is incomplete and
            // reads as 0, so the request is refused.
            return request.payload.size() <= 2 || named == request.employee;
    }
    return true;
}

// The employee is looked up again for each request, so one removed from the table is no longer
// served even though the address still holds the login.
void Request(int address, std::span<const uint8_t> payload) {
    const RadioSessionRequest request{address, State().logins[address], RadioWord(payload, 0), payload};
    // Requests are served only for the employee logged in at this address.
    if (request.employee == 0 || !FindEmployee(request.employee))
        return AskForLogin(RadioWord(payload, 3), address);
    // The first row that serves the code decides: if its name check fails, later rows are not
    // tried. Each row needs both serves and run set, since they are called without a check.
    for (const RadioOperation& operation : State().operations) {
        if (!operation.serves(request.code)) continue;
        int named = 0;
        if (!CarriesName(operation, request, named)) return AskForLogin(named, address);
        return operation.run(request);
    }
    // Ten bytes in all: the request's code and eight zeros.
    std::vector<uint8_t> reply;
    PutRadioWord(reply, request.code);
    reply.insert(reply.end(), kUnansweredZeros, 0);
    SendRadioCommandReply(address, std::move(reply));
}

// A frame from the link: a login or a request, whose text answer goes back after it.
void OnFrame(int address, uint8_t port, std::span<const uint8_t> payload) {
    // Text left over from earlier work must not go out as the answer to this frame.
    ClearScreenReply();
    // Only the low four bits of the port choose the branch.
    switch (port & 0x0F) {
        case kPortLogin:
            // The password is the second word, so it counts as given only when the payload has at
            // least four bytes.
            SendLoginReply(RadioWord(payload, 0), payload.size() > 3 ? RadioWord(payload, 2) : -1, address);
            break;
        case kPortRequest:
            Request(address, payload);
            break;
        default:
            break;
    }
    // Sent last, so the text is queued behind the replies the operation itself queued.
    if (!ScreenReply().text.empty()) SendRadioTextReply(address, ScreenReply().text);
    ClearScreenReply();
}

}  // namespace

// The state is filled before the transport starts, so the first frame already finds the table and
// the query.
void StartRadioSession(RadioClockedInQuery clocked_in, std::vector<RadioOperation> operations) {
    SessionState& state = State();
    state.logins = {};
    state.clocked_in = std::move(clocked_in);
    state.operations = std::move(operations);
    StartRadioTransport(OnFrame);
}

// The logins stay readable through LoggedInEmployee until the next start clears them.
void StopRadioSession() { StopRadioTransport(); }

void SendLoginReply(int employee, int password, int address) {
    SessionState& state = State();
    // Logging out first means that both early returns below leave the address without a login. The
    // address indexes the array unchecked, so it must be 0 to 255.
    state.logins[address] = 0;
    const auto record = FindEmployee(employee);
    if (!record) return SendLoginBytes(employee, address, {});
    // A stored value of 0 means no password, and then whatever the terminal sent is accepted.
    const int stored = UnscramblePassword(record->passwfo);
    // An employee who has a password must give it; a refusal carries no rights.
    if (stored != 0 && (password < 0 || password == kNoPassword || password != stored)) {
        LoginBytes refused{};
        refused[0] = 7;
        return SendLoginBytes(employee, address, refused);
    }
    state.logins[address] = employee;
    SendLoginBytes(employee, address, PermissionBytes(*record));
}

// Changes no login and checks none, so the caller must pass an employee who belongs to the
// address. An unknown employee gets no packet.
void RefreshRadioLogin(int employee, int address) {
    const auto record = FindEmployee(employee);
    if (record) SendLoginBytes(employee, address, PermissionBytes(*record));
}

int LoggedInEmployee(int address) {
    return address >= 0 && address < kAddresses ? State().logins[address] : 0;
}

void SendRadioCommandReply(int address, std::vector<uint8_t> payload) {
    SendRadioPacket(
        {RadioPacketKind::Data, static_cast<uint8_t>(address), kPortCommandReply, std::move(payload)});
}

// The payload is 42 bytes: 0x01, two 20-byte fields and a closing 0. "TABLE 12 IS CLOSED" (18
// characters) becomes "TABLE 12 IS CLOS" and "ED"; anything past 32 is dropped, and a short text
// leaves the second field all zeros.
void SendRadioTextReply(int address, std::string_view text) {
    std::vector<uint8_t> payload{0x01};
    for (const std::string_view line :
         {text.substr(0, std::min<size_t>(text.size(), kTextLine)),
          text.size() > kTextLine
              ? text.substr(kTextLine, std::min<size_t>(text.size() - kTextLine, kTextLine))
              : std::string_view()}) {
        const String latin = ToLatin9(line);
        std::array<uint8_t, kTextField> field{};
        // Copying at most 19 bytes into the zeroed field keeps its last byte 0, so the line is
        // always terminated.
        std::memcpy(field.data(), latin.CStr(),
                    std::min<size_t>(static_cast<size_t>(latin.Length()), kTextField - 1));
        payload.insert(payload.end(), field.begin(), field.end());
    }
    payload.push_back(0);
    SendRadioPacket(
        {RadioPacketKind::Data, static_cast<uint8_t>(address), kPortTextReply, std::move(payload)});
}
