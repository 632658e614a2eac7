// The map windows: the selection on an area's picture, the areas editor and its learning window.
// Each drawing is the area's picture fitted into its paint box; positions on it are converted to
// ten-thousandths of the drawn picture, so that the selection and the editor agree whatever the
// size at which either draws.
#include "sales/tablemap/graphical_map.h"

#include <algorithm>
#include <vector>

#include "data/access/current_employee.h"
#include "data/catalogue/local_records.h"
#include "data/memory/remembered_values.h"
#include "data/params/parameters.h"
#include "data/tables/table.h"
#include "foundation/text/fixed_text.h"
#include "foundation/text/string.h"
#include "foundation/translation/translate.h"
#include "sales/tablemap/map_rules.h"
#include "sales/tablemap/table_map_areas.h"
#include "sales/tables/mesa.h"
#include "sales/tables/table_list.h"
#include "ui/components/button.h"
#include "ui/components/edit.h"
#include "ui/components/list_box.h"
#include "ui/components/paint_box.h"
#include "ui/dialogs/message_boxes.h"
#include "ui/fonts/fonts.h"
#include "ui/graphics/bitmap.h"
#include "ui/pictures/pic_container.h"
#include "ui/screen/screen.h"
#include "ui/window/dialog_loop.h"
#include "ui/window/toolbar_state.h"
#include "ui/window/window.h"

