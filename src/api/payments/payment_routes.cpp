#include "api/payments/payment_routes.h"

#include <optional>

#include "foundation/log/log.h"
#include "net/http/http_server.h"
#include "payments/epay/celupay.h"
#include "payments/epay/qps.h"

namespace {

HttpResult TransactionCallback(HttpMessage& request, HttpMessage& reply,
                               std::optional<std::string_view> method) {
    // The body may carry the service's identifiers of a customer; the server's log keeps its head.
    request.secret_body = true;
    const bool accepted = CelupayCallback(request.body.View(), method);
    Log(LogCategory::Flow, 1, "Celupay: Transaction callback %s", accepted ? "OK" : "rejected");
    HttpSetStatus(reply, 200);
    return HttpResult::Done();
}

HttpResult WalletCallback(HttpConnection&, HttpMessage& request, HttpMessage& reply) {
    return TransactionCallback(request, reply, std::string_view("walletpt"));
}

HttpResult CelupayRoute(HttpConnection&, HttpMessage& request, HttpMessage& reply) {
    return TransactionCallback(request, reply, std::nullopt);
}

HttpResult ValidateRoute(HttpConnection&, HttpMessage& request, HttpMessage& reply) {
    request.secret_body = true;
    reply.body = ValidateCelupayCallback(request.body.View());
    HttpSetStatus(reply, 200);
    HttpSetContentType(reply, "application/json");
    return HttpResult::Done();
}

// The payment service's calls; without an active service the route is not there.
HttpResult QpsRoute(HttpConnection&, HttpMessage& request, HttpMessage& reply) {
    if (!QpsActive()) {
        HttpSetStatus(reply, 404);
        return HttpResult::Done();
    }
    request.secret_body = true;
    const bool accepted = QpsCallback(request.body.View());
    Log(LogCategory::Flow, 1, "QPS: Transaction callback %s", accepted ? "OK" : "rejected");
    HttpSetStatus(reply, 200);
    return HttpResult::Done();
}

}  // namespace

void RegisterPaymentRoutes() {
    AddHttpRoute({HttpRouteOrder::WalletCallback, HttpRouteTest::Equals, String("/walletpt/callback"),
                  WalletCallback});
    AddHttpRoute({HttpRouteOrder::CelupayCallback, HttpRouteTest::Equals, String("/celupay"), CelupayRoute});
    AddHttpRoute(
        {HttpRouteOrder::CelupayValidate, HttpRouteTest::Equals, String("/celupay/validate"), ValidateRoute});
    AddHttpRoute({HttpRouteOrder::QpsCallback, HttpRouteTest::Equals, String("/qps"), QpsRoute});
}
