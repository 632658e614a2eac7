// Hand-helds ordering through the master's web server, every client a loopback socket of this
// process answering the service key of each call. Each figure is measured in one run:
//   FiftyHandHeldsAtOnce: 50 hand-helds send an order for a table of their own at the same moment;
//     "lost_lines" counts the ordered quantities missing from the tables afterwards (0 is the aim),
//     "orders_per_second" the rate at which the fifty were answered.
//   OrderCostWithIdleConnections: "ratio" = the median time of one order with 49 more connections
//     open and idle / with that connection alone (about 1 is the aim); "ratio_waiting_hand_helds"
//     the same when each idle connection is a hand-held holding its next nonce.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "api/requests/request_server.h"
#include "bench_folder.h"
#include "data/catalogue/cash_records.h"
#include "data/catalogue/employee_records.h"
#include "data/catalogue/local_records.h"
#include "data/catalogue/open_catalogue.h"
#include "data/catalogue/product_records.h"
#include "data/tables/table.h"
#include "figure.h"
#include "foundation/crypto/aes128.h"
#include "foundation/crypto/hmac.h"
#include "foundation/scheduler/scheduler.h"
#include "foundation/settings/program_settings.h"
#include "foundation/settings/terminal_identity.h"
#include "loopback_socket.h"
#include "net/counters/counters.h"
#include "net/http/http_server.h"
#include "net/http/service_key.h"
#include "net/http/xml_rpc_server.h"
#include "net/locks/network_locks.h"
#include "sales/tables/table_list.h"

namespace {

constexpr int kWaiter = 3;
constexpr int kBeer = 100;
constexpr int kHandHelds = 50;
const std::string kServiceKey = "0123456789abcdef";

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "request_server_bench: %s\n", what);
    std::abort();
}

template <class Record>
void Store(const Record& record) {
    Table* table = Table::Lookup(Record::kTableName);
    if (!table) Fail("no table");
    (void)table->Put(&record, true);
    (void)table->Save();
}

template <size_t N>
void Text(char (&field)[N], const char* text) {
    std::memset(field, 0, N);
    std::strncpy(field, text, N - 1);
}

// The master of a fresh site with tables 1 to 60, a beer, an open cashier, a clocked-in waiter and
// its web server on a free loopback port.
struct Site {
    Site() {
        ThisTerminal.number = 1;
        ProgramSettings.Clear();
        OpenTableCatalogue();
        LocalRecord local;
        local.code = 1;
        Text(local.tables, "1:60");
        local.price_type = 1;
        local.payment_type = 1;
        Store(local);
        ProductRecord beer;
        beer.code = kBeer;
        Text(beer.name, "Beer");
        Text(beer.short_name, "Beer");
        beer.price1 = 2.45;
        beer.forsale = 1;
        Store(beer);
        CashierDefRecord cashier;
        cashier.codigo = 1;
        cashier.aberta = 1;
        cashier.turno = 1;
        Store(cashier);
        EmployeeRecord waiter;
        waiter.code = kWaiter;
        Text(waiter.table_group, "1:60");
        Store(waiter);
        CurSessionRecord session;
        session.codigo = kWaiter;
        session.caixa = 1;
        session.numero = 1;
        Store(session);
        ResetNetworkLocks();
        RegisterLockHandlers();
        ResetCounters();
        RegisterCounterHandlers();
        CreateTables();

        Aes128 aes;
        const std::string master(16, 'M');
        uint8_t enciphered[16];
        if (!aes.SetKey(master) ||
            !aes.EncryptBlock(reinterpret_cast<const uint8_t*>(kServiceKey.data()), enciphered))
            Fail("no cipher");
        ProgramSettings.Set("ServiceMasterKey", String(master).Base64Encode().Data());
        ProgramSettings.Set("ServiceKeys28", String::FromBytes(enciphered, 16).Base64Encode().Data());
        port = 20000 + getpid() % 20000;
        ProgramSettings.Set("HTTP_port", String::FromInt(port).Data());
        ProgramSettings.Set("HTTP_username", "till");
        ProgramSettings.Set("HTTP_password", "secret");
        ProgramSettings.Set("HTTP_Compression", "0");
        RegisterXmlRpcEndpoints();
        RegisterRequestServerMethods();
        StartHttpServer();
        if (!HttpServerRunning(false)) Fail("the web server did not start");
    }
    ~Site() {
        StopHttpServer();
        FreeTables();
        ResetNetworkLocks();
        ResetCounters();
        ProgramSettings.Clear();
    }
    int port = 0;
};

