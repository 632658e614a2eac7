#include "drivers/radio/radio_terminal_receiver.h"

#include <algorithm>
#include <memory>

#include "devices/config/device_config.h"
#include "devices/links/device_connection.h"
#include "devices/protocol/wire.h"
#include "devices/radio/radio_requests.h"
#include "foundation/log/log.h"
#include "foundation/messages/message_queue.h"
#include "foundation/time/clocks.h"
#include "foundation/translation/translate.h"
#include "net/messages/net_message.h"
#include "ui/components/button.h"
#include "ui/components/check_box.h"
#include "ui/components/edit.h"
#include "ui/components/edit_values.h"
#include "ui/dialogs/message_boxes.h"
#include "ui/screen/screen.h"
#include "ui/window/dialog_loop.h"
#include "ui/window/window.h"

namespace {

// Bytes written to the antenna.
constexpr uint8_t kAttention = 0x20;
constexpr uint8_t kInitialise = 0x09;
constexpr uint8_t kProbe = '-';
constexpr uint8_t kConfigure = 0x08;
constexpr uint8_t kSlotCommand = 0x07;
constexpr uint8_t kTextMessage = 0x03;
constexpr uint8_t kTableEditMessage = 0x04;
constexpr uint8_t kUploadStart = 0x01;
constexpr uint8_t kUploadEnd[] = {0x00, 0x00, 0x02};
constexpr uint8_t kModeBPrefix[] = {'-', '-', '>'};

// Bytes the antenna sends.
constexpr uint8_t kPacketStart = 0xAE;
constexpr uint8_t kReadyLine = 'M';
constexpr uint8_t kRestartLine = '0';
constexpr uint8_t kLineEnd = 0x0A;

// Kinds of message from the master.
constexpr int kText = 0;
constexpr int kUpload = 1;
constexpr int kTableEdit = 2;
constexpr int kFrameworkControls = 200;

constexpr int kTextBytes = 32;
constexpr int kUploadEntry = 20;
constexpr int kPacketHeader = 15;
constexpr int kMaxPacket = 1000;
constexpr int kReceiveLimit = 1022;

// Ticks.
constexpr int64_t kInitialisationWait = 728;
constexpr int64_t kAttentionRepeat = 45;
constexpr int64_t kStepWait = 91;
constexpr int64_t kAfterDrain = 44;
constexpr int64_t kAnswerRepeat = 91;
constexpr int64_t kAnswerGiveUp = 910;

constexpr int kSlotSpacing = 84;

// "Radio Terminal Receiver": the range of hand-helds it serves and how it talks to them.
class ReceiverDialog {
  public:
    enum Code : int { kOk = 1, kCancel = 2 };

    explicit ReceiverDialog(DeviceConfig& config)
        : config_(config),
          window_(10, 4, 60, 24, Translate("Radio Terminal Receiver")),
          name_(&window_, 14, 1, 40, config.GetString("NAME").CStr(), static_cast<int>(EditType::Text), true,
                -1, Translate("Name"), 0, 30, false, 12),
          first_(&window_, 14, 5, 10, String::FromInt(config.GetInt("COMINI")).CStr(),
                 static_cast<int>(EditType::WholeNumber), true, -1, Translate("1st Remote"), 0, 4, false, 12),
          last_(&window_, 14, 9, 10, String::FromInt(config.GetInt("COMFIM")).CStr(),
                static_cast<int>(EditType::WholeNumber), true, -1, Translate("Last Remote"), 0, 4, false, 12),
          messages_(&window_, 2, 13, 50, Translate("Sends messages to radio terminals"), 0, 0),
          extra_time_(&window_, 2, 16, 50, Translate("Extra time between messages"), 0, 0),
          ok_(&window_, 26, 19, 14, 3, Translate("OK"), kOk, kOkButtonColour, 13),
          cancel_(&window_, 42, 19, 14, 3, Translate("Cancel"), kCancel, kCancelButtonColour, 27) {
        messages_.SetState(config.GetInt("NOMSG") == 0 ? 1 : 0);
        extra_time_.SetState(config.GetInt("EXTRATIME") != 0 ? 1 : 0);
    }

    void Run() {
        for (;;) {
            const int code = Window::DoEvents(&window_, 0, 0, 0);
            if (code == kOk) {
                Store();
                break;
            }
            if (code == kCancel || code == kNoDialogCode) break;
        }
        window_.hide();
    }

