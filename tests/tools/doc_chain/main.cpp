// Writes and checks signed documents in a site folder for the end-to-end tests.
//   doc_chain <site> write <documents>   registers documents of two series and four types, each
//                                        signed and chained as the counter service does, into
//                                        files/data/fdocheader, fdocdetail and fdochash
//   doc_chain <site> check               prints "<process> valid" or "<process> invalid" for every
//                                        document of today's tables
// The site's orvanto.ini gives "Country", the key files and the integrity key.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "data/catalogue/catalogue.h"
#include "data/catalogue/document_records.h"
#include "data/files/table_file.h"
#include "data/site/business_day.h"
#include "data/tables/table.h"
#include "documents/chain/chain_check.h"
#include "documents/chain/doc_sign.h"
#include "documents/day/day_documents.h"
#include "foundation/crypto/document_signature.h"
#include "foundation/settings/program_settings.h"

namespace {

// Clears the whole field, then copies at most N - 1 bytes, so the text always ends in a zero byte
// and no old bytes stay behind it. Longer text is cut: "Soup" in a four-byte field becomes "Sou".
template <size_t N>
void Copy(char (&field)[N], std::string_view text) {
    std::memset(field, 0, N);
    std::memcpy(field, text.data(), std::min(text.size(), N - 1));
}

// The order of the names is a contract: Write takes headers, details and hashes by index 0, 1 and
// 2. The caller owns the tables, which close with the vector.
std::vector<std::unique_ptr<Table>> OpenDayTables() {
    std::vector<std::unique_ptr<Table>> tables;
    for (const char* name : {"fdocheader", "fdocdetail", "fdochash"}) {
        const CatalogueTable* declared = FindCatalogueTable(name);
        auto table = std::make_unique<Table>();
        table->Open(declared->Definition());
        table->SetTableCode(0, declared->code[0]);
        tables.push_back(std::move(table));
    }
    return tables;
}

// Builds each document in memory, signs it over the previous signature of its type and series, and
// saves the tables only after the last one. A failed signature returns before any Save.
int Write(int documents) {
    if (EnsureSigningKey() == SigningKeyState::Failed) {
        std::fprintf(stderr, "no signing key\n");
        return 1;
    }
    auto tables = OpenDayTables();
    Table& headers = *tables[0];
    Table& details = *tables[1];
    Table& hashes = *tables[2];
    // The last number and signature of each (code, series), as the master's counters keep them.
    std::map<std::pair<std::string, std::string>, std::pair<int, String>> counters;
    // Types repeat every four documents and series every three, so twelve documents cover all
    // eight pairs. Process 3 is type 17 in series B, process 7 type 17 in series A.
    const int types[] = {2, 13, 17, 1};
    const String accented = String("Caf\xc3\xa9 cr\xc3\xa8me").ConvertCodePage("utf8", "orvanto");

    for (int process = 1; process <= documents; ++process) {
        const int type = types[(process - 1) % 4];
        const char* series = process % 3 == 0 ? "B" : "A";
        const bool credit = type == 17;
        DocHeaderRecord header;
        header.process = process;
        header.doc_type = type;
        header.doc_date = CurrentBusinessDay();
        // The minute is process % 60 and the hour runs from 10 to 19: process 125 gives 12:05.
        // Times repeat after 600 documents.
        Copy(header.closing_hour, String::Format("%02d:%02d", 10 + process / 60 % 10, process % 60).View());

        const int line_count = 1 + process % 3;
        for (int seq = 1; seq <= line_count; ++seq) {
            DocDetailRecord line;
            line.process = process;
            line.seq_number = seq;
            line.operation_type = 1;
            line.product_code = 10 + seq;
            line.qnt = credit ? -1.0 : seq;
            line.base_price = 1.15 * seq + process * 0.1;
            line.tax = 23;
            Copy(line.description, seq == 2 ? accented.View() : std::string_view("Soup"));
            Copy(line.operation_time, header.closing_hour);
            Copy(line.relation_time, "00:00");
            line.employee_code = 1;
            line.warehouse_code = 1;
            (void)details.Put(&line, true);
        }
        // Taken after the document's lines are put, since both the signature record and the digest
        // are made from this selection.
        const Table lines = details.FilterInt("process", 1, process);
        DocSignRecord record = BuildDocSignRecord({.header = &header,
                                                   .lines = &lines,
                                                   .seconds = process % 60,
                                                   .series = series,
                                                   .reference = credit ? "FT A/1" : ""});
        // This holds the process, not the number within the series; Check reads it back to find
        // the document.
        record.number = process;
        Copy(record.doc_fingerprint, DocumentLinesDigest(lines).View());

        // A reference into the map, so the changes below last to the next document of the pair. A
        // new pair starts at number 0, which becomes 1, with "none" as its previous signature.
        auto& [number, stored] = counters[{record.invoice_type, record.invoice_series}];
        if (stored.IsEmpty()) stored = "none";
        ++number;
        const std::optional<String> signature = SignDocSignRecord(record, number, type, stored.View());
        if (!signature) {
            std::fprintf(stderr, "signing failed\n");
            return 1;
        }
        // The next document of this type and series is signed over this value.
        stored = *signature;
        // The header is put last, once its number is known and its total has been read back from
        // the signature record's text, so the two agree.
        header.doc_number = number;
        std::sscanf(record.gross_total, "%lf", &header.total);
        (void)headers.Put(&header, true);
        (void)hashes.Put(&record, true);
    }
    for (auto& table : tables) {
        if (table->Save(kSaveRewrite) != Table::SaveResult::Saved) return 1;
    }
    return 0;
}

// Prints a verdict per signature record and returns 0 even when some are invalid; the caller must
// read the lines.
int Check() {
    auto tables = OpenDayTables();
    DayDocuments set;
    set.OpenDay(CurrentBusinessDay());
    for (const RecordRef& ref : set.fdochash->Records()) {
        const int process = Table::CopyAs<DocSignRecord>(ref.Bytes())->number;
        std::printf("%d %s\n", process, CheckDocumentSignature(process, set) ? "valid" : "invalid");
    }
    return 0;
}

}  // namespace

// Enters the site folder first, because the paths after it are relative. Wrong usage exits with
// 64, a failed write with 1.
int main(int argc, char** argv) {
    if (argc < 3 || chdir(argv[1]) != 0) {
        std::fprintf(stderr, "usage: doc_chain <site> write <documents> | check\n");
        return 64;
    }
    std::filesystem::create_directories("files/data");
    LoadProgramSettings();
    ApplyCountrySetting();
    const std::string command = argv[2];
    if (command == "write" && argc == 4) return Write(std::atoi(argv[3]));
    if (command == "check") return Check();
    std::fprintf(stderr, "usage: doc_chain <site> write <documents> | check\n");
    return 64;
}
