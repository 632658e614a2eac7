/*
 * Goes through the report definitions in the report folder and runs those with a saved
 * configuration that has the event's setting switched on. KeysOf gives the setting and value keys
 * of the event, and PassValue puts the event's values into the configuration data before RunReport
 * reads it. One definition can print several times, once per matching configuration.
 */
#include "documents/reports/event_reports.h"

#include <optional>

#include "data/site/business_day.h"
#include "documents/reports/report_configurations.h"
#include "documents/reports/report_engine.h"
#include "documents/reports/report_run.h"
#include "foundation/files/directory.h"
#include "foundation/files/path.h"

namespace {

struct EventKeys {
    const char* setting;
    const char* first;
    const char* second;
};

// Indexed by the number of the ReportEvent without a range check, so the rows must keep the order
// of that enum: SessionClose is 3 and takes the fourth row.
constexpr EventKeys kEventKeys[] = {
    {"close_auto_day", nullptr, nullptr},
    {"close_auto_shift", "_shift", nullptr},
    {"close_auto_cashier", "_shift", "_cashier"},
    {"close_auto_session", "_employee", "_number"},
};

const EventKeys& KeysOf(ReportEvent event) { return kEventKeys[static_cast<int>(event)]; }

// Writes the value under the key only where the data already has it.
void PassValue(XmlNode& data, const char* key, int value) {
    if (!key) return;
    if (XmlNode* node = data.Find(key)) (void)node->SetInt(value);
}

}  // namespace

const char* ReportEventKey(ReportEvent event) { return KeysOf(event).setting; }

void PrintEventReports(ReportEvent event, int first_value, int second_value, DayNumber day,
                       const std::function<int()>& system_printer) {
    if (day <= 0) day = CurrentBusinessDay();
    const EventKeys& keys = KeysOf(event);
    const String pattern = String(kReportFolder) + "*.rtm";
    for (const String& file : ListDirectory(pattern.CStr(), kListFiles)) {
        const String path = String(kReportFolder) + PathFileName(file.View());
        XmlNode configurations = LoadConfigurations(path.View());
        std::optional<XmlNode> definition;
        for (const auto& configuration : configurations.Children()) {
            XmlNode* data = configuration->Find("data");
            if (!data || data->GetInt(keys.setting, 0) == 0) continue;
            // Loaded at the first matching configuration and then reused, so files that nobody
            // asks for are not read. A definition that fails to load ends the work on this file,
            // and the loop goes on with the next.
            if (!definition) {
                XmlReadOptions options;
                options.report_errors = false;
                definition = XmlNode::LoadFile(path.CStr(), options);
                if (!definition) break;
            }
            ScopedReportDictionary dictionary(*definition);
            PassValue(*data, keys.first, first_value);
            PassValue(*data, keys.second, second_value);
            int printer = data->GetInt(kReportEventPrinterKey, 0);
            if (printer == 0) printer = system_printer ? system_printer() : 0;
            (void)RunReport(&*definition, data, day, day, printer,
                            ReportText(definition->GetText("properties.name", "").CStr()));
        }
    }
}
