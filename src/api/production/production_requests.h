#pragma once
// What kitchen and waiting-line displays ask over "/JSON": which orders of today are still being
// prepared and which are ready. An order is a document (process); its lines carry line extras that
// mark their progress: 302 sent to an order monitor, 304 done, 305 delivered, each valued with the
// event's 16-digit UTC microsecond stamp, so that texts compare in time order.
#include <cstdint>
#include <span>
#include <vector>

#include "foundation/json/json_value.h"
#include "foundation/text/string.h"

// What a display asks: lines sent after the threshold, at the given locals (empty: every local).
struct ProductionQuery {
    String threshold;
    std::vector<int> locals;
};
// The query of a call: the threshold is now minus "maxAge" seconds (0 when it is missing or no
// number; held to a range that the clock can count), the locals are the number elements of an
// array "locals". A call that is no object, or "locals" that is no array, gives no locals.
ProductionQuery ReadProductionQuery(const JsonValue& call);

// The orders with lines sent and neither done nor delivered: today's registered documents in
// process order, then the tables still open in process order.
std::vector<int32_t> OpenProductionRequests(const ProductionQuery& query);
// Today's registered documents whose sent lines are all done but not all delivered, the one done
// first leading.
std::vector<int32_t> DoneProductionRequests(const ProductionQuery& query);

// {"count": number of processes, "requests": [process, ...]}.
JsonValue ProductionRequestsResult(std::span<const int32_t> processes);

// Adds "Production.OpenRequests" and "Production.DoneRequests" to the JSON methods of "/JSON",
// which, like every route of the server, need the Basic credentials.
void RegisterProductionRequests();
