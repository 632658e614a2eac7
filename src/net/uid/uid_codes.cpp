/*
 * Makes and reads decimal codes that carry a product, zone, day key, extra value and sequence
 * number as scrambled bit fields. A format text fixes the field widths; making packs, scrambles
 * and prints the number, and reading undoes these steps before checking zone, product and day.
 * Sequence numbers, reservations and used marks belong to the master terminal, reached through one
 * message layout that serves as both request and reply. A caller blocks in AskMaster until
 * OnUidMessage fills its wait, so the handler must be registered before anything asks the master.
 */
#include "net/uid/uid_codes.h"

#include <algorithm>
#include <array>
#include <bit>
#include <deque>

#include "data/catalogue/product_records.h"
#include "data/params/parameters.h"
#include "data/site/business_day.h"
#include "data/site/site_lookups.h"
#include "data/tables/table.h"
#include "foundation/core/byte_reader.h"
#include "foundation/core/byte_writer.h"
#include "foundation/files/file_stream.h"
#include "foundation/format/numbers.h"
#include "foundation/log/log.h"
#include "foundation/scheduler/scheduler.h"
#include "foundation/settings/terminal_identity.h"
#include "net/messages/net_message.h"

namespace {

// Nine 32-bit values: the message code, request, action, result and five fields.
constexpr size_t kMessageSize = 36;
constexpr int kMaxDigits = 19;     // 10^19 - 1 still fits in 64 bits
constexpr int kMaxFieldBits = 31;  // every field is a 32-bit value
constexpr int kWindowStep = 6;     // windows start every 6 bits
constexpr int kWindowRounds = 4;   // each bit is substituted about this many times
constexpr int kBitmapPage = 4096;

int Base36(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
    if (c >= 'a' && c <= 'z') return c - 'a' + 10;
    return -1;
}

// A 64-bit shift would be undefined, hence the separate case; 0 bits give an empty mask.
uint64_t Mask(int bits) { return bits >= 64 ? ~uint64_t{0} : (uint64_t{1} << bits) - 1; }

// ---- Scramble ----

// A permutation of the window values, from the key: a running index over the table advanced by the
// table entry and 8 bits of the key taken at a step of 3 bits.
struct Substitution {
    // The window width, at most 8 so that entries fit in a byte; only the first 2^bits entries of
    // each array are used.
    int bits;
    std::array<uint8_t, 256> forward{};
    std::array<uint8_t, 256> inverse{};
};

// The table starts as the identity and changes only by swaps, so it stays a permutation for any
// key and the inverse is complete. Making and reading must build the same table: a change to the
// rounds or the key step leaves codes already issued unreadable.
Substitution BuildSubstitution(uint64_t key, int bits) {
    Substitution table{bits};
    int size = 1 << bits;
    for (int i = 0; i < size; ++i) table.forward[i] = static_cast<uint8_t>(i);
    int index = 0;
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < size; ++i) {
            // The rotation counts on across rounds: with 8-bit windows, i = 5 in round 1 rotates
            // by 3 * 261 % 64 = 15.
            int key_byte = static_cast<int>(std::rotr(key, (3 * (i + round * size)) % 64) & 0xFF);
            index = (index + table.forward[i] + key_byte) % size;
            std::swap(table.forward[i], table.forward[index]);
        }
    }
    for (int i = 0; i < size; ++i) table.inverse[table.forward[i]] = static_cast<uint8_t>(i);
    return table;
}

// Windows of table.bits bits, starting every 6 bits and wrapping around the width.
uint64_t SubstituteWindow(uint64_t value, int width, int start, const std::array<uint8_t, 256>& table,
                          int bits) {
    int window = 0;
    // With width 39 and start 36, an 8-bit window covers bits 36 to 38 and then 0 to 4. The
    // callers keep bits at or below width, so no position occurs twice in a window.
    for (int b = 0; b < bits; ++b) window |= static_cast<int>((value >> ((start + b) % width)) & 1) << b;
    int replaced = table[window];
    for (int b = 0; b < bits; ++b) {
        int position = (start + b) % width;
        value =
            (value & ~(uint64_t{1} << position)) | (static_cast<uint64_t>((replaced >> b) & 1) << position);
    }
    return value;
}

// Width 39 needs 7 starts per round, so 28 windows. The start wraps by the width, not by the
// round: window 7 begins at 42 % 39 = 3, which shifts the window edges in later rounds.
int WindowCount(int width) { return kWindowRounds * ((width + kWindowStep - 1) / kWindowStep); }

// ---- Message 67 ----