namespace {

constexpr int kAreaButtons = 4;
// Neither this value nor kTableRefused is positive, and the selection loop ends on a table only
// when chosen is above 0, so the map stays open in both cases.
constexpr int kNoTable = -1;
constexpr int kTableRefused = -2;
// A total counts as something to show only above this, so a remainder such as 0.0000001 left by
// floating point sums adds no second line to the label.
constexpr double kEpsilon = 1e-6;

// Marker colours besides the table's state colour.
constexpr int kMarkerOuterColour = 172;
constexpr int kMarkerInnerColour = 43;
constexpr int kStoredPointColour = 30;
constexpr int kTouchedPointColour = 180;
constexpr int kFrameColour = 255;
constexpr int kLabelTextColour = 0;
constexpr int kLabelBrightening = 60;
constexpr int kTextSlot = 1;

// The screen's state of the map while the program runs.
struct MapState {
    // The area and its picture name outlast the selection window, which reopens on them when the
    // employee has no remembered table that lies on a map.
    int area = 0;
    String picture;
    // Set by the touch handler and read by the selection loop after the event pass in which the
    // touch came.
    int chosen = kNoTable;
    // The four geometry fields describe the latest drawing only. The selection and learning
    // windows both overwrite them through DrawPicture, so a conversion is valid only for the
    // picture drawn last. Width and height of 0 mean that nothing is drawn, and ToMap then refuses
    // touches.
    int origin_x = 0;
    int origin_y = 0;
    int width = 0;
    int height = 0;
};
MapState& Map() {
    static MapState state;
    return state;
}

// Read again at each call; the selection window keeps the answer in portrait_ so that its layout
// stays consistent while it is open.
bool Portrait() { return GetTerminalParamInt("TILT90", 0) != 0; }

std::optional<TableMapRecord> FindArea(int area) {
    const Table* areas = Table::Lookup(TableMapRecord::kTableName);
    return areas ? areas->GetByCode<TableMapRecord>(area) : std::nullopt;
}

// Copies the records in table order and leaves out rows that cannot be read. The copy does not
// follow later changes to the table, so the editor calls this again for each refill of its list.
std::vector<TableMapRecord> AllAreas() {
    std::vector<TableMapRecord> all;
    if (const Table* areas = Table::Lookup(TableMapRecord::kTableName))
        for (int i = 0; i < areas->Count(); ++i)
            if (const auto area = areas->GetAt<TableMapRecord>(i)) all.push_back(*area);
    return all;
}

// Null when the area's picture name is not found in the container, which callers use to hide a
// button or pass over an area.
const Bitmap* PictureOf(const TableMapRecord& area) {
    return TableMapPictures().Find(TrimmedText(area.mapimg).View());
}

// Keeps the picture name beside the number, so that a repaint need not look up the area. An
// unknown area still becomes current but with an empty picture name, which is why
// MapSelectionWindow::Run checks both the record and the name.
void MakeCurrent(int area) {
    MapState& map = Map();
    map.area = area;
    const auto record = FindArea(area);
    map.picture = record ? TrimmedText(record->mapimg) : String();
}

// Draws the picture fitted into the box, framed, and notes where it lies.
const Bitmap* DrawPicture(PaintBox& box, const String& name) {
    Bitmap& screen = ScreenBitmap;
    MapState& map = Map();
    screen.FillRect(box.x1, box.y1, box.x2, box.y2, 0);
    const Bitmap* picture = name.IsEmpty() ? nullptr : TableMapPictures().Find(name.View());
    // The 3 pixels taken off here and the offset of 2 at the origin leave space for the frame: for
    // a picture as wide as the room it runs from x1 + 1 to x2 - 1, inside the box.
    const int room_w = box.x2 - box.x1 - 3, room_h = box.y2 - box.y1 - 3;
    if (!picture || picture->Width() <= 0 || picture->Height() <= 0 || room_w <= 0 || room_h <= 0) {
        // Clearing the size makes ToMap reject touches, which would otherwise be measured against
        // the previous drawing.
        map.width = map.height = 0;
        return nullptr;
    }
    // Tries the full width first and falls back to the full height when the result is too tall. An
    // 800 x 600 picture in a room of 400 x 200 would be 400 x 300, so it becomes 266 x 200.
    int width = room_w, height = picture->Height() * room_w / picture->Width();
    if (height > room_h) {
        height = room_h;
        width = picture->Width() * room_h / picture->Height();
    }
    // Centres the picture in the room left over. In the 400 x 200 example the spare width is 134,
    // so the picture starts 2 + 67 = 69 pixels right of x1.
    map.origin_x = box.x1 + 2 + (room_w - width) / 2;
    map.origin_y = box.y1 + 2 + (room_h - height) / 2;
    map.width = width;
    map.height = height;
    screen.StretchBlit(map.origin_x, map.origin_y, width, height, *picture, 0, 0, picture->Width(),
                       picture->Height(), true);
    // The frame lies one pixel outside the picture on each side, so it covers no part of the
    // picture and no touchable position.
    screen.Rect(map.origin_x - 1, map.origin_y - 1, map.origin_x + width, map.origin_y + height,
                kFrameColour);
    return picture;
}

// Takes a double because marker positions are averages and may have fractions; the pixel is
// truncated. With the origin at 69 and a width of 400, position 2500 gives 69 + 100 = 169.
int ToScreenX(double x) { return Map().origin_x + static_cast<int>(x * Map().width / kMapScale); }
int ToScreenY(double y) { return Map().origin_y + static_cast<int>(y * Map().height / kMapScale); }

// A touch at screen pixels, in ten-thousandths of the drawing; false outside it.
bool ToMap(int x, int y, int& map_x, int& map_y) {
    // The outputs are written only when the touch is accepted, so callers must test the result
    // before using them.
    const MapState& map = Map();
    if (map.width <= 0 || map.height <= 0) return false;
    // The right and bottom edges are excluded, which keeps the results below kMapScale. On a width
    // of 400 the last accepted offset is 399 and gives 9975.
    if (x < map.origin_x || y < map.origin_y || x >= map.origin_x + map.width ||
        y >= map.origin_y + map.height)
        return false;
    map_x = (x - map.origin_x) * kMapScale / map.width;
    map_y = (y - map.origin_y) * kMapScale / map.height;
    return true;
}

// The label box of a table, its three dots, and its total while it is open.
void DrawMarker(const Mesa& table, const MapMarker& marker) {
    Bitmap& screen = ScreenBitmap;
    const MapState& map = Map();
    const int x = ToScreenX(marker.x), y = ToScreenY(marker.y);
    const String name = table.DisplayName();
    // An open table with nothing on it yet shows its name alone, in a box one line high.
    const bool with_total = table.state.is_open && table.header.total > kEpsilon;
    const String total = String::Format("%0.2f", table.header.total);
    // The box is measured in the label's font, which grows with the screen, so that no name or
    // total runs out of it.
    const int line_h = std::max(16, TtfTextHeight(kTextSlot, "Hg"));
    // The wider of the two lines decides the width, and the total counts only when it will be
    // drawn.
    const int text_w = std::max(TtfTextWidth(kTextSlot, name.View()),
                                with_total ? TtfTextWidth(kTextSlot, total.View()) : 0);
    // Of the 22 extra pixels, 16 on the left hold the dots and their gap, because the text starts
    // at left + 16; the other 6 are the right margin.
    const int box_w = text_w + 22;
    const int box_h = (with_total ? 2 * line_h : line_h) + 2;
    // The label stays inside the drawing.
    const int left =
        std::clamp(x - box_w / 2, map.origin_x, std::max(map.origin_x, map.origin_x + map.width - box_w));
    // The box is centred on the marker and then pushed inside the picture. The inner max keeps the
    // upper bound from falling below the lower one, which std::clamp does not allow; a box larger
    // than the picture starts at its left or top edge.
    const int top =
        std::clamp(y - box_h / 2, map.origin_y, std::max(map.origin_y, map.origin_y + map.height - box_h));
    screen.FillRectShade(left, top, left + box_w - 1, top + box_h - 1, kLabelBrightening);
    screen.Rect(left, top, left + box_w - 1, top + box_h - 1, kLabelTextColour);
    // The three dots share one centre and must be drawn from largest to smallest, or the bigger
    // ones would cover the state colour in the middle.
    screen.FillEllipse(left + 8, top + 1 + line_h / 2, 5, 5, kMarkerOuterColour);
    screen.FillEllipse(left + 8, top + 1 + line_h / 2, 3, 3, kMarkerInnerColour);
    screen.FillEllipse(left + 8, top + 1 + line_h / 2, 2, 2, MapColour(table.State()));
    screen.DrawText(left + 16, top + 2, kTextSlot, 0, kLabelTextColour, name.View());
    if (with_total)
        screen.DrawText(left + 16, top + 2 + line_h, kTextSlot, 0, kLabelTextColour, total.View());
}

// These codes share the window with the area buttons. None of them leaves remainder 1 when divided
// by 16, so the loop can tell them from an area.
enum SelectionCode : int {
    kPageBack = 3,
    kPageForward = 4,
    kButtonSelection = 5,
};
// The area is recovered by dividing by 16: area 3 has code 49, and 49 / 16 is 3 with remainder 1.
constexpr int AreaButtonCode(int area) { return area * 16 + 1; }

// The window's touch handler and its loop communicate through MapState: Touch records a choice and
// Run acts on it after DoEvents returns. The paint and touch handlers are static because they work
// on that shared state and not on the window's members.
class MapSelectionWindow {
  public:
    MapSelectionWindow()
        : portrait_(Portrait()),
          window_(0, 0, portrait_ ? 58 : 71, portrait_ ? 69 : 56, Translate("Graphical table selection")),
          drawing_(
              &window_, portrait_ ? 0 : 13, 0, 58, 56, [](int, int, PaintBox& box) { Draw(box); },
              [this](int x, int y) { Touch(x, y); }, nullptr, nullptr) {
        if (portrait_) {
            back_.Init(&window_, 0, 57, 6, 12, "<", kPageBack, 0xFF, 0);
            // The area buttons start hidden from use with code 0 and no caption. ShowAreaButtons
            // gives them their area before the first event pass.
            for (int i = 0; i < kAreaButtons; ++i)
                areas_[i].Init(&window_, 6 + 10 * i, 57, 10, 12, "", 0, 0xFF, 0);
            forward_.Init(&window_, 46, 57, 6, 12, ">", kPageForward, 0xFF, 0);
            buttons_.Init(&window_, 52, 57, 6, 12, Translate("Button\\Selection"), kButtonSelection, 0xFF, 0);
        } else {
            back_.Init(&window_, 0, 0, 13, 5, "<", kPageBack, 0xFF, 0);
            for (int i = 0; i < kAreaButtons; ++i)
                areas_[i].Init(&window_, 0, 5 + 10 * i, 13, 10, "", 0, 0xFF, 0);
            forward_.Init(&window_, 0, 45, 13, 5, ">", kPageForward, 0xFF, 0);
            buttons_.Init(&window_, 0, 50, 13, 6, Translate("Button\\Selection"), kButtonSelection, 0xFF, 0);
        }
        // Read once for the life of the window, so paging and the buttons work on the same list
        // throughout.
        all_areas_ = AllAreas();
    }
    ~MapSelectionWindow() {
        // The hook set in Run holds a pointer to drawing_. It must be removed before that member
        // is destroyed, and doing it here covers each way out of Run.
        Mesa::SetTableChangedHook(nullptr);
        window_.hide();
    }

