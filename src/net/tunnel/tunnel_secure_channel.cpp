#include "net/tunnel/tunnel_secure_channel.h"

#include <openssl/crypto.h>

#include <cerrno>
#include <cstring>

#include "foundation/core/memory.h"
#include "foundation/crypto/hash.h"
#include "foundation/crypto/hmac.h"
#include "foundation/log/log.h"
#include "foundation/scheduler/scheduler.h"

namespace {

constexpr LogCategory kLog = LogCategory::TunnelClient;
constexpr int kWordsSize = 24;
constexpr int kClientHelloSize = 48;   // Q_c.x, Q_c.y
constexpr int kServerHelloSize = 128;  // Q_s.x, Q_s.y, r, s, check, 28 unused bytes
constexpr int kClientProofSize = 80;   // r_c, s_c, HMAC-SHA-256(K0, D_c)
constexpr int kCheckSize = 4;
constexpr char kTerminator[] = "\"\"\"";
constexpr int kAuthenticatePollMs = 10;

void StoreWords(const EcWords& words, uint8_t* out) {
    for (int i = 0; i < 6; ++i)
        for (int b = 0; b < 4; ++b) out[4 * i + b] = static_cast<uint8_t>(words[i] >> (8 * b));
}

EcWords LoadWords(const uint8_t* in) {
    EcWords words;
    for (int i = 0; i < 6; ++i)
        words[i] =
            in[4 * i] | in[4 * i + 1] << 8 | in[4 * i + 2] << 16 | static_cast<uint32_t>(in[4 * i + 3]) << 24;
    return words;
}

std::string_view AsView(const uint8_t* bytes, size_t size) {
    return {reinterpret_cast<const char*>(bytes), size};
}

// SHA-512 of two points, the first one first.
EcMessage Transcript(const EcPoint& first, const EcPoint& second) {
    uint8_t bytes[4 * kWordsSize];
    StoreWords(first.x, bytes);
    StoreWords(first.y, bytes + kWordsSize);
    StoreWords(second.x, bytes + 2 * kWordsSize);
    StoreWords(second.y, bytes + 3 * kWordsSize);
    Sha512Context sha;
    sha.Update(bytes, sizeof bytes);
    return sha.Final();
}

}  // namespace

// ---- Record channel -------------------------------------------------------------------------------

TunnelRecordChannel::TunnelRecordChannel(const Key& aes_key, const Key& iv, const Key& mac_key)
    : mac_key_(mac_key) {
    if (!cipher_.SetKey(AsView(aes_key.data(), aes_key.size()))) CriticalError("AES unavailable");
    std::memcpy(counter_.data(), iv.data(), 8);
}

TunnelRecordChannel::~TunnelRecordChannel() {
    OPENSSL_cleanse(mac_key_.data(), mac_key_.size());
    OPENSSL_cleanse(counter_.data(), counter_.size());
}

void TunnelRecordChannel::ApplyKeyStream(uint8_t* bytes) {
    for (int offset = 0; offset < kPayloadArea; offset += 16, ++block_) {
        for (int b = 0; b < 8; ++b) counter_[8 + b] = static_cast<uint8_t>(block_ >> (8 * b));
        uint8_t stream[16];
        if (!cipher_.EncryptBlock(counter_.data(), stream)) CriticalError("AES unavailable");
        for (int i = 0; i < 16; ++i) bytes[offset + i] ^= stream[i];
    }
}

std::array<uint8_t, 16> TunnelRecordChannel::Mac(const uint8_t* ciphertext) const {
    uint8_t number[8];
    for (int b = 0; b < 8; ++b) number[b] = static_cast<uint8_t>(record_number_ >> (8 * b));
    HmacSha256Context hmac(AsView(mac_key_.data(), mac_key_.size()));
    hmac.Update(number, sizeof number);
    hmac.Update(ciphertext, kPayloadArea);
    DigestBytes<32> full = hmac.Final();
    std::array<uint8_t, 16> mac;
    std::memcpy(mac.data(), full.data(), mac.size());
    return mac;
}

TunnelRecordChannel::Record TunnelRecordChannel::Seal(std::span<const uint8_t> payload) {
    Record record{};
    size_t length = std::min<size_t>(payload.size(), kMaxPayload);
    record[0] = static_cast<uint8_t>(length);
    std::memcpy(record.data() + 1, payload.data(), length);
    ApplyKeyStream(record.data());
    std::array<uint8_t, 16> mac = Mac(record.data());
    std::memcpy(record.data() + kPayloadArea, mac.data(), mac.size());
    ++record_number_;
    return record;
}

