#pragma once
// Moving lines from one table to another (the sales screen's transfer): who may do it, which
// destination may receive them, and the change of both tables once it is confirmed. The lines move
// between two working copies; the real tables change only in Confirm, together.
#include <optional>
#include <string_view>

#include "data/catalogue/employee_records.h"
#include "sales/moves/line_move_panel.h"
#include "sales/tables/mesa.h"

// Whether lines may leave the table: not when the exclusions bar transfers from its local, this
// terminal or the employee (kind 6) and the employee may not override that (operation 326).
bool MayTransferFromTable(const Mesa& table, int employee);
// Whether the employee may transfer from the table at all: operation 302, transfers not excluded
// at its local (kind 2) and MayTransferFromTable.
bool MayStartTransfer(const Mesa& table, const EmployeeRecord& employee);
// Whether a confirmed transfer from the table names its reason and is recorded: area option 54,
// the parameter "PRTRAN", or any exclusion of transfers from a table.
bool TransferNeedsReason(const Mesa& table);

// Why a destination cannot receive lines; each but Ready and SameTable has its message.
enum class [[nodiscard]] DestinationCheck : uint8_t{
    Ready,
    InvalidTable,  // no such table, or transfers are barred at its local
    Blocked,       // its subtotal is printed and the employee may not override that (operation 322)
    Blacklisted,   // the exclusions mark the table
    SameTable,     // nothing to do
};
DestinationCheck CheckTransferDestination(const Mesa& table, const Mesa* destination,
                                          const EmployeeRecord& employee);
// The error box of a refused destination; nothing for Ready and SameTable.
void ShowDestinationRefusal(DestinationCheck check);

class TableTransfer {
  public:
    // In reason mode the right side starts empty, with only the destination's header, so that it
    // shows what is being moved.
    TableTransfer(Mesa& table, Mesa& destination, bool reason_mode);
    TableTransfer(const TableTransfer&) = delete;
    TableTransfer& operator=(const TableTransfer&) = delete;

    // Takes the table's lock, then the destination's (a lock this terminal holds already is used
    // as it is), and makes the working copies; false, with whatever was taken released, when
    // another terminal holds either.
    [[nodiscard]] bool Lock();
    Mesa& Left() { return left_; }
    Mesa& Right() { return right_; }
    // False when confirming would change nothing: in reason mode nothing was moved; otherwise a
    // side that had no lines still has none.
    bool Changed() const;
    // Writes the working copies back: a side that receives its first lines is opened for the
    // employee, the persons are shared out by value, and both tables (with the transfer's document
    // in reason mode) are saved in one transaction, so that a crash leaves every line on exactly
    // one of them. Then the transfer tickets print ("PRTRAN") and a side left without lines is
    // closed. The locks are released when the object ends.
    void Confirm(const EmployeeRecord& employee, std::string_view reason, int reason_code);

  private:
    void OpenReceivingSides(int employee);
    void SharePersons();
    void CloseEmptiedSide(Mesa& table, int employee, int origin);

    Mesa& table_;
    Mesa& destination_;
    bool reason_mode_;
    std::optional<DialogTableLock> table_lock_;
    std::optional<DialogTableLock> destination_lock_;
    bool left_had_lines_ = false;
    bool right_had_lines_ = false;
    Mesa left_;
    Mesa right_;
};