struct UidMessage {
    int32_t request = 0;
    int32_t action = 0;
    int32_t result = 0;
    UidFields fields;

    String Encode() const {
        String out;
        ByteWriter writer(out);
        writer.I32(static_cast<int32_t>(NetCode::UidRequest));
        writer.I32(request);
        writer.I32(action);
        writer.I32(result);
        writer.I32(fields.key);
        writer.I32(fields.product);
        writer.I32(fields.zone);
        writer.I32(fields.sequence);
        writer.I32(fields.extra);
        return out;
    }
    static std::optional<UidMessage> Decode(std::span<const uint8_t> payload) {
        ByteReader reader(payload.data(), payload.size());
        if (!reader.Has(kMessageSize)) return std::nullopt;
        reader.Skip(4);
        UidMessage message;
        message.request = reader.I32();
        message.action = reader.I32();
        message.result = reader.I32();
        // Braced initialisers are evaluated left to right, so the reads follow the order in which
        // Encode writes the fields.
        message.fields = {reader.I32(), reader.I32(), reader.I32(), reader.I32(), reader.I32()};
        return message;
    }
};

// Lives on the stack of the waiting AskMaster call. Waits holds a bare pointer to it, which must
// be erased before that call returns.
struct UidWait {
    bool done = false;
    UidMessage reply;
};

std::deque<UidWait*>& Waits() {
    static std::deque<UidWait*> waits;
    return waits;
}

// Sends the request to the master and waits (restricted passes, no time limit) for its own reply.
UidMessage AskMaster(const UidMessage& request) {
    UidWait wait;
    Waits().push_back(&wait);
    String bytes = request.Encode();
    NetworkSendMessage(kToMaster, std::span(reinterpret_cast<const uint8_t*>(bytes.Data()), kMessageSize));
    while (!wait.done) RunScheduler(-1, true, Restriction::Restricted, "UID process");
    std::erase(Waits(), &wait);
    return wait.reply;
}

// Empty until SetUidMealProducts is called; without a list, a product check fails for every
// non-zero product field.
std::function<std::vector<UidMealProduct>(int)>& MealProducts() {
    static std::function<std::vector<UidMealProduct>(int)> products;
    return products;
}

// Folds a product number into 1..2^bits - 2, keeping it clear of 0 and of the all-ones marker.
// With 4 bits the range is 14: product 14 stays 14 and 15 becomes 1, so different products can
// share a value. Product 0 stays 0, which the reader takes as no product to check.
int32_t MapProduct(const UidFormat& format, int product) {
    int64_t range = (int64_t{1} << format.product_bits) - 2;
    return static_cast<int32_t>(((product - 1) % range) + 1);
}

// ---- Master ----

std::vector<UidFields>& Reserved() {
    static std::vector<UidFields> reserved;
    return reserved;
}

// Advances the stored counter of this day key and returns the new value. The record is written and
// the table saved before the number goes out.
int32_t Allocate(int32_t key) {
    Table* table = Table::Lookup(UidCountRecord::kTableName);
    if (!table) {
        Log(LogCategory::Net, 1, "uidcount is not open");
        return 0;
    }
    UidCountRecord record{};
    record.date_meal = key;
    if (auto stored = table->Get<UidCountRecord>({key})) record = *stored;
    ++record.counter;
    (void)table->Put(&record, true);
    (void)table->Save();
    return record.counter;
}

// The used-code bitmap of the code's key and extra field: bit n of sequence number n.
class UsedBitmap {
  public:
    // Loads just the page that holds the sequence number's bit. Number 40000 is byte 5000, so page
    // offset 4096, byte 904 in the page, bit 0. A file that ends before the page leaves it all
    // zero, which reads as unused. A negative number or a failed read leaves the bitmap not open,
    // and callers must test IsOpen first.
    explicit UsedBitmap(const UidFields& fields)
        : stream_(String::Format("temp\\uid%05d.%03d", fields.key, fields.extra).CStr(), FileMode::ReadWrite,
                  3),
          sequence_(fields.sequence) {
        if (!stream_.IsOpen() || sequence_ < 0) return;
        page_offset_ = int64_t{sequence_} / 8 / kBitmapPage * kBitmapPage;
        if (stream_.Size() > page_offset_ && stream_.Seek(page_offset_)) {
            if (stream_.Read(page_.data(), kBitmapPage) < 0) return;
        }
        ok_ = true;
    }
    bool IsOpen() const { return ok_; }
    bool IsSet() const { return (ByteOfSequence() >> (sequence_ % 8)) & 1; }
    bool Set() {
        page_[static_cast<size_t>(sequence_ / 8 % kBitmapPage)] |= static_cast<uint8_t>(1 << (sequence_ % 8));
        // Rewrites the whole page, so the neighbouring bits depend on the constructor having read
        // them.
        return stream_.Seek(page_offset_) && stream_.Write(page_.data(), kBitmapPage) == kBitmapPage &&
               stream_.Commit();
    }

