#pragma once
// Sequence numbers of the site, handed out by the master terminal alone so that no number is used
// twice. Document counters live in the table "doccounter", keyed by counter kind and document
// series; a request may carry a document's signature record, which the master then numbers and signs
// in the same step, chaining it to the previous document of that counter. Named counters live in
// "files\data\counters.xml" and give tables the next value of a key.
//
// A caller waits without a time limit (running restricted scheduler passes) until its own reply has
// arrived, a loss of the link included: every call arms a wait record before the request leaves, and replies
// fill them in request order. The master answers another terminal only once the new value is on disk, and
// keeps its answers in request order; a transaction it has open delays them until it is committed.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>

#include "data/catalogue/document_records.h"
#include "foundation/text/string.h"

// Counter kinds that the program asks for by name; the others are in the table's description.
enum CounterKind : int {
    kProcessCounter = 0,
    kSessionCounter = 2,
    kFirstDailyCounter = 30,  // kinds from here on restart every day
};

inline constexpr const char* kNamedCountersPath = "files\\data\\counters.xml";
inline constexpr const char* kNamedCountersNewPath = "files\\data\\counters.xml~";
inline constexpr const char* kLegacyCountersPath = "files\\data\\orvttser.000";

// The master's answer. signature is the signed document's text ("" without a document record).
struct CounterReply {
    int kind = 0;
    String series;
    int32_t number = 0;
    String signature;
};

// The counter (kind, series) advanced by increment (0 only reads; kinds 0 and 2 still rise to the
// number of 8-second periods since 2000). With a document record the increment is 1 and the master
// signs the record numbered with the new value: the caller stores the signature as its hash.
CounterReply GetCounter(int kind, int increment, const DocSignRecord* record, std::string_view series);
// GetCounter in this terminal's default series; the number.
int32_t GetCounterNumber(int kind, int increment);
// GetCounter in the series of the mask for the employee, area and store.
CounterReply GetDocumentCounter(int kind, int increment, int employee, int area, int store);
// The named counter raised to at least minimum, then advanced by increment; the new value.
int32_t GetV2Counter(std::string_view name, int increment, int32_t minimum);

// Adds the rows of the counter messages to the handler table and connects the tables' counter
// service.
void RegisterCounterHandlers();

// Requests sent again after a loss of the link. Every request carries a number of its terminal's
// own (bytes 10-13 of a SERIAL_NUMBER_REQUEST, after the 128 bytes of a COUNTER_V2_REQUEST); the
// master keeps its last answers to each terminal and answers a number it knows with the answer it
// gave, so that a repeated request takes and signs no second number.
//
// Master: the link to the terminal was lost; answers that had gone whole to it go again on request.
void OnCounterLinkLost(int terminal);
// Master: the terminal connected afresh; its numbers start again.
void ForgetCounterAnswers(int terminal);
// Client: the master took the link back; the waiting calls whose requests had left ask again.
void RepeatCounterRequests();

// The master's document signer, connected by the documents module: sets number into the record of
// a document numbered by counter kind, builds its signed text with previous_hash ("" when the chain
// does not continue) and signs it. nullopt when it cannot be signed (the reply then carries no text
// and the chain stays).
using DocumentSigner = std::function<std::optional<String>(DocSignRecord& record, int kind, int32_t number,
                                                           std::string_view previous_hash)>;
void SetDocumentSigner(DocumentSigner signer);

// Master start-up.
//
// Reads the named counters: counters.xml, or its "~" copy when the main file has no counter (the
// copy then replaces it). An unreadable file counts as empty.
void LoadCounters();
// Erases the daily counters (kinds above 29) whose day is not today, in one edit.
void ClearDailyCounters();
// Takes the counters of the legacy file over once (kinds 0, 1, 2 ... in line order) for kinds the
// table does not have yet, then deletes the file.
void ImportLegacyCounters();

// The master's named counters in name order, and a fresh start (tests).
std::vector<std::pair<String, int32_t>> NamedCounters();
void ResetCounters();
// Replies to other terminals that wait for a commit.
size_t HeldCounterReplies();
