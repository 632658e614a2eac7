// The master's registration of a paid sale, with the site's day tables as files. Each figure is a
// ratio measured in one run:
//   DurableSaleVersusSqlite: "ratio" = time to register a ten-line sale (header, lines, payment,
//     signature record, till movement, table file; the journal logged and synced) / time for
//     SQLite to commit the same rows in one transaction (rollback journal, synchronous=FULL) in the
//     same folder, the medians of 200 sales taken in turns (at most 1.5 is the aim).
//   LateSaleVersusEarlySale: "ratio" = CPU time to register the day's 10,000th sale / its 100th
//     (each the median of a hundred sales around it, the two days' sales made in turns; at most 1.2
//     is the aim).
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench_folder.h"
#include "data/catalogue/cash_records.h"
#include "data/catalogue/document_records.h"
#include "data/catalogue/employee_records.h"
#include "data/catalogue/local_records.h"
#include "data/catalogue/open_catalogue.h"
#include "data/tables/table.h"
#include "figure.h"
#include "foundation/settings/program_settings.h"
#include "foundation/settings/terminal_identity.h"
#include "net/counters/counters.h"
#include "net/messages/net_message.h"
#include "sales/documents/document_types.h"
#include "sales/registration/registration.h"
#include "sales/tables/table_list.h"

namespace {

constexpr int kTable = 5;
constexpr int kWaiter = 3;
constexpr int kLines = 10;

template <class Record>
void Store(const Record& record) {
    Table* table = Table::Lookup(Record::kTableName);
    if (!table) std::abort();
    (void)table->Put(&record, true);
    (void)table->Save();
}

template <size_t N>
void Text(char (&field)[N], const char* text) {
    std::memset(field, 0, N);
    std::strncpy(field, text, N - 1);
}

// A master in a fresh site folder with one local, an open cashier and a clocked-in waiter.
struct Site {
    Site() {
        ThisTerminal.number = 1;
        ProgramSettings.Clear();
        ProgramSettings.Set("Country", "ES");
        ApplyCountrySetting();
        OpenTableCatalogue();
        LocalRecord local;
        local.code = 1;
        Text(local.tables, "5:6");
        local.price_type = 1;
        local.payment_type = 1;
        Store(local);
        CashierDefRecord cashier;
        cashier.codigo = 1;
        cashier.aberta = 1;
        cashier.turno = 1;
        Store(cashier);
        EmployeeRecord waiter;
        waiter.code = kWaiter;
        Store(waiter);
        CurSessionRecord session;
        session.codigo = kWaiter;
        session.caixa = 1;
        session.numero = 1;
        Store(session);
        RegisterCounterHandlers();
        RegisterRegistrationHandler();
        CreateTables();
    }
    ~Site() {
        FreeTables();
        UnregisterNetHandler(NetCode::RegistaMesa);
        ProgramSettings.Clear();
        CountryFlags = 0;
    }

    // The REGISTA_MESA of a ten-line sale of process, paid in cash.
    static NetMessagePtr Sale(int process) {
        std::vector<CloseElement> elements;
        elements.push_back({std::make_unique<Mesa>(kTable, 1, true), {}});
        Mesa& document = *elements[0].mesa;
        document.Open(kWaiter, 2, process);
        for (int i = 0; i < kLines; ++i) {
            LineItem item;
            item.operation_type = 1;
            item.product_code = 100 + i;
            item.qnt = 1 + i % 3;
            item.base_price = 1.5 + i;
            item.tax = 10;
            item.warehouse_code = 1;
            std::memcpy(item.relation_time, "00:00", 6);
            Text(item.description, "Dish");
            document.lines.Append(item);
        }
        document.RecalcTotal();
        PaymentSet& payments = elements[0].payments;
        payments.employee = kWaiter;
        payments.document_type = kDocCashSale;
        PaymentLine cash;
        cash.value = document.header.total;
        cash.method = kCashMethod;
        payments.SetLines({cash});
        Mesa remaining(kTable, 1, true);
        const String bytes = BuildRegistrationMessage(kTable, false, elements, remaining.BuildImage().View());
        auto message = std::make_shared<NetMessage>();
        message->source = 2;
        message->destination = 1;
        message->payload.assign(bytes.Data(), bytes.Data() + bytes.Length());
        return message;
    }
    // Registers one sale; seconds taken.
    static double Register(int process) {
        const NetMessagePtr message = Sale(process);
        const BenchClock::time_point start = BenchClock::now();
        DeliverNetMessage(message);
        while (ProcessDeferredMessages(-1)) {
        }
        return Seconds(start);
    }
};

// The middle one of the times: a sync that the disk of a busy machine holds up now and then does
// not move it.
double Median(std::vector<double> times) {
    std::nth_element(times.begin(), times.begin() + static_cast<long>(times.size() / 2), times.end());
    return times[times.size() / 2];
}

void Exec(sqlite3* db, const char* sql) {
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) std::abort();
}