  private:
    uint8_t ByteOfSequence() const { return page_[static_cast<size_t>(sequence_ / 8 % kBitmapPage)]; }

    FileStream stream_;
    int32_t sequence_;
    int64_t page_offset_ = 0;
    std::array<uint8_t, kBitmapPage> page_{};
    bool ok_ = false;
};

// Reservations are looked up first, so a reserved code is reported as such without its bitmap file
// being opened.
UidResult Check(const UidFields& fields) {
    if (std::find(Reserved().begin(), Reserved().end(), fields) != Reserved().end())
        return UidResult::ReservedElsewhere;
    UsedBitmap bitmap(fields);
    if (!bitmap.IsOpen()) return UidResult::BitmapError;
    return bitmap.IsSet() ? UidResult::AlreadyUsed : UidResult::Valid;
}

// Tests the bit before setting it, so a second use of the same number is refused. The caller gets
// Valid only once the page has been written and committed.
UidResult MarkUsed(const UidFields& fields) {
    UsedBitmap bitmap(fields);
    if (!bitmap.IsOpen()) return UidResult::BitmapError;
    if (bitmap.IsSet()) return UidResult::AlreadyUsed;
    return bitmap.Set() ? UidResult::Valid : UidResult::BitmapError;
}

// Reservations live in memory alone and match on equal fields. A repeated request for the same
// fields is refused, whoever made the first one.
UidResult Reserve(const UidFields& fields) {
    if (std::find(Reserved().begin(), Reserved().end(), fields) != Reserved().end())
        return UidResult::ReservedElsewhere;
    Reserved().push_back(fields);
    return UidResult::Valid;
}

// Releasing fields that were not reserved is also Valid, so a release can be repeated.
UidResult Release(const UidFields& fields) {
    std::erase(Reserved(), fields);
    return UidResult::Valid;
}

UidMessage Serve(UidMessage message) {
    // Zero marks the message as a reply; OnUidMessage at the receiving end tells the two
    // directions apart by this value.
    message.request = 0;
    // Allocation is compared as a whole value, while the other actions are flags that can be
    // combined in one request.
    if (message.action == kUidAllocate) {
        message.fields.sequence = Allocate(message.fields.key);
        message.result = 0;
        return message;
    }
    UidResult result = UidResult::Valid;
    if (message.action & kUidCheck) result = Check(message.fields);
    if (message.action & kUidMarkUsed) result = MarkUsed(message.fields);
    if (message.action & kUidReserve) result = Reserve(message.fields);
    if (message.action & kUidRelease) result = Release(message.fields);
    message.result = static_cast<int32_t>(result);
    return message;
}

void OnUidMessage() {
    std::optional<UidMessage> message = UidMessage::Decode(CurrentNetPayload());
    if (!message) return;
    if (message->request == 0) {
        // A reply: the master's alone, to the oldest waiting call.
        if (CurrentNetSource() != kToMaster) return;
        // Replies carry no identifier, so they are matched by order: the first wait not yet done
        // takes the reply. Finished waits may still be in the list until their calls resume and
        // erase them, hence the test of done.
        auto it = std::find_if(Waits().begin(), Waits().end(), [](UidWait* w) { return !w->done; });
        if (it == Waits().end()) return;
        (*it)->done = true;
        (*it)->reply = *message;
        return;
    }
    // Only the master answers requests, since the counters, bitmaps and reservations it consults
    // are its own.
    if (!ThisTerminal.IsMaster()) return;
    String reply = Serve(*message).Encode();
    NetworkSendMessage(CurrentNetSource(),
                       std::span(reinterpret_cast<const uint8_t*>(reply.Data()), kMessageSize));
}

}  // namespace

