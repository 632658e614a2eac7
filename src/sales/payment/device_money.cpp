/*
 * Keeps a durable record of the sums that card and cash devices are asked for, so that a till that
 * stops halfway still knows what is unsettled. OpenDeviceMoney stores a record as Sent, the
 * outcome functions move it on as the device answers, and BookDeviceMoney ends an approved one
 * once it is matched to a payment. Updates go through Write and lookups through AllRecords, which
 * hide that a client terminal has a file of its own besides the site's table. OpenDeviceMoneyTable
 * has to run first, and TakeOverOwnDeviceMoney brings file and table together again.
 */
#include "sales/payment/device_money.h"

#include <fcntl.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "data/catalogue/payment_records.h"
#include "data/journal/journal.h"
#include "data/params/parameters.h"
#include "data/tables/record_declaration.h"
#include "data/tables/table.h"
#include "devices/drivers_process/device_drivers.h"
#include "devices/framework/device.h"
#include "foundation/core/memory.h"
#include "foundation/files/file_system.h"
#include "foundation/files/path.h"
#include "foundation/format/money.h"
#include "foundation/log/log.h"
#include "foundation/settings/terminal_identity.h"
#include "foundation/text/fixed_text.h"
#include "foundation/time/calendar.h"
#include "foundation/time/clocks.h"
#include "foundation/translation/translate.h"
#include "sales/payment/device_money_table.h"
#include "sales/payment/payment_set.h"