    int Run() {
        MapState& map = Map();
        const int employee = CurrentEmployee();
        // The employee's last table picks the starting area through the points stored for it. If
        // none is remembered, or it has no points, the area from the previous opening stays.
        if (const int last = RecallInt("UME%06d", employee); last > 0)
            if (const auto area = AreaOfTable(last)) MakeCurrent(*area);
        if (!FindArea(map.area) || map.picture.IsEmpty()) FirstAreaWithPicture();
        ShowAreaButtons();
        // The state outlives the window, so without this reset the table chosen last time would be
        // returned after the first event pass.
        map.chosen = kNoTable;
        PaintBox* drawing = &drawing_;
        // Repaints the map when a table changes, so that its state colour and total follow. The
        // table number passed in is ignored because the whole drawing is repainted.
        Mesa::SetTableChangedHook([drawing](int) { drawing->Invalidate(); });
        for (;;) {
            const int code = Window::DoEvents(&window_, 1, 0, 0);
            // Toolbar commands are tested before the touch, so a pending command wins over a table
            // chosen in the same pass. Escape is used up here; another command is left pending for
            // the caller to see.
            if (PendingToolbarCommand == kToolbarEscape) {
                PendingToolbarCommand = kToolbarNone;
                return kMapCancelled;
            }
            if (PendingToolbarCommand != kToolbarNone) return kMapCancelled;
            if (code == kButtonSelection) return kMapButtonSelection;
            if (code == kPageBack || code == kPageForward)
                Page(code == kPageForward ? kAreaButtons : -kAreaButtons);
            // The test for a positive code keeps out idle passes and buttons that still have code
            // 0.
            if (code > 0 && code % 16 == 1) {
                MakeCurrent(code / 16);
                drawing_.Invalidate();
            }
            // A refused table has the same number as kMapButtonSelection, but it cannot be
            // returned from here because only positive choices leave the loop.
            if (map.chosen > 0 && map.area != 0) {
                // The key carries the employee's number, for example UME000012 for employee 12, so
                // employees sharing the terminal each return to their own last table.
                RememberInt(true, map.chosen, "UME%06d", employee);
                return map.chosen;
            }
        }
    }

