// The method table of the remote classes, row by row in the order clients see in QueryInterface:
// name, parameter letters, result letter, method id, parameter names, and for each object parameter
// the class it must be.
#include "api/oserver/classes/remote_classes.h"

#include "api/oserver/bitmap_class.h"
#include "api/oserver/classes/class_methods.h"
#include "api/oserver/classes/remote_events.h"
#include "api/oserver/classes/remote_objects.h"
#include "api/oserver/oserver_methods.h"

namespace {

constexpr OServerMethod kGrobMethods[] = {
    {kOServerGrob, "SetEnableState", "I", 'V', 4097, "state", RunComponentMethod},
    {kOServerGrob, "IsEnabled", "", 'I', 4098, "", RunComponentMethod},
    {kOServerGrob, "SetVisibleState", "I", 'V', 4099, "state", RunComponentMethod},
    {kOServerGrob, "IsVisible", "", 'I', 4100, "", RunComponentMethod},
    {kOServerGrob, "SetDimensions", "IIII", 'V', 4101, "left, top, width, height", RunComponentMethod},
    {kOServerGrob, "Invalidate", "", 'V', 4102, "", RunComponentMethod},
    {kOServerGrob, "SetCode", "I", 'V', 4103, "code", RunComponentMethod},
    {kOServerGrob, "GetCode", "", 'I', 4104, "", RunComponentMethod},
    {kOServerGrob, "GetCaption", "", 'S', 4105, "", RunComponentMethod},
    {kOServerGrob, "SetCaption", "S", 'V', 4106, "caption", RunComponentMethod},
    {kOServerGrob, "SetLayer", "I", 'V', 4107, "layer", RunComponentMethod},
    {kOServerGrob, "GetLayer", "", 'I', 4108, "", RunComponentMethod},
    {kOServerGrob, "Click", "III", 'I', 4109, "x, y, key", RunComponentMethod},
};
constexpr OServerMethod kButtonMethods[] = {
    {kOServerButton, "Init", "RIIIISIII", 'V', 4609,
     "window, left, top, width, height, caption, code, color, hotkey", RunComponentMethod, "OWindow"},
    {kOServerButton, "GetState", "", 'I', 4610, "", RunComponentMethod},
    {kOServerButton, "SetState", "I", 'V', 4611, "state", RunComponentMethod},
    {kOServerButton, "SetType", "I", 'V', 4613, "type", RunComponentMethod},
    {kOServerButton, "SetColor", "I", 'V', 4614, "color", RunComponentMethod},
    {kOServerButton, "GetColor", "", 'I', 4615, "", RunComponentMethod},
    {kOServerButton, "SetTextSize", "I", 'V', 4616, "size", RunComponentMethod},
    {kOServerButton, "SetBitmap", "R", 'V', 4617, "bitmap", RunComponentMethod, "OBitmap"},
    {kOServerButton, "SetTransparent", "I", 'V', 4624, "value", RunComponentMethod},
};
constexpr OServerMethod kLabelMethods[] = {
    {kOServerLabel, "Init", "RIISIIII", 'V', 5121, "window, left, top, txt, size, color, direction, cwidth",
     RunComponentMethod, "OWindow"},
    {kOServerLabel, "SetCaption", "S", 'V', 5122, "caption", RunComponentMethod},
    {kOServerLabel, "GetCaption", "", 'S', 5123, "", RunComponentMethod},
    {kOServerLabel, "SetBoundBox", "III", 'V', 5124, "width, height, align", RunComponentMethod},
};
constexpr OServerMethod kListBoxMethods[] = {
    {kOServerListBox, "Init", "RIIIISI", 'V', 5377, "window, left, top, width, height, caption, hotkey",
     RunComponentMethod, "OWindow"},
    {kOServerListBox, "Add", "SI", 'V', 5378, "text, code", RunComponentMethod},
    {kOServerListBox, "AddComplete", "SDII", 'V', 5472, "text, price, code, color", RunComponentMethod},
    {kOServerListBox, "AddInOrder", "SII", 'V', 5379, "text, code, color", RunComponentMethod},
    {kOServerListBox, "AddFrom", "R", 'V', 5380, "source_list", RunComponentMethod, "OListBox"},
    {kOServerListBox, "RemoveIndex", "I", 'V', 5381, "index", RunComponentMethod},
    {kOServerListBox, "Remove", "I", 'V', 5382, "code", RunComponentMethod},
    {kOServerListBox, "Order", "", 'V', 5383, "", RunComponentMethod},
    {kOServerListBox, "Sort", "", 'V', 5383, "", RunComponentMethod},
    {kOServerListBox, "OrderCodes", "II", 'V', 5384, "mult, base", RunComponentMethod},
    {kOServerListBox, "AssignCodes", "II", 'V', 5384, "mult, base", RunComponentMethod},
    {kOServerListBox, "Clear", "", 'V', 5385, "", RunComponentMethod},
    {kOServerListBox, "SelectedCode", "", 'I', 5386, "", RunComponentMethod},
    {kOServerListBox, "SelectedIndex", "", 'I', 5387, "", RunComponentMethod},
    {kOServerListBox, "IndexFromCode", "I", 'I', 5388, "code", RunComponentMethod},
    {kOServerListBox, "GetScrPos", "", 'I', 5389, "", RunComponentMethod},
    {kOServerListBox, "MoveRel", "I", 'V', 5390, "step", RunComponentMethod},
    {kOServerListBox, "Size", "", 'I', 5391, "", RunComponentMethod},
    {kOServerListBox, "GetType", "", 'I', 5392, "", RunComponentMethod},
    {kOServerListBox, "SetSelected", "I", 'V', 5393, "code", RunComponentMethod},
    {kOServerListBox, "SetSelectedIndex", "I", 'I', 5394, "index", RunComponentMethod},
    {kOServerListBox, "SetSelectedName", "S", 'I', 5395, "name", RunComponentMethod},
    {kOServerListBox, "SelectLast", "", 'V', 5396, "", RunComponentMethod},
    {kOServerListBox, "SelectFirst", "", 'V', 5397, "", RunComponentMethod},
    {kOServerListBox, "SetAllMarks", "I", 'V', 5398, "state", RunComponentMethod},
    {kOServerListBox, "SetMarkByCode", "II", 'V', 5399, "code, state", RunComponentMethod},
    {kOServerListBox, "GetMarkByCode", "I", 'I', 5400, "code", RunComponentMethod},
    {kOServerListBox, "CountMarks", "", 'I', 5401, "", RunComponentMethod},
    {kOServerListBox, "SetButton", "", 'V', 5402, "", RunComponentMethod},
    {kOServerListBox, "ButtonPressed", "", 'V', 5403, "", RunComponentMethod},
    {kOServerListBox, "ToggleCheck", "", 'I', 5404, "", RunComponentMethod},
    {kOServerListBox, "MakeTableList", "", 'V', 5405, "", RunComponentMethod},
    {kOServerListBox, "MakeCheckList", "R", 'V', 5406, "button", RunComponentMethod, "OButton"},
    {kOServerListBox, "MakeTreeList", "", 'V', 5407, "", RunComponentMethod},
    {kOServerListBox, "SetType", "I", 'V', 5408, "type", RunComponentMethod},
    {kOServerListBox, "SetStyle", "II", 'V', 5409, "font, space", RunComponentMethod},
    {kOServerListBox, "SetBackColor", "I", 'V', 5410, "color", RunComponentMethod},
    {kOServerListBox, "GetBackColor", "", 'I', 5411, "", RunComponentMethod},
    {kOServerListBox, "SetShowSelection", "I", 'V', 5412, "state", RunComponentMethod},
    {kOServerListBox, "SetCodeOnNoChange", "I", 'V', 5413, "state", RunComponentMethod},
    {kOServerListBox, "SetTextSelected", "S", 'V', 5414, "new_text", RunComponentMethod},
    {kOServerListBox, "GetTextSelected", "", 'S', 5415, "", RunComponentMethod},
    {kOServerListBox, "GetTextFromIndex", "I", 'S', 5416, "index", RunComponentMethod},
    {kOServerListBox, "SetTabs", "IS", 'V', 5417, "count, tabs", RunComponentMethod},
    {kOServerListBox, "CodeFromIndex", "I", 'I', 5418, "index", RunComponentMethod},
    {kOServerListBox, "SetScrPos", "I", 'V', 5419, "pos", RunComponentMethod},
    {kOServerListBox, "SetSelectedData", "ISI", 'V', 5420, "code, text, color", RunComponentMethod},
};
constexpr OServerMethod kEditMethods[] = {
    {kOServerEdit, "Init", "RIIISIIISIIII", 'V', 4865,
     "window, left, top, width, text, type, edit, code, caption, hotkey, max_chars, password, side_size",
     RunComponentMethod, "OWindow"},
    {kOServerEdit, "SetText", "S", 'V', 4866, "text", RunComponentMethod},
    {kOServerEdit, "GetText", "", 'S', 4867, "", RunComponentMethod},
    {kOServerEdit, "SetBig", "", 'V', 4868, "", RunComponentMethod},
    {kOServerEdit, "SetPrecision", "I", 'V', 4869, "digits", RunComponentMethod},
    {kOServerEdit, "SetEdit", "I", 'V', 4870, "state", RunComponentMethod},
    {kOServerEdit, "CanEdit", "", 'I', 4871, "", RunComponentMethod},
    {kOServerEdit, "SetSideText", "I", 'V', 4872, "size", RunComponentMethod},
    {kOServerEdit, "SetType", "I", 'V', 4873, "type", RunComponentMethod},
};
constexpr OServerMethod kBarMethods[] = {
    {kOServerBar, "Init", "RIIIISII", 'V', 5633, "window, left, top, width, color, caption, max_value, code",
     RunComponentMethod, "OWindow"},
    {kOServerBar, "SetValue", "I", 'V', 5634, "value", RunComponentMethod},
    {kOServerBar, "GetValue", "", 'I', 5635, "", RunComponentMethod},
};
constexpr OServerMethod kCheckBoxMethods[] = {
    {kOServerCheckBox, "Init", "RIIISII", 'V', 5889, "window, left, top, width, caption, code, hotkey",
     RunComponentMethod, "OWindow"},
    {kOServerCheckBox, "SetState", "I", 'V', 5890, "state", RunComponentMethod},
    {kOServerCheckBox, "GetState", "", 'I', 5891, "", RunComponentMethod},
    {kOServerCheckBox, "SetColor", "I", 'V', 5892, "color", RunComponentMethod},
    {kOServerCheckBox, "GetColor", "", 'I', 5893, "", RunComponentMethod},
};
constexpr OServerMethod kColorBoxMethods[] = {
    {kOServerColorBox, "Init", "RIIIIII", 'V', 6145, "window, left, top, color, code, height, editable",
     RunComponentMethod, "OWindow"},
    {kOServerColorBox, "SetColor", "I", 'V', 6146, "color", RunComponentMethod},
    {kOServerColorBox, "GetColor", "", 'I', 6147, "", RunComponentMethod},
};
constexpr OServerMethod kBevelMethods[] = {
    {kOServerBevel, "Init", "RIIIIII", 'V', 6401, "window, left, top, width, height, down, depth",
     RunComponentMethod, "OWindow"},
};
constexpr OServerMethod kMemoMethods[] = {
    {kOServerMemo, "Init", "RIIIISI", 'V', 6657, "window, left, top, width, height, caption, code",
     RunComponentMethod, "OWindow"},
    {kOServerMemo, "SetText", "S", 'V', 6658, "text", RunComponentMethod},
    {kOServerMemo, "GetText", "", 'S', 6659, "", RunComponentMethod},
    {kOServerMemo, "SetReadOnly", "I", 'V', 6660, "state", RunComponentMethod},
    {kOServerMemo, "IsReadOnly", "", 'I', 6661, "", RunComponentMethod},
    {kOServerMemo, "SetDefaults", "II", 'V', 6662, "size, color", RunComponentMethod},
    {kOServerMemo, "Clear", "", 'V', 6663, "", RunComponentMethod},
};
constexpr OServerMethod kGridMethods[] = {
    {kOServerGrid, "Init", "RIIIISI", 'V', 7169, "window, left, top, width, height, caption, code",
     RunComponentMethod, "OWindow"},
    {kOServerGrid, "GetCell", "II", 'X', 7170, "row, col", RunComponentMethod},
    {kOServerGrid, "SetCell", "IIX", 'V', 7171, "row, col, data", RunComponentMethod},
    {kOServerGrid, "ClearRange", "IIII", 'V', 7172, "row, col, width, height", RunComponentMethod},
    {kOServerGrid, "InsertCol", "I", 'V', 7173, "pos", RunComponentMethod},
    {kOServerGrid, "DeleteCol", "I", 'V', 7174, "pos", RunComponentMethod},
    {kOServerGrid, "InsertRow", "I", 'V', 7175, "pos", RunComponentMethod},
    {kOServerGrid, "DeleteRow", "I", 'V', 7176, "pos", RunComponentMethod},
    {kOServerGrid, "SetSize", "II", 'V', 7177, "rows, cols", RunComponentMethod},
    {kOServerGrid, "SetFixedRows", "I", 'V', 7178, "rows", RunComponentMethod},
    {kOServerGrid, "SetFixedCols", "I", 'V', 7179, "cols", RunComponentMethod},
    {kOServerGrid, "SetRowHeight", "ID", 'V', 7180, "pos, height", RunComponentMethod},
    {kOServerGrid, "SetColWidth", "ID", 'V', 7181, "pos, width", RunComponentMethod},
    {kOServerGrid, "GetCursorRow", "", 'I', 7182, "", RunComponentMethod},
    {kOServerGrid, "GetCursorCol", "", 'I', 7183, "", RunComponentMethod},
    {kOServerGrid, "SetSBVisible", "II", 'V', 7184, "vert, horiz", RunComponentMethod},
    {kOServerGrid, "GetRowCount", "", 'I', 7185, "", RunComponentMethod},
    {kOServerGrid, "GetColCount", "", 'I', 7186, "", RunComponentMethod},
    {kOServerGrid, "SetCursorRowAndCol", "II", 'V', 7187, "row, col", RunComponentMethod},
    {kOServerGrid, "SetCursorRow", "I", 'V', 7188, "row", RunComponentMethod},
    {kOServerGrid, "SetCursorCol", "I", 'V', 7189, "col", RunComponentMethod},
    {kOServerGrid, "SetSelectCell", "I", 'V', 7190, "select", RunComponentMethod},
    {kOServerGrid, "SetSelectRow", "I", 'V', 7191, "select", RunComponentMethod},
    {kOServerGrid, "SetSelectBeforeEdit", "I", 'V', 7192, "select", RunComponentMethod},
};
constexpr OServerMethod kPaintBoxMethods[] = {
    {kOServerPaintBox, "Init", "RIIIIR", 'V', 6913, "window, left, top, width, height, bitmap",
     RunComponentMethod, "OWindow, OBitmap"},
    {kOServerPaintBox, "SetBitmap", "R", 'V', 6914, "bitmap", RunComponentMethod, "OBitmap"},
    {kOServerPaintBox, "ReleaseBitmap", "", 'V', 6915, "", RunComponentMethod},
    {kOServerPaintBox, "MaskMode", "I", 'V', 6916, "state", RunComponentMethod},
};
constexpr OServerMethod kWindowMethods[] = {
    {kOServerWindow, "Init", "IIIIS", 'V', 7937, "left, top, width, height, caption", RunWindowMethod},
    {kOServerWindow, "Hide", "", 'V', 7938, "", RunWindowMethod},
    {kOServerWindow, "Show", "I", 'V', 7939, "state", RunWindowMethod},
    {kOServerWindow, "IsVisible", "", 'I', 7940, "", RunWindowMethod},
    {kOServerWindow, "DoEvents", "II", 'I', 7941, "reserved1, reserved2", RunWindowMethod},
    {kOServerWindow, "Invalidate", "", 'V', 7942, "", RunWindowMethod},
    {kOServerWindow, "SetSize", "II", 'V', 7943, "width, height", RunWindowMethod},
    {kOServerWindow, "MoveTo", "III", 'V', 7944, "left, top, force", RunWindowMethod},
    {kOServerWindow, "GetWidth", "", 'I', 7945, "", RunWindowMethod},
    {kOServerWindow, "GetHeight", "", 'I', 7946, "", RunWindowMethod},
    {kOServerWindow, "SetFocusTo", "R", 'V', 7947, "grob", RunWindowMethod, "OGrob"},
    {kOServerWindow, "SetBackColor", "I", 'V', 7948, "color", RunWindowMethod},
    {kOServerWindow, "GetBackColor", "", 'I', 7949, "", RunWindowMethod},
    {kOServerWindow, "ComponentCount", "", 'I', 7950, "", RunWindowMethod},
    {kOServerWindow, "GetComponent", "I", 'R', 7951, "index", RunWindowMethod},
    {kOServerWindow, "GetFocusComponent", "", 'R', 7952, "", RunWindowMethod},
    {kOServerWindow, "AddComponent", "R", 'V', 7953, "grob", RunWindowMethod, "OGrob"},
    {kOServerWindow, "RemoveComponent", "R", 'V', 7954, "grob", RunWindowMethod, "OGrob"},
    {kOServerWindow, "SetControlList", "R", 'V', 7955, "list", RunWindowMethod, "OListBox"},
    {kOServerWindow, "SetCaption", "S", 'V', 7956, "caption", RunWindowMethod},
    {kOServerWindow, "GetCaption", "", 'S', 7957, "", RunWindowMethod},
    {kOServerWindow, "SetActiveLayer", "I", 'V', 7958, "layer", RunWindowMethod},
    {kOServerWindow, "GetActiveLayer", "", 'I', 7959, "", RunWindowMethod},
    {kOServerWindow, "SetCreationLayer", "I", 'V', 7960, "layer", RunWindowMethod},
    {kOServerWindow, "SetCardEdit", "RI", 'V', 7961, "edit, card_mask", RunWindowMethod, "*"},
    {kOServerWindow, "PollEvents", "", 'I', 7962, "", RunWindowMethod},
};
constexpr OServerMethod kPrintJobMethods[] = {
    {kOServerPrintJob, "Add", "S", 'V', 10241, "text", RunPrintJobMethod},
    {kOServerPrintJob, "AddCr", "S", 'V', 10242, "text", RunPrintJobMethod},
    {kOServerPrintJob, "AddCenterCr", "S", 'V', 10243, "text", RunPrintJobMethod},
    {kOServerPrintJob, "AddDoubleCenterCr", "S", 'V', 10244, "text", RunPrintJobMethod},
    {kOServerPrintJob, "AddSeq", "I", 'V', 10245, "index", RunPrintJobMethod},
    {kOServerPrintJob, "AddDocLine", "S", 'V', 10246, "text", RunPrintJobMethod},
    {kOServerPrintJob, "AddDoc", "II", 'V', 10247, "doc, head_foot", RunPrintJobMethod},
    {kOServerPrintJob, "AddSepLine", "I", 'V', 10248, "type", RunPrintJobMethod},
    {kOServerPrintJob, "ListStart", "S", 'V', 10249, "text", RunPrintJobMethod},
    {kOServerPrintJob, "ListAdd", "S", 'V', 10250, "text", RunPrintJobMethod},
    {kOServerPrintJob, "ListEnd", "", 'V', 10251, "", RunPrintJobMethod},
    {kOServerPrintJob, "LineCount", "", 'I', 10252, "", RunPrintJobMethod},
    {kOServerPrintJob, "Clear", "", 'V', 10253, "", RunPrintJobMethod},
    {kOServerPrintJob, "Invert", "", 'V', 10254, "", RunPrintJobMethod},
    {kOServerPrintJob, "CopyFrom", "R", 'V', 10255, "printjob", RunPrintJobMethod, "OPrintJob"},
    {kOServerPrintJob, "SendTo", "I", 'V', 10256, "printer", RunPrintJobMethod},
};
constexpr OServerMethod kTableMethods[] = {
    {kOServerTable, "Init", "SX", 'V', 10497, "table_name, structure", RunTableMethod},
    {kOServerTable, "Size", "", 'I', 10498, "", RunTableMethod},
    {kOServerTable, "FetchRecord", "I", 'X', 10499, "index", RunTableMethod},
    {kOServerTable, "DeleteRecord", "X", 'I', 10500, "record", RunTableMethod},
    {kOServerTable, "UpdateRecord", "X", 'I', 10501, "record", RunTableMethod},
    {kOServerTable, "CopyTo", "R", 'V', 10502, "result", RunTableMethod, "OTable"},
    {kOServerTable, "Join", "RIRSS", 'V', 10503, "result, inner, master, field_this, field_master",
     RunTableMethod, "OTable, OTable"},
    {kOServerTable, "Filter", "RSIS", 'V', 10504, "result, field, operation, value", RunTableMethod,
     "OTable"},
    {kOServerTable, "FilterIn", "RSRS", 'V', 10505, "result, field, master, field_master", RunTableMethod,
     "OTable, OTable"},
    {kOServerTable, "FilterNotIn", "RSRS", 'V', 10506, "result, field, master, field_master", RunTableMethod,
     "OTable, OTable"},
    {kOServerTable, "Union", "RR", 'V', 10507, "result, table", RunTableMethod, "OTable, OTable"},
    {kOServerTable, "Select", "RS", 'V', 10508, "result, fields", RunTableMethod, "OTable"},
    {kOServerTable, "Sort", "RSI", 'V', 10509, "result, field, ascending", RunTableMethod, "OTable"},
    {kOServerTable, "First", "RI", 'V', 10510, "result, rec_count", RunTableMethod, "OTable"},
    {kOServerTable, "Group", "RS", 'V', 10511, "result, group_ops", RunTableMethod, "OTable"},
    {kOServerTable, "Unite", "RR", 'V', 10512, "result, table", RunTableMethod, "OTable, OTable"},
    {kOServerTable, "NameFields", "RS", 'V', 10513, "result, names", RunTableMethod, "OTable"},
    {kOServerTable, "Cast", "RR", 'V', 10514, "result, model_table", RunTableMethod, "OTable, OTable"},
    {kOServerTable, "ApplyChanges", "RR", 'V', 10515, "original, final", RunTableMethod, "OTable, OTable"},
    {kOServerTable, "GenID", "", 'I', 10516, "", RunTableMethod},
    {kOServerTable, "AddToListBox", "R", 'V', 10517, "listbox", RunTableMethod, "OListBox"},
    {kOServerTable, "AddToListBoxWithColor", "R", 'V', 10518, "listbox", RunTableMethod, "OListBox"},
    {kOServerTable, "FetchKey", "X", 'X', 10519, "key_data", RunTableMethod},
};
constexpr OServerMethod kServerMethods[] = {
    {kOServerServer, "InvalidateScreen", "", 'V', 7, "", RunServerMethod},
    {kOServerServer, "RefreshNow", "", 'V', 8, "", RunServerMethod},
    {kOServerServer, "RunPlugIns", "S", 'I', 9, "path", RunServerMethod},
    {kOServerServer, "GetCurrencyFormat", "", 'S', 11, "", RunServerMethod},
    {kOServerServer, "GetTerminalNumber", "", 'I', 13, "", RunServerMethod},
    {kOServerServer, "GetWorkDate", "", 'I', 14, "", RunServerMethod},
    {kOServerServer, "Warning", "S", 'V', 16, "message", RunServerMethod},
    {kOServerServer, "Error", "IS", 'V', 17, "type, message", RunServerMethod},
    {kOServerServer, "InjectCardData", "SI", 'V', 20, "data, data_type", RunServerMethod},
    {kOServerServer, "SendDeviceMessage", "IB", 'V', 21, "device, data", RunServerMethod},
    {kOServerServer, "Query", "SR", 'V', 22, "query, table", RunServerMethod, "OTable"},
    {kOServerServer, "Query", "S", 'V', 23, "query", RunServerMethod},
    {kOServerServer, "SetClipboard", "S", 'V', 24, "new_content", RunServerMethod},
    {kOServerServer, "GetClipboard", "", 'S', 25, "", RunServerMethod},
    {kOServerServer, "InjectEmployeeCard", "SI", 'V', 32, "data, data_type", RunServerMethod},
    {kOServerServer, "SendToDisplay", "IX", 'V', 33, "device, content", RunServerMethod},
    {kOServerServer, "SendDeviceExternalMessage", "SS", 'V', 34, "device, data", RunServerMethod},
    {kOServerServer, "ClearCardData", "", 'V', 35, "", RunServerMethod},
    {kOServerServer, "RunExternal", "SSS", 'S', 36, "path, args, dir", RunServerMethod},
    {kOServerServer, "GetCurrentUser", "", 'I', 37, "", RunServerMethod},
};

}  // namespace

void RegisterRemoteClasses() {
    RegisterRemoteObjectFactories();
    RegisterOServerBitmapClass();
    RegisterOServerMethods(kGrobMethods);
    RegisterOServerMethods(kButtonMethods);
    RegisterOServerMethods(kLabelMethods);
    RegisterOServerMethods(kListBoxMethods);
    RegisterOServerMethods(kEditMethods);
    RegisterOServerMethods(kBarMethods);
    RegisterOServerMethods(kCheckBoxMethods);
    RegisterOServerMethods(kColorBoxMethods);
    RegisterOServerMethods(kBevelMethods);
    RegisterOServerMethods(kMemoMethods);
    RegisterOServerMethods(kGridMethods);
    RegisterOServerMethods(kPaintBoxMethods);
    RegisterOServerMethods(kWindowMethods);
    RegisterOServerMethods(kPrintJobMethods);
    RegisterOServerMethods(kTableMethods);
    RegisterOServerMethods(kServerMethods);
    ConnectRemoteWindowEvents();
}
