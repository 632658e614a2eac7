/*
 * Shows the control areas with their sensors and current averages, and opens the history, sensor
 * info and configuration windows from there. Each window runs a loop around Window::DoEvents and
 * acts on the code it returns; the main and history loops recompute their rows before each wait,
 * so new data appears without a separate refresh. The configuration windows share one EditedTables
 * and change working copies, which ControlAreasWindow commits on OK or rolls back otherwise.
 * Closing by a toolbar command passes through IsClosing and EndToolbarClose in each loop.
 */
#include "drivers/sensors/areas_monitoring_screen.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

#include "data/catalogue/parameter_records.h"
#include "data/catalogue/sensor_records.h"
#include "data/journal/journal.h"
#include "data/memory/remembered_values.h"
#include "data/tables/table.h"
#include "devices/configuration/device_tree.h"
#include "drivers/sensors/area_status.h"
#include "drivers/sensors/sensor_monitor.h"
#include "foundation/core/error_types.h"
#include "foundation/settings/terminal_identity.h"
#include "foundation/time/calendar.h"
#include "foundation/time/clocks.h"
#include "foundation/translation/translate.h"
#include "integrations/plugins/plugin_commands.h"
#include "ui/components/button.h"
#include "ui/components/chart.h"
#include "ui/components/check_box.h"
#include "ui/components/edit.h"
#include "ui/components/label.h"
#include "ui/components/list_box.h"
#include "ui/dialogs/message_boxes.h"
#include "ui/window/dialog_loop.h"
#include "ui/window/toolbar_state.h"
#include "ui/window/window.h"