std::optional<std::span<const uint8_t>> TunnelRecordChannel::Open(Record& record) {
    std::array<uint8_t, 16> mac = Mac(record.data());
    if (CRYPTO_memcmp(mac.data(), record.data() + kPayloadArea, kMacSize) != 0) return std::nullopt;
    ApplyKeyStream(record.data());
    ++record_number_;
    int length = record[0];
    if (length < 1 || length > kMaxPayload) return std::nullopt;
    return std::span<const uint8_t>(record.data() + 1, static_cast<size_t>(length));
}

// ---- Handshake ------------------------------------------------------------------------------------

struct TunnelSecureChannel::Handshake {
    enum Step : uint8_t { WriteHello = 0, ReadHello = 1, Compute = 2, WriteProof = 3, Done = 4, Failed = 5 };
    Step step = WriteHello;
    int position = 0;
    int length = 0;
    std::array<uint8_t, 128> io{};
    EcWords private_scalar{};
    EcPoint client_point;
    EcPoint server_point;
    EcPoint shared;
    std::array<TunnelRecordChannel::Key, 7> keys{};
    EcMessage digest{};
    EcSignature signature;

    ~Handshake() {
        OPENSSL_cleanse(io.data(), io.size());
        OPENSSL_cleanse(private_scalar.data(), sizeof private_scalar);
        OPENSSL_cleanse(&shared, sizeof shared);
        OPENSSL_cleanse(keys.data(), sizeof keys);
    }
};

// ---- Channel --------------------------------------------------------------------------------------

TunnelSecureChannel::TunnelSecureChannel() {
    socket_.data_handler = [this](TcpSocket&, std::span<const uint8_t> bytes) { OnData(bytes); };
    socket_.closed_handler = [this](TcpSocket&) { OnSocketClosed(); };
}

TunnelSecureChannel::~TunnelSecureChannel() {
    *alive_ = false;
    socket_.closed_handler = nullptr;
    Reset();
}

const char* TunnelSecureChannel::StateName(int state) {
    switch (state) {
        case 0:
            return "STATE_NOT_STARTED";
        case 1:
            return "STATE_CONNECTING";
        case 2:
            return "STATE_SENDING_ANNOUNCE";
        case 3:
            return "STATE_HANDSHAKE";
        case 4:
            return "STATE_CONNECTED";
        default:
            return "STATE_ERROR";
    }
}

void TunnelSecureChannel::SetState(State state) {
    state_ = state;
    Log(kLog, 3, "state: %s", StateName(static_cast<int>(state)));
}

bool TunnelSecureChannel::Connect(uint32_t address, int port) {
    if (state_ != State::NotStarted) return false;
    if (!socket_.Connect(address, port, false)) return false;
    SetState(State::Connecting);
    socket_.SetWriteHandler([this](TcpSocket&) { OnWritable(); });
    return true;
}

void TunnelSecureChannel::OnWritable() {
    switch (state_) {
        case State::Connecting: {
            socket_.SetKeepAlive(5, 2, 3);
            Log(kLog, 4, "transition to state: %s", StateName(static_cast<int>(State::SendingAnnounce)));
            SetState(State::SendingAnnounce);
            JsonMember members[] = {{"source_uuid", JsonValue(source_uuid_)}, {"type", JsonValue(0)}};
            announce_ = JsonValue::Object(members).ToText();
            announce_.Append(kTerminator);
            announce_sent_ = 0;
            SendAnnounce();
            return;
        }
        case State::SendingAnnounce:
            Log(kLog, 4, "continue into state: %s", StateName(static_cast<int>(state_)));
            SendAnnounce();
            return;
        case State::Handshake:
            WriteHandshake();
            return;
        case State::Connected:
            if (just_connected_) {
                just_connected_ = false;
                socket_.SetReadChunk(TunnelRecordChannel::kRecordSize - incoming_fill_);
                socket_.EnableRead(true);
                if (outgoing_.empty()) socket_.SetWriteHandler(nullptr);
                if (connected_handler) {
                    std::shared_ptr<bool> alive = alive_;
                    Handler handler = connected_handler;
                    handler();
                    if (!*alive || state_ != State::Connected) return;
                }
            }
            SendPending();
            return;
        default:
            socket_.SetWriteHandler(nullptr);
            return;
    }
}