namespace {

constexpr double kEpsilon = 0.000001;
// A record number is the terminal's number times this plus the terminal's own sequence.
constexpr int32_t kNumbersPerTerminal = 10000000;

// ToFile and FromFile must name the same fields, since an update reads a record with one and
// stores it with the other; a field missing from either is lost at the first change. The struct
// starts out zeroed because TakeOverOwnDeviceMoney compares records byte by byte.
DeviceMoneyFileRecord ToFile(const DeviceMoneyRecord& record) {
    DeviceMoneyFileRecord file{};
    file.number = static_cast<int32_t>(record.number);
    SetFixedText(file.transaction, record.transaction.View());
    file.process = record.process;
    file.table_no = record.table;
    file.terminal = record.terminal;
    file.method = record.method;
    file.amount = record.amount;
    file.kind = static_cast<int32_t>(record.kind);
    file.device = static_cast<int32_t>(record.device);
    SetFixedText(file.reference, record.reference.View());
    file.state = static_cast<int32_t>(record.state);
    SetFixedText(file.answer, record.answer.View());
    file.taken = record.taken;
    file.returned = record.returned;
    file.sent_at = static_cast<int32_t>(record.time);
    SetFixedText(file.note, record.note.View());
    return file;
}

String Text(const char* text, size_t size) { return String(std::string_view(text, strnlen(text, size))); }

DeviceMoneyRecord FromFile(const DeviceMoneyFileRecord& file) {
    DeviceMoneyRecord record;
    record.number = static_cast<uint32_t>(file.number);
    record.transaction = Text(file.transaction, sizeof file.transaction);
    record.process = file.process;
    record.table = file.table_no;
    record.terminal = file.terminal;
    record.method = file.method;
    record.amount = file.amount;
    record.kind = static_cast<DeviceMoneyKind>(file.kind);
    record.device = static_cast<uint32_t>(file.device);
    record.reference = Text(file.reference, sizeof file.reference);
    record.state = static_cast<DeviceMoneyState>(file.state);
    record.answer = Text(file.answer, sizeof file.answer);
    record.taken = file.taken;
    record.returned = file.returned;
    record.time = file.sent_at;
    record.note = Text(file.note, sizeof file.note);
    return record;
}

// The terminal's own records: on the master the site's table itself; on a client also the file of
// its own, which holds every record it made until the master's table shows it closed.
struct Store {
    std::vector<DeviceMoneyFileRecord> own;  // a client's file, in number order
    bool own_loaded = false;
    // 0 means not worked out yet; NextNumber then derives it from the records known.
    int32_t next_sequence = 0;
};

Store& TheStore() {
    static Store store;
    return store;
}

Table* SiteTable() { return Table::Lookup(kDeviceMoneyTableName); }

String OwnFilePath() { return String::Format("temp\\devmoney.%03d", ThisTerminal.number); }

// The client's file lies in its own folder and is read and written there directly, never through
// the master's file server: it must be written while the link is down, which is when a device's
// answer most needs keeping.
void LoadOwnFile() {
    Store& store = TheStore();
    if (store.own_loaded) return;
    // Set before the read, so a missing file counts as an empty one and is not looked for again
    // until OpenDeviceMoneyTable clears the flag.
    store.own_loaded = true;
    store.own.clear();
    if (ThisTerminal.IsMaster()) return;
    FileSystem& system = CurrentFileSystem();
    const int fd = system.Open(PathToUnix(OwnFilePath().View()).CStr(), O_RDONLY, 0);
    if (fd < 0) return;
    DeviceMoneyFileRecord record{};
    // Records lie in the file as raw structs, so a changed layout would misread older files. A
    // short read ends the loop, which drops an incomplete record at the tail and keeps the whole
    // ones before it.
    while (system.Read(fd, &record, sizeof record) == static_cast<ssize_t>(sizeof record))
        store.own.push_back(record);
    system.Close(fd);
}

// Writes to a temporary file, syncs it and renames it over the target, so that a stop at any
// moment leaves either the old file or the new one whole under the target name. False means the
// target was not replaced.
bool WriteWholeLocalFile(const String& path, std::string_view bytes) {
    FileSystem& system = CurrentFileSystem();
    const String target = PathToUnix(path.View());
    const String temporary = target + ".tmp";
    const int fd = system.Open(temporary.CStr(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (fd < 0) return false;
    bool ok = true;
    for (size_t done = 0; ok && done < bytes.size();) {
        const ssize_t wrote = system.Write(fd, bytes.data() + done, bytes.size() - done);
        ok = wrote > 0;
        if (ok) done += static_cast<size_t>(wrote);
    }
    // Sync and Close stand before "&& ok" so that both run even after a failed write; otherwise
    // the descriptor would stay open.
    ok = system.Sync(fd) == 0 && ok;
    ok = system.Close(fd) == 0 && ok;
    if (!ok || system.Rename(temporary.CStr(), target.CStr()) != 0) {
        (void)system.Unlink(temporary.CStr());
        return false;
    }
    // The rename survives a power cut once its folder is synced.
    const String folder = PathToUnix(PathDirectory(path.View()).View());
    const int dir = system.Open(folder.IsEmpty() ? "." : folder.CStr(), O_RDONLY | O_DIRECTORY, 0);
    // The new file is already in place here, so a folder that cannot be opened or synced does not
    // make the write fail.
    if (dir >= 0) {
        (void)system.Sync(dir);
        system.Close(dir);
    }
    return true;
}

// Writes the client's file whole and synced; a file that cannot be written stops the program, since
// a device must not be asked for money that a kill would forget.
void SaveOwnFile() {
    const Store& store = TheStore();
    std::string bytes;
    bytes.reserve(store.own.size() * sizeof(DeviceMoneyFileRecord));
    for (const DeviceMoneyFileRecord& record : store.own)
        bytes.append(reinterpret_cast<const char*>(&record), sizeof record);
    if (!WriteWholeLocalFile(OwnFilePath(), bytes))
        CriticalError(
            String::Format("the device-money file %s could not be written", OwnFilePath().CStr()).CStr());
}

// Puts the record into the site's table through the journal, in the transaction that is open (the
// registration's) or in one of its own.
void PutInSiteTable(const DeviceMoneyFileRecord& record) {
    Table* table = SiteTable();
    // Without the site's table nothing is stored and no error is raised; on a client the record is
    // by then in its own file.
    if (!table) return;
    BeginTransaction();
    (void)table->Put(&record, true);
    (void)table->Save();
    EndTransaction();
}

// On a client the own file is saved before the site's table is touched, so the record is on disk
// whatever the link does. An entry with the same number is replaced, which keeps one entry per
// number.
void Write(const DeviceMoneyFileRecord& record) {
    if (!ThisTerminal.IsMaster()) {
        LoadOwnFile();
        Store& store = TheStore();
        auto at = std::find_if(store.own.begin(), store.own.end(),
                               [&](const DeviceMoneyFileRecord& r) { return r.number == record.number; });
        if (at == store.own.end())
            store.own.push_back(record);
        else
            *at = record;
        SaveOwnFile();
    }
    // A client's change goes to the master as one transaction when the link is up; until then the
    // file of its own holds it, and the master takes it over when the link is back.
    PutInSiteTable(record);
}

// Closed in a state that no later answer of the device changes.
bool ClosedForGood(const DeviceMoneyFileRecord& file) {
    const DeviceMoneyRecord record = FromFile(file);
    return !record.IsOpen() && record.state != DeviceMoneyState::GivenUp;
}

// Every record this terminal knows: the site's table, with a client's own records over it.
std::vector<DeviceMoneyFileRecord> AllRecords() {
    std::vector<DeviceMoneyFileRecord> all;
    if (const Table* table = SiteTable())
        for (const RecordRef& ref : table->Records()) {
            DeviceMoneyFileRecord record{};
            std::memcpy(&record, ref.Bytes(), sizeof record);
            all.push_back(record);
        }
    if (!ThisTerminal.IsMaster()) {
        LoadOwnFile();
        // A client's own copy normally wins, as it may be newer than what has reached the master.
        // A record booked on the master while still Approved here keeps the master's state.
        for (const DeviceMoneyFileRecord& own : TheStore().own) {
            auto at = std::find_if(all.begin(), all.end(),
                                   [&](const DeviceMoneyFileRecord& r) { return r.number == own.number; });
            if (at == all.end())
                all.push_back(own);
            else if (ClosedForGood(*at) && FromFile(own).IsOpen())
                continue;  // the master closed it: its word holds
            else
                *at = own;
        }
    }
    // Oldest first, with the number deciding between equal times. Lookups that keep the last match
    // rely on this to return the newest record.
    std::sort(all.begin(), all.end(), [](const DeviceMoneyFileRecord& a, const DeviceMoneyFileRecord& b) {
        if (a.sent_at != b.sent_at) return a.sent_at < b.sent_at;
        return a.number < b.number;
    });
    return all;
}

std::optional<DeviceMoneyFileRecord> FindFile(uint32_t number) {
    for (const DeviceMoneyFileRecord& record : AllRecords())
        if (static_cast<uint32_t>(record.number) == number) return record;
    return std::nullopt;
}

// Continues after the highest number found for this terminal. With terminal 3 and 30000005 as its
// highest, base is 30000000, the first call gives 30000006 and the next gives 30000007 from the
// counter alone.
int32_t NextNumber() {
    Store& store = TheStore();
    const int32_t base = ThisTerminal.number * kNumbersPerTerminal;
    if (store.next_sequence == 0) {
        int32_t highest = 0;
        // On a client the list includes its own file, so numbers given out while the link was down
        // are not given out twice.
        for (const DeviceMoneyFileRecord& record : AllRecords())
            if (record.number >= base && record.number < base + kNumbersPerTerminal)
                highest = std::max(highest, record.number - base);
        store.next_sequence = highest + 1;
    }
    return base + store.next_sequence++;
}

const char* KindName(DeviceMoneyKind kind) {
    switch (kind) {
        case DeviceMoneyKind::CardPayment:
            return Translate("Card payment");
        case DeviceMoneyKind::CardRefund:
            return Translate("Card refund");
        case DeviceMoneyKind::CashSale:
            return Translate("Cash payment");
        case DeviceMoneyKind::CashPayout:
            return Translate("Cash payout");
    }
    return "";
}

}  // namespace

// Open means the till still has something to do: an answer to await, an approval to book, or cash
// in a device to hand back. GivenUp counts as closed here, although a late answer can still change
// it.
bool DeviceMoneyRecord::IsOpen() const {
    switch (state) {
        case DeviceMoneyState::Sent:
        case DeviceMoneyState::Approved:
            return true;
        case DeviceMoneyState::Refused:
            return HoldsMoney();
        default:
            return false;
    }
}

// Card records never hold money in this sense. A refused cash sale with 20 taken and 5 returned
// still holds 15; once all of it is returned the record is no longer open.
bool DeviceMoneyRecord::HoldsMoney() const {
    return (kind == DeviceMoneyKind::CashSale || kind == DeviceMoneyKind::CashPayout) &&
           state == DeviceMoneyState::Refused && taken - returned > kEpsilon;
}

void OpenDeviceMoneyTable() {
    static Table table;
    if (SiteTable() == nullptr) {
        table.Open(TableDef(kDeviceMoneyTableName, FieldsOf<DeviceMoneyFileRecord>()));
        // The money a device holds is logged and synced even where "TRNSCT" saves the syncs.
        Journal::Instance().KeepAlwaysLogged(kDeviceMoneyTableName);
    }
    // Reset even if the table was open already: the next use reads the client's file again and
    // works out the next number from the records then present.
    TheStore().own_loaded = false;
    TheStore().next_sequence = 0;
}

// Must be called before the device is asked for money. The number and state passed in are
// replaced, while terminal and time are filled in just when they are 0. The returned number is the
// key for noting the outcome or closing the record later.
uint32_t OpenDeviceMoney(const DeviceMoneyRecord& record) {
    DeviceMoneyRecord stored = record;
    stored.number = static_cast<uint32_t>(NextNumber());
    stored.state = DeviceMoneyState::Sent;
    if (stored.terminal == 0) stored.terminal = ThisTerminal.number;
    if (stored.time == 0) stored.time = LocalTimeSeconds();
    if (Journal::Instance().Depth() > 0)
        Log(LogCategory::Data, 1, "device money %u opened inside a transaction: durable only at its end",
            stored.number);
    Write(ToFile(stored));
    Log(LogCategory::Device, 2, "device money %u sent: table %d, method %d, %.2f, device %08X", stored.number,
        stored.table, stored.method, stored.amount, stored.device);
    return stored.number;
}

// The counter tells apart two transactions begun in the same second; it starts again with the
// program, where the time part makes the difference. Terminal 3 gives texts such as
// T3-1700000000-1.
String NewTillTransaction() {
    static int32_t sequence = 0;
    return String::Format("T%d-%lld-%d", ThisTerminal.number, static_cast<long long>(LocalTimeSeconds()),
                          ++sequence);
}

std::optional<DeviceMoneyRecord> FindDeviceMoney(uint32_t number) {
    if (const std::optional<DeviceMoneyFileRecord> file = FindFile(number)) return FromFile(*file);
    return std::nullopt;
}

// If several records match, the last one wins, which by the order of AllRecords is the newest.
std::optional<DeviceMoneyRecord> FindDeviceMoney(std::string_view transaction, int32_t table) {
    std::optional<DeviceMoneyRecord> found;
    for (const DeviceMoneyFileRecord& file : AllRecords()) {
        if (file.table_no != table) continue;
        if (Text(file.transaction, sizeof file.transaction).View() != transaction) continue;
        found = FromFile(file);
    }
    return found;
}

std::vector<DeviceMoneyRecord> OpenDeviceMoneyOfTable(int32_t table) {
    std::vector<DeviceMoneyRecord> open;
    for (const DeviceMoneyFileRecord& file : AllRecords()) {
        if (file.table_no != table) continue;
        DeviceMoneyRecord record = FromFile(file);
        if (record.IsOpen()) open.push_back(std::move(record));
    }
    return open;
}

std::vector<DeviceMoneyRecord> OpenDeviceMoneyRecords() {
    std::vector<DeviceMoneyRecord> open;
    for (const DeviceMoneyFileRecord& file : AllRecords()) {
        DeviceMoneyRecord record = FromFile(file);
        if (record.IsOpen() && record.terminal == ThisTerminal.number) open.push_back(std::move(record));
    }
    return open;
}

// Sets the state as given, whatever the current one is, so the caller has to know that the record
// may be closed. An unknown number does nothing.
void CloseDeviceMoney(uint32_t number, DeviceMoneyState state, std::string_view note) {
    std::optional<DeviceMoneyFileRecord> file = FindFile(number);
    if (!file) return;
    DeviceMoneyRecord record = FromFile(*file);
    record.state = state;
    // What the operator answered before stays in front of how the record was closed.
    if (!note.empty())
        record.note = record.note.IsEmpty() ? String(note)
                                            : String::Format("%s; %.*s", record.note.CStr(),
                                                             static_cast<int>(note.size()), note.data());
    Write(ToFile(record));
    Log(LogCategory::Device, 2, "device money %u closed: state %d %s", number, static_cast<int>(state),
        record.note.CStr());
}

String DeviceMoneyText(const DeviceMoneyRecord& record) {
    const UnixSeconds seconds = record.time;
    const DayNumber day = UnixToDay(seconds);
    // The second modulo keeps times before 1970 in range: -1 becomes 86399, shown as 23:59.
    const int64_t of_day = ((seconds % 86400) + 86400) % 86400;
    // The names the operator knows: the method's, and the device's as configured (with its id).
    String method = String::Format("%d", record.method);
    // The plain number stays if there is no such method or its name is blank.
    if (const Table* methods = Table::Lookup(PaymentMethodRecord::kTableName))
        if (const std::optional<PaymentMethodRecord> found =
                methods->GetByCode<PaymentMethodRecord>(record.method)) {
            String name(std::string_view(found->name, strnlen(found->name, sizeof found->name)));
            name.Trim();
            if (!name.IsEmpty()) method = name;
        }
    String device = String::Format("%08X", record.device);
    if (const Device* running = FindDeviceDriver(record.device))
        if (const String& name = running->Config().GetString("NAME"); !name.IsEmpty())
            device = String::Format("%s (%08X)", name.CStr(), record.device);
    return TranslateFormat("%s of %s by %s on %s, table %d, %s %02d:%02d", KindName(record.kind),
                           FormatMoney(record.amount).CStr(), method.CStr(), device.CStr(), record.table,
                           FormatDate(day).CStr(), static_cast<int>(of_day / 3600),
                           static_cast<int>(of_day / 60 % 60));
}

// Just a Sent record counts: once the device has answered, later news has to come by record
// number. If several are waiting, the newest is taken.
std::optional<DeviceMoneyRecord> CurrentDeviceMoney(uint32_t device) {
    std::optional<DeviceMoneyRecord> current;
    for (const DeviceMoneyFileRecord& file : AllRecords()) {
        if (static_cast<uint32_t>(file.device) != device || file.terminal != ThisTerminal.number) continue;
        DeviceMoneyRecord record = FromFile(file);
        if (record.state == DeviceMoneyState::Sent) current = std::move(record);
    }
    return current;
}

void NoteDeviceReference(uint32_t device, std::string_view reference) {
    std::optional<DeviceMoneyRecord> record = CurrentDeviceMoney(device);
    if (!record || record->reference.View() == reference) return;
    record->reference = String(reference);
    Write(ToFile(*record));
}

void NoteDeviceOutcome(uint32_t device, const DeviceMoneyOutcome& outcome) {
    std::optional<DeviceMoneyRecord> record = CurrentDeviceMoney(device);
    if (!record) return;
    NoteDeviceMoneyOutcome(record->number, outcome);
}

void NoteDeviceMoneyOutcome(uint32_t number, const DeviceMoneyOutcome& outcome) {
    std::optional<DeviceMoneyFileRecord> file = FindFile(number);
    if (!file) return;
    DeviceMoneyRecord record = FromFile(*file);
    // A GivenUp record is not open, yet the money may have moved after the till stopped waiting,
    // so it still accepts an approval or a refusal. An Approved one is still open and can be
    // revised until it is booked.
    const bool late = record.state == DeviceMoneyState::GivenUp;
    // A given-up record takes only the device's own answer, which comes late.
    if (late ? outcome.answer != DeviceMoneyOutcome::Answer::Approved &&
                   outcome.answer != DeviceMoneyOutcome::Answer::Refused
             : !record.IsOpen())
        return;
    const bool card =
        record.kind == DeviceMoneyKind::CardPayment || record.kind == DeviceMoneyKind::CardRefund;
    switch (outcome.answer) {
        case DeviceMoneyOutcome::Answer::Approved:
            record.state = DeviceMoneyState::Approved;
            // A card device that approves without a sum is taken to have moved the full amount: 25
            // asked and 0 reported is stored as 25. A cash device's 0 stays 0.
            record.taken = card && outcome.taken == 0 ? record.amount : outcome.taken;
            record.returned = outcome.returned;
            break;
        case DeviceMoneyOutcome::Answer::Refused:
            record.state = DeviceMoneyState::Refused;
            record.taken = outcome.taken;
            record.returned = outcome.returned;
            break;
        // The cash counted decides the state here. For a sale of 20, 25 taken and 5 returned make
        // Approved; 10 taken and none returned make Refused, and that cash record stays open until
        // the 10 is handed back.
        case DeviceMoneyOutcome::Answer::Money:
            record.taken = outcome.taken;
            record.returned = outcome.returned;
            // A finished sale holds what was due; anything less stays to be handed back.
            record.state = record.taken - record.returned + kEpsilon >= record.amount
                               ? DeviceMoneyState::Approved
                               : DeviceMoneyState::Refused;
            break;
        case DeviceMoneyOutcome::Answer::GivenUp:
            // Giving up applies to a record still waiting; one that was approved meanwhile keeps
            // its answer.
            if (record.state != DeviceMoneyState::Sent) return;
            record.state = DeviceMoneyState::GivenUp;
            break;
        case DeviceMoneyOutcome::Answer::Unknown:
            return;
    }
    // The outcome's reference goes into answer; the reference field stays as it is because
    // DeviceKeyHeld and GivenUpDeviceMoney match on it.
    if (!outcome.reference.IsEmpty()) record.answer = outcome.reference;
    if (late)
        record.note = String(Translate("Answered after the till gave up waiting"));
    else if (!outcome.text.IsEmpty() && record.note.IsEmpty())
        record.note = outcome.text;
    Write(ToFile(record));
    Log(LogCategory::Device, 2, "device money %u: state %d, taken %.2f, returned %.2f%s", record.number,
        static_cast<int>(record.state), record.taken, record.returned, late ? " (a late answer)" : "");
}

// Looks at the records of every terminal it knows of. Given-up ones count as well, since a late
// answer could still arrive under that reference.
bool DeviceKeyHeld(uint32_t device, std::string_view reference) {
    for (const DeviceMoneyFileRecord& file : AllRecords()) {
        if (static_cast<uint32_t>(file.device) != device) continue;
        const DeviceMoneyRecord record = FromFile(file);
        if ((record.IsOpen() || record.state == DeviceMoneyState::GivenUp) &&
            record.reference.View() == reference)
            return true;
    }
    return false;
}

std::optional<DeviceMoneyRecord> GivenUpDeviceMoney(uint32_t device, std::string_view reference) {
    std::optional<DeviceMoneyRecord> found;
    // Without this, an empty reference would match a given-up record that never got one.
    if (reference.empty()) return found;
    for (const DeviceMoneyFileRecord& file : AllRecords()) {
        if (static_cast<uint32_t>(file.device) != device || file.terminal != ThisTerminal.number) continue;
        DeviceMoneyRecord record = FromFile(file);
        if (record.state == DeviceMoneyState::GivenUp && record.reference.View() == reference)
            found = std::move(record);
    }
    return found;
}

// An approved record is booked if it belongs to the process, to the transaction when one is named,
// and if a non-zero payment line uses its method. With an approval for method 3 and lines of
// method 1 alone, the record stays Approved and so still open.
void BookDeviceMoney(int32_t process, std::string_view transaction, const PaymentSet& payments) {
    if (process == 0) return;
    for (const DeviceMoneyFileRecord& file : AllRecords()) {
        if (file.process != process) continue;
        DeviceMoneyRecord record = FromFile(file);
        if (record.state != DeviceMoneyState::Approved) continue;
        if (!transaction.empty() && record.transaction.View() != transaction) continue;
        const bool paid_by_it =
            std::any_of(payments.Lines().begin(), payments.Lines().end(), [&](const PaymentLine& line) {
                return line.method == record.method && std::fabs(line.value) > kEpsilon;
            });
        if (!paid_by_it) continue;
        record.state = DeviceMoneyState::Booked;
        Write(ToFile(record));
        Log(LogCategory::Device, 2, "device money %u booked with process %d", record.number, process);
    }
}

// Can be run repeatedly: a record is sent when the master's copy is missing or differs, unless
// that copy is already closed, and stays in the file until a pass finds it closed there.
void TakeOverOwnDeviceMoney() {
    if (ThisTerminal.IsMaster()) return;
    LoadOwnFile();
    Store& store = TheStore();
    const Table* table = SiteTable();
    bool changed = false;
    for (auto it = store.own.begin(); it != store.own.end();) {
        const uint8_t* there = table ? table->Find({it->number}) : nullptr;
        DeviceMoneyFileRecord site{};
        if (there) std::memcpy(&site, there, sizeof site);
        const bool master_has_it = there && std::memcmp(&site, &*it, sizeof site) == 0;
        // The master closed it (the registration booked it), or holds it given up as this file
        // does: the file forgets it. A late answer noted here over a given-up record goes over.
        if (there && !FromFile(site).IsOpen() &&
            (FromFile(site).state != DeviceMoneyState::GivenUp || master_has_it)) {
            it = store.own.erase(it);
            changed = true;
            continue;
        }
        // The entry stays in the file after being sent, so it is not lost if it does not reach the
        // master.
        if (!master_has_it) PutInSiteTable(*it);
        ++it;
    }
    if (changed) SaveOwnFile();
}

// Open records stay whatever their age, but given-up ones go with the rest. The age passed in must
// therefore outlast the wait for a late answer, which finds nothing to update once the record is
// gone.
void ForgetSettledDeviceMoney(int64_t older_than_seconds) {
    Table* table = SiteTable();
    if (!table || !ThisTerminal.IsMaster()) return;
    const int64_t before = LocalTimeSeconds() - older_than_seconds;
    std::vector<DeviceMoneyFileRecord> old;
    // Collected first and erased afterwards, so that the table is not changed while its records
    // are being walked.
    for (const RecordRef& ref : table->Records()) {
        DeviceMoneyFileRecord record{};
        std::memcpy(&record, ref.Bytes(), sizeof record);
        if (!FromFile(record).IsOpen() && record.sent_at < before) old.push_back(record);
    }
    if (old.empty()) return;
    BeginTransaction();
    for (const DeviceMoneyFileRecord& record : old) (void)table->Erase(&record, true);
    (void)table->Save();
    EndTransaction();
    Log(LogCategory::Device, 2, "device money: %d settled records forgotten", static_cast<int>(old.size()));
}
