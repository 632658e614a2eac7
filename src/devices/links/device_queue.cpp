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

DeviceQueue::DeviceQueue() {
    bytes_.reserve(kInitialBytes);
    chunks_.reserve(kInitialChunks);
}

void DeviceQueue::Write(std::span<const uint8_t> data, const Device* destination, const Device* source) {
    if (data.empty()) return;
    Compact();
    bytes_.insert(bytes_.end(), data.begin(), data.end());
    for (size_t at = 0; at < data.size(); at += kMaxChunk) {
        const size_t count = std::min<size_t>(kMaxChunk, data.size() - at);
        chunks_.push_back(Chunk{static_cast<uint16_t>(count), 0, false});
    }
    Log(LogCategory::Device, 3, "data sent from %s to %s (size %d):", NameOf(source), NameOf(destination),
        static_cast<int>(data.size()));
    // Links to readers, payment terminals and the like carry card data, keys and passwords.
    if (DumpAllowed(destination, source))
        LogHexDump(LogCategory::Device, 3, data.data(), static_cast<int>(data.size()));
}

void DeviceQueue::Pause(int milliseconds, const Device* destination, const Device* source) {
    if (milliseconds <= 0) return;
    Compact();
    chunks_.push_back(Chunk{0, static_cast<uint16_t>(std::min(milliseconds, 0xFFFF)), true});
    Log(LogCategory::Device, 3, "pause added (%d ms) from %s to %s (size %u):", milliseconds, NameOf(source),
        NameOf(destination), 2u);
}

void DeviceQueue::Compact() {
    if (read_at_ > 0 && read_at_ >= bytes_.size() - read_at_) {
        bytes_.erase(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(read_at_));
        read_at_ = 0;
    }
    if (front_ > 0 && front_ >= chunks_.size() - front_) {
        chunks_.erase(chunks_.begin(), chunks_.begin() + static_cast<std::ptrdiff_t>(front_));
        front_ = 0;
    }
}

void DeviceQueue::PopFront() {
    if (++front_ == chunks_.size()) Empty();
}

void DeviceQueue::Empty() {
    chunks_.clear();
    front_ = 0;
    bytes_.clear();
    read_at_ = 0;
    if (bytes_.capacity() > kKeptBytes) {
        bytes_.shrink_to_fit();
        bytes_.reserve(kInitialBytes);
    }
    if (chunks_.capacity() > kKeptChunks) {
        chunks_.shrink_to_fit();
        chunks_.reserve(kInitialChunks);
    }
}

bool DeviceQueue::FrontReadable() {
    if (IsEmpty()) return false;
    const Chunk& front = chunks_[front_];
    if (!front.pause) return true;
    if (pause_start_ == 0) {
        pause_start_ = MonotonicMillis();
    } else if (TimeoutExpired(pause_start_, front.pause_ms)) {
        pause_start_ = 0;
        PopFront();
    }
    return false;
}

int DeviceQueue::ReadByte() {
    if (!FrontReadable()) return -1;
    const int byte = bytes_[read_at_++];
    if (--chunks_[front_].unread == 0) PopFront();
    return byte;
}

int DeviceQueue::Pending() {
    if (!FrontReadable()) return 0;
    return chunks_[front_].unread;
}

int64_t DeviceQueue::UnreadBytes() const { return static_cast<int64_t>(bytes_.size() - read_at_); }

void DeviceQueue::Clear() {
    Empty();
    pause_start_ = 0;
}