void TunnelSecureChannel::SendAnnounce() {
    auto bytes = std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(announce_.Data()) + announce_sent_,
                                          static_cast<size_t>(announce_.Length() - announce_sent_));
    TcpSocket::SendResult result = socket_.Send(bytes);
    if (result.status == TcpSocket::SendStatus::WouldBlock) return;
    if (result.status != TcpSocket::SendStatus::Sent) {
        Log(kLog, 1, "Error ocurred while writing (%d)", errno);
        Fail();
        return;
    }
    announce_sent_ += static_cast<int>(result.bytes);
    if (announce_sent_ < announce_.Length()) return;

    std::optional<KeyCertificate> key = ParseKeyCertificate(device_key_.View());
    if (!key || !key->IsForCurveB163() || !signer_) {
        Log(kLog, 1, "invalid device key");
        Fail();
        return;
    }
    key_ = *key;
    SetState(State::Handshake);
    if (!StartHandshake()) Fail();
}

bool TunnelSecureChannel::StartHandshake() {
    handshake_ = std::make_unique<Handshake>();
    Handshake& h = *handshake_;
    h.private_scalar = EcGenerateScalar();
    std::optional<EcPoint> point = EcPublicKey(h.private_scalar);
    if (!point) return false;
    h.client_point = *point;
    StoreWords(h.client_point.x, h.io.data());
    StoreWords(h.client_point.y, h.io.data() + kWordsSize);
    h.step = Handshake::WriteHello;
    h.position = 0;
    h.length = kClientHelloSize;
    WriteHandshake();
    return true;
}

void TunnelSecureChannel::WriteHandshake() {
    Log(kLog, 4, "handshake update");
    Handshake* h = handshake_.get();
    if (!h || (h->step != Handshake::WriteHello && h->step != Handshake::WriteProof)) {
        socket_.SetWriteHandler(nullptr);
        return;
    }
    TcpSocket::SendResult result = socket_.Send(
        std::span<const uint8_t>(h->io.data() + h->position, static_cast<size_t>(h->length - h->position)));
    if (result.status == TcpSocket::SendStatus::WouldBlock) return;
    if (result.status != TcpSocket::SendStatus::Sent) {
        Log(kLog, 1, "Error ocurred while writing (%d)", errno);
        Fail();
        return;
    }
    h->position += static_cast<int>(result.bytes);
    if (h->position < h->length) return;

    if (h->step == Handshake::WriteHello) {
        h->step = Handshake::ReadHello;
        h->position = 0;
        h->length = kServerHelloSize;
        socket_.SetWriteHandler(nullptr);
        socket_.SetReadChunk(kServerHelloSize);
        return;
    }
    FinishHandshake();
}

void TunnelSecureChannel::OnData(std::span<const uint8_t> bytes) {
    if (state_ == State::Connected) {
        OnRecordBytes(bytes);
        return;
    }
    Handshake* h = handshake_.get();
    // The server speaks only when it is its turn; a read never takes more than is missing.
    if (state_ != State::Handshake || !h || h->step != Handshake::ReadHello ||
        bytes.size() > static_cast<size_t>(h->length - h->position)) {
        Fail();
        return;
    }
    Log(kLog, 4, "handshake update");
    std::memcpy(h->io.data() + h->position, bytes.data(), bytes.size());
    h->position += static_cast<int>(bytes.size());
    socket_.SetReadChunk(h->length - h->position);
    if (h->position < h->length) return;
    h->step = Handshake::Compute;
    if (!ComputeKeys()) {
        Fail();
        return;
    }
    signer_->Start(h->digest, key_.KeyId());
    RegisterProcess("TE Authenticate", AuthenticateStep, this, kRunsWhenRestricted);
    SetProcessPeriod(AuthenticateStep, this, kAuthenticatePollMs);
}

bool TunnelSecureChannel::ComputeKeys() {
    Handshake& h = *handshake_;
    const uint8_t* in = h.io.data();
    h.server_point = {LoadWords(in), LoadWords(in + kWordsSize)};
    EcSignature server_signature{LoadWords(in + 2 * kWordsSize), LoadWords(in + 3 * kWordsSize)};

    // The peer's point must lie on the curve in the subgroup of order n, or the agreed secret could
    // be forced into a small set of values.
    std::optional<EcPoint> product = EcSharedPoint(h.server_point, h.private_scalar);
    std::optional<EcPoint> shared = product ? EcCofactorMultiply(*product) : std::nullopt;
    if (!shared) return false;
    h.shared = *shared;

    uint8_t shared_x[kWordsSize];
    StoreWords(h.shared.x, shared_x);
    DigestBytes<16> master = Md5Of(AsView(shared_x, sizeof shared_x));
    OPENSSL_cleanse(shared_x, sizeof shared_x);
    Aes128 derive;
    bool keyed = derive.SetKey(AsView(master.data(), master.size()));
    OPENSSL_cleanse(master.data(), master.size());
    if (!keyed) return false;
    for (int i = 0; i < 7; ++i) {
        uint8_t block[16] = {};
        block[15] = static_cast<uint8_t>(i);
        if (!derive.EncryptBlock(block, h.keys[i].data())) return false;
    }

    EcMessage server_digest = Transcript(h.server_point, h.client_point);
    if (!EcVerify(server_digest, key_.KeyId(), key_.PublicPoint(), server_signature)) {
        Log(kLog, 2, "server signature does not verify");
        return false;
    }
    DigestBytes<32> check = HmacSha256(AsView(server_digest.data(), server_digest.size()),
                                       AsView(h.keys[0].data(), h.keys[0].size()));
    if (CRYPTO_memcmp(check.data(), in + 4 * kWordsSize, kCheckSize) != 0) {
        Log(kLog, 2, "server check does not match");
        return false;
    }
    h.digest = Transcript(h.client_point, h.server_point);
    return true;
}

