#include "devices/links/device_queue.h"

#include <algorithm>

#include "devices/framework/device.h"
#include "foundation/log/log.h"
#include "foundation/time/clocks.h"

namespace {

const char* NameOf(const Device* device) { return device ? device->GetName().CStr() : ""; }

bool DumpAllowed(const Device* destination, const Device* source) {
    return !(destination && destination->CarriesSecrets()) && !(source && source->CarriesSecrets());
}

}  // namespace

void DeviceQueue::Write(std::span<const uint8_t> data, const Device* destination, const Device* source) {
    if (data.empty()) return;
    if (chunks_.empty()) read_offset_ = 0;
    for (size_t at = 0; at < data.size(); at += kMaxChunk) {
        size_t count = std::min<size_t>(kMaxChunk, data.size() - at);
        chunks_.push_back(
            Chunk{false, 0, std::vector<uint8_t>(data.begin() + at, data.begin() + at + count)});
    }
    Log(LogCategory::Device, 3, "data sent from %s to %s (size %d):", NameOf(source), NameOf(destination),
        static_cast<int>(data.size()));
    // Links to readers, payment terminals and the like carry card data, keys and passwords.
    if (DumpAllowed(destination, source))
        LogHexDump(LogCategory::Device, 3, data.data(), static_cast<int>(data.size()));
}

void DeviceQueue::Pause(int milliseconds, const Device* destination, const Device* source) {
    if (milliseconds <= 0) return;
    if (chunks_.empty()) read_offset_ = 0;
    chunks_.push_back(Chunk{true, static_cast<uint16_t>(std::min(milliseconds, 0xFFFF)), {}});
    Log(LogCategory::Device, 3, "pause added (%d ms) from %s to %s (size %u):", milliseconds, NameOf(source),
        NameOf(destination), 2u);
}

bool DeviceQueue::FrontReadable() {
    if (chunks_.empty()) return false;
    const Chunk& front = chunks_.front();
    if (!front.pause) return true;
    if (pause_start_ == 0) {
        pause_start_ = MonotonicMillis();
    } else if (TimeoutExpired(pause_start_, front.pause_ms)) {
        chunks_.pop_front();
        pause_start_ = 0;
        read_offset_ = 0;
    }
    return false;
}

int DeviceQueue::ReadByte() {
    if (!FrontReadable()) return -1;
    Chunk& front = chunks_.front();
    int byte = front.bytes[read_offset_];
    if (++read_offset_ >= static_cast<int>(front.bytes.size())) {
        chunks_.pop_front();
        read_offset_ = 0;
    }
    return byte;
}

int DeviceQueue::Pending() {
    if (!FrontReadable()) return 0;
    return static_cast<int>(chunks_.front().bytes.size()) - read_offset_;
}

int64_t DeviceQueue::UnreadBytes() const {
    int64_t total = -read_offset_;
    for (const Chunk& chunk : chunks_) total += static_cast<int64_t>(chunk.bytes.size());
    return chunks_.empty() ? 0 : total;
}

void DeviceQueue::Clear() {
    chunks_.clear();
    read_offset_ = 0;
    pause_start_ = 0;
}