namespace {

// Area rows and sensor rows share one list, whose row code is a sensor serial or an area code with
// this bit set: area 5 becomes 0x1000005. Serials and area codes must therefore stay below the bit
// for the two to be told apart.
constexpr int kAreaRowFlag = 0x1000000;
constexpr int kRecentSeconds = 120;
constexpr int kInfoGlyph = 8;
constexpr const char* kAlarmTerminal = "OPSNSW";
constexpr const char* kAlarmPrinter = "OPSNSP";
// Reading types 101 to 104 hold a number of seconds, which the info window shows as days and a
// time.
constexpr int kFirstDurationType = 101;
constexpr int kLastDurationType = 104;

// A return without a dialog code is not enough to close a window, since the loops also use such
// returns to refresh; a toolbar command must be pending as well.
bool IsClosing(int code) { return code == kNoDialogCode && PendingToolbarCommand != kToolbarNone; }

// Escape is used up by the window it closes. Another pending command is left in place, so the loop
// of the window underneath sees it and closes in turn.
void EndToolbarClose() {
    if (PendingToolbarCommand == kToolbarEscape) PendingToolbarCommand = kToolbarNone;
}

Table* Open(const char* name) { return Table::Lookup(name); }

template <class Record>
std::vector<Record> Records(const Table* table) {
    // The result holds copies, so a caller can change the table while it walks through them. A
    // missing table, or one whose record size differs from the struct, gives an empty list, which
    // keeps records of another layout from being read as this type.
    std::vector<Record> records;
    if (!table || table->RecordSize() != static_cast<int>(sizeof(Record))) return records;
    for (int i = 0; i < table->Count(); ++i)
        if (auto record = table->GetAt<Record>(i)) records.push_back(*record);
    return records;
}

std::vector<SensorAreaRecord> AreasByName(const Table* table) {
    std::vector<SensorAreaRecord> areas = Records<SensorAreaRecord>(table);
    // Names are compared without trailing blanks, and the stable sort leaves areas of equal name
    // in table order.
    std::stable_sort(areas.begin(), areas.end(), [](const SensorAreaRecord& a, const SensorAreaRecord& b) {
        return String(a.name).TrimRight().View() < String(b.name).TrimRight().View();
    });
    return areas;
}

std::vector<SensorRecord> SensorsOf(const Table* table, int area) {
    std::vector<SensorRecord> sensors;
    for (const SensorRecord& sensor : Records<SensorRecord>(table))
        if (sensor.areacode == area) sensors.push_back(sensor);
    return sensors;
}

// No table, an unexpected record size and no record for this area and type all give no limits. A
// record with both limits at 0 is still returned; AreaLimits::IsSet treats it as none later.
std::optional<AreaLimits> LimitsOf(const Table* table, int area, int type) {
    if (!table || table->RecordSize() != static_cast<int>(sizeof(AreaLimitRecord))) return std::nullopt;
    const std::optional<AreaLimitRecord> limit = table->Get<AreaLimitRecord>({area, type});
    if (!limit) return std::nullopt;
    return AreaLimits{limit->minimum, limit->maximum};
}

// The next code of a table whose records start with an integer code.
template <class Record>
int NextCode(const Table& table) {
    // Starting from 0 gives an empty table the code 1. Gaps are not filled: codes 1, 2 and 5 lead
    // to 6.
    int highest = 0;
    for (const Record& record : Records<Record>(&table)) highest = std::max(highest, record.code);
    return highest + 1;
}

void FillVisibleTypes(ListBox& list) {
    for (const SensorReadingType& type : SensorReadingTypes())
        if (!type.hidden) list.AddItem(Translate(type.name), type.code, 0);
}

// An unknown or hidden code, such as a remembered type that is no longer offered, falls back to
// the first type. The list of types must not be empty for this.
const SensorReadingType& TypeOrFirst(int code) {
    const SensorReadingType* type = FindSensorReadingType(code);
    return type && !type->hidden ? *type : SensorReadingTypes().front();
}

// A reading taken exactly at since still counts as recent.
std::optional<SensorReading> RecentReading(int type, int serial, int64_t since) {
    SensorReading reading;
    if (!CurrentSensorReading(type, serial, reading) || reading.timestamp < since) return std::nullopt;
    return reading;
}

// Age does not matter here, and hidden types count too, so a sensor that has gone silent can still
// have its last values inspected.
bool HasAnyReading(int serial) {
    SensorReading reading;
    for (const SensorReadingType& type : SensorReadingTypes())
        if (CurrentSensorReading(type.code, serial, reading)) return true;
    return false;
}

// ---- Sensor info ----

void SensorInfoWindow(int serial) {
    Window window(10, 8, 44, 40, Translate("Sensor info"));
    ListBox values(&window, 1, 1, 42, 38, Translate("Sensor parameters"), 0);
    static constexpr int kStops[] = {0, 20 * 8, 34 * 8};
    values.SetTabs(3, kStops);
    for (;;) {
        // The list is filled again on each turn of the loop, so readings that arrive while the
        // window is open show up after the next return of DoEvents.
        values.Clear();
        values.AddItem(String::Format("%s\t%d", Translate("Activation code"), serial).CStr(), 0, 0);
        for (const SensorReadingType& type : SensorReadingTypes()) {
            if (type.code == kSensorStateType) continue;
            SensorReading reading;
            String value;
            if (!CurrentSensorReading(type.code, serial, reading)) {
                value = String(Translate("no data"));
            } else if (type.code >= kFirstDurationType && type.code <= kLastDurationType) {
                // 93784 seconds are split into 1 day and 7384 seconds, shown as 02:03:04.
                const int64_t seconds = static_cast<int64_t>(reading.last_value);
                value = String::Format("%d %s, %02d:%02d:%02d", static_cast<int>(seconds / kSecondsPerDay),
                                       Translate("days"), static_cast<int>(seconds % kSecondsPerDay / 3600),
                                       static_cast<int>(seconds % 3600 / 60), static_cast<int>(seconds % 60));
            } else {
                value = String::Format("%0.*f", type.decimals, reading.last_value);
            }
            values.AddItem(String::Format("%s\t%s\t%s", Translate(type.name), value.CStr(), type.unit).CStr(),
                           0, 0);
        }
        values.Invalidate();
        if (IsClosing(Window::DoEvents(&window, 1, 0, 0))) break;
    }
    EndToolbarClose();
    window.hide();
}

// ---- History ----

class AreaHistoryWindow {
  public:
    explicit AreaHistoryWindow(int area) {
        for (const SensorAreaRecord& record : AreasByName(Open(SensorAreaRecord::kTableName)))
            areas_.AddItem(String(record.name).TrimRight().CStr(), record.code, 0);
        areas_.SetSelected(area);
        FillVisibleTypes(types_);
        // SetSelected answers non-zero when the code is not in the list; the first type is then
        // chosen so that a selection exists.
        if (types_.SetSelected(RecallInt("SENSGSHOWTYPE")) != 0) types_.SelectFirst();
        intervals_.AddItem(Translate("1 Hour"), 0, 0);
        intervals_.AddItem(Translate("30 min"), 1, 0);
        intervals_.AddItem(Translate("15 min"), 2, 0);
        intervals_.SetSelectedIndex(IntervalPosition(RecallInt("SENSINTERVAL")));
        static constexpr int kStops[] = {0, 12 * 8, 19 * 8, 30 * 8, 39 * 8, 48 * 8};
        rows_.SetTabs(6, kStops);
        // The remembered chart type is clamped to the known range, and a remembered colour of 0
        // leaves the series' own colour in place.
        series_.type = std::clamp(RecallInt("CHARTTIPO"), 0, static_cast<int>(kChartLine));
        if (const int colour = RecallInt("CHARTCOR")) series_.colour1 = colour;
        if (const int colour = RecallInt("CHARTCOR2")) series_.colour2 = colour;
        // Both start hidden to agree with chart_shown_, which starts false; ToggleChart relies on
        // the two being in step.
        chart_.Hide();
        title_.Hide();
    }

    void Run() {
        for (;;) {
            // Recomputing before each wait covers a changed area, type or interval as well as
            // newly stored measures, so those lists need no branch of their own below.
            Recompute();
            const int code = Window::DoEvents(&window_, 1, 0, 0);
            if (IsClosing(code)) break;
            if (code == kGraph) ToggleChart();
        }
        EndToolbarClose();
        window_.hide();
        // The interval is stored in the reversed order of RememberedInterval, which the
        // constructor undoes with IntervalPosition. Both conversions must change together.
        RememberInt(false, RememberedInterval(intervals_.SelectedIndex()), "SENSINTERVAL");
        RememberInt(false, types_.SelectedCode(), "SENSGSHOWTYPE");
    }

