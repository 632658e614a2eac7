// Stores signed day closures in a site folder, as the day close stores them, for the end-to-end
// tests.
//   day_closures <site> write <yyyy-mm-dd> <days>   closes that many days from the date, each with a
//                                                    few sales at 10% and 21% that differ from day to
//                                                    day, and prints "<day> <result>" for each
// The site's orvanto.ini names the key files; the key pair is made when it is missing.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/data_startup.h"
#include "closing/reports/daily_report.h"
#include "data/catalogue/document_records.h"
#include "data/tables/record_declaration.h"
#include "data/tables/table.h"
#include "foundation/codepage/code_pages.h"
#include "foundation/crypto/document_signature.h"
#include "foundation/settings/program_settings.h"
#include "foundation/settings/terminal_identity.h"

namespace {

int Usage() {
    std::fprintf(stderr, "usage: day_closures <folder> write <yyyy-mm-dd> <days>\n");
    return 2;
}

const char* ResultName(DayClosureResult result) {
    switch (result) {
        case DayClosureResult::Written:
            return "written";
        case DayClosureResult::NoTaxedSale:
            return "no-sale";
        case DayClosureResult::NoTable:
            return "no-table";
        case DayClosureResult::NotSigned:
            return "not-signed";
        case DayClosureResult::Refused:
            return "refused";
    }
    return "?";
}

// The n-th day's documents: two tickets with lines at both rates.
DayClosureResult CloseDay(DayNumber day, int n) {
    Table headers(TableDef(DocHeaderRecord::kTableName, FieldsOf<DocHeaderRecord>()));
    Table details(TableDef(DocDetailRecord::kTableName, FieldsOf<DocDetailRecord>()));
    struct Line {
        int process;
        double qnt;
        double price;
        double tax;
    };
    const Line lines[] = {
        {1, 2.0 + n, 2.45, 21}, {1, 1, 11.90 + n, 10}, {2, 3, 1.15, 21}, {2, 1.0 + n, 7.35, 10}};
    for (int process = 1; process <= 2; ++process) {
        DocHeaderRecord header{};
        header.process = process;
        header.doc_type = 1;
        header.doc_date = day;
        (void)headers.Put(&header, false);
    }
    int seq = 0;
    for (const Line& l : lines) {
        DocDetailRecord line{};
        line.process = l.process;
        line.seq_number = ++seq;
        line.operation_type = 1;
        line.product_code = 10 + seq;
        line.qnt = l.qnt;
        line.base_price = l.price;
        line.tax = l.tax;
        (void)details.Put(&line, false);
    }
    return WriteDayClosureTaxes(day, &headers, &details);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5 || chdir(argv[1]) != 0 || std::strcmp(argv[2], "write") != 0) return Usage();
    LoadProgramSettings();
    ThisTerminal.number = 1;
    ApplyTerminalSettings(1);
    InitCodePages();
    OpenTerminalTables();
    LoadTables();
    RecoverTransactions();
    if (EnsureSigningKey() == SigningKeyState::Failed) {
        std::fprintf(stderr, "no signing key\n");
        return 1;
    }
    const DayNumber first = ParseDateDashed(argv[3]);
    const int days = std::atoi(argv[4]);
    int failures = 0;
    for (int n = 0; n < days; ++n) {
        const DayClosureResult result = CloseDay(first + n, n);
        std::printf("%d %s\n", first + n, ResultName(result));
        if (result != DayClosureResult::Written) ++failures;
    }
    return failures == 0 ? 0 : 1;
}
