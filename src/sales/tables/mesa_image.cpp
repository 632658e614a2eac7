// The table image: the one serialised form of a Mesa, written to its table file through the
// journal, carried to every terminal in journal packets and inside registration messages.
//
//   0    8   zero (in a MUDOU_MESA message: the code and the table number)
//   8    4   magic 0xC40A0107
//   12   4   day number of the image; bit 31 when header-extra records follow the lines
//   16   461 the state block, then 314 reserved zero bytes
//   477  88  the document header (fdocheader record)
//   565  8   the header's total again; this copy wins
//   573  32  the given name
//   605      the lines, then the lines still to order; then, with bit 31, u32 n and n
//            docheaderextra records of 264 bytes
#include <cstring>
#include <vector>

#include "data/journal/journal.h"
#include "data/journal/journal_entry.h"
#include "foundation/core/byte_reader.h"
#include "foundation/core/byte_writer.h"
#include "foundation/files/directory.h"
#include "foundation/files/file_stream.h"
#include "foundation/log/log.h"
#include "foundation/settings/terminal_identity.h"
#include "foundation/time/clocks.h"
#include "net/link/network.h"
#include "net/locks/network_locks.h"
#include "net/messages/net_message.h"
#include "sales/tables/mesa.h"
#include "sales/tables/table_list.h"

namespace {

constexpr uint32_t kHasHeaderExtra = 0x80000000u;
constexpr size_t kReservedBytes = 314;
constexpr size_t kHeaderExtraValueBytes = 252;  // 250 characters, the NUL and a pad byte
constexpr size_t kHeaderExtraBytes = 12 + kHeaderExtraValueBytes;
static_assert(sizeof(DocHeaderExtraRecord) == kHeaderExtraBytes);

uint32_t TodayNumber() { return static_cast<uint32_t>(CurrentDayAndTime().day) & ~kHasHeaderExtra; }

template <size_t N>
void WriteText(ByteWriter& writer, const char (&text)[N]) {
    writer.Bytes({text, N});
}

template <size_t N>
void ReadText(ByteReader& reader, char (&text)[N]) {
    std::memset(text, 0, N);
    if (const auto bytes = reader.Bytes(N)) std::memcpy(text, bytes->data(), N);
    text[N - 1] = 0;
}

void WriteStateBlock(ByteWriter& writer, const TableStateBlock& block) {
    writer.I32(block.is_open);
    writer.I32(block.open_time);
    writer.I32(block.opened_mark);
    writer.I32(block.table_number);
    writer.I32(block.local_code);
    writer.I32(block.openings_today);
    writer.I32(block.save_count);
    writer.F64(block.day_takings);
    writer.I32(block.day_seconds);
    writer.I32(block.day_persons);
    writer.I32(block.request_counter);
    writer.I32(block.subtotal_printed);
    WriteText(writer, block.client_tax_number);
    WriteText(writer, block.client_name);
    WriteText(writer, block.client_address);
}

void ReadStateBlock(ByteReader& reader, TableStateBlock& block) {
    block.is_open = reader.I32();
    block.open_time = reader.I32();
    block.opened_mark = reader.I32();
    block.table_number = reader.I32();
    block.local_code = reader.I32();
    block.openings_today = reader.I32();
    block.save_count = reader.I32();
    block.day_takings = reader.F64();
    block.day_seconds = reader.I32();
    block.day_persons = reader.I32();
    block.request_counter = reader.I32();
    block.subtotal_printed = reader.I32();
    ReadText(reader, block.client_tax_number);
    ReadText(reader, block.client_name);
    ReadText(reader, block.client_address);
}

void WriteHeader(ByteWriter& writer, const DocHeaderRecord& header) {
    writer.I32(header.process);
    writer.I32(header.doc_date);
    writer.I32(header.shift);
    writer.I32(header.abs_number);
    WriteText(writer, header.opening_hour);
    WriteText(writer, header.closing_hour);
    writer.I32(header.local);
    writer.I32(header.table_id);
    writer.I32(header.opening_emp);
    writer.I32(header.closing_emp);
    writer.I32(header.doc_type);
    writer.I32(header.doc_number);
    writer.F64(header.total);
    writer.I32(header.persons);
    writer.I32(header.client_code);
    writer.I32(header.atr1);
    writer.I32(header.atr2);
    writer.I32(header.atr3);
    writer.I32(header.atr4);
    writer.I32(header.canceled);
}

void ReadHeader(ByteReader& reader, DocHeaderRecord& header) {
    header.process = reader.I32();
    header.doc_date = reader.I32();
    header.shift = reader.I32();
    header.abs_number = reader.I32();
    ReadText(reader, header.opening_hour);
    ReadText(reader, header.closing_hour);
    header.local = reader.I32();
    header.table_id = reader.I32();
    header.opening_emp = reader.I32();
    header.closing_emp = reader.I32();
    header.doc_type = reader.I32();
    header.doc_number = reader.I32();
    header.total = reader.F64();
    header.persons = reader.I32();
    header.client_code = reader.I32();
    header.atr1 = reader.I32();
    header.atr2 = reader.I32();
    header.atr3 = reader.I32();
    header.atr4 = reader.I32();
    header.canceled = reader.I32();
}

void WriteHeaderExtra(ByteWriter& writer, const Table& extras) {
    writer.U32(static_cast<uint32_t>(extras.Count()));
    for (int i = 0; i < extras.Count(); ++i) {
        const auto record = extras.GetAt<DocHeaderExtraRecord>(i);
        writer.I32(record->process);
        writer.I32(record->docextra_code);
        writer.I32(record->index);
        char value[kHeaderExtraValueBytes] = {};
        std::memcpy(value, record->value, std::min(sizeof record->value, sizeof value));
        writer.Bytes({value, sizeof value});
    }
}

std::optional<std::vector<DocHeaderExtraRecord>> ReadHeaderExtra(ByteReader& reader) {
    const uint32_t count = reader.U32();
    if (reader.Failed() || !reader.Has(static_cast<size_t>(count) * kHeaderExtraBytes)) return std::nullopt;
    std::vector<DocHeaderExtraRecord> records(count);
    for (DocHeaderExtraRecord& record : records) {
        record.process = reader.I32();
        record.docextra_code = reader.I32();
        record.index = reader.I32();
        const auto value = reader.Bytes(kHeaderExtraValueBytes);
        std::memcpy(record.value, value->data(), sizeof record.value);
        record.value[sizeof record.value - 1] = 0;
    }
    return records;
}

}  // namespace