double QuantityOnTable(int table) {
    double quantity = 0;
    if (const Mesa* mesa = FindMesa(table))
        mesa->lines.ForEachItem([&](const LineItem& item) {
            if (item.product_code == kBeer) quantity += item.qnt;
        });
    return quantity;
}

// One hand-held: a keep-alive connection that answers the nonce of the last reply. Each speaks from
// an address of its own, 127.0.0.host, as hand-helds on a restaurant's network do: the server keeps
// only a few open nonces for one address.
class HandHeld {
  public:
    HandHeld(int port, uint8_t host) : socket_(ConnectLoopback(port, host)) {
        if (socket_ < 0) Fail("no connection");
    }
    ~HandHeld() { close(socket_); }
    HandHeld(const HandHeld&) = delete;
    HandHeld& operator=(const HandHeld&) = delete;

    // Sends a call; its reply is read by Poll.
    void Send(const std::string& method, const std::string& params) {
        const std::string body = "<?xml version=\"1.0\"?><methodCall><methodName>" + method +
                                 "</methodName><params>" + params + "</params></methodCall>";
        std::string request =
            "POST /RPC3 HTTP/1.1\r\nAuthorization: Basic dGlsbDpzZWNyZXQ=\r\n"
            "Connection: Keep-Alive\r\nContent-Length: " +
            std::to_string(body.size()) + "\r\n";
        if (!nonce_.empty()) {
            const auto code = HmacSha1(nonce_, kServiceKey);
            request +=
                "X-ServiceAuthorization: " +
                std::string(
                    String::FromBytes(code.data(), static_cast<int>(code.size())).Base64Encode().View()) +
                "\r\n";
        }
        request += "\r\n" + body;
        if (send(socket_, request.data(), request.size(), 0) != static_cast<ssize_t>(request.size()))
            Fail("send");
        reply_.clear();
        answered_ = false;
    }
    // Reads what has arrived; true once the whole reply is there.
    bool Poll() {
        if (answered_) return true;
        char buffer[65536];
        for (;;) {
            const ssize_t got = recv(socket_, buffer, sizeof buffer, MSG_DONTWAIT);
            if (got <= 0) break;
            reply_.append(buffer, static_cast<size_t>(got));
        }
        const size_t end = reply_.find("\r\n\r\n");
        if (end == std::string::npos) return false;
        const size_t length_at = reply_.find("Content-Length: ");
        if (length_at == std::string::npos || length_at > end) Fail("a reply without its length");
        const size_t length = std::strtoul(reply_.c_str() + length_at + 16, nullptr, 10);
        if (reply_.size() < end + 4 + length) return false;
        const size_t nonce_at = reply_.find("nonce=\"");
        nonce_.clear();
        if (nonce_at != std::string::npos && nonce_at < end) {
            const size_t start = nonce_at + 7;
            nonce_ = std::string(
                String(reply_.substr(start, reply_.find('"', start) - start).c_str()).Base64Decode().View());
        }
        answered_ = true;
        return true;
    }
    // A fault, or a call the server refused before it ran, such as a 401 for a stale nonce.
    bool Faulted() const {
        if (reply_.starts_with("HTTP/1.1 200 ") && reply_.find("faultCode") == std::string::npos)
            return false;
        if (std::getenv("BENCH_SHOW_FAULTS")) std::fprintf(stderr, "%s\n", reply_.c_str());
        return true;
    }
    // The first call of a hand-held is refused and brings its first nonce.
    void FetchNonce() {
        Send("RequestServer.GetTableState", "");
        RunUntil([this] { return Poll(); });
    }
    template <class Done>
    static void RunUntil(Done&& done) {
        for (int i = 0; !done(); ++i) {
            RunScheduler(0, false, Restriction::Unrestricted, "bench");
            if (i > 10000000) Fail("no answer");
        }
    }

  private:
    int socket_;
    std::string reply_;
    std::string nonce_;
    bool answered_ = false;
};

std::string OrderParams(int table, double quantity) {
    auto value = [](const std::string& inner) { return "<param><value>" + inner + "</value></param>"; };
    return value("<i4>" + std::to_string(table) + "</i4>") +
           value("<i4>" + std::to_string(kWaiter) + "</i4>") +
           value("<array><data><value><struct><member><name>product_code</name><value><i4>" +
                 std::to_string(kBeer) + "</i4></value></member><member><name>qnt</name><value><double>" +
                 std::to_string(quantity) + "</double></value></member></struct></value></data></array>");
}

