#pragma once
// UID codes: numbers printed on vouchers and meal tickets that a reader later scans and validates.
// A code packs a product, a store zone, a day-and-meal key, an extra field and a sequence number
// into a bit field as wide as its decimal digits allow, scrambles it with a key from the printing
// or reading settings and is written as a zero-padded decimal number. Sequence numbers come from
// the master terminal, which also remembers the codes used or reserved (message 67).
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "foundation/text/string.h"

// The six base-36 characters of a format: digits of the printed code, day multiplier and the widths
// of the product, zone, key and extra fields; the sequence number takes the bits left.
struct UidFormat {
    int digits = 0;
    int total_bits = 0;  // bit length of 10^digits - 1, minus 1: every value fits in the digits
    int day_multiplier = 0;
    int product_bits = 0;
    int zone_bits = 0;
    int key_bits = 0;
    int extra_bits = 0;
    int sequence_bits = 0;

    // nullopt for another length, a character outside the 36 digits, or widths that leave no
    // product value, no key value or a negative sequence width.
    static std::optional<UidFormat> Parse(std::string_view text);
};

// A decoded code, in the order of the message's words.
struct UidFields {
    int32_t key = 0;  // day and meal
    int32_t product = 0;
    int32_t zone = 0;
    int32_t sequence = 0;
    int32_t extra = 0;

    friend bool operator==(const UidFields&, const UidFields&) = default;
};

// The results of a reading; the numbers travel in message 67.
enum class UidResult : int32_t {
    Valid = 0,
    Malformed = 1,  // or failed on every count
    WrongZone = 2,
    UnknownProduct = 3,
    OutOfDays = 5,
    AlreadyUsed = 6,
    ReservedElsewhere = 7,
    BitmapError = 8,
};

// Requests to the master, combined as bits (16 alone).
enum UidAction : int32_t {
    kUidCheck = 1,
    kUidMarkUsed = 2,
    kUidReserve = 4,
    kUidRelease = 8,
    kUidAllocate = 16,
};

struct UidReaderSettings {
    uint64_t scramble_key = 0;
    String format;
    int validity_days = 0;
    bool check_zone = false;
    bool check_product = false;
};

// The day-and-meal key of a business day (0 for none) and meal (-1 for none).
int32_t UidDayKey(const UidFormat& format, int business_day, int meal);

// The keyed, invertible scramble of a value of width bits (the format's total bits).
uint64_t ScrambleUid(uint64_t value, int width, uint64_t key);
uint64_t UnscrambleUid(uint64_t value, int width, uint64_t key);

// The value packed and the fields taken back, product as printed (already mapped).
uint64_t PackUid(const UidFormat& format, const UidFields& fields);
UidFields UnpackUid(const UidFormat& format, uint64_t value);

// The printed code: a sequence number from the master for the day's key, packed and scrambled.
// nullopt for an invalid format.
std::optional<String> MakeUidCode(std::string_view format_text, int business_day, int meal, int store_zone,
                                  int product, int extra, uint64_t scramble_key);
// Validates a scanned code and, for a valid one with actions, has the master check, mark, reserve
// or release it.
[[nodiscard]] UidResult ReadUidCode(int actions, std::string_view code, const UidReaderSettings& settings,
                                    UidFields* fields = nullptr);

// The products that a code may name: those of the current meal with their order numbers. Connected
// by the module that knows the meals; without it no product code is recognised.
struct UidMealProduct {
    int code;
    int order_number;
};
void SetUidMealProducts(std::function<std::vector<UidMealProduct>(int meal)> products);

// The handler of message 67 on every terminal (always handled).
void RegisterUidHandler();
// Forgets reservations and waits (tests of a fresh program).
void ResetUidState();
