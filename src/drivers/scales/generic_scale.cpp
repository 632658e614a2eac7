/*
 * Turns the bytes of a scale's port into weights by matching them against a configured layout.
 * Init decodes the layout and the request; Poll then sends the request when its period has passed
 * and gathers bytes in frame_ until a frame is as long as the layout. FrameWeight converts the
 * full frame, and the result goes to ScaleWeightChanged. A count shared by the running scales
 * decides whether a scale is reported as present.
 */
#include "drivers/scales/generic_scale.h"

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "devices/config/device_config.h"
#include "devices/links/device_connection.h"
#include "devices/ports/port_device.h"
#include "devices/settings/settings_form.h"
#include "drivers/readers/escaped_sequence.h"
#include "foundation/time/clocks.h"
#include "sales/screens/sales_screen_parts.h"

namespace {

// Open is the one place that changes this count; OpenScaleCount and the present flag read it.
int& RunningScales() {
    static int count = 0;
    return count;
}

constexpr SettingRow kScaleRows[] = {
    {"NAME", "Name", SettingKind::Text, 30},
    {"FORMAT", "Format", SettingKind::Text, 60, "+nn.nnn"},
    {"CONV_FACT", "Conversion Factor", SettingKind::Text, 12, "10"},
    {"THRESHOLD", "\xDDIgnore weights below", SettingKind::Text, 12},
    {"SEND_FLAG", "Send sequence to scale", SettingKind::Check, 1, "0"},
    {"SEND_FORMAT", "Sequence to send", SettingKind::Text, 60, ""},
    {"SEND_PERIOD", "Period(s)", SettingKind::Text, 10, "1000"},
};
constexpr SettingsForm kScaleForm("Generic Scale", kScaleRows);

// Ten-thousandths and milliseconds are edited as units and seconds.
String Shown(int value, int unit) { return String::Format("%.4f", static_cast<double>(value) / unit); }
// Adding 0.5 before the cut rounds to the nearest integer, so a product of 14.9999 is stored as 15
// and not as 14.
int Stored(const String& text, int unit) { return static_cast<int>(std::atof(text.CStr()) * unit + 0.5); }

// The form works on a copy, so leaving it without acceptance keeps config as it was. After
// acceptance the copy still holds the three numbers as decimal text, which is why the integers are
// written after the assignment.
void ConfigureScale(DeviceConfig& config) {
    DeviceConfig shown = config;
    shown.SetString("CONV_FACT", Shown(config.GetInt("CONV_FACT"), 10000).View());
    shown.SetString("THRESHOLD", Shown(config.GetInt("THRESHOLD"), 10000).View());
    shown.SetString("SEND_PERIOD", Shown(config.GetInt("SEND_PERIOD"), 1000).View());
    if (!kScaleForm.Run(shown)) return;
    const int factor = Stored(shown.GetString("CONV_FACT"), 10000);
    const int threshold = Stored(shown.GetString("THRESHOLD"), 10000);
    const int period = Stored(shown.GetString("SEND_PERIOD"), 1000);
    config = shown;
    config.SetInt("CONV_FACT", factor);
    config.SetInt("THRESHOLD", threshold);
    config.SetInt("SEND_PERIOD", period);
}

void WriteScaleDefaults(DeviceConfig& config) { kScaleForm.WriteDefaults(config); }

}  // namespace

int OpenScaleCount() { return RunningScales(); }

const DeviceType kGenericScaleType{
    GenericScale::kTypeId,
    "Generic Scale",
    [](uint32_t) -> std::unique_ptr<Device> { return std::make_unique<GenericScale>(); },
    ConfigureScale,
    WriteScaleDefaults,
    0,
    1,
    'K',
    999,
    &kScaleForm};

// 1000 ms give 91 ticks; 50 ms give 4, raised to 10, and 20000 ms give 1820, cut to 910. The
// factor is widened to 64 bits first so that a long period cannot overflow the product.
int64_t GenericScale::PeriodTicks(int milliseconds) {
    return std::clamp<int64_t>(int64_t{milliseconds} * 91 / 1000, 10, 910);
}

