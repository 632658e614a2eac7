/*
 * Keeps the requests sent to a monitor in active_ until they are bumped, and makes them survive a
 * restart through a file. Control() passes incoming messages to the handlers for a request, the
 * close of day and a quantity update, while Poll() calls Age() at most once for each second.
 * Bump() moves a request to done_ and Undo() brings the newest one back; both go through
 * MarkProductionEnd(), whose message is handled by OnQuantityUpdate() on the other request
 * screens. Positions in active_ are what selected refers to, so code that removes or inserts an
 * entry must also correct selected.
 */
#include "drivers/monitors/request_screen.h"
#include "drivers/monitors/local_colours_dialog.h"
#include "drivers/monitors/request_screen_window.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <iterator>
#include <string>

#include "data/access/current_employee.h"
#include "data/catalogue/document_records.h"
#include "data/catalogue/parameter_records.h"
#include "data/catalogue/product_records.h"
#include "data/params/parameters.h"
#include "data/site/business_day.h"
#include "data/site/products.h"
#include "data/tables/table.h"
#include "devices/config/device_config.h"
#include "devices/network/device_messages.h"
#include "devices/settings/settings_form.h"
#include "documents/jobs/print_job.h"
#include "documents/layouts/doc_layout.h"
#include "documents/templates/document_context.h"
#include "documents/templates/field_codes.h"
#include "documents/templates/template_printing.h"
#include "foundation/core/byte_reader.h"
#include "foundation/core/byte_writer.h"
#include "foundation/core/error_types.h"
#include "foundation/files/directory.h"
#include "foundation/format/money.h"
#include "foundation/messages/message_queue.h"
#include "foundation/settings/terminal_identity.h"
#include "foundation/time/calendar.h"
#include "foundation/time/clocks.h"
#include "foundation/translation/translate.h"
#include "foundation/trees/xml_node.h"
#include "sales/kitchen/order_ticket.h"
#include "sales/lines/request_stamps.h"
#include "sales/printing/document_printing.h"
#include "sales/tables/mesa.h"
#include "sales/tables/table_list.h"
#include "ui/input/speaker.h"