  private:
    static constexpr int kAreaList = 1, kTypeList = 2, kIntervalList = 3, kGraph = 4;

    void Recompute() {
        const int area = areas_.SelectedCode();
        const SensorReadingType& type = TypeOrFirst(types_.SelectedCode());
        std::vector<MeasurePoint> points;
        for (const MeasureRecord& measure : Records<MeasureRecord>(Open(MeasureRecord::kTableName)))
            if (measure.areacode == area && measure.type == type.code)
                points.push_back({measure.timestamp, measure.value, measure.count});
        const std::vector<HistoryRow> history =
            AreaHistory(points, HistoryIntervalMinutes(intervals_.SelectedIndex()), type,
                        LimitsOf(Open(AreaLimitRecord::kTableName), area, type.code));
        // The scroll position and selection are read before Clear, which empties the list they
        // refer to. The new history may be shorter, so the selected index is limited to the last
        // row, or to -1 when there is none.
        const ListBoxPosition position{rows_.GetScrPos(), rows_.SelectedIndex(), -1};
        rows_.Clear();
        series_.Clear();
        for (const HistoryRow& row : history) {
            rows_.AddItem(row.text.CStr(), static_cast<int>(row.timestamp), row.colour);
            // The chart series is filled from the same rows even while the chart is hidden, so
            // toggling needs no new computation.
            series_.AddValue(row.label.CStr(), 1, row.value);
        }
        rows_.SetScrPos(position.top);
        rows_.SetSelectedIndex(std::min(position.selected, rows_.Count() - 1));
        title_.SetCaption(String::Format("%s (%s)", Translate(type.name), type.unit).CStr());
        rows_.Invalidate();
        chart_.Repaint();
    }

    // The chart with its title and the list of rows occupy the same part of the window, so one is
    // shown exactly when the other is hidden.
    void ToggleChart() {
        chart_shown_ = !chart_shown_;
        chart_.SetVisibleState(chart_shown_);
        title_.SetVisibleState(chart_shown_);
        rows_.SetVisibleState(!chart_shown_);
    }

    // Members are built in the order of declaration, and the controls below take the address of
    // window_, so it must stay first.
    Window window_{0, 0, 63, 56, Translate("Area measures")};
    ListBox areas_{&window_, 1, 1, 24, 14, Translate("Area"), kAreaList};
    ListBox types_{&window_, 26, 1, 16, 14, Translate("Measure type"), kTypeList};
    ListBox intervals_{&window_, 43, 1, 12, 8, Translate("Interval"), kIntervalList};
    Button graph_{&window_, 43, 9, 12, 6, Translate("Graph"), kGraph, 0xFF, 0};
    ListBox rows_{&window_, 1, 16, 61, 39, Translate("Date\ttime\tvalue\toverflow\tlow limit\ttop limit"), 0};
    Label title_{&window_, 1, 16, "", 1, -1, 0, 0};
    Chart chart_{&window_, 1, 19, 61, 36};
    // This refers to a series created through chart_, so it has to be declared after it. The
    // constructor body can then set type and colours.
    ChartSeries& series_ = chart_.AddSeries();
    bool chart_shown_ = false;
};

// ---- Configuration ----

// The tables the configuration edits, each in edit mode until OK commits them together.
struct EditedTables {
    Table* areas = Open(SensorAreaRecord::kTableName);
    Table* limits = Open(AreaLimitRecord::kTableName);
    Table* sensors = Open(SensorRecord::kTableName);
    Table* parameters = Open(ParamRecord::kTableName);

    // A table that was not found is null, and Begin, Commit and Rollback use the four pointers
    // without testing them; this must be true before they are called.
    bool IsComplete() const { return areas && limits && sensors && parameters; }
    void Begin() {
        for (Table* table : {areas, limits, sensors, parameters}) table->BeginEdit();
    }
    void Commit() {
        (void)BeginTransaction();
        for (Table* table : {areas, limits, sensors, parameters}) table->Commit();
        EndTransaction();
    }
    void Rollback() {
        for (Table* table : {areas, limits, sensors, parameters}) table->Rollback();
    }
};

// "Activation Code": the serial of the first sensor whose button is pressed, or the typed code.
std::optional<int> AskActivationCode() {
    Window window(15, 15, 40, 22, Translate("Activation Code"));
    Label prompt(&window, 1, 1,
                 Translate("Write the sensor activation code or press the button on the sensor"), 0, -1, 0,
                 38);
    Edit code(&window, 1, 8, 20, "", 0, true, 1, Translate("Activation code"), 0, 10, false, 0);
    Button cancel(&window, 29, 15, 10, 6, Translate("Cancel"), 2, 767, 0);
    // Discards a button press from before the window opened; otherwise the first turn of the loop
    // would accept it as the answer.
    ForgetSensorButtonSerial();
    std::optional<int> serial;
    for (;;) {
        const int pressed = Window::DoEvents(&window, 1, 0, 0);
        // The sensor's button is looked at before the dialog code, so a press on the sensor wins
        // over whatever ended the same wait.
        if (const int button = LastSensorButtonSerial(); button != 0) {
            serial = button;
            break;
        }
        if (pressed == 1) {
            const String typed = code.GetText().Trim();
            // Confirming an empty field gives no serial, just like Cancel, so the caller has one
            // case to handle for both.
            if (!typed.IsEmpty()) serial = std::atoi(typed.CStr());
            break;
        }
        if (pressed == 2 || IsClosing(pressed)) break;
    }
    EndToolbarClose();
    window.hide();
    return serial;
}

// Edits the sensors of one area in the working copies owned by the caller. Field changes are
// stored as their events arrive, so the window has no OK of its own; whether they last is decided
// when ControlAreasWindow commits or rolls back.
class SensorsWindow {
  public:
    SensorsWindow(EditedTables& tables, int area) : tables_(tables), area_(area) {}

