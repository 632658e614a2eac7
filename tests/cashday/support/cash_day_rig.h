/*
 * Sets up the state that a cash day test needs and collects what the code under test sends out.
 * The constructor prepares the terminal number, settings, message queue, clock and tables, then
 * installs links that write into the rig's own vectors. Tests add records through the helper
 * methods, run the code, and compare the tables and vectors. Terminal, settings, queue and links
 * are shared by the whole process, so two rigs must not be alive together.
 */
#pragma once
// A site in memory for the cash day: registered tables, a fixed clock, and links that record the
// boxes, print jobs and drawer messages instead of showing or sending them.
#include <gmock/gmock.h>

#include <cstring>
#include <string>
#include <vector>

#include "cashday/common/cashday_links.h"
#include "data/catalogue/cash_records.h"
#include "data/catalogue/employee_records.h"
#include "data/catalogue/parameter_records.h"
#include "data/journal/journal.h"
#include "documents/jobs/print_job.h"
#include "foundation/messages/message_queue.h"
#include "foundation/settings/program_settings.h"
#include "foundation/settings/terminal_identity.h"
#include "support/fake_clock.h"
#include "support/site_tables.h"

// The links hold this object's address, so a rig must stay where it was built until its destructor
// has reset them.
class CashDayRig {
  public:
    static constexpr DayNumber kToday = 20000 + 25202;  // a business day well after 1970

    CashDayRig() {
        ThisTerminal.number = 1;
        ProgramSettings.Clear();
        ClearBufferedMessages();
        // Noon of kToday in nanoseconds, well clear of both midnights. The int64_t factors matter:
        // 43200 seconds times 1000000000 does not fit in 32 bits.
        clock.realtime_ns = DayToUnix(kToday) * int64_t{1000000000} + 12 * 3600 * int64_t{1000000000};
        BusinessDayRecord day;
        day.data = kToday;
        tables.Put(day);
        // Calling Of() is what registers each table, so that it exists even when a test puts
        // nothing in it. The loop body merely uses the variable.
        for (auto* ensure : {&tables.Of<CashierDefRecord>(), &tables.Of<SessionRecord>(),
                             &tables.Of<CashMovement>(), &tables.Of<CurSessionRecord>(),
                             &tables.Of<EmployeeRecord>(), &tables.Of<CashierTransportRecord>(),
                             &tables.Of<ParamRecord>(), &tables.Of<PasswordMissesRecord>()})
            (void)ensure;
        CashdayLinks links;
        links.next_counter = [this](int kind, int increment) {
            counter_calls.push_back({kind, increment});
            // Kind 6 counts 1, 2, 3 by itself. Other kinds get 1000 plus the calls so far, this
            // one included, so a very first call of another kind gives 1001.
            return kind == 6 ? ++movement_number : 1000 + static_cast<int>(counter_calls.size());
        };
        links.error_box = [this](ErrorType, const char* text) { boxes.emplace_back(text); };
        links.warning_box = [this](const char* text) { boxes.emplace_back(text); };
        // Questions are logged in the same list as the boxes and answered with the current value
        // of answer, so a test can change it between calls.
        links.confirm = [this](const char* text) {
            boxes.emplace_back(text);
            return answer;
        };
        links.choose = [this](const char* text, const char*, const char*) {
            boxes.emplace_back(text);
            return answer;
        };
        links.send_print_job = [this](PrintJob& job, int printer) {
            // The job is turned into text at once, as it belongs to the caller and may not outlive
            // the call.
            printed.push_back({Text(job), printer});
        };
        links.device_message = [this](uint32_t instance, uint8_t) { drawers.push_back(instance); };
        SetCashdayLinks(std::move(links));
    }
    ~CashDayRig() {
        // Runs while the vectors still exist, since members are destroyed after this body, so no
        // link can write into a dead rig.
        ResetCashdayLinks();
        ProgramSettings.Clear();
        ClearBufferedMessages();
    }

    void Cashier(int code, bool open, int shift = 1, int automatic = 0, int printer = -1) {
        CashierDefRecord record;
        record.codigo = code;
        CopyText(record.dscr, "Till " + std::to_string(code));
        record.aberta = open ? 1 : 0;
        record.turno = shift;
        record.auto_ = automatic;
        record.impr = printer;
        record.gaveta = code;
        tables.Put(record);
    }
    void Employee(int code, const char* name, double fund = 0.0, int password = 0) {
        EmployeeRecord record;
        record.code = code;
        CopyText(record.internal_name, name);
        CopyText(record.name, name);
        record.cashierfund = fund;
        record.passwfo = password;
        tables.Put(record);
    }
    void Param(const char* code, int value, const char* text = "", int terminal = 0) {
        ParamRecord record;
        record.codigo = terminal;
        CopyText(record.tipo, code);
        CopyText(record.dscr, text);
        record.valor = value;
        tables.Put(record);
    }
    // Numbers run on across cashiers and shifts, in the order in which the test adds the records.
    void Session(int cashier, int shift, int type, int employee) {
        SessionRecord record;
        record.abs_number = ++session_number;
        record.cashier_code = cashier;
        record.shift_number = shift;
        record.operation_type = type;
        record.employee_code = employee;
        tables.Put(record);
    }
    // Returns the record without storing it, unlike the helpers above; the caller decides what to
    // do with it.
    CashMovement Movement(int type, int debit_kind, int debit, int credit_kind, int credit, double amount,
                          int method = 1) {
        CashMovement movement;
        movement.doc_type = type;
        movement.debt_entity_type = debit_kind;
        movement.debt_entity_number = debit;
        movement.credit_entity_type = credit_kind;
        movement.credit_entity_number = credit;
        movement.pay_method = method;
        movement.cashier_value = amount;
        return movement;
    }
    std::vector<CashMovement> Movements() { return tables.All<CashMovement>(); }
    std::vector<SessionRecord> Sessions() { return tables.All<SessionRecord>(); }

    // Puts a bar after each text entry and nothing between lines, so the entries "A" and "B" give
    // "A|B|" whether or not they share a line.
    static std::string Text(const PrintJob& job) {
        std::string out;
        for (const auto& line : job.Lines().Children())
            for (const auto& entry : line->Children())
                if (entry->Name().Equals("text")) out += std::string(entry->GetBinary("value").View()) + "|";
        return out;
    }

    struct Printed {
        std::string text;
        int printer;
    };

    // Declared before the tables, so the fake clock is in place before they are built and until
    // they are gone.
    FakeClock clock;
    SiteTables tables;
    std::vector<std::pair<int, int>> counter_calls;
    std::vector<std::string> boxes;
    std::vector<Printed> printed;
    std::vector<uint32_t> drawers;
    bool answer = true;
    int movement_number = 0;
    int session_number = 0;
};