  private:
    static void Draw(PaintBox& box) {
        MapState& map = Map();
        if (!DrawPicture(box, map.picture)) return;
        const int employee = CurrentEmployee();
        for (const MapMarker& marker : AreaMarkers(map.area)) {
            // Points may remain for a table that is no longer found; such a marker is passed over.
            // The -1 tells TableVisibleOnMap that no number is given, since the table itself is.
            const Mesa* table = FindMesa(marker.table);
            if (table && TableVisibleOnMap(table, employee, -1)) DrawMarker(*table, marker);
        }
    }

    static void Touch(int x, int y) {
        MapState& map = Map();
        int map_x = 0, map_y = 0;
        if (!ToMap(x, y, map_x, map_y)) return;
        // There is no limit on the distance: a touch anywhere on the picture picks the nearest
        // table of the area, and 0 comes back only when the area has no points.
        const int table = NearestTable(map.area, map_x, map_y);
        if (table == 0) return;
        // Visibility is judged after the nearest table is found. A touch nearest to a table that
        // is not shown to the employee is therefore refused and does not pass to the next visible
        // one.
        map.chosen = TableVisibleOnMap(nullptr, CurrentEmployee(), table) ? table : kTableRefused;
    }

    // When no area has a picture the current state is left as it was, and the window still opens.
    void FirstAreaWithPicture() {
        for (const TableMapRecord& area : all_areas_)
            if (PictureOf(area)) {
                MakeCurrent(area.maparea);
                return;
            }
    }