namespace {

// Larger update bodies are dropped before they are parsed.
constexpr size_t kMaxUpdateBytes = 1000000;
constexpr int kStaleSeconds = 86400;

std::unique_ptr<Device> CreateRequestScreen(uint32_t) { return std::make_unique<RequestScreen>(); }

// Gives nothing for process 0, for a missing header table or when no document has that process.
// Callers use the result both to read the header and to tell whether the document has been issued.
std::optional<DocHeaderRecord> IssuedDocument(int process) {
    Table* headers = Table::Lookup(DocHeaderRecord::kTableName);
    if (!headers || process == 0) return std::nullopt;
    return headers->GetByCode<DocHeaderRecord>(process);
}

// Production events stamped on the lines of a bumped request.
constexpr int kDoneEvent = 304;
constexpr int kDeliveredEvent = 305;

int Now() { return static_cast<int>(ProgramLocalSeconds()); }

bool Enabled(const SettingsSheet& sheet, const char* key) { return sheet.IntValue(key) != 0; }

constexpr SettingChoice kColumns[] = {{"2", 2}, {"3", 3}, {"4", 4}};
constexpr SettingChoice kFonts[] = {{"Small", 0}, {"Normal", 1}, {"Big", 2}};

// The fixed list holds just this entry; Configure() puts the printers after it each time the form
// opens.
constexpr SettingChoice kNoPrinter[] = {{"(none)", 0}};
// Position of the printer row in kRows. Inserting or removing a row above it changes this number,
// and the static_assert below the table stops the build until it is corrected.
constexpr int kNotifyRow = 11;

constexpr SettingRow kRows[] = {
    {"NAME", "Name", SettingKind::Text, DeviceConfig::kMaxName},
    {"ABREAUTO", "Open at startup", SettingKind::Check, 1, "0"},
    {"NORMAL", "Normal (s)", SettingKind::Number, 5, "150"},
    {"MEDIO", "Medium (s)", SettingKind::Number, 5, "240"},
    {"GRAVE", "Serious (s)", SettingKind::Number, 5, "300"},
    {"TABLESTATE", "Follows table state", SettingKind::Check, 1, "0"},
    {"DELAUTO",
     "Delete request on close",
     SettingKind::Check,
     1,
     "0",
     {},
     [](const SettingsSheet& s) { return Enabled(s, "TABLESTATE"); }},
    {"COLS", "Columns", SettingKind::Choice, 1, "3", kColumns},
    {"FONTSIZE", "Font", SettingKind::Choice, 1, "1", kFonts},
    {"SOUND", "Play sound when a request arrives", SettingKind::Check, 1, "0"},
    {"MARKPROD", "Mark production end on bump", SettingKind::Check, 1, "1"},
    {"NOTIFYPRODPRINTER", "Notify printer", SettingKind::Choice, 4, "0", kNoPrinter,
     [](const SettingsSheet& s) { return Enabled(s, "MARKPROD"); }},
    {"NOTIFYDOCTYPE",
     "Req.Type",
     SettingKind::Number,
     2,
     "1",
     {},
     [](const SettingsSheet& s) { return Enabled(s, "MARKPROD"); }},
    {"LOCALCOLORS", "Use colors by local", SettingKind::Check, 1},
    {"",
     "Colors",
     SettingKind::Action,
     0,
     nullptr,
     {},
     [](const SettingsSheet& s) { return Enabled(s, "LOCALCOLORS"); },
     &ConfigureLocalColours},
    {"UPDATEQT", "Subtract products from other monitors", SettingKind::Check, 1, "1"},
    {"CLOSE_DAY_NO_DEL", "Do not delete requests at end of day", SettingKind::Check, 1},
    {"PROCDIGITS", "Display digits from process #", SettingKind::Text, 3, "0"},
    {"DONE_EVENT", "Mark deleted requests as done", SettingKind::Check, 1},
    {"DELIVERED_EVENT", "Mark deleted requests as delivered", SettingKind::Check, 1},
    {"USE_LONG_NAMES", "Use long names", SettingKind::Check, 1, "0"},
};
static_assert(std::string_view(kRows[kNotifyRow].key) == "NOTIFYPRODPRINTER");
constexpr SettingsForm kForm("Request Screen", kRows);

// Defaults only on a configuration that never had them.
void WriteDefaults(DeviceConfig& config) {
    // ABREAUTO stands for the whole set, so a configuration that has it gets no defaults, even for
    // keys it lacks.
    if (!config.Has("ABREAUTO")) kForm.WriteDefaults(config);
}

// The form with every printer of the site, this monitor left out, as the choices of "Notify printer".
void Configure(DeviceConfig& config) {
    std::vector<String> names;
    std::vector<uint32_t> ids;
    for (const auto& device : DeviceConfigs()) {
        const uint32_t id = device->InstanceId();
        // The high half of the id selects the printer instances; an entry with no DEV_ID is left
        // out too.
        if ((id & 0xFFFF0000u) != 0x01010000u || id == config.InstanceId() || !device->Has("DEV_ID"))
            continue;
        names.push_back(device->GetString("NAME"));
        ids.push_back(id);
    }
    // The choices take character pointers from names, so names is filled completely first and must
    // live until the form has closed.
    std::vector<SettingChoice> choices(std::begin(kNoPrinter), std::end(kNoPrinter));
    for (size_t i = 0; i < names.size(); ++i)
        choices.push_back({names[i].CStr(), static_cast<int>(ids[i] & 0xFFFF)});
    // kRows is constant, so the row with the printer list is changed in a copy.
    std::array<SettingRow, std::size(kRows)> rows;
    std::copy(std::begin(kRows), std::end(kRows), rows.begin());
    rows[kNotifyRow].choices = choices;
    (void)SettingsForm(kForm.Title(), rows).Run(config);
}

// The request message that hands a request on to another monitor.
String RequestMessage(const MonitorRequest& request) {
    return BuildMonitorOrder(request.table_number, request.process,
                             static_cast<OrderKind>(request.request_type), request.lines);
}

}  // namespace

// A const object at namespace scope is private to its file by default; extern makes this one
// visible to others.
extern const DeviceType kRequestScreenType{
    RequestScreen::kTypeId, "Request Screen", CreateRequestScreen, Configure, WriteDefaults, 0, 0, 81, 99};

