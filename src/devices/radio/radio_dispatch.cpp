// The master's first-generation request path: packets from the antennas are queued, checked and
// handed to the operations; their answers are queued per terminal and sent through the antenna
// that heard the terminal last.
#include <cstdio>
#include <deque>
#include <map>
#include <utility>

#include "data/params/parameters.h"
#include "devices/network/device_messages.h"
#include "devices/protocol/wire.h"
#include "devices/radio/antenna_messages.h"
#include "devices/radio/radio_error_print.h"
#include "devices/radio/radio_requests.h"
#include "foundation/codepage/code_pages.h"
#include "foundation/log/log.h"
#include "foundation/regex/range_set.h"
#include "foundation/scheduler/scheduler.h"
#include "foundation/settings/terminal_identity.h"
#include "foundation/time/clocks.h"
#include "net/messages/net_message.h"

namespace {

constexpr int kRecordHeader = 5;  // code, instance id
constexpr int kTextBytes = 32;
constexpr uint32_t kAntennaMessageTarget = 0x03010000;

struct QueuedRequest {
    uint32_t antenna = 0;
    RadioRequestRecord request;
};

std::deque<QueuedRequest> request_queue;
std::map<int, int> last_sequences;  // per terminal
// Set by the first queued message and not reset here, so the sending process is registered once.
bool messaging_registered = false;

bool AntennaRequestsProcess(void*);
bool AntennaMessagingProcess(void*);

void LogRequest(const RadioRequestRecord& request) {
    const int shown = request.type < 32 ? ' ' : request.type;
    Log(LogCategory::Radio, 3,
        "(com) recv packet: type '%c'(%d), com %d, lic %d, ord %d, count %d, table %d, aux %d", shown,
        request.type, request.terminal, request.system, request.sequence,
        static_cast<int>(request.items.size()), request.table, request.aux);
}

// 'C' and 'G' carry the payment method in a hand-held's own numbering.
int PaymentAux(int aux) {
    // Example: 21 becomes 9, then 1 * 128 + 1 = 129. 12 becomes 0, and since the low three bits
    // are then empty, bit 0 is set and the result is 1.
    if (aux > 11) aux -= 12;
    aux = (aux / 8) * 128 + (aux % 8);
    if ((aux & 7) == 0) aux |= 1;
    return aux;
}

void QueueAntennaMessage(AntennaMessageKind kind, int terminal, std::vector<uint8_t> bytes) {
    AntennaMessage message;
    message.kind = kind;
    message.terminal = terminal;
    message.bytes = std::move(bytes);
    RadioAntennaQueue().Queue(std::move(message), GetTicks());
    if (!messaging_registered) {
        messaging_registered = true;
        RegisterProcess("Antenna Messaging Process", AntennaMessagingProcess, nullptr, kProcessOrdinary);
        SetProcessPeriod(AntennaMessagingProcess, nullptr, 100);
    }
}

// A 37-byte message: kind byte 0, the terminal, 32 bytes of text.
std::vector<uint8_t> TextMessage(int terminal, std::string_view text) {
    WireWriter writer;
    writer.U8(0);
    writer.U32(static_cast<uint32_t>(terminal));
    writer.FixedText(text, kTextBytes);
    return writer.Take();
}

// A command is a text message whose text starts with 0x01 and the command byte; a negative value
// leaves the value byte out. Signal 0x0B for terminal 5 gives 00 05 00 00 00 01 03 0B and 29
// blanks, and Confirm later reads the value at offset 7.
std::vector<uint8_t> CommandMessage(int terminal, uint8_t command, int value) {
    std::string text = {'\x01', static_cast<char>(command)};
    if (value >= 0) text.push_back(static_cast<char>(value));
    return TextMessage(terminal, text);
}

// Runs from the idle process, or straight from OnFromAntenna for a receipt. The system test comes
// first because a packet of another system must not touch the antenna slots or the sequences,
// where its terminal number could match one of this system.
void ProcessRadioRequest(const QueuedRequest& queued) {
    RadioRequestRecord request = queued.request;
    LogRequest(request);
    if (request.system != RadioSystemNumber()) {
        Log(LogCategory::Radio, 2, "(com) packet of radio system %d dropped", request.system);
        return;
    }
    // Before the repeat test, so that a repeat heard by a second antenna still counts.
    RadioAntennaQueue().NoteHeard(request.terminal, queued.antenna, GetTicks());
    // Only equality with the last accepted sequence marks a repeat: after 7, another 7 is dropped,
    // while 8 or 3 is taken. The first packet of a terminal passes this test.
    auto [last, first] = last_sequences.try_emplace(request.terminal, request.sequence);
    if (!first) {
        if (last->second == request.sequence) {
            Log(LogCategory::Radio, 3, "(com) rejecting repeated packet");
            return;
        }
        last->second = request.sequence;
    }
    for (const RadioItem& item : request.items)
        Log(LogCategory::Radio, 4, "  (com) cod %d qt %d", item.code, item.quantity);

    // The scope keeps a pointer to this local copy, so answers and the printed copy see the aux
    // rewritten below.
    RadioRequestScope scope(request.terminal, &request);
    switch (request.type) {
        case 'O':
            RadioAntennaQueue().Drop(request.terminal);
            ExecuteRadioStaffRequest(request);
            break;
        case 'R':
            RadioAntennaQueue().Confirm(request.terminal);
            break;
        default:
            if (request.type == 'C' || request.type == 'G') request.aux = PaymentAux(request.aux);
            // A new request discards everything still queued for the terminal.
            RadioAntennaQueue().Drop(request.terminal);
            NoteRadioRequest(request);
            ExecuteRadioTableRequest(request);
            break;
    }
}

bool AntennaRequestsProcess(void*) {
    if (request_queue.empty()) return false;
    // Taken off the queue before it runs, so a handler that changes the queue cannot invalidate
    // it. One request is served per call.
    QueuedRequest queued = std::move(request_queue.front());
    request_queue.pop_front();
    ProcessRadioRequest(queued);
    return true;
}

bool AntennaMessagingProcess(void*) {
    const int64_t now = GetTicks();
    if (RadioAntennaQueue().IsEmpty()) return false;
    // Pick counts the message as sent whatever SendDeviceMessage returns. The message stays
    // queued, and for every kind but Upload the resend schedule covers a failed send.
    std::optional<DueAntennaMessage> due = RadioAntennaQueue().Pick(now);
    if (!due) return false;
    (void)SendDeviceMessage(kAntennaMessageTarget | static_cast<uint32_t>(due->slot), due->bytes);
    return true;
}

void HandleFromAntenna() { OnFromAntenna(CurrentNetPayload()); }

}  // namespace