void FiftyHandHeldsAtOnce(benchmark::State& state) {
    BenchFolder folder;
    Site site;
    std::vector<std::unique_ptr<HandHeld>> hand_helds;
    for (int i = 0; i < kHandHelds; ++i) {
        hand_helds.push_back(std::make_unique<HandHeld>(site.port, static_cast<uint8_t>(2 + i)));
        hand_helds.back()->FetchNonce();
    }
    double ordered = 0;
    double answered = 0;
    double seconds = 0;
    int faults = 0;
    for (auto _ : state) {
        const BenchClock::time_point start = BenchClock::now();
        for (int i = 0; i < kHandHelds; ++i)
            hand_helds[static_cast<size_t>(i)]->Send("RequestServer.Order", OrderParams(i + 1, 1 + i % 3));
        HandHeld::RunUntil([&] {
            return std::all_of(hand_helds.begin(), hand_helds.end(), [](const auto& h) { return h->Poll(); });
        });
        seconds += Seconds(start);
        for (int i = 0; i < kHandHelds; ++i) {
            ordered += 1 + i % 3;
            faults += hand_helds[static_cast<size_t>(i)]->Faulted() ? 1 : 0;
        }
        answered += kHandHelds;
    }
    double on_tables = 0;
    for (int i = 0; i < kHandHelds; ++i) on_tables += QuantityOnTable(i + 1);
    state.SetLabel("50 hand-helds ordering at once: lines lost");
    ReportFigure(state, "lost_lines", ordered - on_tables, 0);
    state.counters["faults"] = faults;
    state.counters["orders_per_second"] = answered / seconds;
}
BENCHMARK(FiftyHandHeldsAtOnce)->Iterations(20)->Unit(benchmark::kMillisecond);

double Median(std::vector<double> times) {
    std::nth_element(times.begin(), times.begin() + static_cast<long>(times.size() / 2), times.end());
    return times[times.size() / 2];
}

// The time of one order on the active hand-held.
double TimedOrder(HandHeld& active, int table) {
    const BenchClock::time_point start = BenchClock::now();
    active.Send("RequestServer.Order", OrderParams(table, 1));
    HandHeld::RunUntil([&] { return active.Poll(); });
    const double seconds = Seconds(start);
    if (active.Faulted()) Fail("an order was refused");
    return seconds;
}

void OrderCostWithIdleConnections(benchmark::State& state) {
    BenchFolder folder;
    Site site;
    constexpr int kTurns = 8;
    constexpr int kOrders = 25;
    std::vector<double> alone, with_idle, with_waiting;
    for (auto _ : state) {
        for (int turn = 0; turn < kTurns; ++turn) {
            // Every phase starts with no nonce outstanding but the active hand-held's.
            for (int phase = 0; phase < 3; ++phase) {
                ClearServiceNonces();
                HandHeld active(site.port, 2);
                active.FetchNonce();
                std::vector<std::unique_ptr<HandHeld>> idle;
                for (int i = 0; phase > 0 && i < kHandHelds - 1; ++i) {
                    idle.push_back(std::make_unique<HandHeld>(site.port, static_cast<uint8_t>(3 + i)));
                    // Accepted one by one: the listener's backlog is short.
                    RunScheduler(0, false, Restriction::Unrestricted, "bench");
                    if (phase == 2) idle.back()->FetchNonce();
                }
                // The server takes the new connections in before the timing starts.
                for (int i = 0; i < 50; ++i) RunScheduler(0, false, Restriction::Unrestricted, "bench");
                std::vector<double>& times = phase == 0 ? alone : phase == 1 ? with_idle : with_waiting;
                // Each phase orders on a table of its own, so that the three tables grow alike.
                for (int i = 0; i < kOrders; ++i) times.push_back(TimedOrder(active, phase + 1));
            }
        }
    }
    // "Does not grow with the number of connections", read as at most a quarter dearer.
    ReportRatio(state, "an order with 49 more connections vs alone", Median(with_idle) / Median(alone), 1.25);
    ReportFigure(state, "ratio_waiting_hand_helds", Median(with_waiting) / Median(alone), 1.25);
    state.counters["order_us"] = Median(alone) * 1e6;
}
BENCHMARK(OrderCostWithIdleConnections)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