bool TunnelSecureChannel::AuthenticateStep(void* context) {
    auto& channel = *static_cast<TunnelSecureChannel*>(context);
    Handshake* h = channel.handshake_.get();
    if (!h || h->step != Handshake::Compute || !channel.signer_) {
        UnregisterProcess(AuthenticateStep, context);
        return false;
    }
    TunnelSigner::Status status = channel.signer_->Poll();
    if (status == TunnelSigner::Status::Busy) return false;
    UnregisterProcess(AuthenticateStep, context);
    if (status == TunnelSigner::Status::Failed) {
        Log(kLog, 2, "device signature failed");
        channel.Fail();
        return true;
    }
    h->signature = channel.signer_->Signature();
    StoreWords(h->signature.r, h->io.data());
    StoreWords(h->signature.s, h->io.data() + kWordsSize);
    DigestBytes<32> mac =
        HmacSha256(AsView(h->digest.data(), h->digest.size()), AsView(h->keys[0].data(), h->keys[0].size()));
    std::memcpy(h->io.data() + 2 * kWordsSize, mac.data(), mac.size());
    h->step = Handshake::WriteProof;
    h->position = 0;
    h->length = kClientProofSize;
    channel.socket_.SetWriteHandler([&channel](TcpSocket&) { channel.OnWritable(); });
    return true;
}

void TunnelSecureChannel::FinishHandshake() {
    Handshake& h = *handshake_;
    h.step = Handshake::Done;
    send_ = std::make_unique<TunnelRecordChannel>(h.keys[2], h.keys[1], h.keys[3]);
    receive_ = std::make_unique<TunnelRecordChannel>(h.keys[5], h.keys[4], h.keys[6]);
    handshake_.reset();
    incoming_fill_ = 0;
    incoming_text_ = String();
    quote_run_ = 0;
    // Records wait until the connected handler has run on the next writable event.
    socket_.EnableRead(false);
    just_connected_ = true;
    SetState(State::Connected);
    socket_.SetWriteHandler([this](TcpSocket&) { OnWritable(); });
}

void TunnelSecureChannel::OnRecordBytes(std::span<const uint8_t> bytes) {
    std::shared_ptr<bool> alive = alive_;
    while (!bytes.empty()) {
        size_t take =
            std::min(bytes.size(), static_cast<size_t>(TunnelRecordChannel::kRecordSize - incoming_fill_));
        std::memcpy(incoming_record_.data() + incoming_fill_, bytes.data(), take);
        incoming_fill_ += static_cast<int>(take);
        bytes = bytes.subspan(take);
        if (incoming_fill_ < TunnelRecordChannel::kRecordSize) break;
        incoming_fill_ = 0;
        std::optional<std::span<const uint8_t>> payload = receive_->Open(incoming_record_);
        if (!payload) {
            Fail();
            return;
        }
        Deliver(*payload);
        if (!*alive || state_ != State::Connected) return;
    }
    socket_.SetReadChunk(TunnelRecordChannel::kRecordSize - incoming_fill_);
}

void TunnelSecureChannel::Deliver(std::span<const uint8_t> payload) {
    if (!data_handler) {
        ReadMessageBytes(payload);
        return;
    }
    std::shared_ptr<bool> alive = alive_;
    size_t step = read_limit > 0 ? static_cast<size_t>(read_limit) : payload.size();
    while (!payload.empty()) {
        size_t take = std::min(step, payload.size());
        DataHandler handler = data_handler;
        handler(payload.first(take));
        if (!*alive || state_ != State::Connected || !data_handler) return;
        payload = payload.subspan(take);
    }
}

