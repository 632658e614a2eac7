#pragma once
// A printable document: a header, a body and a footer of bands, paginated into one ShapeGroup per
// page and written as PDF or PostScript.
#include <optional>
#include <string_view>

#include "documents/layout/grob.h"
#include "documents/pdf/pdf_writer.h"

class Table;

struct PageMargins {
    double left = 0, top = 0, right = 0, bottom = 0;
};

class GrobDocument {
  public:
    bool noscale = false;  // children keep their own sizes instead of sharing their parent's
    String title;
    int32_t original_page_width = 0;
    int32_t original_page_height = 0;
    int32_t only_portrait = 0;
    GrobBands body, header, footer;

    void Write(XmlNode& node) const;
    void Read(const XmlNode& node);
    // Bytes of the document's tree in BML.
    size_t WrittenSize() const;
    // The document's tree in BML.
    String WriteBml() const;
    // Reads the document from XML, compact text or BML; false (the document untouched, a syntax
    // error queued) when the bytes do not parse.
    [[nodiscard]] bool ReadBuffer(std::string_view bytes);

    // Appends one page per body slice to pages. A page height that is negative or zero is
    // automatic: it becomes the height of everything and is given back, and there is one page.
    // No page is made when header and footer leave no room, or the body is empty at a given height.
    void Paginate(ShapePages& pages, const PageMargins& margins, double page_width,
                  double& page_height) const;
};

// The PDF of a document in node-tree form, on A4 (landscape when the document was wider than high
// and not held to portrait). Text that does not parse gives an empty document.
String GrobDocumentToPdf(std::string_view text);

struct GrobColumn {
    String title;
    double width = 0;
    int32_t char_size = 0;
};

// Appends to target a black header row of the column titles and one row per record of the table,
// every other one shaded, with its field texts.
void GrobBandsFromTable(GrobBands& target, const Table& table, double row_height,
                        const std::vector<GrobColumn>& columns);
