#include "api/production/production_requests.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <string_view>
#include <utility>

#include "data/catalogue/document_records.h"
#include "data/site/business_day.h"
#include "documents/day/day_documents.h"
#include "net/http/xml_rpc_server.h"
#include "sales/pricing/prices.h"

namespace {

// Line extras of an order's progress.
constexpr int kSentExtra = 302;
constexpr int kDoneExtra = 304;
constexpr int kDeliveredExtra = 305;

// Ages beyond about 30 000 years say no more than "everything", and keep the stamp arithmetic exact.
constexpr double kLongestAge = 1e12;
constexpr int64_t kMicrosPerSecond = 1000000;

std::string_view ValueOf(const DocDetailExtraRecord& extra) {
    return std::string_view(extra.value, strnlen(extra.value, sizeof extra.value));
}

bool AtLocals(const Table* headers, int32_t process, const std::vector<int>& locals) {
    if (locals.empty()) return true;
    const std::optional<DocHeaderRecord> header =
        headers ? headers->Get<DocHeaderRecord>({process}) : std::nullopt;
    return header && std::find(locals.begin(), locals.end(), header->local) != locals.end();
}

// The processes of the set with a line sent after the threshold that is neither done nor delivered.
std::vector<int32_t> OpenInSet(const DayDocuments& set, const ProductionQuery& query) {
    const Table* extras = set.docdetailextra;
    if (!extras) return {};
    std::set<int32_t> processes;
    for (int i = 0; i < extras->Count(); ++i) {
        const std::optional<DocDetailExtraRecord> extra = extras->GetAt<DocDetailExtraRecord>(i);
        if (!extra || extra->docdetailextra_code != kSentExtra) continue;
        if (ValueOf(*extra) <= query.threshold.View()) continue;
        const int32_t process = extra->process;
        const int32_t line = extra->seq_number;
        if (extras->Exists({process, line, kDoneExtra, 0}) ||
            extras->Exists({process, line, kDeliveredExtra, 0}))
            continue;
        processes.insert(process);
    }
    std::vector<int32_t> rows;
    for (int32_t process : processes)
        if (AtLocals(set.fdocheader, process, query.locals)) rows.push_back(process);
    return rows;
}

// How far the lines of one order have come.
struct OrderProgress {
    int sent = 0;
    int done = 0;
    int delivered = 0;
    String last_sent;
    String last_done;
};

}  // namespace

ProductionQuery ReadProductionQuery(const JsonValue& call) {
    ProductionQuery query;
    double age = 0;
    if (call.Kind() == JsonKind::Object) {
        if (const JsonMember* member = call.FindMember("maxAge");
            member && member->value.Kind() == JsonKind::Number) {
            age = member->value.AsDouble();
            if (std::isnan(age)) age = 0;
        }
        if (const JsonMember* member = call.FindMember("locals");
            member && member->value.Kind() == JsonKind::Array) {
            for (int i = 0; i < member->value.Count(); ++i) {
                const std::optional<JsonValue> element = member->value.GetElement(i);
                if (element && element->Kind() == JsonKind::Number) query.locals.push_back(element->AsInt());
            }
        }
    }
    age = std::clamp(age, -kLongestAge, kLongestAge);
    const int64_t threshold = StampMicroseconds(0) - static_cast<int64_t>(age) * kMicrosPerSecond;
    query.threshold = FormatStamp(std::max<int64_t>(threshold, 0));
    return query;
}

std::vector<int32_t> OpenProductionRequests(const ProductionQuery& query) {
    const DayNumber today = CurrentBusinessDay();
    DayDocuments registered;
    registered.OpenDay(today);
    std::vector<int32_t> rows = OpenInSet(registered, query);

    // The open tables as provisional documents, in a set of their own so that the live tables never
    // see them.
    DayDocuments open;
    open.OpenDay(today, true);
    if (open.AddOpenTables()) {
        const std::vector<int32_t> tables = OpenInSet(open, query);
        rows.insert(rows.end(), tables.begin(), tables.end());
    }
    return rows;
}

std::vector<int32_t> DoneProductionRequests(const ProductionQuery& query) {
    DayDocuments day;
    day.OpenDay(CurrentBusinessDay());
    const Table* extras = day.docdetailextra;
    if (!extras) return {};

    std::map<int32_t, OrderProgress> orders;
    for (int i = 0; i < extras->Count(); ++i) {
        const std::optional<DocDetailExtraRecord> extra = extras->GetAt<DocDetailExtraRecord>(i);
        if (!extra) continue;
        const std::string_view value = ValueOf(*extra);
        switch (extra->docdetailextra_code) {
            case kSentExtra: {
                OrderProgress& order = orders[extra->process];
                ++order.sent;
                if (value > order.last_sent.View()) order.last_sent = String(value);
                break;
            }
            case kDoneExtra: {
                OrderProgress& order = orders[extra->process];
                ++order.done;
                if (value > order.last_done.View()) order.last_done = String(value);
                break;
            }
            case kDeliveredExtra:
                ++orders[extra->process].delivered;
                break;
            default:
                break;
        }
    }

    std::vector<std::pair<String, int32_t>> rows;
    for (const auto& [process, order] : orders) {
        if (order.sent == 0 || order.last_sent.View() <= query.threshold.View()) continue;
        if (order.delivered >= order.sent || order.done < order.sent) continue;
        if (!day.fdocheader || !day.fdocheader->Exists({process})) continue;
        if (!AtLocals(day.fdocheader, process, query.locals)) continue;
        rows.emplace_back(order.last_done, process);
    }
    std::stable_sort(rows.begin(), rows.end(),
                     [](const auto& a, const auto& b) { return a.first.View() < b.first.View(); });
    std::vector<int32_t> processes;
    processes.reserve(rows.size());
    for (const auto& row : rows) processes.push_back(row.second);
    return processes;
}

JsonValue ProductionRequestsResult(std::span<const int32_t> processes) {
    std::vector<JsonValue> numbers;
    numbers.reserve(processes.size());
    for (int32_t process : processes) numbers.emplace_back(process);
    JsonValue result = JsonValue::Object(std::span<const JsonMember>());
    (void)result.SetMember(String("count"), JsonValue(static_cast<int>(processes.size())));
    (void)result.SetMember(String("requests"), JsonValue::Array(numbers));
    return result;
}

void RegisterProductionRequests() {
    AddJsonMethod("Production.OpenRequests", [](const JsonValue& call) {
        return ProductionRequestsResult(OpenProductionRequests(ReadProductionQuery(call)));
    });
    AddJsonMethod("Production.DoneRequests", [](const JsonValue& call) {
        return ProductionRequestsResult(DoneProductionRequests(ReadProductionQuery(call)));
    });
}
