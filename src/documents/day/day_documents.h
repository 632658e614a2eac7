#pragma once
// DayDocuments: the document tables of one business day. For the current business day they are
// the live tables of the record database (never released by the set); for a past day, the archive
// files that the end of day wrote under "files\export\" (owned by the set and freed by Close). Every
// reader of a day's sales documents opens one, finds the tables it needs by name and drops it.
//
// A date range set before OpenDay narrows fdochash to the documents dated in it, and fdocheader,
// fdocdetail and subdetail to theirs; those four are then handles held by the set itself.
#include <memory>
#include <string_view>
#include <vector>

#include "data/tables/table.h"
#include "foundation/text/string.h"
#include "foundation/time/calendar.h"

class DayDocuments {
  public:
    DayDocuments() = default;
    ~DayDocuments();
    DayDocuments(const DayDocuments&) = delete;
    DayDocuments& operator=(const DayDocuments&) = delete;

    // The range used by the next OpenDay; both below 1 means none.
    void SetDateRange(DayNumber from, DayNumber to);
    // Opens the day's tables: the live ones for today unless structure_only, else the day's
    // archives (a missing file gives an empty table) or, with structure_only, empty tables with the
    // live structures. Nothing happens while the same day is open in the same mode and range.
    void OpenDay(DayNumber day, bool structure_only = false);
    // Clears the named tables, frees the owned ones and empties the lists; the day is kept.
    void Close();
    // The entry of that name ("files.data.fdocheader"), or null.
    Table* FindTable(std::string_view name) const;
    // Adds every open table (OpenTableDocuments) as a provisional cash sale of today without a
    // number: its header, items, line extras and one payment of its total, all under the operation
    // number that the master's counter 2 holds now. Open today with structure_only first; a set
    // that is not open, or holds the live tables, is left alone (false), so that these records can
    // never reach the day's real documents.
    [[nodiscard]] bool AddOpenTables();

    bool IsOpen() const { return open_; }
    // True when the entries are the live tables themselves.
    bool IsLive() const { return live_; }
    // The day last opened; 0 before any.
    DayNumber Day() const { return day_; }
    int TableCount() const { return static_cast<int>(tables_.size()); }
    // The full names of the open tables, in the order they were opened.
    const std::vector<String>& TableNames() const { return names_; }

    // The archive name of a day table: "files.export.<code><yymmdd>0_<zone>".
    static String ArchiveName(std::string_view table_code, DayNumber day, int store_zone);

    // The entries found by name; null when the day has none.
    Table* fdocheader = nullptr;
    Table* docheaderextra = nullptr;
    Table* docarchiveheader = nullptr;
    Table* fdochash = nullptr;
    Table* fdocdetail = nullptr;
    Table* docdetailinfo = nullptr;
    Table* docdetailextra = nullptr;
    Table* docarchivedetail = nullptr;
    Table* fdocfooter = nullptr;
    Table* cashier = nullptr;
    Table* session = nullptr;
    Table* fdocorder = nullptr;
    Table* subdetail = nullptr;
    Table* aenatransaction = nullptr;
    Table* glory = nullptr;
    // Shares the records of the fdochash entry.
    Table hash_copy;

  private:
    void ResolveNamedTables();
    void ApplyDateRange();
    // Points the entry of table at replacement, freeing an owned entry.
    void ReplaceEntry(Table* table, Table* replacement);

    // The restricted entries.
    Table headers_;
    Table details_;
    Table hashes_;
    Table subdetails_;

    DayNumber range_start_ = 0;
    DayNumber range_end_ = 0;
    std::vector<Table*> tables_;
    std::vector<String> names_;
    std::vector<std::unique_ptr<Table>> owned_;
    bool live_ = false;
    bool open_ = false;
    bool structure_only_ = false;
    DayNumber day_ = 0;
    DayNumber opened_start_ = 0;
    DayNumber opened_end_ = 0;
};
