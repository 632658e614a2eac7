#include "drivers/radio/or_transceiver.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "data/catalogue/sensor_records.h"
#include "data/tables/table.h"
#include "devices/drivers_process/device_drivers.h"
#include "devices/links/device_connection.h"
#include "devices/ports/port_device.h"
#include "drivers/sensors/sensor_monitor.h"
#include "foundation/files/file_stream.h"
#include "foundation/log/log.h"
#include "foundation/messages/message_queue.h"
#include "foundation/time/clocks.h"
#include "foundation/translation/translate.h"
#include "net/messages/net_message.h"

namespace {

constexpr int kHeaderSize = 32;
constexpr std::string_view kVersionTag = "VERSION ";
constexpr int kLoaderBytes = 20;  // sent on the boot loader's 'H'
constexpr int kBlock = 128;
constexpr int kMinImage = kLoaderBytes + 1;
constexpr int64_t kRtsDelay = 90;  // ticks after the start
constexpr int kLineLimit = 255;
constexpr int kNameLength = 31;
constexpr double kLightScale = 0.0392156862745098;  // 1 / 25.5

struct ReadingName {
    const char* name;
    int type;
};
constexpr ReadingName kReadingNames[] = {
    {"TEMP", 0},        {"LIGHT", 1},           {"HUMID", 2},         {"BAT", 10},
    {"RSSI", 11},       {"STAT_COUNT", 100},    {"STAT_NORMAL", 101}, {"STAT_TEST", 102},
    {"STAT_HIGH", 103}, {"STAT_HIGHTEST", 104}, {"STATE", 110},
};

std::vector<uint8_t> ReadFile(const char* path, int64_t limit) {
    std::vector<uint8_t> bytes;
    FileStream file;
    if (!file.Open(path, FileMode::Read)) return bytes;
    const int64_t size = std::min(file.Size(), limit);
    bytes.resize(static_cast<size_t>(std::max<int64_t>(size, 0)));
    const int read = bytes.empty() ? 0 : file.Read(bytes.data(), static_cast<int>(bytes.size()));
    bytes.resize(static_cast<size_t>(std::max(read, 0)));
    return bytes;
}

bool HasVersionHeader(std::span<const uint8_t> file) {
    return file.size() >= kHeaderSize &&
           std::memcmp(file.data(), kVersionTag.data(), kVersionTag.size()) == 0;
}

// Loaded once for the program's run, shared by every transceiver.
const TransceiverFirmware& LoadedFirmware() {
    static const TransceiverFirmware firmware =
        TransceiverFirmware::FromBytes(ReadFile(kTransceiverFirmware, 1 << 24));
    return firmware;
}

}  // namespace

const DeviceType kOrTransceiverType{
    OrTransceiver::kTypeId,
    "OR Transceiver",
    [](uint32_t) -> std::unique_ptr<Device> { return std::make_unique<OrTransceiver>(); },
    nullptr,
    nullptr,
    0,
    1,
    74,
    999};

TransceiverFirmware TransceiverFirmware::FromBytes(std::span<const uint8_t> file) {
    TransceiverFirmware firmware;
    const std::span<const uint8_t> image = HasVersionHeader(file) ? file.subspan(kHeaderSize) : file;
    // The boot loader takes 21 bytes before the first block: a shorter image cannot be loaded.
    if (image.size() < kMinImage) return firmware;
    firmware.image.assign(image.begin(), image.end());
    firmware.present = true;
    return firmware;
}

std::optional<String> TransceiverFirmwareVersion() {
    const std::vector<uint8_t> header = ReadFile(kTransceiverFirmware, kHeaderSize);
    if (header.size() < kHeaderSize) return std::nullopt;
    if (!HasVersionHeader(header)) return String("0.9");
    std::string text(header.begin() + static_cast<std::ptrdiff_t>(kVersionTag.size()), header.end());
    text.resize(strnlen(text.c_str(), text.size()));
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return String(text);
}

void OnSensorTableChanged() {
    for (Device* device : RunningDeviceDrivers()) {
        if (device->TypeId() != OrTransceiver::kTypeId) continue;
        auto* transceiver = static_cast<OrTransceiver*>(device);
        if (transceiver->Running()) transceiver->RequestSensorList();
    }
}

void OrTransceiver::Init() {
    status = kDeviceUnavailable;
    if (!Input(0)) return;
    status = kDeviceReady;
    line_.clear();
    if (!firmware_) firmware_ = &LoadedFirmware();
    if (firmware_->present) {
        SetRts(false);
        mode_ = Mode::Uploading;
    } else {
        QueueError(
            ErrorType::Antenna,
            Translate("Could not upload firmware to the Orvanto transceiver (file: config\\orvtsc00.ort)"));
        SetRts(true);
        mode_ = Mode::Running;
        Input(0)->Pause(100);
    }
    step_ = 0;
    started_ = GetTicks();
    if (Table* sensors = Table::Lookup(SensorRecord::kTableName)) sensors->AddListener(OnSensorTableChanged);
    Log(LogCategory::Device, 1, "OR Transceiver started");
}

