/*
 * Runs a driver against a scripted peer over a real connection, with time moved by a fake clock.
 * Mount must come first: it builds the connection and starts the driver, and polling, answering
 * and playing all use what it made. Each poll moves the clock, lets the driver work and collects
 * its bytes in received_, which TakeSent empties. Answers go the other way through the peer's end.
 * When a seed folder is set, answers and pauses are also gathered in seed_ and written out by the
 * destructor.
 */
#include "support/device_rig.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "devices/framework/device_registry.h"

// The other end: it records the control messages it gets and does nothing on its own.
class DeviceRig::ScriptedPeer final : public Device {
  public:
    int Control(std::span<const uint8_t> message) override {
        // The message is copied because a span does not own its bytes, which may be gone after the
        // call.
        controls.emplace_back(message.begin(), message.end());
        return answer ? answer(message) : 0;
    }
    std::vector<std::vector<uint8_t>> controls;
    std::function<int(std::span<const uint8_t>)> answer;
};

// Drops everything that is not a hex digit, then pairs the rest; a last digit without a partner is
// ignored, so "1b 7" gives the single byte 0x1b.
std::string RigBytes(std::string_view hex) {
    std::string digits;
    for (char c : hex)
        if (std::isxdigit(static_cast<unsigned char>(c))) digits.push_back(c);
    std::string bytes;
    for (size_t i = 0; i + 1 < digits.size(); i += 2)
        bytes.push_back(static_cast<char>(std::stoi(digits.substr(i, 2), nullptr, 16)));
    return bytes;
}

std::string RigHex(std::string_view bytes) {
    static const char kDigits[] = "0123456789abcdef";
    std::string hex;
    // Taken as unsigned char so that bytes from 0x80 up do not give a negative index.
    for (unsigned char c : bytes) {
        hex.push_back(kDigits[c >> 4]);
        hex.push_back(kDigits[c & 15]);
    }
    return hex;
}

DeviceRig::DeviceRig() : peer_(std::make_unique<ScriptedPeer>()) {}

namespace {

const char* SeedFolder() {
    // Read once per process; later changes to the environment have no effect. An empty value
    // counts as unset.
    static const char* folder = std::getenv("ORVANTO_RIG_SEEDS");
    return folder != nullptr && *folder != '\0' ? folder : nullptr;
}

// One seed file: the type id (4 bytes, lowest first), then the records.
void WriteSeed(uint32_t type_id, const std::string& records) {
    static int count = 0;
    // The process id and the counter keep apart the seeds of parallel test processes and of
    // several rigs in one process.
    std::string path = std::string(SeedFolder()) + "/" + std::to_string(type_id) + "-" +
                       std::to_string(getpid()) + "-" + std::to_string(count++);
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return;
    // Type 0x06020001 is written as 01 00 02 06.
    for (int shift = 0; shift < 32; shift += 8) std::fputc(static_cast<int>((type_id >> shift) & 0xFF), file);
    std::fwrite(records.data(), 1, records.size(), file);
    std::fclose(file);
}

}  // namespace

DeviceRig::~DeviceRig() {
    // The driver is closed and destroyed while its connection still exists. Left to member order,
    // the link ends and the connection would go first, as they are declared after the driver.
    if (driver_) (void)driver_->Close(true);
    driver_.reset();
    if (SeedFolder() != nullptr && !seed_.empty()) WriteSeed(type_id_, seed_);
}

Device& DeviceRig::Peer() { return *peer_; }

const std::vector<std::vector<uint8_t>>& DeviceRig::PeerControls() const { return peer_->controls; }

void DeviceRig::AnswerControls(std::function<int(std::span<const uint8_t>)> answer) {
    peer_->answer = std::move(answer);
}

