#pragma once
// Kitchen order routing: the lines of an order (or of a cancellation) become tickets for the
// kitchen and bar printers and messages for the order monitors. Every article belongs to a print
// zone (0 to 99); the print-zone table orvttzon says, per local and zone, which printers receive
// the zone's lines and how they are grouped into tickets. Nothing here changes the table's lines.
//
// Not re-entrant: one routing runs at a time (the caller holds the table's lock).
#include <array>
#include <vector>

#include "documents/templates/document_context.h"
#include "sales/kitchen/order_ticket.h"
#include "sales/lines/order_line_list.h"

class Mesa;

inline constexpr int kPrintZoneCount = 100;
inline constexpr int kRoutedPrinterCount = 100;  // printers 0..99 can gather a ticket of their own

// Settings records of orvttzon: zimp_czon below 0, zimp_cloc the zone (or a printer key).
enum PrintZoneSetting : int {
    kZoneTicketMode = -1,       // default 3
    kZoneLineLayout = -2,       // default 1
    kZoneShared = -3,           // 1: the zone's lines are listed on other sharing zones' tickets
    kZoneSharedLayout = -4,     // default 1
    kZonePrinterMode = -7,      // key printer * 10000 + (local key % 100) * 100 + zone
    kZonePrinterLayout = -8,    // same key
    kZoneComponentLayout = -9,  // default 1
};

// How a zone's lines become tickets.
enum class TicketMode : int {
    PerUnit = 1,
    PerLine = 2,
    PerZone = 3,
    PerUnitThenZone = 4,
    PerLineThenZone = 5,
    PerPrinter = 6,        // one ticket per printer, zones in zone order
    PerPrinterSorted = 7,  // one ticket per printer, every zone's lines sorted together
};

// Lines of the working copy, not owned (the copy owns them). A line may sit in several lists.
using ZoneLines = std::vector<OrderLine*>;

struct ZoneSplit {
    std::array<ZoneLines, kPrintZoneCount> zones;
    ZoneLines shared;     // lines of zones that share their lines with the other sharing zones
    int macro_count = 0;  // macro lines, which are in every zone's list
};

// Routes and prints the order. kind Request is an order, the cancellation kinds print negated
// quantities under a cancellation heading; factor multiplies the total printed as "%12.2f";
// monitor_only sends to order monitors alone (the order being entered). context, when given, is
// the starting print context; text (a cancellation reason) is printed with the ticket.
void RouteOrderToPrintZones(Mesa& table, const OrderLineList& lines, int employee, int origin, OrderKind kind,
                            double factor, bool monitor_only, const DocumentContext* context = nullptr,
                            const char* text = nullptr);

// The working copy of an order: every line with its extras, each component that is not an add-on
// (or whose article is gone) as a line of its own, and equal lines merged ("MERGE_REQUEST", else
// the default options unless no_default_merge).
void CopyOrderForRouting(const OrderLineList& source, OrderLineList& destination, bool no_default_merge);

// Distributes the lines by their article's print zone. Lines of missing articles are dropped;
// macro lines go to every zone. A zone outside 0..99 has no route: its lines are dropped.
ZoneSplit SplitOrderByPrintZone(OrderLineList& lines);

// True for an item of zero value whose article is listed as a macro (orvttprm type "MACR"); with
// check_text the record's text must read as 0 too.
bool IsMacroLine(const LineItem& item, bool check_text);

// Prints the lines (sorted by the articles' print order) on the ticket with the line layout, their
// components with the component layout, and copies them into the ticket's lines. With a card
// counter only main lines print, the counter counts them and the last one carries running_total.
void PrintTicketLines(ZoneLines lines, OrderTicket& ticket, int line_layout, int component_layout,
                      int* card_counter, OrderKind kind, double running_total);

// Prints the shared lines that are not in the zone's own list, with the shared layout.
void PrintSharedZoneLines(const ZoneLines& zone_lines, const ZoneLines& shared, int shared_layout,
                          OrderTicket& ticket, OrderKind kind, int* card_counter);

// The local key of routes: origin * 1000 + local, the origin being 0 unless a parameter record
// "ORIGNM" names it.
int RouteLocalKey(int origin, int local);

// The printer's value of a zone setting record (zimp_czon = setting, zimp_cloc = key), or fallback.
int ZoneSetting(int setting, int key, int fallback);
