#include "data/tables/db_record.h"

#include <new>

#include "foundation/core/memory.h"

DbRecord* DbRecord::Create(const void* bytes, int size) {
    void* block = XMalloc(sizeof(DbRecord) + static_cast<size_t>(size));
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
    out[2] = flags_;
    out[3] = 0;
}

void DbRecord::DropReference() noexcept {
    if (--references_ != 0) return;
    this->~DbRecord();
    XFreePtr(this);
}
