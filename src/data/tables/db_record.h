#pragma once
// DbRecord: one stored record, shared by every record set and file line slot that holds it and
// freed with its last reference (RecordRef). A record held more than once is never changed in
// place: the table copies it first (see Table). The block is an 8-byte header (reference count,
// size, flags) followed by the record bytes, which start 8-aligned; journal entries carry a 4-byte
// header of their own (WriteHeader). A day's tables hold tens of thousands of records of a few
// sizes, so records up to kMaxPooledSize bytes are carved from blocks shared by records of one size,
// without a heap block's own header and rounding each.
#include <cstdint>
#include <cstring>
#include <utility>

class DbRecord {
  public:
    // Bits of the flag byte, which journal entries carry as they are.
    static constexpr uint8_t kChanged = 1;  // changed since the last save
    static constexpr uint8_t kErased = 2;   // inside a journal entry only: the record was erased
    static constexpr int kMaxSize = (1 << 24) - 1;
    static constexpr int kMaxPooledSize = 1024;

    // A new record of size bytes (at most kMaxSize) with one reference and no flags, copied from
    // bytes (zero-filled when bytes is null).
    static DbRecord* Create(const void* bytes, int size);
    DbRecord(const DbRecord&) = delete;
    DbRecord& operator=(const DbRecord&) = delete;

    uint8_t* Bytes() noexcept { return reinterpret_cast<uint8_t*>(this + 1); }
    const uint8_t* Bytes() const noexcept { return reinterpret_cast<const uint8_t*>(this + 1); }
    int Size() const noexcept { return static_cast<int>(size_); }

    uint8_t Flags() const noexcept { return static_cast<uint8_t>(flags_); }
    bool IsChanged() const noexcept { return (flags_ & kChanged) != 0; }
    void SetChanged(bool changed) noexcept { flags_ = changed ? (flags_ | kChanged) : (flags_ & ~kChanged); }
    void SetFlags(uint8_t flags) noexcept { flags_ = flags; }
    // The 4 header bytes as journal entries carry them: the reference count (saturated at 65535),
    // the flags, a zero byte.
    void WriteHeader(uint8_t out[4]) const noexcept;

    uint32_t References() const noexcept { return references_; }
    bool IsShared() const noexcept { return references_ > 1; }
    void AddReference() noexcept { ++references_; }
    // Drops one reference and frees the record with the last one.
    void DropReference() noexcept;

  private:
    DbRecord(int size) noexcept : size_(static_cast<uint32_t>(size)) {}
    ~DbRecord() = default;

    // The count is wider than the journal header's 16 bits, so that a record held by many copies of
    // a table can never be freed while still held.
    uint32_t references_ = 1;
    uint32_t size_ : 24;
    uint32_t flags_ : 8 = 0;
};
static_assert(sizeof(DbRecord) == 8);

// An owning reference to a DbRecord; null or one reference held.
class RecordRef {
  public:
    RecordRef() noexcept = default;
    // Takes over the reference of a record made by DbRecord::Create.
    static RecordRef Adopt(DbRecord* record) noexcept {
        RecordRef ref;
        ref.record_ = record;
        return ref;
    }
    // A new record, copied from bytes (zero-filled when bytes is null).
    static RecordRef Make(const void* bytes, int size) { return Adopt(DbRecord::Create(bytes, size)); }
    // Adds a reference to record (which may be null).
    explicit RecordRef(DbRecord* record) noexcept : record_(record) {
        if (record_) record_->AddReference();
    }
    RecordRef(const RecordRef& other) noexcept : RecordRef(other.record_) {}
    RecordRef(RecordRef&& other) noexcept : record_(std::exchange(other.record_, nullptr)) {}
    RecordRef& operator=(RecordRef other) noexcept {
        std::swap(record_, other.record_);
        return *this;
    }
    ~RecordRef() {
        if (record_) record_->DropReference();
    }

    DbRecord* Get() const noexcept { return record_; }
    DbRecord* operator->() const noexcept { return record_; }
    DbRecord& operator*() const noexcept { return *record_; }
    explicit operator bool() const noexcept { return record_ != nullptr; }
    const uint8_t* Bytes() const noexcept { return record_ ? record_->Bytes() : nullptr; }

  private:
    DbRecord* record_ = nullptr;
};