  private:
    void Store() {
        config_.SetString("NAME", name_.GetText().View());
        config_.SetInt("COMINI", DevicePropertyNumber(first_.GetText().View()));
        config_.SetInt("COMFIM", DevicePropertyNumber(last_.GetText().View()));
        config_.SetInt("NOMSG", messages_.GetState() != 0 ? 0 : 1);
        config_.SetInt("EXTRATIME", extra_time_.GetState() != 0 ? 1 : 0);
    }

    DeviceConfig& config_;
    Window window_;
    Edit name_;
    Edit first_;
    Edit last_;
    CheckBox messages_;
    CheckBox extra_time_;
    Button ok_;
    Button cancel_;
};

void ConfigureReceiver(DeviceConfig& config) { ReceiverDialog(config).Run(); }

void ReceiverDefaults(DeviceConfig& config) {
    if (!config.Has("COMINI")) config.SetInt("COMINI", 1);
    if (!config.Has("COMFIM")) config.SetInt("COMFIM", 9999);
    if (!config.Has("NOMSG")) config.SetInt("NOMSG", 0);
    if (!config.Has("EXTRATIME")) config.SetInt("EXTRATIME", 0);
}

}  // namespace

const DeviceType kRadioTerminalReceiverType{
    RadioTerminalReceiver::kTypeId,
    "Radio Terminal Receiver",
    [](uint32_t) -> std::unique_ptr<Device> { return std::make_unique<RadioTerminalReceiver>(); },
    ConfigureReceiver,
    ReceiverDefaults,
    0,
    1,
    74,
    999};

void RadioTerminalReceiver::SetInfo(const DeviceConfig& config) {
    Device::SetInfo(config);
    extra_time_ = config.GetInt("EXTRATIME") != 0;
    no_messages_ = config.GetInt("NOMSG") != 0;
    first_terminal_ = config.Has("COMINI") ? config.GetInt("COMINI") : 1;
    last_terminal_ = config.Has("COMFIM") ? config.GetInt("COMFIM") : 9999;
}

void RadioTerminalReceiver::Init() {
    status = kDeviceUnavailable;
    if (!Input(0)) return;
    const int64_t now = GetTicks();
    state_ = SendState::Initialising;
    answer_ = Answer::Waiting;
    step_ = 0;
    mode_b_ = false;
    last_attention_ = last_drained_ = wait_start_ = step_stamp_ = now;
    closed_ = false;
    upload_terminal_ = 0;
    received_.clear();
    receiving_ = false;
    extra_time_ = Config().GetInt("EXTRATIME") != 0;
    Log(LogCategory::Radio, 1, "(V1) Antena driver started");
    WriteByte(kAttention);
    status = kDeviceReady;
}

bool RadioTerminalReceiver::Close(bool force) {
    if (!queue_.empty() && !force) return false;
    if (!closed_) {
        if (Input(0)) WriteByte(kAttention);
        closed_ = true;
        if (!force) return false;
    }
    Log(LogCategory::Radio, 1, "(V1) Antena driver closed");
    return true;
}

int RadioTerminalReceiver::Control(std::span<const uint8_t> message) {
    WireReader reader(message);
    const auto type = reader.U8();
    const auto terminal = reader.U32();
    if (!type || !terminal || *type >= kFrameworkControls) return 0;
    if (no_messages_ && (*type == kText || *type == kTableEdit)) return 0;
    Pending pending;
    pending.type = *type;
    pending.terminal = static_cast<int>(*terminal);
    int length = 0;
    switch (*type) {
        case kText:
            length = kTextBytes;
            break;
        case kUpload: {
            WireReader peek = reader;
            const auto count = peek.U32();
            if (!count || *count > 0xFFFF) return 0;
            length = 4 + kUploadEntry * static_cast<int>(*count);
            break;
        }
        case kTableEdit: {
            const auto count = reader.At(5);
            if (!count) return 0;
            length = 4 + 4 * *count;
            break;
        }
        default:
            length = reader.Remaining();
            break;
    }
    const auto body = reader.Bytes(length);
    if (!body) return 0;
    pending.body.assign(body->begin(), body->end());
    if (*type == kText)
        Log(LogCategory::Radio, 3, "(V1) Add to send queue com %d, type %d, %32.32s", pending.terminal, *type,
            std::string(pending.body.begin(), pending.body.end()).c_str());
    else if (*type == kUpload)
        Log(LogCategory::Radio, 3, "(V1) Add to send queue com %d, upload %d items", pending.terminal,
            (length - 4) / kUploadEntry);
    else if (*type == kTableEdit)
        Log(LogCategory::Radio, 3, "(V1) Add to send queue com %d, table edit", pending.terminal);
    queue_.push_back(std::move(pending));
    return 0;
}