    void Run() {
        Fill(-1);
        for (;;) {
            const int code = Window::DoEvents(&window_, 1, 0, 0);
            if (IsClosing(code)) break;
            switch (code) {
                case kList:
                    ShowSelected();
                    break;
                case kName:
                case kCode:
                case kDisabled:
                    StoreFields();
                    break;
                case kNew:
                    AddSensor();
                    break;
                case kDelete:
                    DeleteSensor();
                    break;
                case kChangeArea:
                    ChangeArea();
                    break;
                default:
                    break;
            }
        }
        EndToolbarClose();
        window_.hide();
    }

  private:
    static constexpr int kName = 3, kNew = 4, kDelete = 5, kCode = 6, kDisabled = 7, kList = 9,
                         kChangeArea = 33;

    Table& Sensors() { return tables_.sensors->Working(); }

    // Returns a copy of the record, so a change takes effect only through Update. An empty list
    // has no positive code and gives nothing, which the callers test first.
    std::optional<SensorRecord> Selected() {
        const int code = list_.SelectedCode();
        return code > 0 ? Sensors().GetByCode<SensorRecord>(code) : std::nullopt;
    }

    void Fill(int select) {
        list_.Clear();
        for (const SensorRecord& sensor : SensorsOf(&Sensors(), area_))
            list_.AddItem(String(sensor.name).TrimRight().CStr(), sensor.code, 0);
        // A negative select means no preference. That case, and a code no longer in the list,
        // choose the first sensor, after which ShowSelected brings the fields into line.
        if (select < 0 || list_.SetSelected(select) != 0) list_.SelectFirst();
        list_.Invalidate();
        ShowSelected();
    }

    void ShowSelected() {
        const std::optional<SensorRecord> sensor = Selected();
        name_.SetText(sensor ? String(sensor->name).TrimRight().CStr() : "");
        code_.SetText(sensor ? String::Format("%d", sensor->serial).CStr() : "");
        disabled_.SetState(sensor && sensor->state != 0 ? 1 : 0);
    }

    void StoreFields() {
        std::optional<SensorRecord> sensor = Selected();
        if (!sensor) return;
        // snprintf cuts a name that is too long for the field and keeps the terminating zero.
        std::snprintf(sensor->name, sizeof sensor->name, "%s", name_.GetText().Trim().CStr());
        sensor->serial = std::atoi(code_.GetText().Trim().CStr());
        sensor->state = disabled_.GetState() ? 1 : 0;
        (void)Sensors().Update(&*sensor);
        // The row's text is replaced in place instead of calling Fill, so the selection and scroll
        // position stay while the user moves between the fields.
        list_.SetTextSelected(String(sensor->name).TrimRight().CStr());
        list_.Invalidate();
    }

    void AddSensor() {
        const std::optional<int> serial = AskActivationCode();
        if (!serial) return;
        // The check runs over the sensors of all areas, not just this one, because readings are
        // looked up by serial and two sensors sharing one could not be told apart.
        for (const SensorRecord& sensor : Records<SensorRecord>(&Sensors()))
            if (sensor.serial == *serial) {
                (void)ErrorBox(ErrorType::Database,
                               String::Format(Translate("Code already used for sensor %s."),
                                              String(sensor.name).TrimRight().CStr())
                                   .CStr());
                return;
            }
        SensorRecord sensor;
        // The code identifies the record within the table, while the serial ties it to the
        // physical sensor; the two numbers are independent.
        sensor.code = NextCode<SensorRecord>(Sensors());
        sensor.serial = *serial;
        std::snprintf(sensor.name, sizeof sensor.name, "%s", Translate("New sensor"));
        sensor.state = 0;
        sensor.areacode = area_;
        (void)Sensors().Insert(&sensor);
        Fill(sensor.code);
    }