void TunnelSecureChannel::ReadMessageBytes(std::span<const uint8_t> payload) {
    std::shared_ptr<bool> alive = alive_;
    for (uint8_t byte : payload) {
        incoming_text_.AppendChar(static_cast<char>(byte));
        quote_run_ = byte == '"' ? quote_run_ + 1 : 0;
        if (quote_run_ < 3) {
            if (incoming_text_.Length() - quote_run_ > kMaxMessage) {
                Log(kLog, 1, "Incoming message length exceeded %d bytes", kMaxMessage);
                Fail();
                return;
            }
            continue;
        }
        String text(incoming_text_.Data(), incoming_text_.Length() - 3);
        incoming_text_ = String();
        quote_run_ = 0;
        Log(kLog, 3, "Received: '%s'", text.CStr());
        std::optional<JsonValue> message = JsonValue::Parse(text.View());
        if (!message) {
            Log(kLog, 1, "Received invalid JSON");
            Fail();
            return;
        }
        if (message_handler) {
            MessageHandler handler = message_handler;
            handler(*message);
            if (!*alive || state_ != State::Connected) return;
        }
    }
}

bool TunnelSecureChannel::SendMessage(const JsonValue& message) {
    if (state_ != State::Connected || !outgoing_.empty()) return false;
    String text = message.ToText();
    text.Append(kTerminator);
    auto bytes = std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.Data()),
                                          static_cast<size_t>(text.Length()));
    while (!bytes.empty()) {
        size_t take = std::min(bytes.size(), static_cast<size_t>(TunnelRecordChannel::kMaxPayload));
        TunnelRecordChannel::Record record = send_->Seal(bytes.first(take));
        outgoing_.insert(outgoing_.end(), record.begin(), record.end());
        bytes = bytes.subspan(take);
    }
    outgoing_sent_ = 0;
    if (!just_connected_) SendPending();
    return true;
}

void TunnelSecureChannel::SendPending() {
    if (outgoing_.empty()) {
        socket_.SetWriteHandler(nullptr);
        return;
    }
    TcpSocket::SendResult result = socket_.Send(
        std::span<const uint8_t>(outgoing_.data() + outgoing_sent_, outgoing_.size() - outgoing_sent_));
    if (result.status == TcpSocket::SendStatus::Sent) {
        outgoing_sent_ += result.bytes;
        if (outgoing_sent_ == outgoing_.size()) {
            outgoing_.clear();
            outgoing_sent_ = 0;
            socket_.SetWriteHandler(nullptr);
            if (sent_handler) {
                Handler handler = sent_handler;
                handler();
            }
            return;
        }
    } else if (result.status != TcpSocket::SendStatus::WouldBlock) {
        Log(kLog, 1, "Error ocurred while writing (%d)", errno);
        Fail();
        return;
    }
    socket_.SetWriteHandler([this](TcpSocket&) { OnWritable(); });
}

void TunnelSecureChannel::OnSocketClosed() {
    // Our own Close and Fail have already left; here the peer or the network ended it.
    if (state_ == State::NotStarted) return;
    bool by_peer = state_ == State::Connected;
    if (!by_peer) Log(kLog, 2, "secure socket: error");
    SetState(State::Error);
    Reset();
    SetState(State::NotStarted);
    Handler handler = by_peer ? closed_handler : error_handler;
    if (handler) handler();
}

void TunnelSecureChannel::Fail() {
    Log(kLog, 2, "secure socket: error");
    if (handshake_) handshake_->step = Handshake::Failed;
    SetState(State::Error);
    Reset();
    SetState(State::NotStarted);
    if (error_handler) {
        Handler handler = error_handler;
        handler();
    }
}

void TunnelSecureChannel::Close() {
    if (state_ == State::NotStarted) return;
    Reset();
    SetState(State::NotStarted);
}

void TunnelSecureChannel::Reset() {
    UnregisterProcess(AuthenticateStep, this);
    TcpSocket::Handler closed = std::move(socket_.closed_handler);
    socket_.closed_handler = nullptr;
    socket_.Close();
    socket_.closed_handler = std::move(closed);
    socket_.SetReadChunk(0);
    handshake_.reset();
    send_.reset();
    receive_.reset();
    OPENSSL_cleanse(incoming_record_.data(), incoming_record_.size());
    incoming_fill_ = 0;
    incoming_text_ = String();
    quote_run_ = 0;
    outgoing_.clear();
    outgoing_sent_ = 0;
    announce_ = String();
    announce_sent_ = 0;
    just_connected_ = false;
}