// Six base-36 characters: digit count, day multiplier, then the product, zone, key and extra
// widths; the sequence number gets the remaining bits. For "C46495" that is 12 digits and 39 bits
// in total, of which 6 + 4 + 9 + 5 = 24 are named, leaving 15 for the sequence.
std::optional<UidFormat> UidFormat::Parse(std::string_view text) {
    if (text.size() != 6) return std::nullopt;
    int c[6];
    for (int i = 0; i < 6; ++i) {
        c[i] = Base36(text[i]);
        if (c[i] < 0) return std::nullopt;
    }
    UidFormat format;
    format.digits = c[0];
    if (format.digits < 1 || format.digits > kMaxDigits) return std::nullopt;
    uint64_t largest = 1;
    for (int i = 0; i < format.digits; ++i) largest *= 10;
    // One bit less than the largest number needs, so that every value of that width fits the
    // digits: 12 digits need 40 bits and get 39. At 19 digits this gives 63, which also keeps the
    // value positive as a signed 64-bit number.
    format.total_bits = std::bit_width(largest - 1) - 1;
    format.day_multiplier = c[1];
    format.product_bits = c[2];
    format.zone_bits = c[3];
    format.key_bits = c[4];
    format.extra_bits = c[5];
    format.sequence_bits =
        format.total_bits - (format.product_bits + format.zone_bits + format.key_bits + format.extra_bits);
    // One product bit leaves no product value besides the marker, no key bits no key value.
    if (format.product_bits == 1 || format.key_bits == 0 || format.sequence_bits < 0) return std::nullopt;
    for (int bits :
         {format.product_bits, format.zone_bits, format.key_bits, format.extra_bits, format.sequence_bits})
        if (bits > kMaxFieldBits) return std::nullopt;
    return format;
}

// Gives a key in 1..2^key_bits - 1, with 0 kept for business day 0. With 9 key bits and multiplier
// 4, day 100 and meal 2 give (2 + 400 + 1) % 511 + 1 = 404. Meal -1 stands for the day without a
// meal and gives 401. Keys repeat once the sum passes the range.
int32_t UidDayKey(const UidFormat& format, int business_day, int meal) {
    if (business_day == 0) return 0;
    int64_t range = (int64_t{1} << format.key_bits) - 1;
    return static_cast<int32_t>((meal + int64_t{business_day} * format.day_multiplier + 1) % range + 1);
}

// Substitutes overlapping windows one after another, each working on the result of the one before,
// which spreads a changed bit across the number. The result stays within width bits.
uint64_t ScrambleUid(uint64_t value, int width, uint64_t key) {
    if (width <= 0) return value;
    value &= Mask(width);
    Substitution table = BuildSubstitution(key, std::min(width, 8));
    for (int k = 0; k < WindowCount(width); ++k)
        value = SubstituteWindow(value, width, k * kWindowStep % width, table.forward, table.bits);
    return value;
}

uint64_t UnscrambleUid(uint64_t value, int width, uint64_t key) {
    if (width <= 0) return value;
    value &= Mask(width);
    Substitution table = BuildSubstitution(key, std::min(width, 8));
    // The windows overlap, so they must be undone in exactly the reverse order with the inverse
    // table.
    for (int k = WindowCount(width) - 1; k >= 0; --k)
        value = SubstituteWindow(value, width, k * kWindowStep % width, table.inverse, table.bits);
    return value;
}

// From the top bits down: product, zone, key, extra, sequence. Each value is cut to its width, so
// an oversized one cannot spill into its neighbour. UnpackUid takes the fields from the low end in
// the opposite order, and the two must change together.
uint64_t PackUid(const UidFormat& format, const UidFields& fields) {
    uint64_t value = static_cast<uint64_t>(fields.product) & Mask(format.product_bits);
    value = value << format.zone_bits | (static_cast<uint64_t>(fields.zone) & Mask(format.zone_bits));
    value = value << format.key_bits | (static_cast<uint64_t>(fields.key) & Mask(format.key_bits));
    value = value << format.extra_bits | (static_cast<uint64_t>(fields.extra) & Mask(format.extra_bits));
    value =
        value << format.sequence_bits | (static_cast<uint64_t>(fields.sequence) & Mask(format.sequence_bits));
    return value;
}

UidFields UnpackUid(const UidFormat& format, uint64_t value) {
    UidFields fields;
    auto take = [&value](int bits) {
        auto field = static_cast<int32_t>(value & Mask(bits));
        value = bits >= 64 ? 0 : value >> bits;
        return field;
    };
    fields.sequence = take(format.sequence_bits);
    fields.extra = take(format.extra_bits);
    fields.key = take(format.key_bits);
    fields.zone = take(format.zone_bits);
    fields.product = take(format.product_bits);
    return fields;
}