    void DeleteSensor() {
        const std::optional<SensorRecord> sensor = Selected();
        if (!sensor || !Confirm(Translate("Are you sure you want to delete this sensor?"), "")) return;
        (void)Sensors().Erase(&*sensor, true);
        Fill(-1);
    }

    void ChangeArea() {
        std::optional<SensorRecord> sensor = Selected();
        if (!sensor) return;
        Window window(15, 10, 34, 36, Translate("Change To Control Area"));
        ListBox areas(&window, 1, 1, 32, 27, Translate("Areas"), 0);
        Button change(&window, 21, 29, 12, 6, Translate("Change\aArea"), 1, 511, 0);
        // The list comes from the working copy, so an area added in this session can be chosen
        // before it has been committed.
        for (const SensorAreaRecord& area : AreasByName(&tables_.areas->Working()))
            areas.AddItem(String(area.name).TrimRight().CStr(), area.code, 0);
        (void)areas.SetSelected(area_);
        for (;;) {
            const int code = Window::DoEvents(&window, 1, 0, 0);
            // Without a selected area the button does nothing and the window stays open.
            if (code == 1 && areas.SelectedCode() > 0) {
                sensor->areacode = areas.SelectedCode();
                (void)Sensors().Update(&*sensor);
                break;
            }
            if (IsClosing(code)) break;
        }
        EndToolbarClose();
        window.hide();
        // The sensor leaves this window's list when another area was chosen, so the list is built
        // again and its first entry selected. After a cancel the list is the same, but the
        // selection also returns to the first entry.
        Fill(-1);
    }

    EditedTables& tables_;
    int area_;
    Window window_{8, 6, 50, 44, Translate("Sensors")};
    ListBox list_{&window_, 1, 1, 24, 42, Translate("Sensors"), kList};
    Edit name_{&window_, 26, 1, 23, "", 0, true, kName, Translate("Name"), 0, 40, false, 0};
    Edit code_{&window_, 26, 8, 23, "", 0, true, kCode, Translate("Activation code"), 0, 10, false, 0};
    CheckBox disabled_{&window_, 26, 15, 23, Translate("Disable sensor"), kDisabled, 0};
    Button new_{&window_, 26, 37, 7, 6, Translate("New"), kNew, 0xFF, 0};
    Button delete_{&window_, 34, 37, 7, 6, Translate("Delete"), kDelete, 0xFF, 0};
    Button change_area_{&window_, 42, 37, 7, 6, Translate("Change\\Area"), kChangeArea, 0xFF, 0};
};

// Chooses the terminals and printers for the alarm, kept as parameter records whose kind names the
// list and whose code names the entry. There is no Cancel here: closing the window stores the
// marks in the working copy, and the outcome of the areas window decides whether they remain.
void AlarmSettingsWindow(EditedTables& tables) {
    Window window(8, 6, 50, 44, Translate("Alarm settings"));
    ListBox terminals(&window, 1, 1, 24, 42, Translate("Terminal"), 0);
    ListBox printers(&window, 26, 1, 23, 42, Translate("Printer"), 0);
    for (ListBox* list : {&terminals, &printers}) list->SetType(kListChecks);
    for (const TerminalRecord& terminal : Records<TerminalRecord>(Open(TerminalRecord::kTableName)))
        terminals.AddItem(String(terminal.mpos_nome).TrimRight().CStr(), terminal.mpos_codg, 0);
    AddPrintersToList(printers, true, true);
    Table& parameters = tables.parameters->Working();
    for (const ParamRecord& record : Records<ParamRecord>(&parameters)) {
        const String kind = String(record.tipo).TrimRight();
        // A value of 0 records an entry that was left unmarked, so it must not set a mark.
        if (record.valor == 0) continue;
        if (kind == kAlarmTerminal) terminals.SetMarkByCode(record.codigo, true);
        if (kind == kAlarmPrinter) printers.SetMarkByCode(record.codigo, true);
    }
    (void)terminals.SetSelected(ThisTerminal.number);
    for (;;)
        if (IsClosing(Window::DoEvents(&window, 1, 0, 0))) break;
    EndToolbarClose();
    window.hide();
    // A record goes in for each row, unmarked ones included with the value 0, so that clearing a
    // mark replaces an earlier 1. Records for terminals or printers not in the list are left
    // alone.
    auto store = [&parameters](const ListBox& list, const char* kind) {
        for (int i = 0; i < list.Count(); ++i) {
            ParamRecord record;
            record.codigo = list.CodeFromIndex(i);
            std::snprintf(record.tipo, sizeof record.tipo, "%s", kind);
            record.valor = list.GetMark(i) ? 1 : 0;
            (void)parameters.Put(&record, true);
        }
    };
    store(terminals, kAlarmTerminal);
    store(printers, kAlarmPrinter);
}

// Edits areas, their limits and, through further windows, sensors and alarms, as one session of
// edits. Run begins that session and is the place where it ends, so the windows it opens must
// neither commit nor roll back.
class ControlAreasWindow {
  public:
    explicit ControlAreasWindow(EditedTables& tables) : tables_(tables) {
        static constexpr int kStops[] = {0, 14 * 8, 21 * 8};
        limits_.SetTabs(3, kStops);
    }