// With delivered_event the title is digits of the process alone: for process 12345, digits 3 gives
// "345", digits -2 gives "12" from the front, and 0 counts as 3. Otherwise a positive count puts
// the last digits before the message title, as in "345 Bar", and zero or a negative count leaves
// that title alone.
String RequestTitle(int process, std::string_view message_title, int digits, bool delivered_event) {
    const std::string title(message_title.substr(0, 47));
    auto modulo = [&](int n) {
        long long m = 1;
        // The power stops at ten digits, which covers any int and keeps m within its type for a
        // large setting.
        for (int i = 0; i < n && i < 10; ++i) m *= 10;
        return static_cast<long long>(process) % m;
    };
    if (delivered_event) {
        if (digits == 0) digits = 3;
        if (digits > 0) return String::Format("%0*lld", digits, modulo(digits));
        // Pads to the wanted width before cutting, so process 7 with digits -2 gives "07".
        String full = String::Format("%0*d", -digits, process);
        return String(full.View().substr(0, static_cast<size_t>(-digits)));
    }
    if (digits > 0) return String::Format("%0*lld %s", digits, modulo(digits), title.c_str());
    return String(title);
}

// The same form serves the saved file and the update message to other monitors, so a change here
// must be matched in Read() and affects both.
void MonitorRequest::Write(XmlNode& reqdoc) const {
    reqdoc.AddInt("timestamp", timestamp);
    reqdoc.AddInt("state", state);
    reqdoc.AddInt("accumulator", table_number);
    reqdoc.AddInt("process", process);
    reqdoc.AddInt("color", color);
    reqdoc.AddInt("use_local_color", local_color ? 1 : 0);
    reqdoc.AddInt("cancel", cancel ? 1 : 0);
    reqdoc.AddText("title", title.CStr());
    lines.WriteRows(*reqdoc.AddElement("details"));
}

std::unique_ptr<MonitorRequest> MonitorRequest::Read(const XmlNode& reqdoc) {
    auto request = std::make_unique<MonitorRequest>();
    request->timestamp = reqdoc.GetInt("timestamp", 0);
    // Age() uses the state as an index into its three limits, so a value from outside is forced
    // into 0 to 3; 3 is the end state.
    request->state = std::clamp(reqdoc.GetInt("state", 0), 0, 3);
    request->table_number = reqdoc.GetInt("accumulator", -1);
    request->process = reqdoc.GetInt("process", 0);
    request->color = reqdoc.GetInt("color", 0);
    request->local_color = reqdoc.GetInt("use_local_color", 0) != 0;
    request->cancel = reqdoc.GetInt("cancel", 0) != 0;
    // Only the cancel flag is written, not the type itself, so any request that is not a
    // cancellation comes back as type 0.
    request->request_type = request->cancel ? static_cast<int>(OrderKind::Cancellation) : 0;
    String title = reqdoc.GetText("title", "");
    request->title = String(title.View().substr(0, kMaxTitle));
    if (const XmlNode* details = reqdoc.Find("details")) (void)request->lines.ReadRows(*details);
    return request;
}

// The local colours are loaded before Load(), which takes colours from those slots for the
// restored requests.
void RequestScreen::Init() {
    selected = 0;
    if (Setting("LOCALCOLORS")) LoadLocalColors();
    last_tick_ = last_second_ = 0;
    page = 0;
    page_count = 1;
    // first_shown starts above last_shown, so no position lies within the shown range yet.
    first_shown = 1000000;
    last_shown = -1;
    Load();
    if (Setting("ABREAUTO")) Refresh();
}

bool RequestScreen::Close(bool) {
    // Comes before the lists are cleared, since the file is written from active_ and would
    // otherwise hold no requests.
    Save();
    done_.clear();
    active_.clear();
    ForgetRequestMonitor(*this);
    return true;
}

void RequestScreen::Refresh() { ShowRequestMonitor(*this); }

// Local number n keeps its colour in slot n - 1.
void RequestScreen::LoadLocalColors() {
    for (int i = 0; i < kLocals; ++i)
        local_colors_[i] = TextAsNumber(GetTerminalParamText("LCLCLR", "", i + 1).View());
}

// The first configured monitor of a terminal uses the plain name and the others add their instance
// number: on terminal 3, "reqmonitor3.000" and then "reqmonitor3_2.000" for number 2. The first
// matching configuration settles it, so a change in the order of the configurations changes which
// file a monitor reads.
String RequestScreen::FilePath() const {
    const int terminal = ThisTerminal.number;
    for (const auto& config : DeviceConfigs()) {
        if (config->GetHex("DEV_ID") != kTypeId || config->GetInt("POSTO") != terminal) continue;
        if (config->InstanceId() == InstanceId()) break;  // the first monitor of the terminal
        return String::Format("temp\\reqmonitor%d_%d.000", terminal, static_cast<int>(InstanceId() & 0xFFFF));
    }
    return String::Format("temp\\reqmonitor%d.000", terminal);
}

