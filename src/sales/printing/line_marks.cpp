// Small operations on the lines of documents: marks that the order monitors and the kitchen set on
// lines already registered, the margin of process ranges in reports, and prices of reprinted
// documents.
#include <chrono>
#include <cmath>
#include <cstring>

#include "data/catalogue/document_records.h"
#include "data/params/parameters.h"
#include "data/tables/table.h"
#include "foundation/format/money.h"
#include "sales/lines/order_line_list.h"
#include "sales/menus/menu_model.h"
#include "sales/printing/document_printing.h"

namespace {

constexpr int kRequestStampExtra = 301;

bool SameQuantity(double a, double b) { return std::fabs(a - b) < 1e-6; }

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
    return String::Format("%016lld", static_cast<long long>(micros));
}

void MarkDetailExtra(int code, int process, const OrderLineList& lines) {
    Table* details = Table::Lookup(DocDetailRecord::kTableName);
    Table* extras = Table::Lookup(DocDetailExtraRecord::kTableName);
    if (!details || !extras || details->RecordSize() != static_cast<int>(sizeof(DocDetailRecord)) ||
        extras->RecordSize() != static_cast<int>(sizeof(DocDetailExtraRecord)))
        return;
    String time = RequestStampText();
    lines.ForEachLine([&](const OrderLine& line) {
        String stamp = StampOf(line);
        if (stamp.IsEmpty()) return;
        for (int i = 0; i < details->Count(); ++i) {
            std::optional<DocDetailRecord> detail = details->GetAt<DocDetailRecord>(i);
            if (!detail || detail->process != process || detail->product_code != line.main.product_code ||
                !SameQuantity(detail->qnt, line.main.qnt))
                continue;
            if (DetailHasExtra(*extras, process, detail->seq_number, code)) continue;
            String stored;
            if (!DetailHasExtra(*extras, process, detail->seq_number, kRequestStampExtra, &stored) ||
                stored != stamp)
                continue;
            DocDetailExtraRecord mark;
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

ProcessRange WidenByMargin(int terminal, int from, int to) {
    int margin = GetTerminalParamInt("MRRG", GetMrrgParam(), terminal);
    return ProcessRange{from - margin, to + margin};
}

namespace {

double CampaignAmount(const LineItem& item) {
    if (std::fabs(item.base_price) < 1e-6) return 0;
    return item.base_price * item.campaign_perc * 0.01;
}

}  // namespace

void ArchiveMenuValues(OrderLineList& lines) {
    lines.ForEachLine([](OrderLine& line) {
        LineItem& main = line.main;
        main.discount = 0;
        main.offer = 0;
        if (!IsChoiceMenu(main.product_code)) return;
        double quantity = std::fabs(main.qnt) < 1e-6 ? 1 : main.qnt;
        double spread = -CampaignAmount(main);
        double offers = 0;
        double components = 0;
        for (LineItem& component : line.components) {
            if (IsChoiceMenu(component.product_code) && component.menus_as_discount &&
                std::fabs(component.base_price) < 1e-6)
                component.base_price =
                    component.pre_campaign_price - component.item_total - component.item_total_discount;
            spread += component.discount - CampaignAmount(component);
            offers += component.offer;
            component.discount = 0;
            component.offer = 0;
            components += component.qnt * component.base_price;
        }
        if (main.menus_as_discount)
            main.base_price =
                RoundMoney(main.item_total / quantity + spread + offers - components / quantity);
    });
}

void StripTaxFromPrices(OrderLineList& lines) {
    lines.ForEachItem([](LineItem& item) {
        item.base_price -= item.base_price * item.tax / (100 + item.tax);
        item.tax = 0;
    });
}