// Takes a record of one code byte, a four-byte instance id and the packet, as BuildFromAntenna
// writes it.
void OnFromAntenna(std::span<const uint8_t> record) {
    if (!ThisTerminal.IsMaster()) return;
    WireReader reader(record);
    if (!reader.Skip(1)) return;
    const auto instance = reader.U32();
    if (!instance) return;
    const auto antenna = static_cast<int32_t>(*instance);
    if (antenna < 0) {
        // A negative id marks the notice from BuildUploadNotice: a terminal number follows instead
        // of a packet. It removes the terminal's first message, which lets the next one go.
        if (const auto terminal = reader.U32()) RadioAntennaQueue().Confirm(static_cast<int>(*terminal));
        return;
    }
    const std::span<const uint8_t> packet = reader.Rest();
    std::optional<RadioRequestRecord> request = ParseRadioPacket(packet);
    if (!request) {
        Log(LogCategory::Radio, 2, "(com) malformed packet of %d bytes dropped",
            static_cast<int>(packet.size()));
        return;
    }
    QueuedRequest queued{static_cast<uint32_t>(antenna), std::move(*request)};
    // Receipts skip the queue, so requests waiting ahead of them do not hold up the terminal's
    // next message.
    if (queued.request.type == 'R')
        ProcessRadioRequest(queued);
    else
        request_queue.push_back(std::move(queued));
}

void StartRadioRequestProcess() {
    RegisterProcess("Antena Requests Processing", AntennaRequestsProcess, nullptr, kIdleProcess);
    RegisterNetHandler(NetCode::FromAntena, false, HandleFromAntenna);
}