    void Page(int step) {
        const int count = static_cast<int>(all_areas_.size());
        // The inner max keeps the range valid for an empty list. With six areas, paging forward
        // from 0 goes to 4 and shows the last two.
        first_ = std::clamp(first_ + step, 0, std::max(0, count - 1));
        ShowAreaButtons();
    }

    void ShowAreaButtons() {
        for (int i = 0; i < kAreaButtons; ++i) {
            Button& button = areas_[i];
            // An area without a picture keeps its place on the page as a hidden button, so a page
            // can show fewer than four buttons even when more areas follow.
            const size_t at = static_cast<size_t>(first_ + i);
            const Bitmap* picture = at < all_areas_.size() ? PictureOf(all_areas_[at]) : nullptr;
            if (!picture) {
                button.Hide();
                continue;
            }
            button.code = AreaButtonCode(all_areas_[at].maparea);
            button.SetCaption(TrimmedText(all_areas_[at].areadesc).CStr());
            button.SetBitmap(picture);
            button.SetVisibleState(true);
        }
        // The arrows follow the position in the whole list. With six areas and first_ at 4, 4 + 4
        // is not below 6, so forward is disabled.
        back_.SetEnableState(first_ > 0);
        forward_.SetEnableState(first_ + kAreaButtons < static_cast<int>(all_areas_.size()));
    }

    // Members are initialised in this order: portrait_ has to come before window_, whose size
    // depends on it, and window_ before drawing_, which is given its address.
    bool portrait_;
    Window window_;
    PaintBox drawing_;
    Button back_;
    Button areas_[kAreaButtons];
    Button forward_;
    Button buttons_;
    std::vector<TableMapRecord> all_areas_;
    int first_ = 0;
};

// ---------------------------------------------------------------- the editor

enum EditorCode : int {
    kNew = 4,
    kDelete = 5,
    kTraining = 6,
    kNameField = 7,
    kPictureList = 8,
    kPictureButton = 9,
    kAreaList = 10,
};
// The remainder 11 lies outside the editor's own codes of 4 to 10, so an area item cannot be
// mistaken for a button. Area 3 has code 59, and 59 / 16 gives 3 back.
constexpr int AreaItemCode(int area) { return area * 16 + 11; }

enum LearningCode : int {
    kApply = 3,
    kClearPoints = 4,
    kDeleteAreaPoints = 5,
    kTableList = 6,
};

// The touched points of the learning window, kept while the program runs.
TouchedPoints& Touched() {
    static TouchedPoints points;
    return points;
}

// Asks for the name of a new area. An empty answer can stand for Cancel because OK is accepted
// only while the trimmed name has text.
class NewAreaWindow {
  public:
    NewAreaWindow()
        : window_(20, 20, 30, 14, Translate("New area")),
          name_(&window_, 1, 1, 28, "", static_cast<int>(EditType::Text), true, 1, Translate("Name"), 0, 100,
                false, 0),
          cancel_(&window_, 1, 7, 13, 6, Translate("Cancel"), 2, kCancelButtonColour, 0),
          ok_(&window_, 15, 7, 14, 6, Translate("OK"), 3, kOkButtonColour, 0) {}

