#pragma once
// OrderTransaction: on the master an order, from its first line registered to the table's image
// written with it, is one transaction that a disk without room refuses whole. Nothing then reaches
// the files or the other terminals, and Restore puts the tables in memory back; the caller puts the
// table back from its image and drops the order tickets it held. On another terminal it opens
// nothing: the master takes the client's change as it comes. An order whose local closes the table
// at once is a sale as well, which refuses on its own terms, and is left to that.
#include <optional>

#include "data/tables/table_rollback.h"
#include "sales/lines/request_result.h"

class Mesa;
class OrderLineList;

class OrderTransaction {
  public:
    explicit OrderTransaction(const Mesa& table);
    // Without Commit, ends the transaction as any other.
    ~OrderTransaction();
    OrderTransaction(const OrderTransaction&) = delete;
    OrderTransaction& operator=(const OrderTransaction&) = delete;

    // Whether the disk has the room an order needs, where this terminal writes the files; an order is
    // refused before it changes anything when it has not.
    [[nodiscard]] static bool HasRoom();
    // Ends the transaction; false when the journal refused it.
    [[nodiscard]] bool Commit();
    // After a refused Commit: the tables in memory as they were when the order began.
    void Restore() { rollback_.Restore(); }

  private:
    bool open_;
    TableRollback rollback_;
};

// Registers the new lines on the table (Mesa::RegisterIfClockedIn) and saves it, as one transaction
// on the master. When a disk without room refuses it, the table and the new lines are as they were,
// no order ticket prints, and nullopt is answered; otherwise the registration's result.
std::optional<RequestResult> RegisterOrderAndSave(Mesa& table, OrderLineList& new_lines, int employee,
                                                  int origin, int persons, int flag);