    void Run() {
        // Editing must begin before the first fill, since the lists read the working copies.
        tables_.Begin();
        FillAreas(-1);
        for (;;) {
            int code = Window::DoEvents(&window_, 1, 0, 0);
            // Closing from the toolbar is treated as Cancel, so unconfirmed changes are rolled
            // back and no table is left in edit mode.
            if (IsClosing(code)) code = kCancel;
            if (code == kOk) {
                tables_.Commit();
                break;
            }
            if (code == kCancel) {
                tables_.Rollback();
                break;
            }
            Act(code);
        }
        EndToolbarClose();
        window_.hide();
    }

  private:
    static constexpr int kOk = 1, kCancel = 2, kName = 3, kNew = 4, kDelete = 5, kMin = 6, kMax = 7,
                         kDeleteLimit = 8, kAreaList = 9, kLimitList = 10, kSensors = 11, kAlarms = 12;

    Table& Areas() { return tables_.areas->Working(); }
    Table& Limits() { return tables_.limits->Working(); }
    int Area() const { return areas_.SelectedCode(); }

    void Act(int code) {
        switch (code) {
            case kAreaList:
                ShowArea();
                break;
            case kLimitList:
                ShowLimit();
                break;
            case kName:
                Rename();
                break;
            case kNew:
                AddArea();
                break;
            case kDelete:
                DeleteArea();
                break;
            case kMin:
            case kMax:
                // The field that raised the event decides which limit holds when the two cross;
                // the other one gives way.
                StoreLimit(code == kMin);
                break;
            case kDeleteLimit:
                // A type without limits is listed too, so the record may be missing and is looked
                // up before it is erased.
                if (auto limit = Limits().Get<AreaLimitRecord>({Area(), limits_.SelectedCode()})) {
                    (void)Limits().Erase(&*limit, true);
                    FillLimits();
                }
                break;
            case kSensors:
                if (Area() > 0) SensorsWindow(tables_, Area()).Run();
                break;
            case kAlarms:
                AlarmSettingsWindow(tables_);
                break;
            default:
                break;
        }
    }

    // Refreshing runs downwards: FillAreas calls ShowArea, which calls FillLimits, which calls
    // ShowLimit. Calling the topmost function affected by a change is therefore enough to update
    // the fields below it.
    void FillAreas(int select) {
        areas_.Clear();
        for (const SensorAreaRecord& area : AreasByName(&Areas()))
            areas_.AddItem(String(area.name).TrimRight().CStr(), area.code, 0);
        if (select < 0 || areas_.SetSelected(select) != 0) areas_.SelectFirst();
        areas_.Invalidate();
        // Sensors belong to an area, so their button is hidden while there is none.
        sensors_.SetVisibleState(areas_.Count() > 0);
        ShowArea();
    }

    void ShowArea() {
        const std::optional<SensorAreaRecord> area = Areas().GetByCode<SensorAreaRecord>(Area());
        name_.SetText(area ? String(area->name).TrimRight().CStr() : "");
        FillLimits();
    }

    void FillLimits() {
        // The selected type is noted before the list is cleared, so storing or deleting a limit,
        // or switching to another area, leaves the user on the same type.
        const int selected = limits_.SelectedCode();
        limits_.Clear();
        for (const SensorReadingType& type : SensorReadingTypes()) {
            if (type.hidden) continue;
            // Types without a limit record are listed by name alone, so that a limit can be
            // entered for them.
            const std::optional<AreaLimitRecord> limit = Limits().Get<AreaLimitRecord>({Area(), type.code});
            const String text = limit
                                    ? String::Format("%s\t%0.*f\t%0.*f", Translate(type.name), type.decimals,
                                                     limit->minimum, type.decimals, limit->maximum)
                                    : String(Translate(type.name));
            limits_.AddItem(text.CStr(), type.code, 0);
        }
        if (limits_.SetSelected(selected) != 0) limits_.SelectFirst();
        limits_.Invalidate();
        ShowLimit();
    }

    void ShowLimit() {
        const SensorReadingType& type = TypeOrFirst(limits_.SelectedCode());
        const std::optional<AreaLimitRecord> limit = Limits().Get<AreaLimitRecord>({Area(), type.code});
        // Empty fields mean that no record exists, as distinct from a stored limit of 0.
        minimum_.SetText(limit ? String::Format("%0.*f", type.decimals, limit->minimum).CStr() : "");
        maximum_.SetText(limit ? String::Format("%0.*f", type.decimals, limit->maximum).CStr() : "");
    }

    void Rename() {
        std::optional<SensorAreaRecord> area = Areas().GetByCode<SensorAreaRecord>(Area());
        if (!area) return;
        std::snprintf(area->name, sizeof area->name, "%s", name_.GetText().Trim().CStr());
        (void)Areas().Update(&*area);
        // The list is sorted by name, so a renamed area may move; it is filled again and the area
        // is selected by its code.
        FillAreas(area->code);
    }

