#pragma once
// The request ('P') of a radio hand-held: the items it keyed are registered on the table, and the
// hand-held gets its answer as two 16-character lines.
#include <cstdint>
#include <functional>
#include <span>

#include "sales/pricing/prices.h"

class Mesa;

// A hand-held's command as the radio dispatcher hands it over.
struct RadioCommand {
    char type = 0;     // the command letter: 'A', 'C', 'D', 'E', 'G', 'P', 'S', 'T'
    int terminal = 0;  // the hand-held's number, whose origin the lines carry; 0 for a hand-held by address
    int handheld = 0;  // the hand-held's key: its number, or 10000 + its radio address
    int employee = 0;  // 0: the employee the hand-held is attached to
    int table = 0;     // the table number keyed
    int argument = 0;  // the command's argument word
    int persons = 0;   // the number of clients given, 0 for none
    int edit_pairs = 30;  // at most this many items fit the hand-held's table list
};

// Where a hand-held's answers go: tell shows a text of two 16-character lines (error: with the
// error signal); send_edit sends the table list of a query.
struct RadioReplies {
    std::function<void(const char* text, bool error)> tell;
    std::function<void(std::span<const uint8_t> bytes)> send_edit;
    void Tell(const char* text, bool error) const {
        if (tell) tell(text, error);
    }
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
