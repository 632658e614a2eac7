#pragma once
// A TextSink writing to an open FileStream, which it does not own.
#include "foundation/files/file_stream.h"
#include "foundation/text/text_sink.h"

class FileTextSink final : public TextSink {
  public:
    explicit FileTextSink(FileStream& stream) : stream_(stream) {}
    using TextSink::Write;
    bool Write(const void* bytes, int length) override {
        if (!failed_ && stream_.Write(bytes, length) < 0) failed_ = true;
        return !failed_;
    }

  private:
    FileStream& stream_;
    bool failed_ = false;
};
