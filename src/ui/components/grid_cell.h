#pragma once
// One cell of a Grid: its text and how it is drawn and edited. Remote clients exchange cells as
// the node properties that ToXml writes and FromXml reads.
#include "foundation/text/string.h"

class XmlNode;

struct GridCell {
    // Align bits: 0-1 horizontal, 2-3 vertical.
    static constexpr int kAlignCentre = 1;
    static constexpr int kAlignRight = 2;
    static constexpr int kAlignHorizontalMask = 3;
    static constexpr int kAlignMiddle = 4;
    static constexpr int kAlignBottom = 8;
    static constexpr int kAlignVerticalMask = 12;

    String text;            // "data"
    int back_colour = 215;  // "backcolor"
    int font_colour = 0;    // "fontcolor"
    int font_size = 2;      // "fontsize"
    int align = 0;          // "align"
    int keyboard = 0;       // "keyboard": the edit content type used to edit the cell
    int editable = 1;       // "editable"

    // Writes the seven properties as children of node (the text as a text, the others as integers).
    void ToXml(XmlNode& node) const;
    // Reads each property that node holds; the others keep their values.
    void FromXml(const XmlNode& node);
};
