#include "sales/auxdocs/aux_documents.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "data/catalogue/document_records.h"
#include "data/catalogue/parameter_records.h"
#include "data/journal/journal.h"
#include "data/tables/table.h"
#include "documents/templates/field_codes.h"
#include "foundation/text/fixed_text.h"
#include "foundation/time/calendar.h"
#include "foundation/translation/translate.h"
#include "net/counters/counters.h"
#include "sales/lines/order_line_list.h"
#include "sales/tables/mesa.h"

namespace {

constexpr int kAuxDocumentCounter = 21;

const char* ReasonListName(ReasonKind kind) { return kind == ReasonKind::Transfer ? "TRTP" : "CATP"; }

// Reason codes are stored as "%3d"; the number is read past the leading blanks.
int ReasonCodeOf(const char* text) {
    int value = 0;
    if (std::sscanf(text, "%d", &value) != 1) return -1;
    return value;
}

bool IsBlank(std::string_view text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) > ' ') return false;
    return true;
}

}  // namespace

std::optional<String> ReasonDescription(ReasonKind kind, int code) {
    if (code == kOtherReason) return std::nullopt;
    const Table* params = Table::Lookup(TypedParamRecord::kTableName);
    if (!params) return std::nullopt;
    const auto record =
        params->Get<TypedParamRecord>({ReasonListName(kind), String::Format("%3d", code).CStr()});
    if (!record) return std::nullopt;
    return String(record->description);
}

String ReasonText(ReasonKind kind, std::string_view text, int code) {
    if (std::optional<String> description = ReasonDescription(kind, code)) return *description;
    if (!IsBlank(text)) return String(text);
    return String(Translate("Other"));
}

std::vector<ReasonEntry> ListReasons(ReasonKind kind) {
    std::vector<ReasonEntry> reasons;
    const Table* params = Table::Lookup(TypedParamRecord::kTableName);
    if (!params) return reasons;
    const std::string_view list = ReasonListName(kind);
    for (int i = 0; i < params->Count(); ++i) {
        const auto record = params->GetAt<TypedParamRecord>(i);
        if (!record || record->deleted || std::string_view(record->param_type) != list) continue;
        const int code = ReasonCodeOf(record->code);
        if (code <= 0) continue;  // 0 is "Other", which every list offers by itself
        reasons.push_back({code, String(record->description)});
    }
    return reasons;
}

AuxDocument PrepareAuxDocument(const Mesa& source, AuxDocType type, int employee, int origin,
                               const OrderLineList& lines, const Mesa* destination, std::string_view reason,
                               int reason_code) {
    AuxDocument document;
    AuxDocHeaderRecord& header = document.header;
    std::memset(static_cast<void*>(&header), 0, sizeof header);
    header.id = GetCounterNumber(kAuxDocumentCounter, 1);
    header.doc_type = static_cast<int>(type);
    header.emp = employee;
    header.shift = source.header.shift;
    header.source = origin;
    header.local_src = source.state.local_code;
    header.table_src_id = source.state.table_number;
    if (destination) {
        header.local_dest = destination->state.local_code;
        header.table_dest_id = destination->state.table_number;
    }
    std::string one_line(reason.substr(0, kAuxReasonLength));
    for (char& c : one_line)
        if (c == '\n' || c == '\r') c = ' ';
    SetFixedText(header.reason, one_line);
    header.reason_type = reason_code;

    RefreshPrintDateTime();
    const PrintClock& clock = PrintDateTime();
    header.doc_date = DateToDay(clock.year + 1900, clock.month + 1, clock.day);
    SetFixedText(header.hour, String::Format("%02d:%02d", clock.hours, clock.minutes).View());

    int sequence = 0;
    lines.ForEachItem([&](const LineItem& item) {
        AuxDocMoveRecord move;
        std::memset(static_cast<void*>(&move), 0, sizeof move);
        move.doc_id = header.id;
        move.seq_number = ++sequence;
        move.promotion = item.promotion;
        move.product_code = item.product_code;
        move.qnt = item.qnt;
        move.base_price = item.base_price;
        move.discount = item.discount;
        move.offer = item.offer;
        document.moves.push_back(move);
    });
    return document;
}

void WriteAuxDocument(const AuxDocument& document) {
    Table* headers = Table::Lookup(AuxDocHeaderRecord::kTableName);
    Table* moves = Table::Lookup(AuxDocMoveRecord::kTableName);
    if (!headers || !moves) return;
    BeginTransaction();
    (void)headers->Put(&document.header, true);
    for (const AuxDocMoveRecord& move : document.moves) (void)moves->Put(&move, true);
    (void)headers->Save();
    (void)moves->Save();
    EndTransaction();
}

void RecordAuxDocument(const Mesa& source, AuxDocType type, int employee, int origin,
                       const OrderLineList& lines, const Mesa* destination, std::string_view reason,
                       int reason_code) {
    // The number comes from the master before anything is written, so that the transaction never
    // waits for a counter.
    WriteAuxDocument(
        PrepareAuxDocument(source, type, employee, origin, lines, destination, reason, reason_code));
}
