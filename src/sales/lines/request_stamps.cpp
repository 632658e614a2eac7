// The marks that the order monitors and the kitchen set on lines already registered, found by the
// request stamp each line carries.
#include "sales/lines/request_stamps.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "data/catalogue/document_records.h"
#include "data/tables/table.h"
#include "sales/lines/order_line_list.h"

namespace {

constexpr int kRequestStampExtra = 301;

// Quantities are doubles, so a sum such as 0.1 + 0.2 still has to match 0.3; 1 and 1.001 stay
// different.
bool SameQuantity(double a, double b) { return std::fabs(a - b) < 1e-6; }

// Trailing blanks are cut here and in DetailHasExtra, so both sides of a stamp comparison have the
// same form. An empty result means no stamp, and both marking functions then skip the line.
String StampOf(const OrderLine& line) {
    std::optional<DocDetailExtraRecord> stamp = line.FindExtra(kRequestStampExtra, 0);
    return stamp ? String(stamp->value).TrimRight() : String();
}

// The stored extra (code) of a document's detail, if any.
bool DetailHasExtra(const Table& extras, int process, int seq_number, int code, String* value = nullptr) {
    for (int i = 0; i < extras.Count(); ++i) {
        std::optional<DocDetailExtraRecord> extra = extras.GetAt<DocDetailExtraRecord>(i);
        if (!extra || extra->process != process || extra->seq_number != seq_number ||
            extra->docdetailextra_code != code)
            continue;
        if (value) *value = String(extra->value).TrimRight();
        return true;
    }
    return false;
}

}  // namespace

String RequestStampText() {
    auto micros = std::chrono::duration_cast<std::chrono::microseconds>(
                      std::chrono::system_clock::now().time_since_epoch())
                      .count();
    // Zero padding gives stamps one width: 1,700,000,000 seconds after the epoch become
    // 1700000000000000.
    return String::Format("%016lld", static_cast<long long>(micros));
}

void MarkDetailExtra(int code, int process, const OrderLineList& lines) {
    Table* details = Table::Lookup(DocDetailRecord::kTableName);
    Table* extras = Table::Lookup(DocDetailExtraRecord::kTableName);
    // Details and extras are handled as whole structs, so a table whose record size differs from
    // the compiled struct is left alone and nothing gets marked.
    if (!details || !extras || details->RecordSize() != static_cast<int>(sizeof(DocDetailRecord)) ||
        extras->RecordSize() != static_cast<int>(sizeof(DocDetailExtraRecord)))
        return;
    // Taken once, so the marks of one call share the same time.
    String time = RequestStampText();
    lines.ForEachLine([&](const OrderLine& line) {
        String stamp = StampOf(line);
        if (stamp.IsEmpty()) return;
        for (int i = 0; i < details->Count(); ++i) {
            std::optional<DocDetailRecord> detail = details->GetAt<DocDetailRecord>(i);
            if (!detail || detail->process != process || detail->product_code != line.main.product_code ||
                !SameQuantity(detail->qnt, line.main.qnt))
                continue;
            // A detail that has the mark is passed over, so of two equal lines with one stamp the
            // second goes on to the next detail. This test scans the extras table, so the cheaper
            // comparisons stand before it.
            if (DetailHasExtra(*extras, process, detail->seq_number, code)) continue;
            String stored;
            if (!DetailHasExtra(*extras, process, detail->seq_number, kRequestStampExtra, &stored) ||
                stored != stamp)
                continue;
            DocDetailExtraRecord mark;
            // Put receives the whole record, so fields not set below and padding bytes must hold
            // zeros and not stack remains.
            std::memset(static_cast<void*>(&mark), 0, sizeof mark);
            mark.process = process;
            mark.seq_number = detail->seq_number;
            mark.docdetailextra_code = code;
            std::snprintf(mark.value, sizeof mark.value, "%s", time.CStr());
            (void)extras->Put(&mark, true);
            break;
        }
    });
    (void)extras->Save();
}

// Works on two line lists in memory. The break after the first hit and the test for an existing
// extra pair the lines one to one: two equal source lines mark two equal target lines, provided
// the target has both.
void MarkMatchingLine(int code, OrderLineList& target, const OrderLineList& source) {
    String time = RequestStampText();
    source.ForEachLine([&](const OrderLine& line) {
        String stamp = StampOf(line);
        if (stamp.IsEmpty()) return;
        for (int i = 0; i < target.Count(); ++i) {
            OrderLine& candidate = target.At(i);
            if (candidate.FindExtra(code, 0) || StampOf(candidate) != stamp ||
                candidate.main.product_code != line.main.product_code ||
                !SameQuantity(candidate.main.qnt, line.main.qnt))
                continue;
            (void)candidate.AddExtra(code, 0, time.View(), false);
            break;
        }
    });
}