    void AddArea() {
        SensorAreaRecord area;
        area.code = NextCode<SensorAreaRecord>(Areas());
        std::snprintf(area.name, sizeof area.name, "%s", Translate("New area"));
        (void)Areas().Insert(&area);
        FillAreas(area.code);
    }

    void DeleteArea() {
        const std::optional<SensorAreaRecord> area = Areas().GetByCode<SensorAreaRecord>(Area());
        if (!area) return;
        // Sensors are counted in the working copy, so those moved or deleted earlier in this
        // session no longer block the area, even before a commit.
        if (!SensorsOf(&tables_.sensors->Working(), area->code).empty()) {
            (void)ErrorBox(ErrorType::Database,
                           Translate("There are still sensors using this area. You must delete them first."));
            return;
        }
        if (!Confirm(Translate("Are you sure you want to delete this area?"), "")) return;
        // Its limits go with it, so that no limit is left for an area that no longer exists.
        for (const SensorReadingType& type : SensorReadingTypes())
            if (auto limit = Limits().Get<AreaLimitRecord>({area->code, type.code}))
                (void)Limits().Erase(&*limit, true);
        (void)Areas().Erase(&*area, true);
        FillAreas(-1);
    }

    void StoreLimit(bool minimum_changed) {
        if (Area() <= 0) return;
        const SensorReadingType& type = TypeOrFirst(limits_.SelectedCode());
        // Both fields are read whichever one changed, and an empty one counts as 0. Typing a first
        // minimum of 5 beside an empty maximum therefore gives 5 and 5, provided that the type's
        // bounds allow it.
        const AreaLimits limits = ClampedLimits(type, std::atof(minimum_.GetText().CStr()),
                                                std::atof(maximum_.GetText().CStr()), minimum_changed);
        AreaLimitRecord record;
        record.areacode = Area();
        record.type = type.code;
        record.minimum = limits.minimum;
        record.maximum = limits.maximum;
        (void)Limits().Put(&record, true);
        // Filling the list again also rewrites the two fields, so the user sees the limits as
        // stored after clamping.
        FillLimits();
    }

    EditedTables& tables_;
    Window window_{4, 4, 56, 50, Translate("Control areas")};
    ListBox areas_{&window_, 1, 1, 24, 35, Translate("Areas"), kAreaList};
    Edit name_{&window_, 26, 1, 29, "", 0, true, kName, Translate("Name"), 0, 40, false, 0};
    Label limits_label_{&window_, 26, 7, Translate("Limits"), 0, -1, 0, 0};
    ListBox limits_{&window_, 26, 9, 29, 14, "", kLimitList};
    Edit minimum_{&window_, 26, 24, 11, "", 0, true, kMin, Translate("Min"), 0, 9, false, 0};
    Edit maximum_{&window_, 38, 24, 11, "", 0, true, kMax, Translate("Max"), 0, 9, false, 0};
    Button delete_limit_{&window_, 50, 24, 5, 6, "", kDeleteLimit, ButtonGlyphWord(26), 0};
    Button new_{&window_, 1, 37, 7, 6, Translate("New"), kNew, 0xFF, 0};
    Button delete_{&window_, 9, 37, 7, 6, Translate("Delete"), kDelete, 0xFF, 0};
    Button sensors_{&window_, 17, 37, 8, 6, Translate("Sensors"), kSensors, 0xFF, 0};
    Button alarms_{&window_, 26, 37, 8, 6, Translate("Alarms"), kAlarms, 0xFF, 0};
    Button cancel_{&window_, 35, 43, 10, 6, Translate("Cancel"), kCancel, 767, 0};
    Button ok_{&window_, 45, 43, 10, 6, Translate("OK"), kOk, 511, 0};
};

// ---- Main screen ----

class AreasMonitoringWindow {
  public:
    AreasMonitoringWindow() {
        static constexpr int kStops[] = {0, 5 * 8, 25 * 8, 36 * 8, 44 * 8, 52 * 8};
        rows_.SetTabs(6, kStops);
        FillVisibleTypes(types_);
        if (types_.SetSelected(RecallInt("SENSSHOWTYPE")) != 0) types_.SelectFirst();
    }

    void Run() {
        for (;;) {
            Rebuild();
            // Clearing the last serial just before the wait means that a press seen afterwards
            // happened during it; an old press would otherwise pull the selection back on each
            // turn.
            ForgetSensorButtonSerial();
            const int code = Window::DoEvents(&window_, 1, 0, 0);
            // Sensor rows carry the serial as their code, so pressing the button on a sensor
            // selects its row. This comes before Act, which then works on that row.
            if (const int serial = LastSensorButtonSerial(); serial != 0) (void)rows_.SetSelected(serial);
            if (IsClosing(code)) break;
            Act(code);
        }
        EndToolbarClose();
        window_.hide();
        RememberInt(false, types_.SelectedCode(), "SENSSHOWTYPE");
    }

  private:
    static constexpr int kConfigure = 1, kHistory = 3, kInfo = 6, kRows = 9, kTypes = 10;

