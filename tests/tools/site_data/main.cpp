// Runs the master's export, backup and restore steps on a site folder for the end-to-end tests.
//   site_data <site folder> <command> [arguments]
// Commands: "export-packet <table> <file>" writes a signed data packet of the table;
// "day-close" writes the day's exports and prints "exported" or "failed"; "backup" prints "backup
// done" or "backup failed"; "request-restore" asks for a restore as a user who confirms it;
// "set-price <code> <price>" changes a product's first price through the journal;
// "deny <employee> <operation>" refuses the operation to the employee's access level;
// "add-movements <first> <count>" adds till movements (a day table) with those document numbers;
// "dump <table>" prints every record as its packet values joined by '|', the field "changed" left out.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "app/data_startup.h"
#include "data/catalogue/cash_records.h"
#include "data/catalogue/employee_records.h"
#include "data/catalogue/payment_records.h"
#include "data/catalogue/product_records.h"
#include "data/exchange/backup.h"
#include "data/exchange/data_export.h"
#include "data/exchange/packet_table.h"
#include "data/tables/table.h"
#include "foundation/codepage/code_pages.h"
#include "foundation/settings/program_settings.h"
#include "foundation/settings/terminal_identity.h"

namespace {

// A user who answers yes to the restore and no to calling it off.
class ConfirmingUser : public BackupDialogs {
  public:
    std::unique_ptr<BackupProgress> OpenProgress(const char*) override { return nullptr; }
    void Warn(const char* text) override { std::printf("warning %s\n", text); }
    bool Confirm(const char*) override { return ++questions_ == 1; }
    int AskReminderPeriod(std::optional<DayNumber>) override { return 0; }

  private:
    int questions_ = 0;
};

void ShutdownAfterRestoreRequest() {
    std::printf("shutdown\n");
    std::exit(0);
}

int Usage() {
    std::fprintf(stderr,
                 "usage: site_data <folder> export-packet|day-close|backup|request-restore|set-price ...\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3 || chdir(argv[1]) != 0) return Usage();
    const char* command = argv[2];
    LoadProgramSettings();
    ThisTerminal.number = 1;
    ApplyTerminalSettings(1);
    InitCodePages();
    OpenTerminalTables();
    LoadTables();
    RecoverTransactions();

    if (std::strcmp(command, "export-packet") == 0 && argc == 5) {
        Table* table = Table::Lookup(argv[3]);
        if (!table) return Usage();
        return ExportDataPacket(*table, argv[4]) ? 0 : 1;
    }
    if (std::strcmp(command, "day-close") == 0) {
        const bool exported = ExportDayFiles() == DayExportResult::Exported;
        std::printf("%s\n", exported ? "exported" : "failed");
        return exported ? 0 : 1;
    }
    if (std::strcmp(command, "backup") == 0) {
        const bool done = BackupDatabase() == BackupResult::Done;
        std::printf("%s\n", done ? "backup done" : "backup failed");
        return done ? 0 : 1;
    }
    if (std::strcmp(command, "request-restore") == 0) {
        ConfirmingUser user;
        SetBackupDialogs(&user);
        SetRestoreShutdown(ShutdownAfterRestoreRequest);
        RequestRestore();
        return 1;
    }
    if (std::strcmp(command, "set-price") == 0 && argc == 5) {
        Table* products = Table::Lookup(ProductRecord::kTableName);
        std::optional<ProductRecord> product = products->GetByCode<ProductRecord>(std::atoi(argv[3]));
        if (!product) return 1;
        product->price1 = std::atof(argv[4]);
        if (products->Update(&*product) != EditResult::Done) return 1;
        products->Save();
        return 0;
    }
    if (std::strcmp(command, "set-autopay") == 0 && argc == 5) {
        Table* methods = Table::Lookup(PaymentMethodRecord::kTableName);
        std::optional<PaymentMethodRecord> method =
            methods->GetByCode<PaymentMethodRecord>(std::atoi(argv[3]));
        if (!method) return 1;
        method->autopay = std::atoi(argv[4]) != 0;
        if (methods->Update(&*method) != EditResult::Done) return 1;
        methods->Save();
        return 0;
    }
    if (std::strcmp(command, "deny") == 0 && argc == 5) {
        const Table* employees = Table::Lookup(EmployeeRecord::kTableName);
        Table* rights = Table::Lookup(AccessRightRecord::kTableName);
        const std::optional<EmployeeRecord> employee =
            employees ? employees->GetByCode<EmployeeRecord>(std::atoi(argv[3])) : std::nullopt;
        if (!employee || !rights) {
            std::fprintf(stderr, "%s\n", !rights ? "no access rights table" : "no such employee");
            return 1;
        }
        AccessRightRecord right;
        right.group_code = employee->category;
        right.access_id = std::atoi(argv[4]);
        right.allow = 0;
        (void)rights->Put(&right, true);
        rights->Save();
        return 0;
    }
    if (std::strcmp(command, "add-movements") == 0 && argc == 5) {
        Table* movements = Table::Lookup(CashMovement::kTableName);
        for (int i = 0; i < std::atoi(argv[4]); ++i) {
            CashMovement movement{};
            movement.doc_type = 33;
            movement.doc_number = std::atoi(argv[3]) + i;
            movement.pay_method = 1;
            movement.cashier_value = 2.5;
            (void)movements->Put(&movement, true);
        }
        movements->Save();
        return 0;
    }
    if (std::strcmp(command, "dump") == 0 && argc == 4) {
        Table* table = Table::Lookup(argv[3]);
        if (!table) return Usage();
        for (const RecordRef& record : table->Records()) {
            for (int i = 0; i < table->FieldCount(); ++i) {
                if (table->Definition().FieldShortName(i) == "changed") continue;
                std::printf("%s|", PacketValueText(*table, record.Bytes(), i).CStr());
            }
            std::printf("\n");
        }
        return 0;
    }
    return Usage();
}