// Writes the whole of active_ each time. The bumped requests in done_ are not included, so Undo()
// cannot reach them after a restart.
void RequestScreen::Save() {
    XmlNode root(String("reqmonitor"));
    XmlNode* properties = root.AddElement("properties");
    const UnixSeconds now = ProgramLocalSeconds();
    const DateAndTime at = UnixToDateTime(now);
    const String date = String::Format("%02d/%02d/%04d", at.date.Day(), at.date.Month(), at.date.Year());
    properties->AddText("datetime",
                        String::Format("%s %02d:%02d", date.CStr(), at.time.hours, at.time.minutes).CStr());
    // Load() judges the age of the file by this number; the readable date above is not read back
    // there.
    properties->AddInt("timestamp", static_cast<int>(now));
    XmlNode* entries = root.AddElement("entries");
    for (const auto& request : active_) request->Write(*entries->AddElement("reqdoc"));
    // A failed write is reported through the error queue and the monitor carries on with its list
    // in memory.
    if (!root.SaveFile(FilePath().CStr(), XmlForm::Xml))
        QueueError(ErrorType::Devices, String::Format("%s: %s", GetName().CStr(), FilePath().CStr()).CStr());
}

// Replaces active_ with the saved requests. A missing or unreadable file leaves the list empty.
void RequestScreen::Load() {
    active_.clear();
    const String path = FilePath();
    std::optional<XmlNode> root = XmlNode::LoadFile(path.CStr());
    if (!root) return;
    // The addition is done in 64 bits so that it cannot overflow. A file with no timestamp counts
    // as 0, is therefore stale, and is deleted.
    if (root->GetInt("properties.timestamp", 0) + static_cast<int64_t>(kStaleSeconds) <
        ProgramLocalSeconds()) {
        (void)DeleteFile(path.CStr());
        return;
    }
    const XmlNode* entries = root->Find("entries");
    if (!entries) return;
    const bool local_colors = Setting("LOCALCOLORS") != 0;
    for (const auto& child : entries->Children()) {
        auto request = MonitorRequest::Read(*child);
        // A colour set for the local may have changed since the file was written, so it is looked
        // up again. The local comes from the table of the process, or else from its issued
        // document; if neither gives a valid number, the saved colour stays.
        if (request->local_color && local_colors) {
            int local = 0;
            if (Mesa* table = FindMesaByProcess(request->process))
                local = table->state.local_code;
            else if (auto header = IssuedDocument(request->process))
                local = header->local;
            if (local >= 1 && local <= kLocals) request->color = LocalColor(local);
        }
        active_.push_back(std::move(request));
    }
}

int RequestScreen::Control(std::span<const uint8_t> message) {
    if (message.empty()) return 0;
    switch (message[0]) {
        case kRequestCode:
            OnRequest(message);
            break;
        case kCloseDayCode:
            OnCloseDay();
            break;
        case kQuantityUpdateCode:
            // The update text starts after a four-byte head; a shorter message is passed on as an
            // empty body.
            OnQuantityUpdate(message.size() > 4 ? message.subspan(4) : std::span<const uint8_t>{});
            break;
        default:
            break;
    }
    return 0;
}

