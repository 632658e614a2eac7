#pragma once
// Abstract byte output. Writers of archives, documents and logs write through a TextSink, so the
// same writer can fill a String, a file or a network stream.
#include "foundation/text/string.h"

class TextSink {
  public:
    virtual ~TextSink() = default;
    // Writes length bytes; false when the bytes could not be written (the sink stays failed).
    virtual bool Write(const void* bytes, int length) = 0;
    bool Write(std::string_view bytes) { return Write(bytes.data(), static_cast<int>(bytes.size())); }
};

// Collects everything written into one String.
class StringTextSink final : public TextSink {
  public:
    StringTextSink() = default;
    explicit StringTextSink(String initial) : text_(std::move(initial)) {}
    using TextSink::Write;
    bool Write(const void* bytes, int length) override {
        text_.AppendBytes(bytes, length);
        return true;
    }
    const String& Text() const { return text_; }

  private:
    String text_;
};