static_assert(Mesa::kImageFixedBytes == 8 + 4 + 4 + 147 + 314 + 88 + 8 + 32);

String Mesa::BuildImage() const {
    String image;
    ByteWriter writer(image);
    writer.U64(0);
    writer.U32(kImageMagic);
    const bool has_extra = !header_extra.IsEmpty();
    writer.U32(TodayNumber() | (has_extra ? kHasHeaderExtra : 0));
    WriteStateBlock(writer, state);
    const std::string zeros(kReservedBytes, '\0');
    writer.Bytes(zeros);
    WriteHeader(writer, header);
    writer.F64(header.total);
    WriteText(writer, given_name);
    lines.WriteImage(image);
    pending_lines.WriteImage(image);
    if (has_extra) WriteHeaderExtra(writer, header_extra);
    return image;
}

String Mesa::FilePath() const { return String::Format("temp\\orvt%04d.000", state.table_number); }

String Mesa::MakeJournalEntry(std::string_view image) const {
    return MakeFileEntry(0, FileMode::Write, FilePath().View(), image);
}

void Mesa::JournalImage(std::string_view image) const {
    const String entry = MakeJournalEntry(image);
    BeginTransaction();
    (void)AddJournalEntry(entry.View());
    EndTransaction();
}

void Mesa::Store(bool write) {
    if (write) JournalImage(BuildImage().View());
    AfterChange();
}

