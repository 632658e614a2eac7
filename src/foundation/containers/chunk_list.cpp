#include "foundation/containers/chunk_list.h"

#include <cstring>

#include "foundation/core/byte_reader.h"

void ChunkList::Add(const void* bytes, int length) {
    if (!bytes || length < 0) length = 0;
    chunks_.emplace_back(bytes, length);
    total_ += length;
}

void ChunkList::AddShared(const String& chunk) {
    chunks_.push_back(chunk);
    total_ += chunk.Length();
}

const String* ChunkList::Chunk(int index) const noexcept {
    return index >= 0 && index < Count() ? &chunks_[index] : nullptr;
}

bool ChunkList::CopyOut(int index, void* buffer, int size) const {
    if (size <= 0) return Chunk(index) != nullptr;
    const String* chunk = Chunk(index);
    if (!chunk) {
        std::memset(buffer, 0, size);
        return false;
    }
    std::memcpy(buffer, chunk->Data(), chunk->Length() < size ? chunk->Length() : size);
    return true;
}

bool ChunkList::RemoveChunk(int index) {
    if (index < 0 || index >= Count()) return false;
    total_ -= chunks_[index].Length();
    chunks_.erase(chunks_.begin() + index);
    return true;
}

void ChunkList::Clear() noexcept {
    chunks_.clear();
    total_ = 0;
}

void ChunkList::TakeAll(ChunkList& from) {
    if (&from == this) return;
    for (String& chunk : from.chunks_) chunks_.push_back(std::move(chunk));
    total_ += from.total_;
    from.Clear();
}

void ChunkList::Reorder(const std::vector<int>& order) {
    std::vector<String> reordered;
    reordered.reserve(chunks_.size());
    for (int index : order) reordered.push_back(std::move(chunks_[index]));
    chunks_ = std::move(reordered);
}

namespace {

char* PutU32(char* out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out[i] = static_cast<char>(value >> (8 * i));
    return out + 4;
}

}  // namespace

String ChunkList::Serialize() const {
    String image;
    AppendSerialized(image);
    return image;
}

void ChunkList::AppendSerialized(String& out) const {
    const int start = out.Length();
    out.Resize(start + SerializedSize());
    char* at = PutU32(out.Buffer() + start, static_cast<uint32_t>(Count()));
    for (const String& chunk : chunks_) {
        at = PutU32(at, static_cast<uint32_t>(chunk.Length()));
        if (chunk.Length() > 0) std::memcpy(at, chunk.Data(), chunk.Length());
        at += chunk.Length();
    }
}

bool ChunkList::ReadChunks(ByteReader& reader) {
    uint32_t count = reader.U32();
    if (reader.Failed()) return false;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t length = reader.U32();
        // A length is checked against the bytes present before anything is allocated for it.
        if (reader.Failed() || length > 0x7FFFFFFF) return false;
        auto bytes = reader.Bytes(length);
        if (!bytes) return false;
        Add(*bytes);
    }
    return true;
}

bool ChunkList::Deserialize(std::string_view image) {
    Clear();
    ByteReader reader(image);
    if (ReadChunks(reader)) return true;
    Clear();
    return false;
}
