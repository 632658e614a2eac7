#pragma once
// The employee request codes: short numbers 1..91 by which an employee identifies himself on a
// radio hand-held (table comempcode).
#include <array>

inline constexpr int kRequestSlots = 91;

// The employee of each slot (index 0 unused); 0 for an empty slot.
using RequestCodeSlots = std::array<int, kRequestSlots + 1>;
RequestCodeSlots ReadRequestCodes();
// Rewrites all 91 slots in one edit of the table.
void WriteRequestCodes(const RequestCodeSlots& slots);

// The "Employee Request Codes" window: an employee is assigned to a slot or a slot emptied; OK
// writes the slots.
void EditRequestCodes();