void RequestScreen::OnRequest(std::span<const uint8_t> message) {
    std::optional<MonitorOrder> order = ReadMonitorOrder(message);
    if (!order) return;
    Mesa* table = FindMesa(order->table_number);
    // Without a table the local is 0, which lies outside the valid numbers and so selects no local
    // colour.
    const int local = table ? table->state.local_code : 0;

    // Finds an entry of the same table with a negative process that differs from the order's. Such
    // an entry is updated in place, so a table whose order changes does not gain a second entry.
    auto reuse = std::find_if(active_.begin(), active_.end(), [&](const auto& r) {
        return r->process < 0 && r->process != order->process && r->table_number == order->table_number;
    });
    const bool has_lines = order->lines.Count() > 0;
    // An order with a positive process sounds each time; any other sounds only when it brings
    // lines and creates a new entry, so updates of an entry stay silent.
    if (Setting("SOUND") && (order->process > 0 || (reuse == active_.end() && has_lines))) Beep();

    // An order with no lines withdraws the entry it would have updated, and never creates one.
    if (!has_lines) {
        if (reuse != active_.end()) active_.erase(reuse);
        Refresh();
        Save();
        return;
    }
    MonitorRequest* request;
    if (reuse != active_.end()) {
        // The entry keeps its timestamp and state, so an update does not restart its ageing or
        // move it in the list.
        request = reuse->get();
    } else {
        auto made = std::make_unique<MonitorRequest>();
        made->timestamp = Now();
        if (Setting("LOCALCOLORS") && local >= 1 && local <= kLocals) {
            made->local_color = true;
            made->color = LocalColor(local);
        } else {
            // Without a local colour the colour comes from the process number, with negative ones
            // taken as 0.
            made->color = std::max(order->process, 0);
        }
        made->table_number = order->table_number;
        made->process = order->process;
        made->request_type = static_cast<int>(order->kind);
        made->cancel = IsCancellation(order->kind);
        request = made.get();
        active_.push_back(std::move(made));
    }
    // Set for new and reused entries alike, because the table name and process of the latest order
    // decide the title.
    request->title = RequestTitle(order->process, order->table_name.View(), Setting("PROCDIGITS"),
                                  Setting("DELIVERED_EVENT") != 0);
    request->lines = std::move(order->lines);
    request->lines.Flatten();
    request->indentation.clear();
    Refresh();
    Save();
}

void RequestScreen::OnCloseDay() {
    if (Setting("CLOSE_DAY_NO_DEL")) return;
    (void)DeleteFile(FilePath().CStr());
    // Clearing done_ as well keeps Undo() from bringing back a request of the closed day.
    done_.clear();
    active_.clear();
    selected = 0;
    Refresh();
}

// Applies to this screen what another one reports as produced, or takes it back. Sign 1 subtracts
// the quantities and -1 adds them; another sign, an oversized body or text that does not parse is
// ignored.
void RequestScreen::OnQuantityUpdate(std::span<const uint8_t> body) {
    if (kForm.IntValue(Config(), "UPDATEQT") == 0) return;
    if (body.size() > kMaxUpdateBytes) return;
    std::optional<XmlNode> doc = XmlNode::Parse(
        std::string_view(reinterpret_cast<const char*>(body.data()), body.size()), {.report_errors = false});
    if (!doc) return;
    const int sign = doc->GetInt("sign", 0);
    const XmlNode* reqdoc = doc->Find("doc");
    if (!reqdoc || (sign != 1 && sign != -1)) return;
    std::unique_ptr<MonitorRequest> received = MonitorRequest::Read(*reqdoc);
    received->lines.Flatten();

    for (auto& request : active_) {
        // The update concerns requests of the same table and process; cancellations keep their
        // quantities.
        if (request->table_number != received->table_number || request->process != received->process ||
            request->cancel)
            continue;
        received->lines.ForEachLine([&](OrderLine& line) {
            // Starts afresh for each request and is used up across its matching lines. With 3
            // produced and two lines of 2, the first goes to 0, 1 remains, and the second goes to
            // 1.
            double remaining = line.main.qnt;
            request->lines.ForEachLine([&](OrderLine& mine) {
                // The sequence number must match too, since one product can appear in several
                // lines.
                if (remaining <= 0 || mine.main.product_code != line.main.product_code ||
                    mine.main.seq_number != line.main.seq_number)
                    return;
                // When taking back, the first matching line receives the whole quantity: 3 given
                // back to lines of 0 and 1 makes 3 and 1, so the total is 4 again.
                if (sign < 0) {
                    mine.main.qnt += remaining;
                    remaining = 0;
                } else if (mine.main.qnt >= remaining) {
                    mine.main.qnt -= remaining;
                    remaining = 0;
                } else {
                    remaining -= mine.main.qnt;
                    mine.main.qnt = 0;
                }
            });
        });
    }
    Refresh();
}

// With TABLESTATE on, a request may not be bumped while its table is open and still has the same
// process. A negative process is held for as long as the table is open; table number -1 means no
// table and holds nothing.
bool RequestScreen::StaysWithTable(const MonitorRequest& request) const {
    if (!Setting("TABLESTATE") || request.table_number == -1) return false;
    Mesa* table = FindMesa(request.table_number);
    if (!table || !table->state.is_open) return false;
    return table->header.process == request.process || request.process < 0;
}

