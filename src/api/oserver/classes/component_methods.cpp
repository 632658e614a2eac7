// The methods of the remote components: the base class's, then each kind's.
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "api/oserver/classes/class_methods.h"
#include "api/oserver/classes/remote_events.h"
#include "api/oserver/classes/remote_objects.h"
#include "foundation/codecs/encodings.h"
#include "foundation/codepage/code_pages.h"
#include "foundation/time/clocks.h"
#include "ui/components/bar.h"
#include "ui/components/bevel.h"
#include "ui/components/button.h"
#include "ui/components/check_box.h"
#include "ui/components/color_box.h"
#include "ui/components/edit.h"
#include "ui/components/grid.h"
#include "ui/components/label.h"
#include "ui/components/list_box.h"
#include "ui/components/memo.h"
#include "ui/components/paint_box.h"
#include "ui/window/dirty_grid.h"
#include "ui/window/window.h"

namespace remote {

// The index counts object parameters only, not all parameters: PaintBoxInit has its window at 0
// and its bitmap at 1, whatever integers stand around them. A missing record and a record of
// another class both give null, so callers need a single test.
Window* WindowParam(const OServerCall& call, int index) {
    const OServerObject* record = call.params.resources[index];
    return record != nullptr ? WindowOf(*record) : nullptr;
}

// Works as WindowParam does. The pointer leads to the bitmap inside the remote object, not to a
// copy.
Bitmap* BitmapParam(const OServerCall& call, int index) {
    const OServerObject* record = call.params.resources[index];
    return record != nullptr ? BitmapOf(*record) : nullptr;
}

// The result may be any kind of component. A caller that needs one kind must test Kind() before
// casting.
Component* ComponentParam(const OServerCall& call, int index) {
    const OServerObject* record = call.params.resources[index];
    return record != nullptr ? ComponentOf(*record) : nullptr;
}

// Each value is tested alone and the limits themselves are allowed. Left and top may be negative,
// width and height may not, but they may be 0. Callers use that by passing 0 for a value they do
// not have or do not want tested.
bool PlaceFits(int left, int top, int width, int height) {
    auto within = [](int v, int low, int high) { return v >= low && v <= high; };
    return within(left, -Window::kMaxOffset, Window::kMaxOffset) &&
           within(top, -Window::kMaxOffset, Window::kMaxOffset) && within(width, 0, Window::kMaxCells) &&
           within(height, 0, Window::kMaxCells);
}

// Each call replaces the deadline instead of adding to it, so a series of Init calls keeps pushing
// it to 45 ticks after the latest one.
void HoldRefresh() { RefreshHoldUntil = GetTicks() + 45; }
// A deadline of zero cancels a hold that is still running.
void ReleaseRefresh() { RefreshHoldUntil = 0; }

}  // namespace remote