void StopRadioRequestProcess() {
    UnregisterProcess(AntennaRequestsProcess, nullptr);
    UnregisterNetHandler(NetCode::FromAntena);
    // With the sequences cleared, the first packet of each terminal after a restart passes the
    // repeat test. The queue's Clear also forgets heard antennas, confirmed signals and the send
    // pause.
    request_queue.clear();
    last_sequences.clear();
    RadioAntennaQueue().Clear();
}

AntennaMessageQueue& RadioAntennaQueue() {
    static AntennaMessageQueue queue;
    return queue;
}

int RadioSignalState(int terminal) {
    RangeSet range;
    const String terminals = GetParamText("COMAUT", "1:9999");
    // 0 tells ShowRequestMessage to send no signal: the range does not parse, the terminal is
    // outside it, or no value is stored.
    if (!range.Parse(terminals.CStr()) || !range.Contains(terminal)) return 0;
    const String stored = GetParamText("CMHARD", "");
    if (stored.Length() == 0) return 0;
    const int now = static_cast<int>(NowLocalSeconds() % 86400);
    return RadioSignalValue(TextAsNumber(stored.View()), GetParamTextInt("LIGHT1", 0),
                            GetParamTextInt("LIGHT2", 0), now);
}

void ShowRequestMessage(const String& text, RadioCopy copy) {
    const RadioContext& context = CurrentRadioRequest();
    // A simulation only prints. Otherwise terminal 0 gets the answer in the screen reply and other
    // terminals get it through the queue.
    if (!SimulationActive()) {
        if (context.terminal == 0) {
            ScreenReply().text = std::string(text.View().substr(0, kTextBytes));
            ScreenReply().table_edit.reset();
        } else {
            const int signal = RadioSignalState(context.terminal);
            // Compared with the confirmed value, not the last one sent, so a signal that was
            // dropped unconfirmed is queued again with the next text. It goes in first, and the
            // text waits for its receipt.
            if (signal != 0 && signal != RadioAntennaQueue().ConfirmedSignal(context.terminal))
                QueueAntennaMessage(AntennaMessageKind::Signal, context.terminal,
                                    CommandMessage(context.terminal, 0x03, signal));
            char line[kTextBytes + 1];
            // Converted before the cut, so the 32 places count characters of the converted text;
            // the buffer has one more for the NUL.
            std::snprintf(line, sizeof line, "%-32.32s", ToAscii(text.View()).CStr());
            QueueAntennaMessage(AntennaMessageKind::Text, context.terminal,
                                TextMessage(context.terminal, line));
        }
    }
    PrintRadioError(text, copy);
}

void SendTableEdit(std::span<const uint8_t> bytes) {
    const RadioContext& context = CurrentRadioRequest();
    if (context.terminal == 0) {
        ScreenReply().text.clear();
        ScreenReply().table_edit.emplace(bytes.begin(), bytes.end());
        return;
    }
    WireWriter writer;
    writer.U8(2);
    writer.U32(static_cast<uint32_t>(context.terminal));
    writer.Bytes(bytes);
    QueueAntennaMessage(AntennaMessageKind::TableEdit, context.terminal, writer.Take());
}

void SendUploadToTerminal(std::span<const uint8_t> entries, int count) {
    const RadioContext& context = CurrentRadioRequest();
    // Entries are 20 bytes each: count 3 needs 60, and surplus bytes are left out. The negative
    // test comes before the cast, which would turn -1 into a huge size.
    if (context.terminal == 0 || count < 0 || entries.size() < static_cast<size_t>(count) * 20) return;
    // The header is queued first, so the upload is held back until the header is confirmed.
    QueueAntennaMessage(AntennaMessageKind::UploadHeader, context.terminal,
                        CommandMessage(context.terminal, 0x06, -1));
    WireWriter writer;
    writer.U8(1);
    writer.U32(static_cast<uint32_t>(context.terminal));
    writer.U32(static_cast<uint32_t>(count));
    writer.Bytes(entries.first(static_cast<size_t>(count) * 20));
    QueueAntennaMessage(AntennaMessageKind::Upload, context.terminal, writer.Take());
}
