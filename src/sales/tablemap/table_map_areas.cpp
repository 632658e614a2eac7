/*
 * Stores where tables lie on the areas' pictures and answers the map's questions about them.
 * Touches arrive as pixels, are stored as ten-thousandths of the picture, and come back either
 * averaged as label positions or one by one for finding the nearest table. Areas and points are
 * separate tables linked by the area number, so removing an area also has to remove its points.
 */
#include "sales/tablemap/table_map_areas.h"

#include <limits>

#include "data/access/current_employee.h"
#include "data/catalogue/local_records.h"
#include "data/params/parameters.h"
#include "data/query/query_language.h"
#include "data/tables/table.h"
#include "foundation/regex/range_set.h"
#include "foundation/settings/ini_file.h"
#include "foundation/text/fixed_text.h"
#include "sales/tablemap/map_rules.h"
#include "sales/tables/mesa.h"
#include "sales/tables/table_list.h"
#include "ui/pictures/pic_container.h"

namespace {

constexpr int kNoCurrentEmployee = -1;

Table* Areas() { return Table::Lookup(TableMapRecord::kTableName); }
Table* Points() { return Table::Lookup(TableMapPointRecord::kTableName); }

// Binds one integer to the name that the query text uses as a variable, such as sel_area. The
// parameters live in this call because the query receives only a pointer to them.
QueryResult RunWith(const char* text, const char* variable, int value) {
    IniFile parameters;
    parameters.SetInt(value, "%s", variable);
    QueryInputs inputs;
    inputs.parameters = &parameters;
    return ExecuteQuery(text, inputs);
}

// Text that cannot be parsed contains no number, so a malformed range hides tables.
bool InSet(const String& text, int value) {
    RangeSet set;
    return set.Parse(text.CStr()) && set.Contains(value);
}

}  // namespace

TPicContainer& TableMapPictures() {
    static TPicContainer pictures;
    return pictures;
}

int MapColour(TableState state) {
    switch (state) {
        case TableState::NeverOpened:
            return 0;
        case TableState::UsedToday:
            return 30;
        case TableState::Open:
            return 5;
        case TableState::SubtotalPrinted:
            return 180;
    }
    // Reached only by a state outside the cases above, which gets the same colour as a table never
    // opened.
    return 0;
}

// Gives one marker per table, at the average of its points: touches at x 2000 and 3000 put the
// label at 2500. An area without points gives an empty list.
std::vector<MapMarker> AreaMarkers(int area) {
    const QueryResult result = RunWith(
        "Group(Select(Filter(orvttpoints,maparea,=,sel_area),tablecodigo,pointx,pointy),GROUP,AVERAGE,"
        "AVERAGE)",
        "sel_area", area);
    std::vector<MapMarker> markers;
    const Table& table = result.table;
    for (int i = 0; i < table.Count(); ++i) {
        const uint8_t* record = table.RecordAt(i);
        markers.push_back({table.GetInt(record, 0), table.GetDouble(record, 1), table.GetDouble(record, 2)});
    }
    return markers;
}

std::optional<int> AreaOfTable(int table) {
    const QueryResult result = RunWith(
        "Select(Filter(orvttpoints,tablecodigo,=,last_table),tablecodigo,maparea)", "last_table", table);
    // A table may have points in several areas; the first row of the result decides.
    if (result.table.Count() == 0) return std::nullopt;
    return result.table.GetInt(result.table.RecordAt(0), 1);
}

int NearestTable(int area, int x, int y) {
    const Table* points = Points();
    if (points == nullptr) return 0;
    int nearest = 0;
    long long best = std::numeric_limits<long long>::max();
    for (int i = 0; i < points->Count(); ++i) {
        const auto point = points->GetAt<TableMapPointRecord>(i);
        if (!point || point->maparea != area) continue;
        // Widened to long long so that the squares below are computed in that type. No square root
        // is needed, because only the order of the distances matters.
        const long long dx = point->pointx - x, dy = point->pointy - y;
        const long long distance = dx * dx + dy * dy;
        // The strict comparison keeps the earlier point when two are equally near.
        if (distance < best) {
            best = distance;
            nearest = point->tablecodigo;
        }
    }
    return nearest;
}

