#include "ui/components/grid_cell.h"

#include "foundation/trees/xml_node.h"

void GridCell::ToXml(XmlNode& node) const {
    node.PutText("data", text.CStr());
    node.PutInt("backcolor", back_colour);
    node.PutInt("fontcolor", font_colour);
    node.PutInt("fontsize", font_size);
    node.PutInt("align", align);
    node.PutInt("keyboard", keyboard);
    node.PutInt("editable", editable);
}

void GridCell::FromXml(const XmlNode& node) {
    text = node.GetText("data", text.CStr());
    back_colour = node.GetInt("backcolor", back_colour);
    font_colour = node.GetInt("fontcolor", font_colour);
    font_size = node.GetInt("fontsize", font_size);
    align = node.GetInt("align", align);
    keyboard = node.GetInt("keyboard", keyboard);
    editable = node.GetInt("editable", editable);
}