// With layout "+nn.nnn", the frame "+01.250" yields the digits 01250, so number is 1250; a factor
// of 10 makes it 1250 * 0.0001 * 10 = 1.25. The decimal point in the frame has no effect: the
// factor alone sets the scale.
double GenericScale::FrameWeight(std::string_view frame, std::string_view layout, int factor, int threshold) {
    int64_t number = 0;
    for (size_t i = 0; i < layout.size() && i < frame.size(); ++i) {
        if (layout[i] != 'n') continue;
        // The shift happens before the character is looked at, so a blank or another non-digit in
        // an 'n' place counts as 0 and the digits after it keep their place value.
        number *= 10;
        if (frame[i] >= '1' && frame[i] <= '9') number += frame[i] - '0';
    }
    const double weight = static_cast<double>(number) * 0.0001 * factor;
    // A threshold of 200 stands for 0.02: a weight of 0.01 is reported as 0, while one of exactly
    // 0.02 passes.
    return threshold * 0.0001 > weight ? 0 : weight;
}

GenericScale::~GenericScale() { Open(false); }

// The early return lets each instance count at most once, however often Init, Close and the
// destructor call this.
void GenericScale::Open(bool open) {
    if (open == open_) return;
    open_ = open;
    RunningScales() += open ? 1 : -1;
    Scale().present = RunningScales() > 0;
}

void GenericScale::SetInfo(const DeviceConfig& config) {
    Device::SetInfo(config);
    factor_ = config.GetInt("CONV_FACT");
    threshold_ = config.GetInt("THRESHOLD");
    period_ticks_ = PeriodTicks(config.GetInt("SEND_PERIOD"));
    frame_.reserve(kFrameCapacity);
}

void GenericScale::Init() {
    layout_ = DecodeEscapedSequence(Config().GetString("FORMAT").View());
    request_ = DecodeEscapedSequence(Config().GetString("SEND_FORMAT").View());
    // The request goes out up to its first zero byte.
    request_.resize(std::min(request_.size(), request_.find('\0')));
    frame_.clear();
    last_send_tick_ = 0;
    status = kDeviceReady;
    Open(true);
}

bool GenericScale::Close(bool) {
    Open(false);
    status = kDeviceBusy;
    return true;
}

// Messages 200 and 201 stop and resume reading at the port's peer; other codes are ignored, and
// the answer is 0 in each case.
int GenericScale::Control(std::span<const uint8_t> message) {
    DeviceLinkEnd* port = Input(0);
    if (!port || message.empty()) return 0;
    uint8_t code = 0;
    if (message[0] == 200) code = static_cast<uint8_t>(PortCode::StopReading);
    if (message[0] == 201) code = static_cast<uint8_t>(PortCode::ResumeReading);
    if (code != 0) (void)port->ControlPeer(std::span<const uint8_t>(&code, 1));
    return 0;
}

void GenericScale::Poll() {
    DeviceLinkEnd* port = Input(0);
    if (!port) return;
    const int64_t now = GetTicks();
    CurrentTicks = now;
    if (last_send_tick_ + period_ticks_ < now) {
        if (!request_.empty())
            port->Write(
                std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(request_.data()), request_.size()));
        last_send_tick_ = GetTicks();
    }
    // Without a layout no frame can end.
    if (layout_.empty()) return;
    // Reads until the port has no byte left, so several frames may be handled in one call, and a
    // partial frame stays in frame_ for the next Poll. The status is tested before each byte.
    while (status == kDeviceReady) {
        const int byte = port->ReadByte();
        if (byte < 0) return;
        // The index stays inside the layout because frame_ is emptied as soon as it reaches the
        // layout's length. 'n' and 'x' accept whatever byte comes; other layout characters must
        // match exactly.
        const char expected = layout_[frame_.size()];
        if (expected != 'n' && expected != 'x' && static_cast<char>(byte) != expected) {
            // A byte that breaks a literal starts the search for the next frame from scratch.
            frame_.clear();
            return;
        }
        frame_ += static_cast<char>(byte);
        if (frame_.size() == layout_.size()) {
            ScaleWeightChanged(FrameWeight(frame_, layout_, factor_, threshold_));
            frame_.clear();
        }
    }
}