    void Act(int code) {
        const int selected = rows_.SelectedCode();
        switch (code) {
            case kHistory:
                AreaHistoryWindow(AreaOfRow(selected)).Run();
                break;
            case kConfigure: {
                // The tables are looked up anew for each visit, and the window does not open
                // unless all four are found.
                EditedTables tables;
                if (tables.IsComplete()) ControlAreasWindow(tables).Run();
                break;
            }
            case kInfo:
                if (selected > 0 && !(selected & kAreaRowFlag)) SensorInfoWindow(selected);
                break;
            default:
                break;
        }
    }

    // An area row gives its code once the flag is removed, 0x1000005 becoming 5. A sensor row is
    // traced to its area by serial, with 0 when no sensor has it.
    int AreaOfRow(int code) const {
        if (code & kAreaRowFlag) return code & ~kAreaRowFlag;
        for (const SensorRecord& sensor : Records<SensorRecord>(Open(SensorRecord::kTableName)))
            if (sensor.serial == code) return sensor.areacode;
        return 0;
    }

    void Rebuild() {
        const SensorReadingType& type = TypeOrFirst(types_.SelectedCode());
        const int64_t now = ProgramLocalSeconds();
        // Index and code are both kept: the code finds the same row again after rows have moved,
        // and the index serves when that row is gone.
        const ListBoxPosition position{rows_.GetScrPos(), rows_.SelectedIndex(), rows_.SelectedCode()};
        const Table* sensors = Open(SensorRecord::kTableName);
        const Table* limits = Open(AreaLimitRecord::kTableName);
        rows_.Clear();
        for (const SensorAreaRecord& area : AreasByName(Open(SensorAreaRecord::kTableName))) {
            const std::vector<SensorRecord> members = SensorsOf(sensors, area.code);
            int count = 0;
            double sum = 0;
            // Disabled sensors and those without a recent reading do not enter the average, though
            // they are still listed below. The +1 makes the span exactly 120 seconds with both
            // ends included: at second 1000 it covers 881 to 1000.
            for (const SensorRecord& sensor : members)
                if (sensor.state == 0)
                    if (auto reading = RecentReading(type.code, sensor.serial, now - kRecentSeconds + 1)) {
                        ++count;
                        sum += reading->last_value;
                    }
            // The 0 merely avoids a division by zero; with a count of 0 neither the state nor the
            // row text uses the average.
            const double average = count > 0 ? sum / count : 0;
            const std::optional<AreaLimits> limit = LimitsOf(limits, area.code, type.code);
            const int colour = AreaStatusColour(EvaluateArea(count, average, limit).status);
            const String name = String(area.name).TrimRight();
            rows_.AddItem(AreaRowText(name.View(), type, count, average, limit).CStr(),
                          area.code | kAreaRowFlag, colour);
            // Sensor rows take the colour of their area, so an area in alarm stands out as a block
            // even when one sensor's own value lies within the limits.
            for (const SensorRecord& sensor : members) {
                const std::optional<SensorReading> reading =
                    RecentReading(type.code, sensor.serial, now - kRecentSeconds + 1);
                rows_.AddItem(
                    SensorRowText(String(sensor.name).TrimRight().View(), sensor.state != 0, type,
                                  reading ? std::optional<double>(reading->last_value) : std::nullopt)
                        .CStr(),
                    sensor.serial, colour);
            }
        }
        rows_.SetScrPos(position.top);
        // The inner max keeps the clamp's upper bound at 0 for an empty list, since clamp needs
        // its bounds in order.
        if (position.selected_code < 0 || rows_.SetSelected(position.selected_code) != 0)
            rows_.SetSelectedIndex(std::clamp(position.selected, 0, std::max(rows_.Count() - 1, 0)));
        rows_.Invalidate();
        const int selected = rows_.SelectedCode();
        // This runs after the selection is restored, because the button depends on the selected
        // row: it needs a sensor row, not an area row, and at least one reading of whatever age.
        info_.SetEnableState(selected > 0 && !(selected & kAreaRowFlag) && HasAnyReading(selected));
    }

    Window window_{0, 0, 63, 56, Translate("Areas monitoring")};
    ListBox rows_{&window_, 1,  1,
                  61,       41, Translate("Status\tarea/sensor\tmeasure\toverflow\tlow limit\thigh limit"),
                  kRows};
    ListBox types_{&window_, 1, 43, 24, 12, Translate("Measure type"), kTypes};
    Button info_{&window_, 30, 49, 6, 6, "", kInfo, ButtonGlyphWord(kInfoGlyph), 0};
    Button history_{&window_, 37, 49, 12, 6, Translate("View area\\history"), kHistory, 0xFF, 0};
    Button configure_{&window_, 50, 49, 12, 6, Translate("Configure"), kConfigure, 0xFF, 0};
};

}  // namespace

// The window object lives for the length of this call, which returns once the screen has been
// closed.
void AreasMonitoringScreen() { AreasMonitoringWindow().Run(); }

void AddSensorsPlugIn() { AddInternalPlugIn(String("Sensors"), &AreasMonitoringScreen); }