// Blocks until the master has allocated a sequence number; nullopt comes only from a bad format
// text, before the master is asked.
std::optional<String> MakeUidCode(std::string_view format_text, int business_day, int meal, int store_zone,
                                  int product, int extra, uint64_t scramble_key) {
    std::optional<UidFormat> format = UidFormat::Parse(format_text);
    if (!format) return std::nullopt;
    UidMessage request;
    request.request = 1;
    request.action = kUidAllocate;
    request.fields.key = UidDayKey(*format, business_day, meal);
    UidMessage reply = AskMaster(request);

    UidFields fields;
    fields.product = MapProduct(*format, product);
    fields.zone = store_zone;
    fields.key = reply.fields.key;
    fields.extra = extra;
    fields.sequence = reply.fields.sequence;
    uint64_t value = ScrambleUid(PackUid(*format, fields), format->total_bits, scramble_key);
    // Leading zeros bring the number up to the fixed digit count.
    return FormatInt64Padded(static_cast<int64_t>(value), format->digits);
}

UidResult ReadUidCode(int actions, std::string_view code, const UidReaderSettings& settings, UidFields* out) {
    std::optional<UidFormat> format = UidFormat::Parse(settings.format.View());
    // Shorter codes are accepted, as missing leading zeros do not change the number. The length
    // limit also bounds it to 19 digits, so the sum below cannot overflow.
    if (!format || code.empty() || code.size() > static_cast<size_t>(format->digits))
        return UidResult::Malformed;
    uint64_t number = 0;
    for (char c : code) {
        if (c < '0' || c > '9') return UidResult::Malformed;
        number = number * 10 + static_cast<uint64_t>(c - '0');
    }
    // Some digit strings exceed the bit width: with 12 digits, anything from 2^39 = 549755813888
    // upwards was never produced by packing.
    if (number > Mask(format->total_bits)) return UidResult::Malformed;
    UidFields fields = UnpackUid(*format, UnscrambleUid(number, format->total_bits, settings.scramble_key));

    UidResult result = UidResult::Valid;
    bool zone_failed = false;
    bool product_failed = false;
    // The store zone is masked like the packed one, so zones that differ only above the field
    // width compare equal.
    if (settings.check_zone &&
        static_cast<uint64_t>(fields.zone) != (GetStoreZone() & Mask(format->zone_bits))) {
        zone_failed = true;
        result = UidResult::WrongZone;
    }
    int meal = GetCurrentMeal();
    if (settings.check_product) {
        if (static_cast<uint64_t>(fields.product) == Mask(format->product_bits)) {
            product_failed = true;
        } else if (fields.product != 0) {
            std::optional<int> found;
            if (MealProducts()) {
                for (const UidMealProduct& product : MealProducts()(meal))
                    if (MapProduct(*format, product.order_number) == fields.product) {
                        // From here on the field holds the product's code instead of its folded
                        // order number. The first match in the list wins when several products
                        // fold to the same value.
                        found = product.code;
                        break;
                    }
            }
            if (found)
                fields.product = *found;
            else
                product_failed = true;
        }
        if (product_failed) result = UidResult::UnknownProduct;
    }
    // Filled before the day check and the master's answer, so the caller also sees the fields of a
    // code refused by any check from zone onwards. Malformed codes rejected earlier leave it
    // untouched.
    if (out) *out = fields;

    int today = CurrentBusinessDay();
    bool day_matched = false;
    // A validity of 1 tries yesterday, today and tomorrow, each with the key without a meal and
    // with the current meal's key.
    for (int day = today - settings.validity_days; day <= today + settings.validity_days && !day_matched;
         ++day)
        day_matched =
            fields.key == UidDayKey(*format, day, -1) || fields.key == UidDayKey(*format, day, meal);
    // A wrong day outranks a wrong zone or product; when all three fail, the number is treated as
    // no code of this format at all.
    if (!day_matched) return zone_failed && product_failed ? UidResult::Malformed : UidResult::OutOfDays;
    // The master is asked only for a code that passed the local checks, and not at all without
    // actions.
    if (result != UidResult::Valid || actions == 0) return result;

    UidMessage request;
    request.request = 1;
    request.action = actions;
    request.fields = fields;
    return static_cast<UidResult>(AskMaster(request).result);
}

void SetUidMealProducts(std::function<std::vector<UidMealProduct>(int meal)> products) {
    MealProducts() = std::move(products);
}

// Needed on asking terminals as well as on the master: the same handler takes the replies, and
// nothing else ends the wait in AskMaster.
void RegisterUidHandler() { RegisterNetHandler(NetCode::UidRequest, true, OnUidMessage); }

void ResetUidState() {
    Reserved().clear();
    Waits().clear();
}