namespace {

using remote::BitmapParam;
using remote::ComponentParam;
using remote::PlaceFits;
using remote::WindowParam;
using M = RemoteMethod;

// Every Init starts here: the new window must be a remote window and the place must fit; null when
// they do, else the refusal. A component placed before leaves its old window first, which would
// otherwise keep a pointer to it.
const char* Place(Component& component, Window* window, int left, int top, int width, int height) {
    // Both tests come before Detach, so a refused Init leaves the component in the window it
    // already had.
    if (window == nullptr) return kInvalidResource;
    if (!PlaceFits(left, top, width, height)) return kOutOfRange;
    component.Detach();
    return nullptr;
}

OServerReply Refused(const char* why) { return OServerReply::Error(why); }

// The methods of the base class, for every component kind.
OServerReply BaseMethod(OServerCall& call, Component& component) {
    // The end of the line for every kind: the per-kind functions pass on whatever they do not
    // handle themselves, and a method unknown here too is refused as not supported.
    const auto& i = call.params.ints;
    switch (MethodOf(call)) {
        case M::GrobSetEnableState:
            component.SetEnableState(i[0] != 0);
            break;
        case M::GrobIsEnabled:
            return OServerReply::Int(component.IsEnabled() ? 1 : 0);
        case M::GrobSetVisibleState:
            component.SetVisibleState(i[0] != 0);
            break;
        case M::GrobIsVisible:
            return OServerReply::Int(component.IsVisible() ? 1 : 0);
        case M::GrobSetDimensions:
            // The place is tested as in Init, so a component cannot be moved later to where Init
            // would have refused it.
            if (!PlaceFits(i[0], i[1], i[2], i[3])) return Refused(kOutOfRange);
            component.SetDimensions(i[0], i[1], i[2], i[3]);
            break;
        case M::GrobInvalidate:
            component.Invalidate();
            break;
        case M::GrobSetCode:
            component.code = i[0];
            break;
        case M::GrobGetCode:
            return OServerReply::Int(component.code);
        case M::GrobGetCaption:
            return OServerReply::Text(String(component.caption));
        case M::GrobSetCaption:
            component.SetCaption(call.params.texts[0].CStr());
            break;
        case M::GrobSetLayer:
            component.SetLayer(i[0]);
            break;
        case M::GrobGetLayer:
            return OServerReply::Int(component.layer);
        case M::GrobClick: {
            // The window is read before the click, because the click may run code that changes the
            // component. After Click only local values are used, so the event goes to the window
            // in which the click happened.
            Window* window = component.window;
            const int code = component.Click(i[0], i[1], i[2]);
            OServerWindowEvent(window, code);
            return OServerReply::Int(code);
        }
        default:
            return Refused(kNotSupported);
    }
    return OServerReply::Done();
}

// The pattern of all the per-kind functions: the kind's own methods are handled in the switch, the
// default hands the call to BaseMethod, and a case that only breaks is answered with Done.
OServerReply ButtonMethod(OServerCall& call, Button& button) {
    const auto& i = call.params.ints;
    switch (MethodOf(call)) {
        case M::ButtonInit:
            // Place returns null on success, so the body of this if runs only for a refusal and
            // the variable holds its reason.
            if (const char* refusal = Place(button, WindowParam(call, 0), i[0], i[1], i[2], i[3]))
                return Refused(refusal);
            // The window can be fetched again without a test, since Place has just refused a null
            // one. The first four integers are the place; the rest go to the button unchecked.
            button.Init(WindowParam(call, 0), i[0], i[1], i[2], i[3], call.params.texts[0].CStr(), i[4], i[5],
                        i[6]);
            // The refresh is held after the Init has succeeded, so a client that builds a window
            // with many components does not have it redrawn after each of them.
            remote::HoldRefresh();
            return OServerReply::Done();
        case M::ButtonGetState:
            return OServerReply::Int(button.GetState());
        case M::ButtonSetState:
            button.SetState(i[0]);
            break;
        case M::ButtonSetType:
            button.SetType(i[0]);
            break;
        case M::ButtonSetColor:
            button.SetColor(i[0]);
            break;
        case M::ButtonGetColor:
            return OServerReply::Int(button.GetColor());
        case M::ButtonSetTextSize:
            button.SetTextSize(i[0]);
            break;
        case M::ButtonSetBitmap: {
            Bitmap* bitmap = BitmapParam(call, 0);
            // A reference to something that is not a bitmap is refused here, so the button keeps
            // the picture it had.
            if (bitmap == nullptr) return Refused(kInvalidResource);
            button.SetBitmap(bitmap);
            break;
        }
        case M::ButtonSetTransparent:
            button.SetTransparent(i[0]);
            break;
        default:
            return BaseMethod(call, button);
    }
    return OServerReply::Done();
}

// Label has its own caption methods, LabelSetCaption and LabelGetCaption; the caption methods of
// the base class still reach it through the default case.
OServerReply LabelMethod(OServerCall& call, Label& label) {
    const auto& i = call.params.ints;
    switch (MethodOf(call)) {
        case M::LabelInit:
            // A label's Init names no size, so only left and top are tested and zeros stand in for
            // width and height. The third integer already belongs to the label's other settings.
            if (const char* refusal = Place(label, WindowParam(call, 0), i[0], i[1], 0, 0))
                return Refused(refusal);
            label.Init(WindowParam(call, 0), i[0], i[1], call.params.texts[0].CStr(), i[2], i[3], i[4], i[5]);
            remote::HoldRefresh();
            return OServerReply::Done();
        case M::LabelSetCaption:
            label.SetCaption(call.params.texts[0].CStr());
            break;
        case M::LabelGetCaption:
            return OServerReply::Text(String(label.GetCaption()));
        case M::LabelSetBoundBox:
            // Zeros stand in for the position, so that PlaceFits tests only the size of the box.
            if (!PlaceFits(0, 0, i[0], i[1])) return Refused(kOutOfRange);
            label.SetBoundBox(i[0], i[1], i[2]);
            break;
        default:
            return BaseMethod(call, label);
    }
    return OServerReply::Done();
}

// The tab stops of SetTabs: hexadecimal text, one byte a stop, at most 64 bytes.
std::optional<std::vector<int>> TabStops(const String& hex) {
    // For example "0A14" gives the stops 10 and 20. Text that does not decode gives no value at
    // all, which the caller treats as a refusal.
    std::optional<String> bytes = HexDecode(hex.View(), 64);
    if (!bytes) return std::nullopt;
    std::vector<int> stops;
    // The cast to uint8_t keeps stops above 127 positive where char is signed: "FF" must become
    // 255, not -1.
    for (int k = 0; k < bytes->Length(); ++k) stops.push_back(static_cast<uint8_t>(bytes->Data()[k]));
    return stops;
}

// The list's rows: filling, removing, ordering and reading them.
std::optional<OServerReply> FillList(OServerCall& call, ListBox& list) {
    // The first of four groups that ListBoxMethod tries. As in the bitmap methods, an empty
    // optional means "not in this group", while a refusal is a real reply and ends the search.
    const auto& i = call.params.ints;
    const auto& t = call.params.texts;
    switch (MethodOf(call)) {
        case M::ListBoxInit:
            if (const char* refusal = Place(list, WindowParam(call, 0), i[0], i[1], i[2], i[3]))
                return Refused(refusal);
            list.Init(WindowParam(call, 0), i[0], i[1], i[2], i[3], t[0].CStr(), i[4]);
            remote::HoldRefresh();
            return OServerReply::Done();
        // The short form of adding: the number and the last argument are fixed at 0.
        // ListBoxAddComplete takes both from the client.
        case M::ListBoxAdd:
            list.Add(t[0].CStr(), 0, i[0], 0);
            break;
        case M::ListBoxAddComplete:
            list.Add(t[0].CStr(), call.params.doubles[0], i[0], i[1]);
            break;
        case M::ListBoxAddInOrder:
            list.AddInOrder(t[0].CStr(), i[0], i[1]);
            break;
        case M::ListBoxAddFrom: {
            Component* source = ComponentParam(call, 0);
            // The kind must be tested before the static_cast below, which checks nothing itself;
            // treating another component as a list box would be undefined behaviour.
            if (source == nullptr || source->Kind() != ComponentKind::ListBox)
                return Refused(kInvalidResource);
            list.AddFrom(static_cast<ListBox&>(*source));
            break;
        }
        case M::ListBoxRemoveIndex:
            list.RemoveIndex(i[0]);
            break;
        case M::ListBoxRemove:
            list.Remove(i[0]);
            break;
        case M::ListBoxOrder:
            list.Order();
            break;
        case M::ListBoxOrderCodes: {
            // Every code base + index x mult must be a code.
            const long long last = i[1] + static_cast<long long>(std::max(list.Count() - 1, 0)) * i[0];
            // The codes run evenly from the base, which is an int already, so only the last one
            // can leave the range. With 3 rows, a step of 10 and base 100 it is 100 + 2 x 10 =
            // 120. An empty list counts as index 0, and the sum is made in 64 bits so that it can
            // be compared at all.
            if (last < INT32_MIN || last > INT32_MAX) return Refused(kOutOfRange);
            list.AssignCodes(i[0], i[1]);
            break;
        }
        case M::ListBoxClear:
            list.Clear();
            // Clearing is often followed by a run of adds; with the refresh held, the list is not
            // drawn empty in between.
            remote::HoldRefresh();
            break;
        case M::ListBoxIndexFromCode:
            return OServerReply::Int(list.IndexFromCode(i[0]));
        case M::ListBoxSize:
            return OServerReply::Int(list.Count());
        case M::ListBoxGetTextFromIndex: {
            // A null text is answered as an empty one, so from this reply a client cannot tell the
            // two apart.
            const char* text = list.GetTextFromIndex(i[0]);
            return OServerReply::Text(String(text != nullptr ? text : ""));
        }
        case M::ListBoxCodeFromIndex:
            return OServerReply::Int(list.CodeFromIndex(i[0]));
        default:
            return std::nullopt;
    }
    return OServerReply::Done();
}

// The selection and the scroll position.
std::optional<OServerReply> SelectInList(OServerCall& call, ListBox& list) {
    // Handles the selection and scrolling. Methods that select by index or by name answer with the
    // index selected afterwards, read back from the list, so the client sees what the list really
    // did.
    const auto& i = call.params.ints;
    const auto& t = call.params.texts;
    switch (MethodOf(call)) {
        case M::ListBoxSelectedCode:
            return OServerReply::Int(list.SelectedCode());
        case M::ListBoxSelectedIndex:
            return OServerReply::Int(list.SelectedIndex());
        case M::ListBoxGetScrPos:
            return OServerReply::Int(list.GetScrPos());
        // The step is widened to long long before std::abs, because the absolute value of the
        // smallest int does not fit in an int. Steps of up to 16777216 either way are passed on.
        case M::ListBoxMoveRel:
            // A step beyond the list moves as far as the list goes; the sum must not overflow.
            if (std::abs(static_cast<long long>(i[0])) > 1 << 24) return Refused(kOutOfRange);
            list.MoveRel(i[0]);
            break;
        // The result of SetSelected is dropped on purpose and the reply is a plain Done. A client
        // that needs the outcome has to ask for the selected index or code.
        case M::ListBoxSetSelected:
            (void)list.SetSelected(i[0]);
            break;
        case M::ListBoxSetSelectedIndex:
            list.SetSelectedIndex(i[0]);
            return OServerReply::Int(list.SelectedIndex());
        case M::ListBoxSetSelectedName:
            list.SetSelectedName(t[0].CStr());
            return OServerReply::Int(list.SelectedIndex());
        case M::ListBoxSelectLast:
            list.SelectLast();
            break;
        case M::ListBoxSelectFirst:
            list.SelectFirst();
            break;
        case M::ListBoxSetTextSelected:
            list.SetTextSelected(t[0].CStr());
            break;
        case M::ListBoxGetTextSelected: {
            // Null is turned into an empty text here as well, as in ListBoxGetTextFromIndex.
            const char* text = list.GetTextSelected();
            return OServerReply::Text(String(text != nullptr ? text : ""));
        }
        case M::ListBoxSetScrPos:
            list.SetScrPos(i[0]);
            break;
        case M::ListBoxSetSelectedData:
            // The text is cut to its first 95 bytes; shorter text passes whole. The cut view has
            // no terminator of its own, so it is put into a temporary String, which lives until
            // SetSelectedData returns.
            list.SetSelectedData(String(t[0].View().substr(0, 95)).CStr(), i[0], i[1]);
            break;
        default:
            return std::nullopt;
    }
    return OServerReply::Done();
}

// The marks of a check list and its button.
std::optional<OServerReply> MarkList(OServerCall& call, ListBox& list) {
    // Handles the marks. States arrive as integers, where any nonzero value sets the mark, and a
    // single mark is reported back as 1 or 0.
    const auto& i = call.params.ints;
    switch (MethodOf(call)) {
        case M::ListBoxSetAllMarks:
            list.SetAllMarks(i[0] != 0);
            break;
        case M::ListBoxSetMarkByCode:
            list.SetMarkByCode(i[0], i[1] != 0);
            break;
        case M::ListBoxGetMarkByCode:
            return OServerReply::Int(list.GetMarkByCode(i[0]) ? 1 : 0);
        case M::ListBoxCountMarks:
            return OServerReply::Int(list.CountMarks());
        case M::ListBoxSetButton:
            list.SetButton();
            break;
        case M::ListBoxButtonPressed:
            list.ButtonPressed();
            break;
        case M::ListBoxToggleCheck:
            return OServerReply::Int(list.ToggleCheck());
        case M::ListBoxMakeCheckList: {
            Component* button = ComponentParam(call, 0);
            // The component is checked to be a button before the cast, and the list is not touched
            // when it is something else.
            if (button == nullptr || button->Kind() != ComponentKind::Button)
                return Refused(kInvalidResource);
            list.MakeCheckList(static_cast<Button*>(button));
            break;
        }
        default:
            return std::nullopt;
    }
    return OServerReply::Done();
}

// The kind of list and how it looks.
std::optional<OServerReply> ShapeList(OServerCall& call, ListBox& list) {
    // Handles the type and look of the list. A method that this last group does not take either
    // goes on to BaseMethod.
    const auto& i = call.params.ints;
    const auto& t = call.params.texts;
    switch (MethodOf(call)) {
        case M::ListBoxGetType:
            return OServerReply::Int(list.GetType());
        // This method and ListBoxMakeTreeList are shorthand for SetType with a fixed type. All
        // three set the same property, so the last call wins.
        case M::ListBoxMakeTableList:
            list.SetType(kListPrices);
            break;
        case M::ListBoxMakeTreeList:
            list.SetType(kListTree);
            break;
        case M::ListBoxSetType:
            list.SetType(i[0]);
            break;
        case M::ListBoxSetStyle:
            list.SetStyle(i[0], i[1]);
            break;
        case M::ListBoxSetBackColor:
            list.SetBackColor(i[0]);
            break;
        case M::ListBoxGetBackColor:
            return OServerReply::Int(list.GetBackColor());
        case M::ListBoxSetShowSelection:
            list.SetShowSelection(i[0]);
            break;
        case M::ListBoxSetCodeOnNoChange:
            list.SetCodeOnNoChange(i[0]);
            break;
        case M::ListBoxSetTabs: {
            // With the text "0A1420", which holds three stops, a count of 2 uses 10 and 20, and a
            // count of 4 is refused because the list would read past the end of the vector.
            std::optional<std::vector<int>> stops = TabStops(t[0]);
            // The count may not name more stops than the text holds.
            if (!stops || i[0] < 0 || i[0] > static_cast<int>(stops->size())) return Refused(kOutOfRange);
            // The pointer leads into a local vector that ends with this block.
            list.SetTabs(i[0], stops->data());
            break;
        }
        default:
            return std::nullopt;
    }
    return OServerReply::Done();
}

// A list box's methods, by subject; what none of them takes is a method of every component.
OServerReply ListBoxMethod(OServerCall& call, ListBox& list) {
    // No method is handled in two groups, so their order decides only how soon a match is found. A
    // new list method needs a case in one of them, otherwise it falls through to BaseMethod and is
    // refused there.
    for (const auto step : {FillList, SelectInList, MarkList, ShapeList})
        if (std::optional<OServerReply> reply = step(call, list)) return std::move(*reply);
    return BaseMethod(call, list);
}

OServerReply EditMethod(OServerCall& call, Edit& edit) {
    const auto& i = call.params.ints;
    const auto& t = call.params.texts;
    switch (MethodOf(call)) {
        case M::EditInit:
            // An edit field gives only a width, so the height is passed as 0.
            if (const char* refusal = Place(edit, WindowParam(call, 0), i[0], i[1], i[2], 0))
                return Refused(refusal);
            edit.Init(WindowParam(call, 0), i[0], i[1], i[2], t[0].CStr(), i[3], i[4] != 0, i[5], t[1].CStr(),
                      i[6], i[7], i[8] != 0, i[9]);
            remote::HoldRefresh();
            return OServerReply::Done();
        case M::EditSetText:
            // A money field keeps its content as a number, so the text is parsed instead of
            // stored. strtod reads as far as the text makes a number: "12abc" gives 12, and text
            // without a leading number gives 0.
            if (edit.type == static_cast<int>(EditType::Money))
                edit.SetDouble(std::strtod(t[0].CStr(), nullptr));
            else
                edit.SetText(t[0].CStr());
            break;
        case M::EditGetText:
            // The counterpart of EditSetText: the number itself is returned with six decimals,
            // whatever precision the field shows, so 12.5 comes back as "12.500000". snprintf
            // keeps within the buffer and cuts anything longer than 63 characters.
            if (edit.type == static_cast<int>(EditType::Money)) {
                char text[64];
                std::snprintf(text, sizeof text, "%.6f", edit.value);
                return OServerReply::Text(String(text));
            }
            return OServerReply::Text(edit.GetText());
        case M::EditSetBig:
            edit.SetBig();
            break;
        case M::EditSetPrecision:
            // Both ends count, so 0 and 15 decimals are accepted, and anything else leaves the
            // precision unchanged.
            if (i[0] < 0 || i[0] > 15) return Refused(kOutOfRange);
            edit.SetPrecision(i[0]);
            break;
        case M::EditSetEdit:
            edit.SetEdit(i[0] != 0);
            break;
        case M::EditCanEdit:
            return OServerReply::Int(edit.CanEdit() ? 1 : 0);
        case M::EditSetSideText:
            // Only the width is a real value here; zeros fill the other places of the shared test.
            if (!PlaceFits(0, 0, i[0], 0)) return Refused(kOutOfRange);
            edit.SetSideText(i[0]);
            break;
        case M::EditSetType:
            edit.SetType(i[0]);
            break;
        default:
            return BaseMethod(call, edit);
    }
    return OServerReply::Done();
}

OServerReply BarMethod(OServerCall& call, Bar& bar) {
    const auto& i = call.params.ints;
    switch (MethodOf(call)) {
        case M::BarInit:
            // Only position and width are tested. The fourth integer is not a height but one of
            // the bar's own settings, so 0 stands in for the height.
            if (const char* refusal = Place(bar, WindowParam(call, 0), i[0], i[1], i[2], 0))
                return Refused(refusal);
            bar.Init(WindowParam(call, 0), i[0], i[1], i[2], i[3], call.params.texts[0].CStr(), i[4], i[5]);
            remote::HoldRefresh();
            return OServerReply::Done();
        case M::BarSetValue:
            // The value goes to the bar as it came, and BarGetValue answers with what the bar then
            // holds.
            bar.SetValue(i[0]);
            break;
        case M::BarGetValue:
            return OServerReply::Int(bar.GetValue());
        default:
            return BaseMethod(call, bar);
    }
    return OServerReply::Done();
}

OServerReply CheckBoxMethod(OServerCall& call, CheckBox& box) {
    const auto& i = call.params.ints;
    switch (MethodOf(call)) {
        case M::CheckBoxInit:
            // The place has no height here either; the integers after the width go to Init as the
            // box's own settings.
            if (const char* refusal = Place(box, WindowParam(call, 0), i[0], i[1], i[2], 0))
                return Refused(refusal);
            box.Init(WindowParam(call, 0), i[0], i[1], i[2], call.params.texts[0].CStr(), i[3], i[4]);
            remote::HoldRefresh();
            return OServerReply::Done();
        case M::CheckBoxSetState:
            // The state is passed on as a number and not reduced to true or false, unlike the
            // flags of most other methods.
            box.SetState(i[0]);
            break;
        case M::CheckBoxGetState:
            return OServerReply::Int(box.GetState());
        case M::CheckBoxSetColor:
            box.SetColor(i[0]);
            break;
        case M::CheckBoxGetColor:
            return OServerReply::Int(box.GetColor());
        default:
            return BaseMethod(call, box);
    }
    return OServerReply::Done();
}

OServerReply ColorBoxMethod(OServerCall& call, ColorBox& box) {
    const auto& i = call.params.ints;
    switch (MethodOf(call)) {
        case M::ColorBoxInit:
            if (const char* refusal = Place(box, WindowParam(call, 0), i[0], i[1], 0, i[4]))
                return Refused(refusal);
            box.Init(WindowParam(call, 0), i[0], i[1], i[2], i[3], i[4], i[5]);
            // This Init does not hold the refresh, and neither do those of the bevel and the grid.
            return OServerReply::Done();
        case M::ColorBoxSetColor:
            box.SetColor(i[0]);
            break;
        case M::ColorBoxGetColor:
            return OServerReply::Int(box.GetColor());
        default:
            return BaseMethod(call, box);
    }
    return OServerReply::Done();
}

OServerReply BevelMethod(OServerCall& call, Bevel& bevel) {
    const auto& i = call.params.ints;
    // Init is the only method a bevel has of its own, so a single test replaces the switch;
    // everything else belongs to the base class.
    if (MethodOf(call) == M::BevelInit) {
        if (const char* refusal = Place(bevel, WindowParam(call, 0), i[0], i[1], i[2], i[3]))
            return Refused(refusal);
        bevel.Init(WindowParam(call, 0), i[0], i[1], i[2], i[3], i[4], i[5]);
        return OServerReply::Done();
    }
    return BaseMethod(call, bevel);
}

OServerReply MemoMethod(OServerCall& call, Memo& memo) {
    const auto& i = call.params.ints;
    switch (MethodOf(call)) {
        case M::MemoInit:
            // A memo has a full place, so all four values are tested as the client gave them.
            if (const char* refusal = Place(memo, WindowParam(call, 0), i[0], i[1], i[2], i[3]))
                return Refused(refusal);
            memo.Init(WindowParam(call, 0), i[0], i[1], i[2], i[3], call.params.texts[0].CStr(), i[4]);
            remote::HoldRefresh();
            return OServerReply::Done();
        case M::MemoSetText:
            memo.SetText(call.params.texts[0].CStr());
            break;
        case M::MemoGetText:
            // The text is wrapped in a String for the reply, as the captions are.
            return OServerReply::Text(String(memo.GetText()));
        case M::MemoSetReadOnly:
            memo.SetReadOnly(i[0] != 0);
            break;
        case M::MemoIsReadOnly:
            return OServerReply::Int(memo.IsReadOnly() ? 1 : 0);
        case M::MemoSetDefaults:
            memo.SetDefaults(i[0], i[1]);
            break;
        case M::MemoClear:
            memo.Clear();
            break;
        default:
            return BaseMethod(call, memo);
    }
    return OServerReply::Done();
}

// The size of a grid a client may ask for: enough for any screen, bounded in memory.
constexpr int kMaxGridSide = 10000;
// This limit is needed besides the one on each side, since two sides of 10000 would make 100000000
// cells. A grid of 1000 x 1000 is just allowed; 10000 x 101 is not, although each side is.
constexpr long long kMaxGridCells = 1000000;
// The upper bound for a row height or column width, itself allowed.
constexpr double kMaxGridCellSize = 1000;

// Handles the grid's own methods. Those that can make the grid larger are measured against the
// limits above before the grid is touched; cursor and selection calls are passed straight on.
OServerReply GridMethod(OServerCall& call, Grid& grid) {
    const auto& i = call.params.ints;
    switch (MethodOf(call)) {
        case M::GridInit:
            if (const char* refusal = Place(grid, WindowParam(call, 0), i[0], i[1], i[2], i[3]))
                return Refused(refusal);
            grid.Init(WindowParam(call, 0), i[0], i[1], i[2], i[3], call.params.texts[0].CStr(), i[4]);
            return OServerReply::Done();
        case M::GridGetCell: {
            // The reply is written as XML into call.result, and the Done only closes the call.
            // When there is no such cell, nothing is added to the result and the answer is still
            // Done.
            const GridCell* cell = grid.GetCell(i[0], i[1]);
            if (cell != nullptr) {
                // The text is converted to UTF-8 in a copy, because converting it in place would
                // change the cell in the grid itself.
                GridCell copy = *cell;
                copy.text = ToUtf8(copy.text.View());
                copy.ToXml(call.result);
            }
            return OServerReply::Done();
        }
        case M::GridSetCell: {
            GridCell cell;
            // The reverse of GridGetCell: the cell is built from the client's XML and its text
            // converted from UTF-8 to the program's code page. That conversion is made only when
            // the node has a "data" child, so a text that did not come from the client is not
            // converted.
            cell.FromXml(*call.params.nodes[0]);
            if (call.params.nodes[0]->Find("data") != nullptr) cell.text = Utf8ToProgram(cell.text.View());
            grid.SetCell(i[0], i[1], &cell);
            return OServerReply::Done();
        }
        case M::GridClearRange: {
            // Cells outside the table are left as they are, so only the part inside is walked.
            const long long row = std::max(i[0], 0), col = std::max(i[1], 0);
            // The third integer counts columns and the fourth rows, the reverse of the order in
            // which the start is given. The ends are added in 64 bits because a start and a count
            // from the client may not fit in an int together, and are then cut to the size of the
            // grid.
            const long long end_col =
                std::min<long long>(static_cast<long long>(i[1]) + i[2], grid.GetColCount());
            const long long end_row =
                std::min<long long>(static_cast<long long>(i[0]) + i[3], grid.GetRowCount());
            // In a 10 x 10 grid, start row -2, start column 3, 4 columns and 5 rows give rows 0 to
            // 2 and columns 3 to 6, so ClearRange gets (0, 3, 4, 3). An area wholly outside, or
            // one with a count of zero or less, clears nothing and is still answered with Done.
            // The casts lose nothing, as the values now lie within the grid.
            if (end_col > col && end_row > row)
                grid.ClearRange(static_cast<int>(row), static_cast<int>(col), static_cast<int>(end_col - col),
                                static_cast<int>(end_row - row));
            return OServerReply::Done();
        }
        case M::GridInsertCol:
            // The size after the insertion is what counts. With 1000 rows, the thousandth column
            // brings the grid to exactly 1000000 cells and passes; the next would make 1001000 and
            // is refused. A grid without rows counts as having one, so its columns are limited
            // too.
            if (static_cast<long long>(grid.GetColCount() + 1) * std::max(grid.GetRowCount(), 1) >
                kMaxGridCells)
                return Refused(kOutOfRange);
            grid.InsertCol(i[0]);
            break;
        case M::GridDeleteCol:
            grid.DeleteCol(i[0]);
            break;
        case M::GridInsertRow:
            // The same test with rows and columns exchanged.
            if (static_cast<long long>(grid.GetRowCount() + 1) * std::max(grid.GetColCount(), 1) >
                kMaxGridCells)
                return Refused(kOutOfRange);
            grid.InsertRow(i[0]);
            break;
        case M::GridDeleteRow:
            grid.DeleteRow(i[0]);
            break;
        case M::GridSetSize:
            // Negative sizes count as 0 in the product; otherwise two of them would multiply to a
            // positive number of cells. The product is made in 64 bits.
            if (i[0] > kMaxGridSide || i[1] > kMaxGridSide ||
                static_cast<long long>(std::max(i[0], 0)) * std::max(i[1], 0) > kMaxGridCells)
                return Refused(kOutOfRange);
            grid.SetSize(i[0], i[1]);
            break;
        case M::GridSetFixedRows:
            // Only the upper limit is tested here, and likewise for the fixed columns.
            if (i[0] > kMaxGridSide) return Refused(kOutOfRange);
            grid.SetFixedRows(i[0]);
            break;
        case M::GridSetFixedCols:
            if (i[0] > kMaxGridSide) return Refused(kOutOfRange);
            grid.SetFixedCols(i[0]);
            break;
        case M::GridSetRowHeight:
        case M::GridSetColWidth: {
            const double size = call.params.doubles[0];
            // Written as a negation so that a NaN is refused as well: every comparison with NaN is
            // false, so size < 0 || size > kMaxGridCellSize would let it through.
            if (!(size >= 0 && size <= kMaxGridCellSize)) return Refused(kOutOfRange);
            // Both methods share the range test, and only here does the method decide whether the
            // size goes to a row or a column.
            if (MethodOf(call) == M::GridSetRowHeight)
                grid.SetRowHeight(i[0], size);
            else
                grid.SetColWidth(i[0], size);
            break;
        }
        case M::GridGetCursorRow:
            return OServerReply::Int(grid.GetCursorRow());
        case M::GridGetCursorCol:
            return OServerReply::Int(grid.GetCursorCol());
        case M::GridSetSBVisible:
            grid.SetSBVisible(i[0] != 0, i[1] != 0);
            break;
        case M::GridGetRowCount:
            return OServerReply::Int(grid.GetRowCount());
        case M::GridGetColCount:
            return OServerReply::Int(grid.GetColCount());
        case M::GridSetCursorRowAndCol:
            grid.SetCursorRowAndCol(i[0], i[1]);
            break;
        case M::GridSetCursorRow:
            grid.SetCursorRow(i[0]);
            break;
        case M::GridSetCursorCol:
            grid.SetCursorCol(i[0]);
            break;
        case M::GridSetSelectCell:
            // Here and in the two cases below, any nonzero integer switches the option on.
            grid.SetSelectCell(i[0] != 0);
            break;
        case M::GridSetSelectRow:
            grid.SetSelectRow(i[0] != 0);
            break;
        case M::GridSetSelectBeforeEdit:
            grid.SetSelectBeforeEdit(i[0] != 0);
            break;
        default:
            return BaseMethod(call, grid);
    }
    return OServerReply::Done();
}

// Works on two objects: the box, which is the component in the window, and the body, which holds
// the bitmap and the mask mode. They are separate, so a change in the body has to be followed by
// an Invalidate of the box.
OServerReply PaintBoxMethod(OServerCall& call, PaintBox& box, PaintBoxBody& state) {
    const auto& i = call.params.ints;
    switch (MethodOf(call)) {
        case M::PaintBoxInit: {
            Bitmap* bitmap = BitmapParam(call, 1);
            // The bitmap is tested before Place is called, because Place detaches the box. In the
            // other order a wrong bitmap would be refused only after the box had lost its old
            // window.
            if (bitmap == nullptr) return Refused(kInvalidResource);
            if (const char* refusal = Place(box, WindowParam(call, 0), i[0], i[1], i[2], i[3]))
                return Refused(refusal);
            // The body gets its bitmap before Init hands the box its paint hook, so the picture is
            // in place by the time the box can be painted.
            state.bitmap = bitmap;
            box.Init(WindowParam(call, 0), i[0], i[1], i[2], i[3], OServerPaintBoxHook, nullptr, nullptr,
                     nullptr);
            remote::HoldRefresh();
            return OServerReply::Done();
        }
        case M::PaintBoxSetBitmap: {
            // The bitmap is the only object parameter here, so it has index 0, not 1 as in
            // PaintBoxInit.
            Bitmap* bitmap = BitmapParam(call, 0);
            if (bitmap == nullptr) return Refused(kInvalidResource);
            state.bitmap = bitmap;
            box.Invalidate();
            break;
        }
        case M::PaintBoxReleaseBitmap:
            // Only the pointer is dropped; the bitmap itself is untouched and can still be used or
            // shown elsewhere.
            state.bitmap = nullptr;
            box.Invalidate();
            break;
        case M::PaintBoxMaskMode:
            // The mode changes how the same bitmap is shown, so the box is redrawn even though the
            // picture is the same.
            state.mask_mode = i[0] != 0;
            box.Invalidate();
            break;
        default:
            return BaseMethod(call, box);
    }
    return OServerReply::Done();
}

// Names the methods that may run on a component without a window. The Init of a new component kind
// must be added here; otherwise RunComponentMethod answers kNotPlaced to the very call that would
// give the component its window.
bool IsInit(RemoteMethod method) {
    switch (method) {
        case M::ButtonInit:
        case M::LabelInit:
        case M::ListBoxInit:
        case M::EditInit:
        case M::BarInit:
        case M::CheckBoxInit:
        case M::ColorBoxInit:
        case M::BevelInit:
        case M::MemoInit:
        case M::GridInit:
        case M::PaintBoxInit:
            return true;
        default:
            return false;
    }
}

}  // namespace