    // The name given, or empty after Cancel.
    String Run() {
        for (;;) {
            // Judged afresh before each event pass, so OK follows what has been typed; a name of
            // blanks alone keeps it disabled.
            ok_.SetEnableState(!TrimmedText(name_.GetText().CStr()).IsEmpty());
            const int code = Window::DoEvents(&window_, 0, 0, 0);
            if (code == 3 && ok_.IsEnabled()) {
                window_.hide();
                return TrimmedText(name_.GetText().CStr());
            }
            if (code == 2 || (code == kNoDialogCode && PendingToolbarCommand != kToolbarNone)) {
                // Only Escape is used up. Another command stays pending so that the editor beneath
                // can react to it too.
                if (PendingToolbarCommand == kToolbarEscape) PendingToolbarCommand = kToolbarNone;
                window_.hide();
                return {};
            }
        }
    }

  private:
    Window window_;
    Edit name_;
    Button cancel_;
    Button ok_;
};

// Places the tables on one area's picture. Touches gather in Touched() until Apply stores them for
// the table selected in the list, replacing that table's earlier points in the area. Several
// touches per table are useful, because the selection map measures distance to each point and puts
// the label at their average.
class LearningWindow {
  public:
    explicit LearningWindow(int area)
        : area_(area),
          window_(0, 0, 71, 56,
                  Portrait() ? Translate("Graphical Table Selection - Learn")
                             : Translate("Graphical table selection - learning")),
          tables_(&window_, 0, 0, 13, 37, Translate("Tables\achair"), kTableList),
          apply_(&window_, 0, 38, 13, 5, Translate("Apply"), kApply, kOkButtonColour, 0),
          clear_(&window_, 0, 44, 13, 5, Translate("Clear\\points"), kClearPoints, 0xFF, 0),
          delete_(&window_, 0, 50, 13, 6, Translate("Delete\\Area"), kDeleteAreaPoints, kCancelButtonColour,
                  0),
          drawing_(
              &window_, 13, 0, 58, 56, [this](int, int, PaintBox& box) { Draw(box); },
              [this](int x, int y) { Touch(x, y); }, nullptr, nullptr) {
        for (int i = 0; i < TableCount(); ++i) {
            const Mesa* table = TableAt(i);
            if (table->employee_consumption) continue;
            // The table number is the code divided by 16: table 12 has code 193, and SelectedTable
            // turns that back into 12.
            tables_.AddItem(table->DisplayName().CStr(), table->state.table_number * 16 + 1, 0);
        }
        tables_.SelectFirst();
        const auto record = FindArea(area);
        // The picture is kept here and not set in MapState, so learning does not change the area
        // on which the selection map reopens.
        picture_ = record ? TrimmedText(record->mapimg) : String();
    }

    void Run() {
        for (;;) {
            const int code = Window::DoEvents(&window_, 1, 0, 0);
            if (code == kNoDialogCode && PendingToolbarCommand != kToolbarNone) {
                if (PendingToolbarCommand == kToolbarEscape) PendingToolbarCommand = kToolbarNone;
                break;
            }
            if (code == kApply && SelectedTable() > 0) {
                // The points must be stored before they are cleared, and with the size of the
                // drawing they were touched on. Apply without any touched points still removes the
                // table's stored ones.
                StoreTablePoints(area_, SelectedTable(), Touched(), Map().width, Map().height);
                Touched().Clear();
            } else if (code == kClearPoints) {
                Touched().Clear();
            } else if (code == kDeleteAreaPoints &&
                       Confirm(Translate("Please confirm the deletion of the data about the selected area."),
                               nullptr)) {
                // Removes the points of all tables in this area, but keeps the area itself and the
                // touches not yet applied.
                DeleteAreaPoints(area_);
            }
            // Repaints after each pass because selecting another table in the list changes which
            // stored points are shown.
            drawing_.Invalidate();
        }
        window_.hide();
    }

