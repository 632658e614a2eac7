#pragma once
// Registering the lines entered on a table (Mesa::Register) and the answers that a radio hand-held
// gets for its requests.
#include "sales/lines/request_result.h"

// Refusals of Mesa::Register beyond those of adding lines.
inline constexpr RequestResult kRegisterOwnerClockedOut = RequestResult::TableInUse;  // 1
inline constexpr RequestResult kRegisterNotReusable = RequestResult::TableUsedToday;  // 2
inline constexpr RequestResult kRegisterDatesRefused = static_cast<RequestResult>(-1);

// The two 16-character lines a hand-held shows for a result of Mesa::Register (translated); null
// for a result without an answer of its own.
const char* RegisterRadioAnswer(RequestResult result);