void RadioTerminalReceiver::Poll() {
    if (status == kDeviceUnavailable || !Input(0)) return;
    const int64_t now = GetTicks();
    if (state_ == SendState::Initialising) {
        InitialisationStep(now);
    } else if (!OutgoingEmpty()) {
        last_drained_ = now;
    } else {
        if (state_ == SendState::UploadSent) {
            NetworkSendMessage(kToMaster, BuildUploadNotice(InstanceId(), upload_terminal_));
            state_ = SendState::Sent;
        }
        if (!queue_.empty() && !receiving_) SendStep(now);
    }
    ReceiveStep();
}

void RadioTerminalReceiver::InitialisationStep(int64_t now) {
    if (answer_ == Answer::Waiting) {
        if (now - wait_start_ > kInitialisationWait) {
            status = kDeviceUnavailable;
            QueueError(ErrorType::Antenna, Translate("No response from Antenna"));
        } else if (now - last_attention_ >= kAttentionRepeat) {
            WriteByte(kAttention);
            last_attention_ = now;
        }
        return;
    }
    switch (step_) {
        case 0:
            WriteByte(kInitialise);
            Pause(100);
            WriteByte(kAttention);
            Pause(100);
            step_ = 1;
            step_stamp_ = now;
            return;
        case 1:
            if (now - step_stamp_ < kStepWait) return;
            WriteByte(kProbe);
            answer_ = Answer::ProbePending;
            step_ = 2;
            step_stamp_ = now;
            return;
        case 2:
            if (now - step_stamp_ < kStepWait) return;
            // Only antennas of the first kind answer the probe.
            step_ = answer_ == Answer::Answered ? 600 : 620;
            mode_b_ = step_ == 620;
            break;
        default:
            break;
    }
    if (mode_b_) {
        const uint8_t slot[] = {'-', '>', kSlotCommand,
                                static_cast<uint8_t>(std::clamp(AntennaSlot(), 0, 255))};
        Write(slot);
        Pause(100);
        Write(kModeBPrefix);
    }
    WriteByte(kConfigure);
    Pause(100);
    const int system = RadioSystemNumber();
    WriteU16(system);
    WriteU16(system);
    WriteU16(first_terminal_);
    WriteU16(last_terminal_);
    Pause(100);
    answer_ = Answer::Waiting;
    wait_start_ = now;
    state_ = SendState::Writing;
}

bool RadioTerminalReceiver::SendStep(int64_t now) {
    switch (state_) {
        case SendState::Writing:
            state_ = SendState::Sent;
            last_drained_ = now;
            return true;
        case SendState::Sent:
            if (now - last_drained_ < kAfterDrain) return false;
            Pause(30);
            WriteByte(kAttention);
            state_ = SendState::WritingAttention;
            wait_start_ = now;
            return true;
        case SendState::WritingAttention:
            state_ = SendState::AttentionSent;
            last_attention_ = now;
            return true;
        case SendState::AttentionSent:
            break;
        default:
            return false;
    }
    if (answer_ != Answer::Answered) {
        if (now - wait_start_ >= kAnswerGiveUp) {
            QueueError(ErrorType::Antenna, Translate("No response from Antenna"));
            queue_.erase(queue_.begin());
            state_ = SendState::Initialising;
            answer_ = Answer::Waiting;
            wait_start_ = now;
            return true;
        }
        if (now - last_attention_ >= kAnswerRepeat) {
            WriteByte(kAttention);
            state_ = SendState::WritingAttention;
        }
        return false;
    }
    Pause(30);
    if (mode_b_) {
        Write(kModeBPrefix);
        Pause(12);
    }
    state_ = SendState::Writing;
    const Pending message = std::move(queue_.front());
    queue_.erase(queue_.begin());
    WriteMessage(message);
    return true;
}