  private:
    // An empty list gives 0, which Apply rejects and which stands for no table.
    int SelectedTable() const { return tables_.Count() > 0 ? tables_.SelectedCode() / 16 : 0; }

    void Draw(PaintBox& box) {
        if (!DrawPicture(box, picture_)) return;
        Bitmap& screen = ScreenBitmap;
        if (const Table* points = Table::Lookup(TableMapPointRecord::kTableName))
            for (int i = 0; i < points->Count(); ++i) {
                const auto point = points->GetAt<TableMapPointRecord>(i);
                // Only the selected table's points are drawn, so its old points can be compared
                // with the new touches drawn over them.
                if (point && point->maparea == area_ && point->tablecodigo == SelectedTable())
                    screen.FillEllipse(ToScreenX(point->pointx), ToScreenY(point->pointy), 4, 4,
                                       kStoredPointColour);
            }
        const MapState& map = Map();
        for (int i = 0; i < Touched().Count(); ++i)
            screen.FillEllipse(map.origin_x + Touched().At(i).x, map.origin_y + Touched().At(i).y, 4, 4,
                               kTouchedPointColour);
    }

    void Touch(int x, int y) {
        int map_x = 0, map_y = 0;
        // Used here only to check that the touch lies on the picture; the converted position is
        // dropped.
        if (!ToMap(x, y, map_x, map_y)) return;
        // Kept as pixels from the picture's corner. StoreTablePoints converts them later using the
        // drawing's size.
        Touched().Add(x - Map().origin_x, y - Map().origin_y);
        drawing_.Invalidate();
    }

    int area_;
    String picture_;
    Window window_;
    ListBox tables_;
    Button apply_;
    Button clear_;
    Button delete_;
    PaintBox drawing_;
};

// Edits the areas' names and pictures without a save button: a change reported by the name field
// or the picture list is written at once by UpdateArea. ShowSelected runs before each event pass
// and brings the fields in line with the area selected in the list.
class AreaEditorWindow {
  public:
    AreaEditorWindow()
        : window_(0, 0, 71, 56, Translate("Edit Areas")),
          areas_(&window_, 1, 1, 30, 42, Translate("Areas\aTablemap"), kAreaList),
          name_(&window_, 33, 1, 37, "", static_cast<int>(EditType::Text), true, kNameField,
                Translate("Name"), 0, 100, false, 0),
          pictures_(&window_, 33, 7, 37, 20, Translate("Available Images"), kPictureList),
          picture_(&window_, 33, 28, 37, 21, "", kPictureButton, 0xFF, 0),
          new_(&window_, 1, 45, 9, 6, Translate("New"), kNew, kOkButtonColour, 0),
          delete_(&window_, 11, 45, 9, 6, Translate("Delete"), kDelete, kCancelButtonColour, 0),
          training_(&window_, 21, 45, 10, 6, Translate("Training"), kTraining, 0xFF, 0) {
        pictures_.AddItem(Translate("(None)"), 0, 0);
        // Code 0 is kept for no picture, so the codes start at 16: the picture at index 1 has code
        // 32, and 32 / 16 - 1 gives 1 again.
        for (int i = 0; i < TableMapPictures().Count(); ++i)
            pictures_.AddItem(TableMapPictures().NameAt(i).CStr(), (i + 1) * 16, 0);
    }

    void Run() {
        FillAreas(0);
        for (;;) {
            ShowSelected();
            const int code = Window::DoEvents(&window_, 1, 0, 0);
            if (code == kNoDialogCode && PendingToolbarCommand != kToolbarNone) {
                if (PendingToolbarCommand == kToolbarEscape) PendingToolbarCommand = kToolbarNone;
                break;
            }
            // Both fields are stored together, whichever of them reported the change.
            if (code == kNameField || code == kPictureList) UpdateArea();
            if (code == kNew) NewArea();
            if (code == kDelete && SelectedArea() != 0 &&
                Confirm(Translate("Please confirm record deletion"), nullptr)) {
                DeleteArea(SelectedArea());
                FillAreas(0);
            }
            // Training is enabled only for an area with a picture, so the learning window has
            // something to draw. ShowSelected set that state at the start of this pass.
            if (code == kTraining && training_.IsEnabled()) {
                window_.hide();
                LearningWindow(SelectedArea()).Run();
            }
        }
        window_.hide();
    }