OServerReply RunComponentMethod(OServerCall& call) {
    Component* component = ComponentOf(*call.object);
    // The target is tested first, since everything below uses the component without a further
    // test.
    if (component == nullptr) return Refused(kInvalidResource);
    // A component works only in a window: before its Init, and once its window is gone, it has
    // none.
    if (!IsInit(MethodOf(call)) && component->window == nullptr) return Refused(kNotPlaced);
    // The kind decides which cast is made, and static_cast checks nothing, so each case must name
    // the class that belongs to its kind.
    switch (component->Kind()) {
        case ComponentKind::Button:
            return ButtonMethod(call, static_cast<Button&>(*component));
        case ComponentKind::Label:
            return LabelMethod(call, static_cast<Label&>(*component));
        case ComponentKind::ListBox:
            return ListBoxMethod(call, static_cast<ListBox&>(*component));
        case ComponentKind::Edit:
            return EditMethod(call, static_cast<Edit&>(*component));
        case ComponentKind::Bar:
            return BarMethod(call, static_cast<Bar&>(*component));
        case ComponentKind::CheckBox:
            return CheckBoxMethod(call, static_cast<CheckBox&>(*component));
        case ComponentKind::ColorBox:
            return ColorBoxMethod(call, static_cast<ColorBox&>(*component));
        case ComponentKind::Bevel:
            return BevelMethod(call, static_cast<Bevel&>(*component));
        case ComponentKind::Memo:
            return MemoMethod(call, static_cast<Memo&>(*component));
        case ComponentKind::Grid:
            return GridMethod(call, static_cast<Grid&>(*component));
        case ComponentKind::PaintBox:
            // The paint box also needs its body, taken from the same remote object. The result of
            // As is used without a test, so a component of this kind must always live in a
            // PaintBoxBody.
            return PaintBoxMethod(call, static_cast<PaintBox&>(*component), *call.object->As<PaintBoxBody>());
        default:
            // A kind without methods of its own still answers those of the base class.
            return BaseMethod(call, *component);
    }
}
