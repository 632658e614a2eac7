#pragma once
// SecureString: a String for passwords and keys. Copies share one block like String; when the last
// SecureString holding a block lets it go, the bytes are wiped before the block is freed. A String
// taken from Text() and kept beyond the SecureString escapes that wipe, so keep such copies short.
#include <string_view>

#include "foundation/text/string.h"

class SecureString {
  public:
    SecureString() noexcept = default;
    explicit SecureString(std::string_view text) : text_(text) {}
    explicit SecureString(const char* text) : text_(text) {}
    SecureString(const SecureString& other) noexcept = default;
    SecureString(SecureString&& other) noexcept = default;
    SecureString& operator=(const SecureString& other) noexcept;
    SecureString& operator=(SecureString&& other) noexcept;
    SecureString& operator=(std::string_view text);
    ~SecureString() { Wipe(); }

    const String& Text() const noexcept { return text_; }
    std::string_view View() const noexcept { return text_.View(); }
    const char* CStr() const noexcept { return text_.CStr(); }
    int Length() const noexcept { return text_.Length(); }
    bool IsEmpty() const noexcept { return text_.IsEmpty(); }
    friend bool operator==(const SecureString& a, const SecureString& b) noexcept {
        return a.text_ == b.text_;
    }

  private:
    // Zeroes the bytes when this is the last holder of the block; the empty block is never touched.
    void Wipe() noexcept;

    String text_;
};
