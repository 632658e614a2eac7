/*
 * Drives a cash drawer through the controller on its first input: Control sends open requests,
 * while Poll reads state answers, passes them to the chosen terminal and sends the next query.
 * NeedsPolling and MillisToNextStep tell the caller when Poll has work, either a waiting byte or a
 * query that is due. The settings form offers the site's terminals, and SetInfo copies the chosen
 * values into the fields that the other methods read.
 */
#include "drivers/drawers/generic_drawer.h"

#include <array>
#include <memory>
#include <vector>

#include "data/catalogue/parameter_records.h"
#include "data/tables/table.h"
#include "devices/drawers/drawer_status.h"
#include "devices/links/device_connection.h"
#include "devices/settings/settings_form.h"
#include "foundation/time/clocks.h"

namespace {

bool TerminalChosen(const SettingsSheet& sheet) { return sheet.IntValue("TERMINAL") != 0; }

constexpr SettingChoice kNoTerminal[] = {{"(none)\aterminal", 0}};

constexpr std::array<SettingRow, 4> kDrawerRows = {{
    {"NAME", "Name", SettingKind::Text, 30, nullptr},
    {"TERMINAL", "Notify terminal", SettingKind::Choice, 4, "0", kNoTerminal},
    {"INVERT", "Reverse state", SettingKind::Check, 1, "0", {}, TerminalChosen},
    {"POLL", "Poll the state periodically", SettingKind::Check, 1, "0", {}, TerminalChosen},
}};
// Must match the place of TERMINAL in kDrawerRows, because the dialog replaces the choices of that
// row.
constexpr int kTerminalRow = 1;

constexpr SettingsForm kDrawerForm("Generic Drawer", kDrawerRows);

std::unique_ptr<Device> CreateGenericDrawer(uint32_t) { return std::make_unique<GenericDrawer>(); }

void WriteGenericDrawerDefaults(DeviceConfig& config) {
    // A configuration that already has TERMINAL keeps all its values.
    if (!config.Has("TERMINAL")) kDrawerForm.WriteDefaults(config);
}

// The form with the terminals of the site as the choices of "Notify terminal".
void ConfigureGenericDrawer(DeviceConfig& config) {
    std::vector<TerminalRecord> terminals;
    if (const Table* table = Table::Lookup(TerminalRecord::kTableName))
        for (int i = 0; i < table->Count(); ++i)
            if (auto record = table->GetAt<TerminalRecord>(i)) terminals.push_back(*record);

    // The row holds only a view of this vector, so the vector must live until Run returns.
    std::vector<SettingChoice> choices(kNoTerminal, kNoTerminal + 1);
    for (const TerminalRecord& terminal : terminals)
        choices.push_back({terminal.mpos_nome, static_cast<int>(terminal.mpos_codg)});
    std::array<SettingRow, 4> rows = kDrawerRows;
    rows[kTerminalRow].choices = choices;
    (void)SettingsForm(kDrawerForm.Title(), rows).Run(config);
}

void Send(DeviceLinkEnd& controller, DrawerRequest request) {
    const uint8_t byte = static_cast<uint8_t>(request);
    controller.Write(std::span<const uint8_t>(&byte, 1));
}

}  // namespace

const SettingsForm& GenericDrawerForm() { return kDrawerForm; }

const DeviceType kGenericDrawerType{GenericDrawer::kTypeId,
                                    "Generic Drawer",
                                    CreateGenericDrawer,
                                    ConfigureGenericDrawer,
                                    WriteGenericDrawerDefaults,
                                    0,
                                    1,
                                    79,
                                    999};

void GenericDrawer::SetInfo(const DeviceConfig& config) {
    Device::SetInfo(config);
    terminal_ = config.GetInt("TERMINAL");
    invert_ = config.GetInt("INVERT") != 0;
    report_silence_ = config.GetInt("POLL") != 0;
}

int GenericDrawer::Control(std::span<const uint8_t> message) {
    DeviceLinkEnd* controller = Input(0);
    if (!controller || message.empty() || message[0] != kOpenDrawerMessage) return 0;
    int64_t now = GetTicks();
    // With doubled ticks, a gap of 136 gives 272 and is dropped, while 137 gives 274 and passes.
    if (last_open_ && 2 * (now - *last_open_) < kOpenIntervalHalfTicks) return 0;
    // Set only for accepted opens, so dropped repeats do not lengthen the wait.
    last_open_ = now;
    Send(*controller, DrawerRequest::Open);
    return 0;
}

bool GenericDrawer::NeedsPolling() const {
    const DeviceLinkEnd* controller = Input(0);
    return controller && !controller->QueueEmpty();
}

int64_t GenericDrawer::MillisToNextStep() const {
    if (!Input(0) || terminal_ == 0) return kNoTimedStep;
    // The extra tick matches Poll, which queries only after more than kQueryTicks; a drawer not
    // yet queried is due at once.
    return last_query_ ? MillisUntilTicks(*last_query_ + kQueryTicks + 1) : 0;
}

void GenericDrawer::Poll() {
    DeviceLinkEnd* controller = Input(0);
    if (!controller) return;
    // Read before the terminal test, so bytes are drained even when nobody is notified.
    int byte = controller->ReadByte();
    if (terminal_ == 0) return;

    if (byte >= 0) {
        // Any byte counts as an answer, but only the two known states are reported.
        answered_ = true;
        if (byte == static_cast<int>(DrawerState::Closed) || byte == static_cast<int>(DrawerState::Open))
            SendDrawerStatus(terminal_, static_cast<DrawerState>(invert_ ? byte ^ 1 : byte));
    }
    int64_t now = CurrentTicks;
    if (last_query_ && now - *last_query_ <= kQueryTicks) return;
    // Judges the previous query, so it must come before answered_ is cleared; the field starts
    // true so that the first query reports no silence.
    if (!answered_ && report_silence_) SendDrawerStatus(terminal_, DrawerState::Open);
    answered_ = false;
    Send(*controller, DrawerRequest::ReportState);
    last_query_ = now;
}
