#include "app/service_connections.h"

#include "cashday/sessions/clock_in.h"
#include "data/access/current_employee.h"
#include "data/catalogue/open_catalogue.h"
#include "data/exchange/data_export.h"
#include "data/params/applied_parameters.h"
#include "data/query/query_language.h"
#include "devices/drivers_process/device_drivers.h"
#include "documents/archive/document_archive.h"
#include "documents/day/day_documents.h"
#include "foundation/hooks/hooks.h"
#include "net/messages/net_message.h"
#include "sales/tables/mesa.h"
#include "ui/components/text_clipboard.h"
#include "ui/desktop/desktop.h"
#include "ui/display/system_display.h"
#include "ui/input/card_data.h"
#include "ui/input/input_link.h"
#include "ui/input/user_event.h"

namespace {

// Production planning sends its data to no one here: the message is taken and ignored, not reported
// as unknown.
void OnProductionPlanData() {
    NetMessage message;
    message.source = static_cast<int16_t>(CurrentNetSource());
    const std::span<const uint8_t> payload = CurrentNetPayload();
    message.payload.assign(payload.begin(), payload.end());
    IgnoredNetMessage(message);
}

// A query's table of a business day: today's live table, or the archive that the day's close wrote.
std::optional<Table> DayTable(const String& name, DayNumber day) {
    DayDocuments set;
    set.OpenDay(day);
    const Table* table = set.FindTable(name.View());
    if (!table) return std::nullopt;
    // A copy, since the set frees a past day's tables when it goes.
    return *table;
}

}  // namespace

void ConnectServiceLinks() {
    // An employee identifies by the number of the card just read.
    SetCardNumberSource([] { return static_cast<long long>(CardDataNumber()); });
    // The drivers hear when the screen goes to another console or instance.
    SetScreenActiveProbe(&IsDisplayActive);
    SetDayTableSource(&DayTable);
    // Another employee's consumption is served only while its owner is clocked in.
    Mesa::SetClockedInQuery(&EmployeeClockedIn);
    // The day's export carries the archive of the printed documents when "DOCARQ" asks for it; the
    // archive stays when the export was not committed, for the next export to take.
    SetDayArchiveExport([] { (void)ExportDayArchive(); });
    // Under X11 copying and pasting reach the other programs' selection.
    SetTextClipboard(
        {[](const String& text) { SetClipboardText(text.View()); }, [] { return ClipboardText(); }});
    RegisterNetHandler(NetCode::ProdPlanData, false, &OnProductionPlanData);
    // The screen saver starts after "SCRSVR" minutes without the user, and follows its changes.
    Link().start_screen_saver = [] { RunScreenSaver(); };
    AddCatalogueListener("config.orvtsc01",
                         [] { SetScreenSaverSeconds(CurrentParameters().screen_saver_seconds); });
}
