/*
 * Replaces and wipes SecureString contents: an assignment that gives up a block calls Wipe before
 * the String assignment releases it, because afterwards this handle can no longer reach the bytes.
 */
#include "foundation/text/secure_string.h"

#include <openssl/crypto.h>

void SecureString::Wipe() noexcept {
    String::Block* block = text_.block_;
    // OPENSSL_cleanse, unlike memset, is not removed by the optimiser before the free.
    if (block != String::EmptyBlock() && block->count == 1) OPENSSL_cleanse(block->bytes, block->length);
}

SecureString& SecureString::operator=(const SecureString& other) noexcept {
    if (text_.block_ == other.text_.block_) return *this;
    Wipe();
    text_ = other.text_;
    return *this;
}

SecureString& SecureString::operator=(SecureString&& other) noexcept {
    if (this == &other) return *this;
    Wipe();
    text_ = std::move(other.text_);
    return *this;
}

SecureString& SecureString::operator=(std::string_view text) {
    // The copy is made before the old block is wiped, so text may point into this object's own
    // bytes.
    SecureString replacement(text);
    return *this = std::move(replacement);
}
