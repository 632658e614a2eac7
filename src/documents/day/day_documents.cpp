#include "documents/day/day_documents.h"

#include <algorithm>

#include "data/catalogue/catalogue.h"
#include "data/params/parameters.h"
#include "data/site/business_day.h"
#include "documents/chain/doc_sign.h"
#include "documents/day/open_table_documents.h"
#include "net/counters/counters.h"

namespace {

// Filter operator codes of Table::Filter.
constexpr int kAtMost = 2;
constexpr int kAtLeast = 5;
constexpr int kEqual = 1;

// What a provisional document of an open table is: a cash sale without a number or client.
constexpr int kProvisionalDocType = 1;
constexpr int kProvisionalShift = 1;
constexpr int kNoClient = 999999;

template <class Record>
void PutInto(Table* table, const Record& record) {
    if (table) (void)table->Put(&record, false);
}

}  // namespace

DayDocuments::~DayDocuments() { Close(); }

void DayDocuments::SetDateRange(DayNumber from, DayNumber to) {
    range_start_ = from;
    range_end_ = to;
}

String DayDocuments::ArchiveName(std::string_view table_code, DayNumber day, int store_zone) {
    return String::Format("files.export.%.*s%s0_%03d", static_cast<int>(table_code.size()), table_code.data(),
                          FormatDateYYMMDD(day).CStr(), store_zone);
}

void DayDocuments::OpenDay(DayNumber day, bool structure_only) {
    // Close keeps the day, so the day alone does not say that the tables are still there.
    if (open_ && day == day_ && structure_only == structure_only_ && range_start_ == opened_start_ &&
        range_end_ == opened_end_) {
        return;
    }
    Close();
    live_ = !structure_only && day == CurrentBusinessDay();
    day_ = day;
    structure_only_ = structure_only;
    opened_start_ = range_start_;
    opened_end_ = range_end_;
    const int zone = live_ || structure_only ? 0 : GetStoreZone();

    for (const CatalogueTable* declared : CatalogueOpenOrder()) {
        Table* registered = Table::Lookup(declared->name);
        if (!registered) continue;
        const std::string_view code = registered->TableCode();
        if (code.empty()) continue;
        Table* entry = registered;
        if (!live_) {
            auto table = std::make_unique<Table>();
            if (structure_only) {
                table->Assign(*registered, false);
            } else {
                table->OpenLike(ArchiveName(code, day, zone).View(), *registered);
                // Held by this set alone: another set of the same day must not be found in its place.
                table->Unregister();
            }
            entry = table.get();
            owned_.push_back(std::move(table));
        }
        tables_.push_back(entry);
        names_.push_back(registered->Name());
    }
    open_ = true;
    ResolveNamedTables();
    ApplyDateRange();
}

void DayDocuments::Close() {
    for (Table** named : {&fdocheader, &docheaderextra, &docarchiveheader, &fdochash, &fdocdetail,
                          &docdetailinfo, &docdetailextra, &docarchivedetail, &fdocfooter, &cashier, &session,
                          &fdocorder, &subdetail, &aenatransaction, &glory}) {
        *named = nullptr;
    }
    tables_.clear();
    names_.clear();
    owned_.clear();
    live_ = false;
    open_ = false;
}

Table* DayDocuments::FindTable(std::string_view name) const {
    for (size_t i = 0; i < names_.size(); ++i) {
        if (names_[i].View() == name) return tables_[i];
    }
    return nullptr;
}

void DayDocuments::ResolveNamedTables() {
    fdocheader = FindTable("files.data.fdocheader");
    docheaderextra = FindTable("files.data.docheaderextra");
    docarchiveheader = FindTable("files.data.docarchiveheader");
    fdochash = FindTable("files.data.fdochash");
    fdocdetail = FindTable("files.data.fdocdetail");
    docdetailinfo = FindTable("files.data.docdetailinfo");
    docdetailextra = FindTable("files.data.docdetailextra");
    docarchivedetail = FindTable("files.data.docarchivedetail");
    fdocfooter = FindTable("files.data.fdocfooter");
    cashier = FindTable("files.data.cashier");
    session = FindTable("files.data.session");
    fdocorder = FindTable("files.data.fdocorder");
    subdetail = FindTable("files.data.subdetail");
    aenatransaction = FindTable("files.data.aenatransaction");
    glory = FindTable("files.data.glory");
    hash_copy = fdochash ? Table(*fdochash) : Table();
}