bool TableVisibleOnMap(const Mesa* mesa, int employee, int table) {
    const auto record = FindEmployee(employee);
    if (!record) return false;
    // The number is used only when no table object is given; -1 means that there is no number
    // either.
    if (mesa == nullptr && table != -1) mesa = FindMesa(table);
    if (mesa == nullptr || !mesa->MayAccess(employee)) return false;
    const int number = mesa->state.table_number;
    // The terminal's limit applies before the employee's own group, and a table has to pass both.
    if (!InSet(GetTerminalParamText("LIMMES", "1:999999"), number)) return false;
    if (CurrentEmployee() != kNoCurrentEmployee) return InSet(TrimmedText(record->table_group), number);
    // Without a current employee the table group is not consulted; the table must be open and its
    // opening employee must equal the current value.
    return mesa->state.is_open && mesa->header.opening_emp == CurrentEmployee();
}

bool TableMapHasPictures() {
    const Table* areas = Areas();
    if (areas == nullptr) return false;
    for (int i = 0; i < areas->Count(); ++i) {
        const auto area = areas->GetAt<TableMapRecord>(i);
        if (area && TableMapPictures().Find(TrimmedText(area->mapimg).View())) return true;
    }
    return false;
}

// Works as a ring: once kCapacity points are held, a new one replaces the oldest and the count
// stays the same.
void TouchedPoints::Add(int x, int y) {
    points_[static_cast<size_t>(next_)] = {x, y};
    next_ = (next_ + 1) % kCapacity;
    if (count_ < kCapacity) ++count_;
}

void StoreTablePoints(int area, int table, const TouchedPoints& touched, int width, int height) {
    Table* points = Points();
    if (points == nullptr || width <= 0 || height <= 0) return;
    // Runs backwards so that erasing a row does not shift the rows still to be visited.
    for (int i = points->Count() - 1; i >= 0; --i) {
        const auto point = points->GetAt<TableMapPointRecord>(i);
        if (point && point->maparea == area && point->tablecodigo == table)
            (void)points->Erase(&*point, true);
    }
    for (int i = 0; i < touched.Count(); ++i) {
        TableMapPointRecord point{};
        point.maparea = area;
        point.tablecodigo = table;
        // Multiplies before dividing to keep the precision: a touch 100 pixels into a width of 400
        // is stored as 2500, while 100 / 400 in integers would be 0.
        point.pointx = touched.At(i).x * kMapScale / width;
        point.pointy = touched.At(i).y * kMapScale / height;
        (void)points->Put(&point, true);
    }
    (void)points->Save();
}

void DeleteAreaPoints(int area) {
    Table* points = Points();
    if (points == nullptr) return;
    for (int i = points->Count() - 1; i >= 0; --i) {
        const auto point = points->GetAt<TableMapPointRecord>(i);
        if (point && point->maparea == area) (void)points->Erase(&*point, true);
    }
    (void)points->Save();
}

std::optional<int> AddArea(const String& name) {
    Table* areas = Areas();
    if (areas == nullptr) return std::nullopt;
    const std::optional<int32_t> code = areas->NextCounter();
    if (!code) return std::nullopt;
    // The braces zero the record, so the new area starts with an empty picture name.
    TableMapRecord area{};
    area.maparea = *code;
    SetFixedText(area.areadesc, name.View());
    (void)areas->Put(&area, true);
    (void)areas->Save();
    return *code;
}

void DeleteArea(int area) {
    Table* areas = Areas();
    if (areas == nullptr) return;
    if (const auto record = areas->GetByCode<TableMapRecord>(area)) {
        (void)areas->Erase(&*record, true);
        (void)areas->Save();
    }
    // Done even when the area record was not found, so leftover points are cleared as well.
    DeleteAreaPoints(area);
}
