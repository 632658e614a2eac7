// Saving a ChunkList to its file form and loading it back.
#include "foundation/containers/chunk_list.h"
#include "foundation/core/byte_reader.h"
#include "foundation/core/byte_writer.h"
#include "foundation/files/file_stream.h"

bool ChunkList::Save(const char* name, bool commit) const {
    String bytes;
    ByteWriter(bytes).U32(kMagic);
    AppendSerialized(bytes);
    FileStream file(name, FileMode::Write, kShareRetry | kShareAsk);
    if (!file.IsOpen()) return false;
    bool written = file.Write(bytes.View());
    if (written && commit) written = file.Commit();
    // Close reports a write that failed on the way, so it runs whatever happened before.
    return file.Close() && written;
}

bool ChunkList::Load(const char* name) {
    Clear();
    std::optional<String> bytes = String::LoadFile(name);
    if (!bytes) return false;
    ByteReader reader(bytes->View());
    if (reader.U32() != kMagic || reader.Failed()) return false;
    // A file cut short keeps the complete chunks before the cut.
    return ReadChunks(reader);
}
