#pragma once
// Who is logged in at each address of the second-generation radio hand-helds, and the requests
// they send. A hand-held logs in with its employee and password; its requests are served only for
// the employee logged in at its address, by the first row of the operation table whose code
// matches, and a code no row takes is answered with zeros. Text answers that an operation leaves
// in the screen reply go back as two-line text packets.
#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

#include "devices/radio/radio_transport.h"

// A request as an operation receives it: the radio address, the employee logged in there, the
// request's code (its first word) and the whole payload.
struct RadioSessionRequest {
    int address = 0;
    int employee = 0;
    int code = 0;
    std::span<const uint8_t> payload;

    // The word after the code: a table command's form, or the employee or number a request names.
    int Argument() const { return payload.size() > 2 ? RadioWord(payload, 2) : 0; }
};

// Whose name a request must carry besides the login: none, the employee word of a table command
// (bytes 3 and 4), or the argument when the request has one.
enum class RadioIdentity : uint8_t { Login = 0, EmployeeWord = 1, ArgumentIfGiven = 2 };

// One row of the operation table: the codes it serves, whose name they must carry, and the run.
struct RadioOperation {
    bool (*serves)(int code) = nullptr;
    RadioIdentity identity = RadioIdentity::Login;
    std::function<void(const RadioSessionRequest& request)> run;
};

// Whether an employee is clocked in, for the rights the login reply gives.
using RadioClockedInQuery = std::function<bool(int employee)>;

// Logs every address out, takes the operation table, and becomes the frame handler of the link.
void StartRadioSession(RadioClockedInQuery clocked_in, std::vector<RadioOperation> operations);
void StopRadioSession();

// The login reply: byte 0 is 3 for a known employee whose password matched (or who has none), 7
// when it did not (no permission bits), 0 for an unknown one. Only 3 logs the employee in at the
// address; anything else logs the address out. password < 0: none was given.
void SendLoginReply(int employee, int password, int address);

// The login reply with the rights of the employee already logged in (after a clock-in, say).
void RefreshRadioLogin(int employee, int address);

// The employee logged in at a radio address, 0 for none.
int LoggedInEmployee(int address);

// A command reply (port 0x44) and a text reply of two 16-character lines (port 0xEE).
void SendRadioCommandReply(int address, std::vector<uint8_t> payload);
void SendRadioTextReply(int address, std::string_view text);