// Removes the selected request if the rules allow it, and otherwise returns without a change or a
// message. Age() detects that case by comparing the list size. With done false the request still
// goes to done_, but no event or production end follows.
void RequestScreen::Bump(bool done) {
    if (selected < 0 || selected >= static_cast<int>(active_.size())) return;
    MonitorRequest& request = *active_[selected];
    if (request.process == 0 || StaysWithTable(request)) return;
    // The pointer is moved and the object stays where it is; the emptied slot must be erased
    // before anything walks the list.
    done_.push_back(std::move(active_[selected]));
    active_.erase(active_.begin() + selected);
    // The oldest bumped request is dropped once the limit is passed, so Undo() reaches back
    // kMaxDone requests at most.
    if (done_.size() > kMaxDone) done_.erase(done_.begin());
    // The selection keeps its position, which now holds the next request; after the last one is
    // removed it moves back, and it ends at 0 for an empty list.
    if (selected >= static_cast<int>(active_.size()))
        selected = std::max(0, static_cast<int>(active_.size()) - 1);
    if (done) {
        const MonitorRequest& bumped = *done_.back();
        // This parameter governs only the stamped events; the production end below is marked
        // without it.
        if (GetParamInt("RGPT", 0) != 0) {
            if (Setting("DONE_EVENT")) RecordEvent(bumped, kDoneEvent);
            if (Setting("DELIVERED_EVENT")) RecordEvent(bumped, kDeliveredEvent);
        }
        MarkProductionEnd(bumped, 1);
    }
    Refresh();
    Save();
}

void RequestScreen::Undo() {
    if (done_.empty()) return;
    std::unique_ptr<MonitorRequest> request = std::move(done_.back());
    done_.pop_back();
    // The list is in order of timestamp, and the request goes back to its place by arrival. Equal
    // times put it last among them: restoring 200 into 100, 200, 300 places it at index 2.
    auto at = std::upper_bound(active_.begin(), active_.end(), request->timestamp,
                               [](int t, const auto& r) { return t < r->timestamp; });
    const MonitorRequest& restored = **active_.insert(at, std::move(request));
    // Looks the restored request up by address, because the selection has to follow it to its new
    // position.
    for (size_t i = 0; i < active_.size(); ++i)
        if (active_[i].get() == &restored) selected = static_cast<int>(i);
    MarkProductionEnd(restored, -1);
    Refresh();
    Save();
}

// Tells the rest of the site that a request was finished (sign 1) or brought back (sign -1). The
// other request screens get a quantity update, and then the device chosen in NOTIFYPRODPRINTER is
// served according to its type.
void RequestScreen::MarkProductionEnd(const MonitorRequest& request, int sign) {
    if (!Setting("MARKPROD")) return;
    XmlNode msg(String("msg"));
    msg.AddInt("sign", sign);
    request.Write(*msg.AddElement("doc"));
    // Builds the four-byte head, which is the message code and three zero bytes;
    // OnQuantityUpdate() receives what follows it.
    std::string update(4, '\0');
    update[0] = static_cast<char>(kQuantityUpdateCode);
    update += std::string(msg.ToString(XmlForm::Bml).View());
    const auto bytes = std::span(reinterpret_cast<const uint8_t*>(update.data()), update.size());
    for (const auto& config : DeviceConfigs()) {
        // Goes to request screens of all terminals but leaves this one out, since its own list has
        // already changed.
        if (config->GetHex("DEV_ID") != kTypeId || config->InstanceId() == InstanceId()) continue;
        (void)SendDeviceMessage(config->InstanceId(), bytes);
    }

    const int notify = Setting("NOTIFYPRODPRINTER");
    // A cancellation is neither forwarded nor printed, although the update above has been sent for
    // it.
    if (notify == 0 || request.cancel) return;
    // The setting holds only the low half of the id, as Configure() stored it: 5 becomes
    // 0x01010005 again.
    const uint32_t target = 0x01010000u | (static_cast<uint32_t>(notify) & 0xFFFF);
    const DeviceConfig* config = FindDeviceConfig(target);
    if (config && IsRequestScreenType(config->GetHex("DEV_ID"))) {
        // Another request screen receives the request as a new order when it is finished here;
        // undoing sends it nothing through this path.
        if (sign == 1) {
            const String forward = RequestMessage(request);
            (void)SendDeviceMessage(target, std::span(reinterpret_cast<const uint8_t*>(forward.Data()),
                                                      static_cast<size_t>(forward.Length())));
        }
        return;
    }
    PrintProductionEnd(request, target);
}

