#pragma once
// ChunkList: an owned list of byte chunks with a running byte total. The transaction journal keeps
// its pending entries in one, writes it to a file and sends its memory image over the network.
//
// File form (little-endian): u32 magic 0x12783456, u32 count, then per chunk u32 length and the
// bytes. The memory image is the same without the magic.
#include <string_view>
#include <vector>

#include "foundation/text/string.h"

class ChunkList {
  public:
    static constexpr uint32_t kMagic = 0x12783456;

    int Count() const noexcept { return static_cast<int>(chunks_.size()); }
    bool IsEmpty() const noexcept { return chunks_.empty(); }
    // Sum of the chunk lengths.
    int Total() const noexcept { return total_; }

    void Add(const void* bytes, int length);
    void Add(std::string_view bytes) { Add(bytes.data(), static_cast<int>(bytes.size())); }
    // Adds the chunk without copying its bytes: the list shares them, as a copied String does.
    void AddShared(const String& chunk);
    // The chunk at index, or null.
    const String* Chunk(int index) const noexcept;
    // Copies chunk index into buffer, at most size bytes; without such a chunk the buffer is
    // zero-filled and the result is false.
    bool CopyOut(int index, void* buffer, int size) const;
    // False when index is out of range.
    bool RemoveChunk(int index);
    void Clear() noexcept;
    // Moves every chunk of from to the end of this list; from ends empty.
    void TakeAll(ChunkList& from);
    // Puts the chunks in the given order: chunk i becomes the one that was at order[i]. order holds
    // every index once.
    void Reorder(const std::vector<int>& order);

    // Writes the file form; with commit the file reaches the disk before this returns. False on
    // any write error.
    [[nodiscard]] bool Save(const char* name, bool commit) const;
    // Replaces the list with the file's chunks. A file cut short keeps the complete chunks before
    // the cut. False when the file cannot be read, has another magic (list empty) or was cut short.
    [[nodiscard]] bool Load(const char* name);

    // The memory image, SerializedSize() bytes.
    [[nodiscard]] String Serialize() const;
    // Appends the memory image to out, growing it once.
    void AppendSerialized(String& out) const;
    int SerializedSize() const noexcept { return total_ + 4 * Count() + 4; }
    // Replaces the list with the chunks of a memory image. An image whose count or lengths do not
    // fit the bytes present leaves the list empty and gives false.
    [[nodiscard]] bool Deserialize(std::string_view image);

    auto begin() const noexcept { return chunks_.begin(); }
    auto end() const noexcept { return chunks_.end(); }

  private:
    // Reads count-prefixed chunks; stops at the first chunk that does not fit. True when all fit.
    bool ReadChunks(class ByteReader& reader);

    std::vector<String> chunks_;
    int total_ = 0;
};
