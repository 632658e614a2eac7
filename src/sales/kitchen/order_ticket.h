#pragma once
// OrderTicket: one kitchen or bar ticket being built, the print job and a copy of the order lines
// placed on it. A ticket for an order monitor is not printed: the monitor receives its lines.
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <vector>

#include "documents/jobs/print_job.h"
#include "documents/templates/document_context.h"
#include "sales/lines/order_line_list.h"

// What an order ticket stands for. Transfer tickets print lines without being an order.
enum class OrderKind : int32_t {
    Transfer = 0,
    Request = 1,
    Cancellation = 2,
    WasteCancellation = 3,  // cancelled with waste
};
inline bool IsCancellation(OrderKind kind) {
    return kind == OrderKind::Cancellation || kind == OrderKind::WasteCancellation;
}

// Template key of order tickets: document type 4, the index in the low byte.
inline constexpr int kOrderTemplateKey = 0x400;
// The device message that hands an order to an order monitor starts with this int32.
inline constexpr int32_t kMonitorOrderCommand = 3;

class OrderTicket {
  public:
    OrderTicket() = default;

    // Clears the job and the lines; one copy.
    void Reset();

    // Starts the ticket. A card printer (card_counter not null) only feeds past the lines already
    // printed on the table's card; otherwise the template header, and for cancellations the heading.
    void Begin(const DocumentContext& context, OrderKind kind, int template_key, const int* card_counter);
    // Ends the ticket: the template footer (not on a card printer) and the end of the document.
    void End(const DocumentContext& context, OrderKind kind, int template_key, const int* card_counter);
    // Sends the ticket to the printer: as an order message when the printer is an order monitor
    // (then, with "RGPT", the table's matching lines are marked sent), else the job `copies` times.
    void Send(int printer, DocumentContext& context);
    // Send for a ticket that is done with: while tickets are held it is kept without a copy, and is
    // not to be used again.
    void SendLast(int printer, DocumentContext& context);
    // Send and then Reset, for the next ticket of the same kind: while tickets are held this one is
    // kept without a copy and an empty one takes its place.
    void SendAndReset(int printer, DocumentContext& context);

    OrderLineList lines;  // copies of the lines placed on the ticket
    PrintJob job;
    OrderKind kind = OrderKind::Request;
    int copies = 1;

  private:
    void Deliver(int printer, DocumentContext& context, bool last);
};

// While one lives, OrderTicket::Send keeps its tickets (an order monitor's lines are marked sent on
// the table at once, as part of the change) instead of handing them out: an order answered from a
// client terminal reaches the kitchen only once the master has it. Send hands out what was kept,
// Drop forgets it; either ends the hold. Holds nest: the outer one decides.
class HeldOrderTickets {
  public:
    HeldOrderTickets();
    ~HeldOrderTickets();
    HeldOrderTickets(const HeldOrderTickets&) = delete;
    HeldOrderTickets& operator=(const HeldOrderTickets&) = delete;
    void Send();
    void Drop();

    struct Kept {
        int printer = 0;
        bool monitor = false;
        OrderTicket ticket;
        DocumentContext context;
    };

  private:
    friend class OrderTicket;
    void End();
    bool ended_ = false;
    HeldOrderTickets* outer_ = nullptr;
    // A deque, so that keeping one more ticket never copies those kept before it.
    std::deque<Kept> kept_;
};

// The order-monitor message of a ticket: int32 3, table number, process, kind, the table's display
// name in 48 bytes (empty for an unknown table), then the image of the lines.
String BuildMonitorOrder(int table_number, int process, OrderKind kind, const OrderLineList& lines);

// An order-monitor message as the devices that take one read it.
struct MonitorOrder {
    int table_number = 0;
    int process = 0;  // negative while the order is still being typed
    OrderKind kind = OrderKind::Request;
    String table_name;
    OrderLineList lines;
};
// nullopt for a message that is not an order or is shorter than its layout.
std::optional<MonitorOrder> ReadMonitorOrder(std::span<const uint8_t> message);
