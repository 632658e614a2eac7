#pragma once
// The request ('P') of a radio hand-held: the items it keyed are registered on the table, and the
// hand-held gets its answer as two 16-character lines.
#include <functional>
#include <span>

#include "sales/pricing/prices.h"

class Mesa;

// A hand-held's command as the radio dispatcher hands it over.
struct RadioCommand {
    int terminal = 0;  // the hand-held, whose origin the registered lines carry
    int persons = 0;   // the number of clients given, 0 for none
};

enum class [[nodiscard]] RadioRequestResult : uint8_t{
    Done,        // the lock was taken; the answer (if any) was told
    Refused,     // refused before the lock (rights, blocked table, delivery, persons)
    TableInUse,  // another terminal holds the table
};

// Registers the keyed items on the table for the employee: checks the rights and the local's rules,
// takes the table's lock, turns the items into lines (half doses and radio conversion included) and
// registers them, closing the table at once when the local bills every hand-held request. tell
// receives each answer and whether it is an error. The lock is released before returning: after a
// sent close without writing, since the master's registration writes the table's image.
RadioRequestResult RadioRequest(Mesa& table, const RadioCommand& command, std::span<const RadioEntry> items,
                                int employee, const std::function<void(const char* text, bool error)>& tell);