// The rows of one sale committed by SQLite, durably.
double SqliteSale(sqlite3* db, int process) {
    const BenchClock::time_point start = BenchClock::now();
    Exec(db, "begin");
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, "insert into fdocdetail values (?,?,?,?,?,?,?)", -1, &statement, nullptr);
    for (int i = 0; i < kLines; ++i) {
        sqlite3_bind_int(statement, 1, process);
        sqlite3_bind_int(statement, 2, i + 1);
        sqlite3_bind_int(statement, 3, 100 + i);
        sqlite3_bind_text(statement, 4, "Dish", -1, SQLITE_STATIC);
        sqlite3_bind_double(statement, 5, 1 + i % 3);
        sqlite3_bind_double(statement, 6, 1.5 + i);
        sqlite3_bind_double(statement, 7, 10);
        sqlite3_step(statement);
        sqlite3_reset(statement);
    }
    sqlite3_finalize(statement);
    const std::string rows = "insert into fdocheader values (" + std::to_string(process) +
                             ", 1, 13, 5, 27.11);"
                             "insert into fdocfooter values (" +
                             std::to_string(process) +
                             ", 0, 27.11, 1);"
                             "insert into fdochash values (" +
                             std::to_string(process) +
                             ", 'FS', '002', '1');"
                             "insert into cashier values (25, " +
                             std::to_string(process) +
                             ", 1, 27.11);"
                             "insert or replace into tablefile values (5, randomblob(900));"
                             "insert or replace into doccounter values (15, '002', " +
                             std::to_string(process) + ");";
    Exec(db, rows.c_str());
    Exec(db, "commit");
    return Seconds(start);
}

void DurableSaleVersusSqlite(benchmark::State& state) {
    BenchFolder folder;
    Site site;
    sqlite3* db = nullptr;
    if (sqlite3_open("files/data/yardstick.db", &db) != SQLITE_OK) std::abort();
    Exec(db,
         "pragma journal_mode=delete; pragma synchronous=full;"
         "create table fdocdetail (process int, seq int, product int, description text, qnt real, "
         "price real, tax real, primary key (process, seq));"
         "create table fdocheader (process int primary key, number int, type int, tbl int, total real);"
         "create table fdocfooter (process int, seq int, value real, method int, primary key (process, seq));"
         "create table fdochash (process int primary key, code text, series text, number text);"
         "create table cashier (type int, number int, method int, value real, primary key (type, number, "
         "method));"
         "create table tablefile (number int primary key, image blob);"
         "create table doccounter (kind int, series text, value int, primary key (kind, series));");
    std::vector<double> ours, sqlite;
    int process = 1000;
    for (auto _ : state) {
        ours.push_back(Site::Register(++process));
        sqlite.push_back(SqliteSale(db, process));
    }
    sqlite3_close(db);
    state.counters["sale_ms"] = Median(ours) * 1e3;
    state.counters["sqlite_ms"] = Median(sqlite) * 1e3;
    ReportRatio(state, "durable ten-line sale vs SQLite (synchronous=FULL)", Median(ours) / Median(sqlite),
                1.5);
}
BENCHMARK(DurableSaleVersusSqlite)->Unit(benchmark::kMillisecond)->Iterations(200);

// The time of one sale, by the wall clock and by this thread's CPU.
struct SaleTime {
    double seconds = 0;
    double cpu = 0;
};

SaleTime TimedSale(int process) {
    SaleTime time;
    time.cpu = CpuSeconds([&] { time.seconds = Site::Register(process); });
    return time;
}

// The early day runs in a process of its own, with a folder and a site of its own, so that its
// sales can be made in turns with the late day's: it makes its first 50 sales, then one more for
// every byte it reads from `go` and writes that sale's times to `done`.
[[noreturn]] void EarlyDay(int go, int done) {
    {
        BenchFolder folder;
        Site site;
        for (int sale = 1; sale <= 50; ++sale) (void)Site::Register(100000 + sale);
        char byte = 0;
        for (int sale = 51; read(go, &byte, 1) == 1; ++sale) {
            const SaleTime time = TimedSale(100000 + sale);
            if (write(done, &time, sizeof time) != static_cast<ssize_t>(sizeof time)) break;
        }
    }
    _exit(0);
}

void LateSaleVersusEarlySale(benchmark::State& state) {
    // Medians of a hundred sales around each, so that a slow sync here and there does not decide.
    // The day's 100th sales (in a second process, on a day of its own) and its 10,000th are made in
    // turns, so that both meet the same moments of the machine. The ratio is of their CPU time:
    // what grows with the day is the work of a sale, while the wait for the disk's syncs, which the
    // machine's other work holds up by different amounts from minute to minute, does not; the wall
    // times are given beside it.
    for (auto _ : state) {
        int to_early[2], from_early[2];
        if (pipe(to_early) != 0 || pipe(from_early) != 0) std::abort();
        const pid_t early_day = fork();
        if (early_day < 0) std::abort();
        if (early_day == 0) {
            close(to_early[1]);
            close(from_early[0]);
            EarlyDay(to_early[0], from_early[1]);
        }
        close(to_early[0]);
        close(from_early[1]);
        std::vector<double> early, late, early_cpu, late_cpu;
        {
            BenchFolder folder;
            Site site;
            for (int sale = 1; sale <= 9950; ++sale) (void)Site::Register(100000 + sale);
            for (int sale = 9951; sale <= 10050; ++sale) {
                const char byte = 1;
                SaleTime theirs;
                if (write(to_early[1], &byte, 1) != 1 ||
                    read(from_early[0], &theirs, sizeof theirs) != static_cast<ssize_t>(sizeof theirs))
                    std::abort();
                early.push_back(theirs.seconds);
                early_cpu.push_back(theirs.cpu);
                const SaleTime ours = TimedSale(100000 + sale);
                late.push_back(ours.seconds);
                late_cpu.push_back(ours.cpu);
            }
        }
        close(to_early[1]);
        close(from_early[0]);
        int status = 0;
        waitpid(early_day, &status, 0);
        state.counters["early_ms"] = Median(early) * 1e3;
        state.counters["late_ms"] = Median(late) * 1e3;
        state.counters["early_cpu_ms"] = Median(early_cpu) * 1e3;
        state.counters["late_cpu_ms"] = Median(late_cpu) * 1e3;
        ReportRatio(state, "the day's 10,000th sale vs its 100th", Median(late_cpu) / Median(early_cpu), 1.2);
    }
}
BENCHMARK(LateSaleVersusEarlySale)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
