#pragma once
// Writes a file that replaces another only once it is whole. The bytes go to a temporary file beside
// the target; Commit flushes it, writes it to the disk, renames it over the target and syncs the
// folder, so a full disk or a crash leaves the old file as it was. Dropped without a successful
// Commit, it removes the temporary file. Under "ReadOnly" nothing is written and Commit succeeds.
#include <string_view>

#include "foundation/files/file_stream.h"
#include "foundation/text/text_sink.h"

class FileReplacement final : public TextSink {
  public:
    explicit FileReplacement(const char* path, int share = kShareNone);
    ~FileReplacement() override;

    // False when the temporary file could not be created.
    bool IsOpen() const { return dropped_ || stream_.IsOpen(); }
    using TextSink::Write;
    bool Write(const void* bytes, int length) override;
    bool WriteLine(std::string_view text);
    // False when any write failed or the file could not be put in place.
    [[nodiscard]] bool Commit();

  private:
    String path_;
    String temporary_;
    FileStream stream_;
    bool dropped_;
    bool done_ = false;
};

// Replaces the file at path with bytes through a FileReplacement.
[[nodiscard]] bool SaveWholeFile(const char* path, std::string_view bytes, int share = kShareNone);
// Copies a file in pieces of at most 64 KB, replacing the destination only once every byte is
// written; false when either file cannot be opened or the copy failed.
[[nodiscard]] bool CopyFile(const char* source, const char* destination);
