#include "data/tables/db_record.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <new>

#include "foundation/core/memory.h"

namespace {

constexpr size_t kSlotAlignment = 8;
// Under the address sanitizer every record is a heap block of its own, so that a record used after
// its last reference is caught.
#if defined(__SANITIZE_ADDRESS__)
constexpr size_t kMaxPooledSlot = 0;
#else
constexpr size_t kMaxPooledSlot = sizeof(DbRecord) + DbRecord::kMaxPooledSize;
#endif
constexpr size_t kSizeClasses = (sizeof(DbRecord) + DbRecord::kMaxPooledSize) / kSlotAlignment + 1;
// A class's first block holds kFirstBlockSlots slots and each further one twice as many as the one
// before, up to kMaxBlockBytes, so that a size with a handful of records costs about their own bytes
// while a size with a day of records is carved from large blocks.
constexpr size_t kFirstBlockSlots = 8;
constexpr size_t kMaxBlockBytes = 64 * 1024;

size_t SlotSize(int record_size) {
    return sizeof(DbRecord) +
           (static_cast<size_t>(record_size) + kSlotAlignment - 1) / kSlotAlignment * kSlotAlignment;
}

// The slots of one size: the freed ones, linked through their first bytes, and the rest of the
// newest block, handed out in address order so that its untouched pages stay unused. Blocks live as
// long as the program; a freed slot serves the next record of its size.
struct SizeClass {
    struct FreeSlot {
        FreeSlot* next;
    };
    FreeSlot* free = nullptr;
    std::byte* next = nullptr;
    std::byte* end = nullptr;
    size_t block_slots = kFirstBlockSlots;
};

// Never destroyed: records of static tables may be freed after every other static object.
std::array<SizeClass, kSizeClasses>& SizeClasses() {
    static auto* classes = new std::array<SizeClass, kSizeClasses>();
    return *classes;
}

void* TakeSlot(size_t slot) {
    SizeClass& size_class = SizeClasses()[slot / kSlotAlignment];
    if (SizeClass::FreeSlot* freed = size_class.free) {
        size_class.free = freed->next;
        return freed;
    }
    if (size_class.next == size_class.end) {
        const size_t bytes = size_class.block_slots * slot;
        size_class.next = static_cast<std::byte*>(XMalloc(bytes));
        size_class.end = size_class.next + bytes;
        size_class.block_slots =
            std::min(size_class.block_slots * 2, std::max<size_t>(1, kMaxBlockBytes / slot));
    }
    void* taken = size_class.next;
    size_class.next += slot;
    return taken;
}

void GiveSlot(void* block, size_t slot) {
    SizeClass& size_class = SizeClasses()[slot / kSlotAlignment];
    auto* freed = static_cast<SizeClass::FreeSlot*>(block);
    freed->next = size_class.free;
    size_class.free = freed;
}

}  // namespace

DbRecord* DbRecord::Create(const void* bytes, int size) {
    if (size < 0 || size > kMaxSize) CriticalError("Record size out of range");
    const size_t slot = SlotSize(size);
    void* block = slot <= kMaxPooledSlot ? TakeSlot(slot) : XMalloc(slot);
    DbRecord* record = new (block) DbRecord(size);
    if (bytes) {
        std::memcpy(record->Bytes(), bytes, size);
    } else {
        std::memset(record->Bytes(), 0, size);
    }
    return record;
}

void DbRecord::WriteHeader(uint8_t out[4]) const noexcept {
    const uint16_t count = references_ > 0xFFFF ? 0xFFFF : static_cast<uint16_t>(references_);
    std::memcpy(out, &count, 2);
    out[2] = Flags();
    out[3] = 0;
}

void DbRecord::DropReference() noexcept {
    if (--references_ != 0) return;
    const size_t slot = SlotSize(Size());
    this->~DbRecord();
    if (slot <= kMaxPooledSlot) {
        GiveSlot(this, slot);
    } else {
        XFreePtr(this);
    }
}
