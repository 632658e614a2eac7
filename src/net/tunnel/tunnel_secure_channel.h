#pragma once
// The secure control connection to a tunnel server. After a plain JSON announce the two sides agree
// keys by elliptic-curve Diffie-Hellman on B-163; the server proves itself by a signature under the
// public key of the device key text and the client by the device's own signature (TunnelSigner).
// Then every byte travels in 256-byte records: AES-128 in counter mode and an HMAC-SHA-256 truncated
// to 16 bytes over the record number and the ciphertext. Messages are JSON texts, each followed by
// three double-quote bytes, at most 4096 bytes of text per received message.
//
// Any failure (connect, handshake, record, message) closes the socket, frees the keys and returns the
// channel to NotStarted, ready to connect again; handlers run last and may free the channel.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "foundation/crypto/aes128.h"
#include "foundation/crypto/curve_b163.h"
#include "foundation/json/json_value.h"
#include "foundation/text/string.h"
#include "net/socket/tcp_socket.h"
#include "net/tunnel/tunnel_signer.h"

// One direction of the record layer: a key stream from AES-128 on a counter block (8 bytes of IV,
// then a 64-bit little-endian block counter that is never reset) and a numbered MAC.
class TunnelRecordChannel {
  public:
    static constexpr int kRecordSize = 256;
    static constexpr int kPayloadArea = 240;
    static constexpr int kMaxPayload = 239;
    static constexpr int kMacSize = 16;
    using Key = std::array<uint8_t, 16>;
    using Record = std::array<uint8_t, kRecordSize>;

    TunnelRecordChannel(const Key& aes_key, const Key& iv, const Key& mac_key);
    ~TunnelRecordChannel();
    TunnelRecordChannel(const TunnelRecordChannel&) = delete;
    TunnelRecordChannel& operator=(const TunnelRecordChannel&) = delete;

    // The next record carrying 1..239 payload bytes.
    [[nodiscard]] Record Seal(std::span<const uint8_t> payload);
    // Checks the MAC of the next record, then deciphers it in place; the payload inside the record,
    // or nullopt (and nothing deciphered) on a MAC or length failure.
    [[nodiscard]] std::optional<std::span<const uint8_t>> Open(Record& record);

  private:
    void ApplyKeyStream(uint8_t* bytes);
    std::array<uint8_t, 16> Mac(const uint8_t* ciphertext) const;

    Aes128 cipher_;
    std::array<uint8_t, 16> counter_{};
    uint64_t block_ = 0;
    Key mac_key_;
    uint64_t record_number_ = 0;
};

class TunnelSecureChannel {
  public:
    enum class State : uint8_t { NotStarted = 0, Connecting, SendingAnnounce, Handshake, Connected, Error };
    static constexpr int kMaxMessage = 4096;

    using Handler = std::function<void()>;
    using MessageHandler = std::function<void(const JsonValue&)>;
    using DataHandler = std::function<void(std::span<const uint8_t>)>;

    TunnelSecureChannel();
    ~TunnelSecureChannel();
    TunnelSecureChannel(const TunnelSecureChannel&) = delete;
    TunnelSecureChannel& operator=(const TunnelSecureChannel&) = delete;

    // What the next Connect uses: the device key text, the announced source identifier and the signer
    // of the client's proof.
    void SetDeviceKey(const String& text) { device_key_ = text; }
    void SetSourceUuid(const String& uuid) { source_uuid_ = uuid; }
    void SetSigner(std::shared_ptr<TunnelSigner> signer) { signer_ = std::move(signer); }

    // Starts a non-blocking connection (address in network order); only from NotStarted. False when
    // it could not even start.
    [[nodiscard]] bool Connect(uint32_t address, int port);
    // Queues one message; false while another is still being sent or when not connected. The sent
    // handler runs once the message has been written whole.
    [[nodiscard]] bool SendMessage(const JsonValue& message);
    // Closes at the owner's wish; no handler runs.
    void Close();

    State state() const { return state_; }
    static const char* StateName(int state);

    Handler connected_handler;
    MessageHandler message_handler;
    Handler sent_handler;
    // The server ended the connection after the handshake.
    Handler closed_handler;
    // Anything else ended it: a failed connect, handshake, record or message.
    Handler error_handler;
    // When set, receives the deciphered bytes instead of the message reader, at most read_limit
    // bytes per call (0 = a record's payload at once).
    DataHandler data_handler;
    int read_limit = 0;

  private:
    struct Handshake;

    void SetState(State state);
    void OnWritable();
    void OnData(std::span<const uint8_t> bytes);
    void OnSocketClosed();
    void SendAnnounce();
    bool StartHandshake();
    void WriteHandshake();
    bool ComputeKeys();
    static bool AuthenticateStep(void* context);
    void FinishHandshake();
    void OnRecordBytes(std::span<const uint8_t> bytes);
    void Deliver(std::span<const uint8_t> payload);
    void ReadMessageBytes(std::span<const uint8_t> payload);
    void SendPending();
    void Fail();
    void Reset();

    State state_ = State::NotStarted;
    TcpSocket socket_;
    String device_key_;
    String source_uuid_;
    std::shared_ptr<TunnelSigner> signer_;
    KeyCertificate key_{};
    String announce_;
    int announce_sent_ = 0;
    std::unique_ptr<Handshake> handshake_;
    std::unique_ptr<TunnelRecordChannel> send_;
    std::unique_ptr<TunnelRecordChannel> receive_;
    TunnelRecordChannel::Record incoming_record_{};
    int incoming_fill_ = 0;
    String incoming_text_;
    int quote_run_ = 0;
    std::vector<uint8_t> outgoing_;
    size_t outgoing_sent_ = 0;
    bool just_connected_ = false;
    // Cleared when the channel is destroyed, so that code after a handler can tell.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