void RequestScreen::Poll() {
    // The tick comparison comes first, so that most calls end before the time is worked out; the
    // second one then limits the work to once a second.
    if (CurrentTicks == last_tick_) return;
    last_tick_ = CurrentTicks;
    const int64_t now = ProgramLocalSeconds();
    if (now == last_second_) return;
    last_second_ = now;
    Age();
}

// Makes one pass over the active requests, bumping those whose document has been issued and
// raising the state of those that have waited too long. The screen is redrawn each time, even when
// nothing changed.
void RequestScreen::Age() {
    // An empty screen has nothing to age or bump: its settings are not read every second.
    if (active_.empty()) {
        RedrawRequestMonitor(*this);
        return;
    }
    // Both settings are needed, since DELAUTO can stay stored as on after TABLESTATE is switched
    // off.
    const bool auto_delete = Setting("DELAUTO") && Setting("TABLESTATE");
    // All three limits count from the arrival of the request. With 150, 240 and 300 it enters
    // state 1 after 150 seconds, state 2 after 240 and state 3 after 300.
    const int limits[3] = {Setting("NORMAL"), Setting("MEDIO"), Setting("GRAVE")};
    const int now = Now();
    bool changed = false;
    // Requests that an automatic bump could not remove are passed over, so that the pass ends.
    std::vector<const MonitorRequest*> kept;
    for (size_t i = 0; i < active_.size();) {
        MonitorRequest& request = *active_[i];
        if (auto_delete && IssuedDocument(request.process) &&
            std::find(kept.begin(), kept.end(), &request) == kept.end()) {
            // Bump() acts on the selection, so the selection has to move to this request first.
            selected = static_cast<int>(i);
            const size_t before = active_.size();
            Bump(true);
            if (active_.size() == before) kept.push_back(&request);
            changed = true;
            // A bump shifts the positions in the list, so the pass begins again from the front.
            i = 0;
            continue;
        }
        const int age = now - request.timestamp;
        // A visit raises the state by one step at most, so a request restored with a great age
        // climbs over several passes. State 3 has no limit and is tested first to keep the index
        // in range.
        if (request.state < 3 && age >= limits[request.state]) {
            ++request.state;
            changed = true;
        }
        ++i;
    }
    if (changed) Save();
    RedrawRequestMonitor(*this);
}

// The template key of the production-end ticket: the request layout's header and footer.
int ProductionEndTemplateKey(int document) {
    const Table* layouts = Table::Lookup(DocLayoutRecord::kTableName);
    if (layouts)
        for (int i = 0; i < layouts->Count(); ++i) {
            const std::optional<DocLayoutRecord> record = layouts->GetAt<DocLayoutRecord>(i);
            // Field 0 of the layout holds the template number, counted from 1, in its masked
            // flags. A value of 3 gives (3 - 1) & 0xFF = 2 in the low byte of the key.
            if (record && record->cd_tipo == kLayoutRequest && record->cd_doc == document &&
                record->cd_campo == 0)
                return kOrderTemplateKey | (((record->cd_flags & kLayoutTemplateIndexMask) - 1) & 0xFF);
        }
    // Without a layout row for this document type the plain order template is used.
    return kOrderTemplateKey;
}