void DayDocuments::ReplaceEntry(Table* table, Table* replacement) {
    auto at = std::find(tables_.begin(), tables_.end(), table);
    if (at == tables_.end()) return;
    *at = replacement;
    if (!live_) {
        std::erase_if(owned_, [table](const std::unique_ptr<Table>& owned) { return owned.get() == table; });
    }
}

void DayDocuments::ApplyDateRange() {
    if (range_start_ < 1 && range_end_ < 1) return;
    if (!fdochash) return;
    const String from = FormatDateYmd(range_start_);
    const String to = FormatDateYmd(range_end_);
    hashes_ =
        fdochash->Filter("invoice_date", kAtLeast, from.View()).Filter("invoice_date", kAtMost, to.View());
    const Table documents = hashes_.FilterInt("doc_type", kEqual, kSignSalesDocument);
    const Table bills = hashes_.FilterInt("doc_type", kEqual, kSignBill);

    // The restricted tables are built from the unrestricted ones before any entry is replaced.
    if (fdocheader) headers_ = fdocheader->FilterIn("process", documents, "number");
    if (fdocdetail) details_ = fdocdetail->FilterIn("process", fdocheader ? headers_ : Table(), "process");
    if (subdetail) subdetails_ = subdetail->FilterIn("number", bills, "number");

    ReplaceEntry(fdochash, &hashes_);
    fdochash = &hashes_;
    if (fdocheader) {
        ReplaceEntry(fdocheader, &headers_);
        fdocheader = &headers_;
    }
    if (fdocdetail) {
        ReplaceEntry(fdocdetail, &details_);
        fdocdetail = &details_;
    }
    if (subdetail) {
        ReplaceEntry(subdetail, &subdetails_);
        subdetail = &subdetails_;
    }
    hash_copy = hashes_;
}

bool DayDocuments::AddOpenTables() {
    if (!open_ || live_) return false;
    const std::vector<OpenTableDocument> tables = OpenTableDocuments();
    // Without an open table the master is not asked for a number.
    if (tables.empty()) return true;
    const int32_t provisional = GetCounterNumber(kSessionCounter, 0);
    const DayNumber today = CurrentBusinessDay();
    for (const OpenTableDocument& table : tables) {
        DocHeaderRecord header = table.header;
        const int32_t process = header.process;
        header.doc_date = today;
        header.shift = kProvisionalShift;
        header.abs_number = provisional;
        header.local = table.local_code;
        header.table_id = table.table_number;
        header.closing_emp = header.opening_emp;
        header.doc_type = kProvisionalDocType;
        header.doc_number = 0;
        header.client_code = kNoClient;
        header.persons = std::max(header.persons, 1);
        header.canceled = 0;
        PutInto(fdocheader, header);

        for (OpenTableItem item : table.items) {
            item.detail.process = process;
            item.info.process = process;
            item.info.seq_number = item.detail.seq_number;
            PutInto(fdocdetail, item.detail);
            // As a registration stores it: an item of info version 0 has no info record.
            if (item.info.info_version != 0) PutInto(docdetailinfo, item.info);
        }
        for (DocDetailExtraRecord extra : table.extras) {
            extra.process = process;
            PutInto(docdetailextra, extra);
        }
        DocFooterRecord payment;
        payment.process = process;
        payment.seq_number = 0;
        payment.abs_number = provisional;
        payment.pay_value = header.total;
        PutInto(fdocfooter, payment);
    }
    return true;
}