void RadioTerminalReceiver::WriteMessage(const Pending& message) {
    Log(LogCategory::Radio, 3, "(V1) sending message type %d to port", message.type);
    if (message.type == kUpload) {
        WireReader reader(message.body);
        const int count = static_cast<int>(reader.U32().value_or(0));
        WriteByte(kUploadStart);
        Pause(extra_time_ ? 120 : 20);
        for (int i = 0; i < count; ++i) {
            const auto number = reader.U32();
            const auto text = reader.Bytes(16);
            if (!number || !text) break;
            WriteU16(static_cast<int>(*number & 0xFFFF));
            Write(*text);
            Pause(extra_time_ ? 100 : 55);
        }
        Write(kUploadEnd);
        Pause(extra_time_ ? 300 : 200);
        state_ = SendState::UploadSent;
        return;
    }
    if (message.type != kText && message.type != kTableEdit) return;  // nothing else is written
    WriteByte(message.type == kText ? kTextMessage : kTableEditMessage);
    Pause(30);
    WriteU16(message.terminal);
    Pause(10);
    WriteU16(RadioSystemNumber());
    Pause(10);
    const std::span<const uint8_t> body = message.body;
    if (message.type == kTableEdit) {
        for (size_t at = 0; at < body.size(); at += 4) {
            Write(body.subspan(at, std::min<size_t>(4, body.size() - at)));
            Pause(5);
        }
        return;
    }
    Write(body);
    Pause(250);
    // An upload header: the upload that follows is confirmed for this terminal once written.
    if (body.size() > 1 && body[0] == 0x01 && body[1] == 0x06) upload_terminal_ = message.terminal;
}

bool RadioTerminalReceiver::ReceiveStep() {
    const int next = Input(0)->ReadByte();
    if (next < 0) return true;
    const auto byte = static_cast<uint8_t>(next);
    if (!receiving_ && byte != kPacketStart && byte != kReadyLine && byte != kRestartLine) return false;
    if (static_cast<int>(received_.size()) <= kReceiveLimit) received_.push_back(byte);
    receiving_ = true;
    if (received_[0] != kPacketStart) {
        if (byte == kLineEnd) EndLine();
        return false;
    }
    const int size = static_cast<int>(received_.size());
    if (size >= 11) {
        const int count = received_[9] | received_[10] << 8;
        // A count beyond what a request may hold would keep the antenna busy forever.
        if (count > kMaxRadioItems) {
            Log(LogCategory::Radio, 2, "(V1) packet with %d items dropped", count);
            received_.clear();
            receiving_ = false;
            return false;
        }
        if (size > kPacketHeader - 1 && size > kPacketHeader - 1 + 4 * count) EndPacket();
    }
    return false;
}

void RadioTerminalReceiver::EndLine() {
    BlinkConsoleLed(1);
    receiving_ = false;
    answer_ = Answer::Answered;
    if (received_[0] == kRestartLine) {
        state_ = SendState::Initialising;
        answer_ = Answer::Waiting;
        wait_start_ = GetTicks();
        Log(LogCategory::Radio, 1, "(V1) Antena driver: antena was power cycled, resending initialization");
    }
    received_.clear();
}

void RadioTerminalReceiver::EndPacket() {
    BlinkConsoleLed(1);
    receiving_ = false;
    if (received_.size() <= static_cast<size_t>(kMaxPacket)) {
        Log(LogCategory::Radio, 3, "(V1) recv packet: sent to server");
        String dump;
        for (size_t i = 0; i < std::min<size_t>(received_.size(), 64); ++i)
            dump += String::Format("%02X", received_[i]);
        Log(LogCategory::Radio, 4, "  (V1) packet data: %s", dump.CStr());
        NetworkSendMessage(kToMaster, BuildFromAntenna(static_cast<int32_t>(InstanceId()), received_));
        answer_ = Answer::Waiting;
    }
    received_.clear();
}

void RadioTerminalReceiver::Write(std::span<const uint8_t> bytes) { Input(0)->Write(bytes); }

void RadioTerminalReceiver::WriteByte(uint8_t byte) { Write(std::span<const uint8_t>(&byte, 1)); }

void RadioTerminalReceiver::WriteU16(int value) {
    const uint8_t bytes[] = {static_cast<uint8_t>(value & 0xFF), static_cast<uint8_t>((value >> 8) & 0xFF)};
    Write(bytes);
}

void RadioTerminalReceiver::Pause(int ms) { Input(0)->Pause(PauseLength(ms)); }

bool RadioTerminalReceiver::OutgoingEmpty() const { return Input(0)->Connection().up.IsEmpty(); }

int RadioTerminalReceiver::AntennaSlot() const {
    int position = 0;
    for (const auto& config : DeviceConfigs()) {
        if (DeviceSubclassOf(config->GetHex("DEV_ID")) != kAntennaSubclass) continue;
        if (config->InstanceId() == InstanceId()) return kSlotSpacing * position;
        ++position;
    }
    return 0;
}