  private:
    int SelectedArea() const {
        // The -1 for an empty list becomes 0, the value the editor uses for no area.
        const int code = areas_.Count() > 0 ? areas_.SelectedCode() : -1;
        return code > 0 ? code / 16 : 0;
    }
    String SelectedPicture() const {
        const int code = pictures_.SelectedCode();
        return code > 0 ? TableMapPictures().NameAt(code / 16 - 1) : String();
    }

    void FillAreas(int select) {
        areas_.Clear();
        for (const TableMapRecord& area : AllAreas())
            areas_.AddItem(TrimmedText(area.areadesc).CStr(), AreaItemCode(area.maparea), 0);
        areas_.Order();
        // The selection is made by code after the list is ordered, so it does not depend on where
        // the area ended up.
        if (select != 0)
            (void)areas_.SetSelected(AreaItemCode(select));
        else
            areas_.SelectFirst();
        // SelectedArea does not return -1, so this forces the next ShowSelected to reload the
        // fields even when the same area is selected again.
        shown_area_ = -1;
    }

    // Choosing an area shows its name and selects its picture.
    void ShowSelected() {
        const int area = SelectedArea();
        // The fields are loaded only when the selection changes. Loading them on each pass would
        // overwrite a name being typed before UpdateArea could store it.
        if (area != shown_area_) {
            shown_area_ = area;
            const auto record = FindArea(area);
            name_.SetText(record ? TrimmedText(record->areadesc).CStr() : "");
            const String picture = record ? TrimmedText(record->mapimg) : String();
            // Starts from the entry for no picture, which stays selected when the stored name
            // matches none in the container.
            pictures_.SelectFirst();
            for (int i = 0; i < TableMapPictures().Count(); ++i)
                if (TableMapPictures().NameAt(i) == picture) (void)pictures_.SetSelected((i + 1) * 16);
        }
        // The preview and the Training button are refreshed on each pass, since the picture can
        // change while the area stays the same.
        const String picture = SelectedPicture();
        picture_.SetBitmap(picture.IsEmpty() ? nullptr : TableMapPictures().Find(picture.View()));
        training_.SetEnableState(area != 0 && !picture.IsEmpty());
    }

    void UpdateArea() {
        Table* areas = Table::Lookup(TableMapRecord::kTableName);
        auto record = FindArea(SelectedArea());
        if (!areas || !record) return;
        SetFixedText(record->areadesc, TrimmedText(name_.GetText().CStr()).View());
        SetFixedText(record->mapimg, SelectedPicture().View());
        // The table is saved only if the update was accepted. The list is refilled either way and
        // the fields then show what the table holds.
        if (areas->Update(&*record) == EditResult::Done) (void)areas->Save();
        const int area = record->maparea;
        FillAreas(area);
    }

    void NewArea() {
        const String name = NewAreaWindow().Run();
        if (name.IsEmpty()) return;
        // If no area could be added, the list and its selection stay as they are. A new area has
        // no picture yet, so Training stays disabled until one is chosen.
        if (const auto area = AddArea(name)) FillAreas(*area);
    }

    Window window_;
    ListBox areas_;
    Edit name_;
    ListBox pictures_;
    Button picture_;
    Button new_;
    Button delete_;
    Button training_;
    int shown_area_ = -1;
};

}  // namespace

// The window lives only for this call, and its destructor removes the table hook before the caller
// gets the answer.
int GraphicalTableSelection() { return MapSelectionWindow().Run(); }

void GraphicalMapEditor() { AreaEditorWindow().Run(); }