void Mesa::Save(bool write) {
    Store(write);
    if (write) AwaitMasterCopy();
}

void Mesa::AwaitMasterCopy() const {
    // The master writes what a client sends when it gets round to it; until it answers a question
    // asked after the save, the change lives only in this terminal's memory. Inside an open
    // transaction nothing has gone out yet: the caller's next save outside it covers this one.
    if (no_file || ThisTerminal.IsMaster() || !NetworkIsUp() || Journal::Instance().Depth() > 0) return;
    // A link lost before the answer may have taken the image with it: the holder of the table's
    // lock sends it again (nobody else can have changed the table meanwhile), and the question is
    // asked again on the new link.
    while (!AwaitMasterCaughtUp() && NetworkIsUp())
        if (lock_held) SendImageAgain();
}

void Mesa::SendImageAgain() const {
    Log(LogCategory::Net, 2, "table %d sent again after the link to the master was lost", state.table_number);
    JournalImage(BuildImage().View());
}

Mesa::ApplyResult Mesa::ApplyImage(std::string_view image, size_t* end) {
    ByteReader reader(image);
    (void)reader.Skip(8);
    if (reader.U32() != kImageMagic) return ApplyResult::WrongMagic;
    const uint32_t day_word = reader.U32();

    // Everything is read into copies first, so that a damaged image changes nothing.
    TableStateBlock block;
    ReadStateBlock(reader, block);
    (void)reader.Skip(kReservedBytes);
    DocHeaderRecord new_header;
    ReadHeader(reader, new_header);
    new_header.total = reader.F64();
    char new_name[sizeof given_name];
    ReadText(reader, new_name);
    if (reader.Failed()) return ApplyResult::Damaged;
    OrderLineList new_lines, new_pending;
    if (!new_lines.ReadImage(reader) || !new_pending.ReadImage(reader)) return ApplyResult::Damaged;
    std::vector<DocHeaderExtraRecord> extras;
    if (day_word & kHasHeaderExtra) {
        auto read = ::ReadHeaderExtra(reader);
        if (!read) return ApplyResult::Damaged;
        extras = std::move(*read);
    }

    ClearDocument();
    block.local_code = state.local_code;
    state = block;
    if ((day_word & ~kHasHeaderExtra) != TodayNumber()) ResetDayCounters();
    header = new_header;
    std::memcpy(given_name, new_name, sizeof given_name);
    lines = std::move(new_lines);
    pending_lines = std::move(new_pending);
    AfterChange();
    for (const DocHeaderExtraRecord& record : extras) (void)header_extra.Put(&record, true);
    if (end) *end = reader.Position();
    return ApplyResult::Applied;
}

void Mesa::LoadFile() {
    const String path = FilePath();
    FileStream file;
    if (file.Open(path.CStr(), FileMode::Read, kShareRetry)) {
        std::vector<char> bytes(static_cast<size_t>(std::max<int64_t>(file.Size(), 0)));
        const int read = bytes.empty() ? 0 : file.Read(bytes.data(), static_cast<int>(bytes.size()));
        file.Close();
        if (read > 0) {
            const ApplyResult result = ApplyImage({bytes.data(), static_cast<size_t>(read)});
            if (result == ApplyResult::WrongMagic) (void)DeleteFile(path.CStr());
        }
    }
    last_save_time = 0;
    if (!state.is_open) std::memset(given_name, 0, sizeof given_name);
}

void OnTableChanged() {
    if (CurrentNetSource() == ThisTerminal.number) return;
    const std::span<const uint8_t> payload = CurrentNetPayload();
    ByteReader reader(payload.data(), payload.size());
    (void)reader.Skip(1);
    const int32_t number = reader.I32();
    if (reader.Failed()) return;
    // A table this terminal is changing under its lock is not replaced from outside.
    Mesa* mesa = FindMesa(number);
    if (mesa && !mesa->LockHeld())
        (void)mesa->ApplyImage({reinterpret_cast<const char*>(payload.data()), payload.size()});
}
