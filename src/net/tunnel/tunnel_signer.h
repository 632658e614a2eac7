#pragma once
// The device's half of the tunnel handshake: the client signs the handshake digest with the device's
// private B-163 key. The channel starts a signature and polls until it is done or has failed, so a
// signer may take its time (a separate key holder) without holding up the screen.
#include <optional>
#include <string_view>

#include "foundation/crypto/curve_b163.h"
#include "foundation/text/string.h"

class TunnelSigner {
  public:
    enum class [[nodiscard]] Status : uint8_t{Busy, Done, Failed};

    virtual ~TunnelSigner() = default;
    // Starts signing the digest under the key identifier of the device key text.
    virtual void Start(const EcMessage& digest, uint32_t key_id) = 0;
    virtual Status Poll() = 0;
    // The signature once Poll said Done.
    virtual EcSignature Signature() const = 0;
};

// Signs in this process with a private scalar read from a key file of its own: 48 upper-case
// hexadecimal digits (most significant first), optionally followed by a line end. The file is read
// for each signature and its contents wiped right after; keep it readable by the program alone.
class DeviceKeySigner final : public TunnelSigner {
  public:
    explicit DeviceKeySigner(std::string_view key_path);

    void Start(const EcMessage& digest, uint32_t key_id) override;
    Status Poll() override;
    EcSignature Signature() const override { return signature_; }

  private:
    String key_path_;
    EcMessage digest_{};
    uint32_t key_id_ = 0;
    bool started_ = false;
    EcSignature signature_;
};

// The private scalar of a key file text (see DeviceKeySigner); nullopt unless it is a scalar in
// 1..n-1 written in exactly that form.
[[nodiscard]] std::optional<EcWords> ParseDeviceKeyText(std::string_view text);
