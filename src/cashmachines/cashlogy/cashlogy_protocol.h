#pragma once
// The Cashlogy recycler's '#'-field protocol: the texts of its sixteen commands, when a reply held
// in the buffer is whole, how it is classified, and how the fields of each reply read. Everything
// here is pure text work; the driver (cashlogy_driver.h) decides what is sent when.
#include <cstdint>
#include <string_view>
#include <vector>

#include "cashmachines/base/denominations.h"
#include "foundation/text/string.h"

enum class CashlogyCommand : int32_t {
    None = 0,
    Startup = 1,
    StartAcceptance = 2,
    SeeAmount = 3,
    StopAcceptance = 4,
    Dispense = 5,
    Close = 6,
    Cancel = 7,
    AddChange = 8,
    CompleteEmptying = 9,
    Maintenance = 10,
    Reset = 11,
    AmountAllValues = 12,
    DispenseByDenomination = 13,
    EmptyStacker = 14,
    Error = 15,
    ErrorDetails = 16,
};

enum class CashlogyStatus : int32_t { None = 0, Ok = 1, Error = 2, Busy = 3 };

// The values a command text carries.
struct CashlogyArguments {
    int32_t target = 0;         // DISPENSE, cents
    int32_t reset_counter = 0;  // MAINTENANCE: 0 reads the counter, 1 resets it
    String denominations;       // DISPENSE_BY_DENOMINATION
    int32_t error_code = 0;     // ERROR_DETAILS
};

String CashlogyCommandText(CashlogyCommand command, const CashlogyArguments& arguments);
const char* CashlogyCommandName(CashlogyCommand command);
// "Ret: OK" and the others.
const char* CashlogyStatusLogText(CashlogyStatus status);

// What a buffer holds after a byte was added.
struct CashlogyReplyCheck {
    bool whole = false;                            // decode it now
    CashlogyStatus status = CashlogyStatus::None;  // None: not a reply; drop the bytes
    bool low_level = false;                        // "#WR:LEVEL#"
};
// A reply is whole once its status word is closed and, for an OK reply, every field the command
// answers with has arrived, so that a reply read in pieces means what it means in one read.
CashlogyReplyCheck CheckCashlogyReply(std::string_view buffer, CashlogyCommand last, int32_t reset_counter);
// The number of fields an OK reply to the command carries.
int CashlogyReplyFields(CashlogyCommand command, int32_t reset_counter);

// The reply from its second '#' on ("#0#1500#" gives "#1500#").
std::string_view CashlogyReplyBody(std::string_view reply);
// The body with every '#' removed, read as a base-10 integer (0 when it does not parse).
int32_t CashlogyBodyNumber(std::string_view body);
// The first field of the body.
int32_t CashlogyFirstField(std::string_view body);

// AMOUNT_ALL_VALUES: the dispensable section, the stackers' section, or both added by position.
enum class CashlogyInventoryMode : int32_t { None = 0, Total = 1, Dispensable = 2, Cassette = 3 };
// Appends the items of the sections the mode selects; a value of 2.00 or less is a coin.
void ReadCashlogyInventory(std::string_view body, CashlogyInventoryMode mode, DenominationList& into);
// DISPENSE_BY_DENOMINATION: the cents of the pieces the reply lists.
int32_t CashlogyDispensedByDenomination(std::string_view body);
// ERROR: the codes listed, or nothing when the body is empty.
std::vector<String> CashlogyErrorCodes(std::string_view body);

struct CashlogyErrorDetails {
    int32_t code = 0;
    int32_t level = 0;
    String field3;
    String message;
    String additional;
    String video;
};
// ERROR_DETAILS: fields 0 to 5 split at '|'; missing fields keep what details held.
void ReadCashlogyErrorDetails(std::string_view body, CashlogyErrorDetails& details);

// The help-video member path of a video name ("videos\63 Stacker Collect.avi" gives
// "files/cashlogy_videos.otar@63_Stacker_Collect.mq").
String CashlogyVideoFile(std::string_view video_name);
inline constexpr const char* kCashlogyVideoArchive = "files\\cashlogy_videos.otar";