bool OrTransceiver::Close(bool) {
    Log(LogCategory::Device, 1, "OR Transceiver closed");
    return true;
}

void OrTransceiver::Poll() {
    if (!Input(0)) return;
    if (mode_ == Mode::Uploading) {
        UploadStep(Input(0)->ReadByte());
        return;
    }
    if (resend_list_) {
        resend_list_ = false;
        SendSensorList();
    }
    for (int byte = Input(0)->ReadByte(); byte >= 0; byte = Input(0)->ReadByte())
        TakeLineByte(static_cast<uint8_t>(byte));
}

void OrTransceiver::UploadStep(int byte) {
    const std::vector<uint8_t>& image = firmware_->image;
    if (step_ == 0) {
        if (GetTicks() - started_ < kRtsDelay) return;
        SetRts(true);
        step_ = 1;
        return;
    }
    if (step_ == 1) {
        if (byte != 'H') return;
        Write(std::span(image).first(kLoaderBytes));
        step_ = 2;
        return;
    }
    if (byte != 'O') return;
    if (step_ == 2) Write(std::span(image).subspan(kLoaderBytes, 1));
    const size_t offset = static_cast<size_t>(step_) * kBlock - 235;
    if (offset >= image.size()) {
        mode_ = Mode::Running;
        Input(0)->Pause(100);
        return;
    }
    // Only bytes of the image go out; the last block is filled up with zeros.
    std::vector<uint8_t> block(kBlock, 0);
    const size_t taken = std::min<size_t>(kBlock, image.size() - offset);
    std::copy_n(image.begin() + static_cast<std::ptrdiff_t>(offset), taken, block.begin());
    Write(block);
    ++step_;
}

void OrTransceiver::SendSensorList() {
    Write("<CLEAR>");
    if (const Table* sensors = Table::Lookup(SensorRecord::kTableName)) {
        for (int i = 0; i < sensors->Count(); ++i) {
            if (i == kMaxSensors) {
                QueueError(
                    ErrorType::Antenna,
                    String::Format(Translate("The transceiver only supports up to %d sensors"), kMaxSensors)
                        .CStr());
                break;
            }
            const auto sensor = sensors->GetAt<SensorRecord>(i);
            if (!sensor) continue;
            Write(String::Format("<ADD %d>", static_cast<int>(sensor->serial)).View());
            Input(0)->Pause(15);
        }
    }
    Write("<COMMIT>");
}

void OrTransceiver::TakeLineByte(uint8_t byte) {
    if (line_.empty() && byte != '<') return;
    line_.push_back(byte);
    if (byte == '>') {
        int serial = 0;
        const std::string_view text(reinterpret_cast<const char*>(line_.data()), line_.size());
        for (const Reading& reading : ParseReadings(text, serial)) {
            const std::string message =
                BuildSensorData(serial, DeviceCodeOf(InstanceId()), reading.type, reading.value);
            NetworkSendMessage(kToEveryTerminal,
                               std::span(reinterpret_cast<const uint8_t*>(message.data()), message.size()));
        }
        line_.clear();
    } else if (line_.size() > kLineLimit) {
        line_.clear();
    }
}

std::vector<OrTransceiver::Reading> OrTransceiver::ParseReadings(std::string_view line, int& serial) {
    std::vector<Reading> readings;
    if (!line.starts_with("<RECV")) return readings;
    std::string text(line);
    std::replace_if(
        text.begin(), text.end(), [](char c) { return c == ':' || c == ','; }, ' ');
    char names[3][kNameLength + 1] = {};
    double values[3] = {};
    const int fields = std::sscanf(text.c_str(), "<RECV SERIAL %d %31s %lf %31s %lf %31s %lf", &serial,
                                   names[0], &values[0], names[1], &values[1], names[2], &values[2]);
    if (fields < 3) return readings;
    for (int i = 0; i < (fields - 1) / 2; ++i) {
        const auto known =
            std::find_if(std::begin(kReadingNames), std::end(kReadingNames),
                         [&](const ReadingName& r) { return std::strcmp(r.name, names[i]) == 0; });
        if (known == std::end(kReadingNames)) continue;
        double value = values[i];
        if (known->type == 1) value = std::pow(10.0, value * kLightScale);  // lux
        readings.push_back({known->type, value});
    }
    return readings;
}

void OrTransceiver::Write(std::string_view text) {
    Write(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

void OrTransceiver::Write(std::span<const uint8_t> bytes) { Input(0)->Write(bytes); }

void OrTransceiver::SetRts(bool on) {
    const uint8_t control[] = {static_cast<uint8_t>(PortCode::Rts), static_cast<uint8_t>(on ? 1 : 0)};
    (void)Input(0)->ControlPeer(control);
}