void DeviceRig::Mount(std::unique_ptr<Device> driver, DeviceConfig config, uint32_t type_id,
                      bool driver_is_child) {
    driver_ = std::move(driver);
    driver_is_child_ = driver_is_child;
    if (config.Name().Length() == 0) config.SetName(driver_is_child ? "01010001" : "06020001");
    // The type id is settled before DEV_ID is filled in, so an id in the config is used when the
    // caller passes 0, and the caller's id is written only to a config that has none.
    if (type_id == 0) type_id = config.GetHex("DEV_ID");
    if (!config.Has("DEV_ID")) config.SetString("DEV_ID", String::Format("0x%08X", type_id).View());
    if (!config.Has("NAME")) config.SetString("NAME", "device under test");
    type_id_ = type_id;
    const DeviceType* type = FindDeviceType(type_id);
    int ports = type ? type->ports : 1, inputs = type ? type->inputs : 1;
    if (driver_is_child) {
        peer_->Establish(0x06000001, nullptr, 0x06000001, 1, 0);
        // A child needs an input to be plugged into, so it gets at least one even if its type row
        // says none; a parent likewise gets at least one port.
        driver_->Establish(config.InstanceId(), type, type_id, ports, std::max(inputs, 1));
        connection_ = std::make_unique<DeviceConnection>(*peer_, *driver_);
    } else {
        peer_->Establish(0x01000001, nullptr, 0x01000001, 0, 1);
        driver_->Establish(config.InstanceId(), type, type_id, std::max(ports, 1), inputs);
        connection_ = std::make_unique<DeviceConnection>(*driver_, *peer_);
    }
    parent_end_ = std::make_unique<DeviceLinkEnd>(*connection_, LinkSide::Parent);
    child_end_ = std::make_unique<DeviceLinkEnd>(*connection_, LinkSide::Child);
    // Both ends are attached before SetInfo and Init, so the driver already has its link when it
    // starts.
    connection_->Parent().SetPort(0, parent_end_.get());
    connection_->Child().SetInput(0, child_end_.get());
    driver_->SetInfo(config);
    driver_->Init();
}

void DeviceRig::Drain() {
    // The peer holds the end opposite the driver: the parent's when the driver is the child. A
    // negative ReadByte means nothing is waiting.
    DeviceLinkEnd& peer_end = driver_is_child_ ? *parent_end_ : *child_end_;
    for (int byte = peer_end.ReadByte(); byte >= 0; byte = peer_end.ReadByte())
        received_.push_back(static_cast<char>(byte));
}

void DeviceRig::Poll(int passes) {
    for (int i = 0; i < passes; ++i) {
        clock.AdvanceMs(2);
        driver_->Poll();
        Drain();
    }
}

void DeviceRig::Advance(int64_t milliseconds) {
    // Goes in steps of 2 ms, so an odd time is rounded up: 5 ms takes three polls and moves the
    // clock 6 ms.
    for (int64_t done = 0; done < milliseconds; done += 2) Poll();
    if (SeedFolder() == nullptr || seed_.empty()) return;
    // The pause after the last answer, in tens of milliseconds.
    const int64_t pause =
        std::min<int64_t>(255, (static_cast<uint8_t>(seed_.back()) * 10 + milliseconds) / 10);
    // The last byte of seed_ is the latest record's pause, which grows with each Advance: a pause
    // of 3 and another 45 ms give (30 + 45) / 10 = 7. It stops at 255 to fit the byte.
    seed_.back() = static_cast<char>(pause);
}

std::string DeviceRig::TakeSent() {
    Drain();
    std::string sent;
    sent.swap(received_);
    return sent;
}

void DeviceRig::Answer(std::string_view bytes) {
    if (SeedFolder() != nullptr) {
        // Records of at most 255 bytes: length, bytes, pause.
        for (size_t at = 0; at < bytes.size(); at += 255) {
            // The length must fit one byte, so 600 bytes become records of 255, 255 and 90. The
            // earlier ones keep pause 0; a later Advance extends only the last.
            const std::string_view piece = bytes.substr(at, 255);
            seed_.push_back(static_cast<char>(piece.size()));
            seed_.append(piece);
            seed_.push_back('\0');
        }
    }
    DeviceLinkEnd& peer_end = driver_is_child_ ? *parent_end_ : *child_end_;
    peer_end.Write(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

void DeviceRig::AnswerHex(std::string_view hex) { Answer(RigBytes(hex)); }

::testing::AssertionResult DeviceRig::Play(std::span<const Exchange> script) {
    for (size_t step = 0; step < script.size(); ++step) {
        const Exchange& exchange = script[step];
        std::string expected = RigBytes(exchange.expect);
        // Polls until the expected bytes are there, at most a second of clock.
        for (int passes = 0; passes < 500 && received_.size() < expected.size(); ++passes) Poll();
        // With nothing expected the loop above does not run, so one poll gives the driver the
        // chance to send something it should not. Surplus bytes fail a step too, because all that
        // was received is compared.
        if (expected.empty()) Poll();
        std::string sent = TakeSent();
        if (sent != expected)
            return ::testing::AssertionFailure()
                   << "step " << step << ": sent " << RigHex(sent) << ", expected " << RigHex(expected);
        if (!exchange.answer.empty()) AnswerHex(exchange.answer);
        if (exchange.advance_ms > 0) Advance(exchange.advance_ms);
    }
    return ::testing::AssertionSuccess();
}
