// The kitchen's "Transfer" tickets: the lines that leave a table, printed zone by zone on the
// printers that the source table's local routes each zone to.
#include <cstring>
#include <vector>

#include "data/catalogue/local_options.h"
#include "data/catalogue/local_records.h"
#include "data/catalogue/parameter_records.h"
#include "data/site/business_day.h"
#include "data/tables/table.h"
#include "documents/delivery/print_delivery.h"
#include "documents/templates/field_codes.h"
#include "documents/templates/template_printing.h"
#include "foundation/settings/terminal_identity.h"
#include "foundation/translation/translate.h"
#include "sales/auxdocs/aux_documents.h"
#include "sales/kitchen/kitchen_routing.h"
#include "sales/kitchen/order_ticket.h"
#include "sales/tables/mesa.h"

namespace {

// Template of transfer tickets: document type 12, index 0.
constexpr int kTransferTemplateKey = 0xC00;

String LocalDescription(const LocalRecord& local) {
    const size_t length = strnlen(local.description, sizeof local.description);
    return String(std::string_view(local.description, length < 31 ? length : 31));
}

DocumentContext TransferContext(const Mesa& source, const Mesa& moved, int employee, int origin,
                                std::string_view reason, int reason_code, const LocalRecord& local) {
    DocumentContext context;
    RefreshPrintDateTime();
    const PrintClock& clock = PrintDateTime();
    context.seconds = clock.seconds;
    context.minutes = clock.minutes;
    context.hours = clock.hours;
    context.day = clock.day;
    context.month = clock.month;
    context.year = clock.year;
    context.table = source.state.table_number;
    context.second_table = moved.state.table_number;
    context.business_day = CurrentBusinessDay();
    context.process_number = 0;
    context.og_number = origin;
    context.terminal = ThisTerminal.number;
    context.employee = employee;
    context.client_name = ReasonText(ReasonKind::Transfer, reason, reason_code);
    context.lc_text = LocalDescription(local);
    context.local_code = source.state.local_code;
    context.header_table = DocHeaderRecord::kTableName;
    context.header_record = String::FromBytes(&source.header, sizeof source.header);
    return context;
}

// The printers that a zone of the local key is routed to, after redirection, 0 left out.
std::vector<int> ZonePrinters(int zone, int local_key) {
    std::vector<int> printers;
    const Table* routes = Table::Lookup(PrintZoneRecord::kTableName);
    if (!routes) return printers;
    // Read by value: printing can run the scheduler, which may change the table.
    std::vector<int> routed;
    for (const RecordRef& ref : routes->Records()) {
        PrintZoneRecord record;
        std::memcpy(static_cast<void*>(&record), ref.Bytes(), sizeof record);
        if (record.zimp_czon == zone && record.zimp_cloc == local_key) routed.push_back(record.zimp_cimp);
    }
    for (const int route : routed)
        if (const int printer = ResolvePrinter(route); printer != 0) printers.push_back(printer);
    return printers;
}

void PrintZoneTicket(ZoneLines& lines, int printer, int line_layout, int component_layout,
                     const DocumentContext& context) {
    OrderTicket ticket;
    ticket.job.AddControl(PrintCode::StartDocument);
    ticket.job.AddDoubleCentredLine(Translate("Transfer"));
    AddTemplateSection(ticket.job, kTransferTemplateKey, false, context);
    PrintTicketLines(lines, ticket, line_layout, component_layout, nullptr, OrderKind::Transfer, 0);
    AddTemplateSection(ticket.job, kTransferTemplateKey, true, context);
    ticket.job.AddControl(PrintCode::EndDocument);
    ticket.job.Send(printer, nullptr);
    ticket.Reset();
}

}  // namespace

void SendTransferTickets(const Mesa& source, const Mesa& moved, int employee, int origin,
                         std::string_view reason, int reason_code) {
    const Table* locals = Table::Lookup(LocalRecord::kTableName);
    const LocalRecord local =
        (locals ? locals->GetByCode<LocalRecord>(source.state.local_code) : std::nullopt)
            .value_or(LocalRecord());
    const DocumentContext context =
        TransferContext(source, moved, employee, origin, reason, reason_code, local);

    OrderLineList copy;
    CopyOrderForRouting(moved.lines, copy, HasLocalOption(local, kLocalNoLineMerge));
    ZoneSplit split = SplitOrderByPrintZone(copy);
    const int local_key = RouteLocalKey(origin, source.state.local_code);
    for (int zone = 0; zone < kPrintZoneCount; ++zone) {
        ZoneLines& lines = split.zones[zone];
        if (static_cast<int>(lines.size()) <= split.macro_count) continue;
        const int line_layout = ZoneSetting(kZoneLineLayout, zone, 1);
        const int component_layout = ZoneSetting(kZoneComponentLayout, zone, 1);
        for (const int printer : ZonePrinters(zone, local_key)) {
            const int key = printer * 10000 + (local_key % 100) * 100 + zone;
            const int printer_layout = ZoneSetting(kZonePrinterLayout, key, 0);
            PrintZoneTicket(lines, printer, printer_layout != 0 ? printer_layout : line_layout,
                            component_layout, context);
        }
    }
}

void PrintTransferTickets(const Mesa& source, const Mesa& moved, int employee, int origin,
                          std::string_view reason, int reason_code) {
    SendTransferTickets(source, moved, employee, origin, reason, reason_code);
    RecordAuxDocument(source, AuxDocType::Transfer, employee, origin, moved.lines, &moved, reason,
                      reason_code);
}