// The "END PRODUCTION" ticket, laid out as the requests of document type NOTIFYDOCTYPE: the
// template header with the process, table, guests and total, the title, then one row per line of a
// known article that still holds a quantity, then the template footer.
void RequestScreen::PrintProductionEnd(const MonitorRequest& request, uint32_t printer) {
    const int document = Setting("NOTIFYDOCTYPE");
    const int key = ProductionEndTemplateKey(document);
    const std::optional<DocHeaderRecord> header = IssuedDocument(request.process);
    DocumentContext context;
    // The print clock is refreshed before its parts are copied, so that the ticket carries the
    // present time.
    RefreshPrintDateTime();
    const PrintClock& clock = PrintDateTime();
    context.seconds = clock.seconds;
    context.minutes = clock.minutes;
    context.hours = clock.hours;
    context.day = clock.day;
    context.month = clock.month;
    context.year = clock.year;
    context.business_day = CurrentBusinessDay();
    context.terminal = ThisTerminal.number;
    context.document_type_name = Translate("END PRODUCTION\acontrol data");
    // A missing header or a count of 0 prints as one guest.
    context.persons = header && header->persons ? header->persons : 1;
    context.process_number = request.process;
    context.employee = CurrentEmployee();
    context.table = request.table_number;
    const double total = header ? header->total : 0;
    context.total = {String::Format("%12s", FormatMoney(total).CStr()), total};
    // Templates can read further fields of the document from these raw record bytes; without an
    // issued document both members stay unset and the total is 0.
    if (header) {
        context.header_table = DocHeaderRecord::kTableName;
        context.header_record = String::FromBytes(&*header, sizeof *header);
    }

    std::vector<ConfigLineRecord> rows;
    const Table* articles = Table::Lookup(ProductRecord::kTableName);
    request.lines.ForEachLine([&](const OrderLine& line) {
        const std::optional<ProductRecord> article =
            articles ? articles->GetByCode<ProductRecord>(line.main.product_code) : std::nullopt;
        // Besides dropping empty lines, this keeps a zero quantity away from the unit price
        // division below.
        if (!article || std::fabs(line.main.qnt) <= 1e-6) return;
        ConfigLineRecord row;
        // Numbers the rows that are kept, so the lines print in their own order with no gaps for
        // the skipped ones.
        row.sort_key = static_cast<int32_t>(rows.size());
        row.Field(kFieldQuantity) = FormatQuantity(line.main.qnt, &*article);
        // The name arrays may be filled to the last byte with no terminator, so the length is
        // bounded by the array size.
        row.Field(kFieldDescription) = String(std::string_view(
            line.main.description, strnlen(line.main.description, sizeof line.main.description)));
        row.Field(kFieldProduct) =
            String(std::string_view(article->name, strnlen(article->name, sizeof article->name)));
        // Prints the last six decimal digits of the product code, without leading zeros: 12000345
        // becomes "345".
        row.Field(kFieldCode) = String::Format("%d", line.main.product_code % 1000000);
        // Lines that belong to a promotion show no prices. For the others the unit price is the
        // net value shared over the quantity, so 9.00 for 3 gives 3.00.
        if (line.main.promotion == 0) {
            row.Field(kFieldUnitPrice) = FormatMoney(line.NetValue() / line.main.qnt);
            row.Field(kFieldTotal) = FormatMoney(line.NetValue());
        }
        rows.push_back(std::move(row));
    });

    PrintJob job;
    // The parts print in the order they are added, so the header section, title, rows and footer
    // section must stay between the start and end codes.
    job.AddControl(PrintCode::StartDocument);
    AddTemplateSection(job, key, false, context);
    // The request header of a template need not show the document's title: the ticket names it.
    job.AddDoubleCentredLine(Translate("END PRODUCTION"));
    job.AddControl(PrintCode::LineFeed);
    PrintDocConfigLines(kLayoutRequest, document, rows, job, true);
    AddTemplateSection(job, key, true, context);
    job.AddControl(PrintCode::EndDocument);
    // The job is addressed by the low half of the instance id.
    job.Send(static_cast<int>(printer & 0xFFFF));
}

// Stamps a production event on the request's lines: on the issued document when there is one,
// else on the open table of its process, which is saved.
void RequestScreen::RecordEvent(const MonitorRequest& request, int event) {
    // The process may have moved from a table to a document since the request arrived, so the
    // document is looked for first and the table is left alone when it exists.
    if (IssuedDocument(request.process)) {
        MarkDetailExtra(event, request.process, request.lines);
        return;
    }
    // A table this terminal holds already (open on the sales screen) counts as in use: taking its
    // lock a second time would stop the program.
    Mesa* table = FindMesaByProcess(request.process);
    // The tests run from left to right, so the lock is tried only on a table not already held
    // here. If it cannot be had, the event is left unrecorded and the bump goes on.
    if (!table || table->LockHeld() || table->RetryLockWhileShort() != TableLockResult::Held) return;
    MarkMatchingLine(event, table->lines, request.lines);
    // Releases the lock taken above; a return added between the two would leave the table locked.
    table->Unlock(true);
}
