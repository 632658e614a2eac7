/*
 * Lays a document's header, body and footer out into pages, and saves or loads the three as one
 * node tree. GrobDocumentToPdf shows the whole path: parse, Read, Paginate, WritePdf. Paginate
 * takes its heights from the sums of the bands' sizes and lets GrobBands::Layout pick what falls
 * on each page. GrobBandsFromTable is a separate way to fill bands, from the records of a table.
 */
#include "documents/layout/grob_document.h"

#include <cmath>

#include "data/tables/table.h"
#include "foundation/trees/xml_node.h"

namespace {

void WritePart(XmlNode& node, const char* name, const GrobBands& part) {
    if (XmlNode* element = node.AddElement(String(name))) part.Write(*element);
}

// A part whose element is absent keeps the bands it already has.
void ReadPart(const XmlNode& node, const char* name, GrobBands& part) {
    if (const XmlNode* element = node.Find(name)) part.Read(*element);
}

}  // namespace

void GrobDocument::Write(XmlNode& node) const {
    node.AddText(String("title"), title.CStr());
    node.AddInt(String("noscale"), noscale ? 1 : 0);
    node.AddInt(String("original_page_width"), original_page_width);
    node.AddInt(String("original_page_height"), original_page_height);
    node.AddInt(String("only_portrait"), only_portrait);
    WritePart(node, "header", header);
    WritePart(node, "body", body);
    WritePart(node, "footer", footer);
}

void GrobDocument::Read(const XmlNode& node) {
    noscale = node.GetInt("noscale", 0) != 0;
    title = node.GetText("title", "");
    original_page_width = node.GetInt("original_page_width", 0);
    original_page_height = node.GetInt("original_page_height", 0);
    only_portrait = node.GetInt("only_portrait", 0);
    ReadPart(node, "header", header);
    ReadPart(node, "body", body);
    ReadPart(node, "footer", footer);
}

size_t GrobDocument::WrittenSize() const {
    XmlNode root;
    Write(root);
    return root.WrittenSize(XmlForm::Bml);
}

String GrobDocument::WriteBml() const {
    XmlNode root;
    Write(root);
    return root.ToString(XmlForm::Bml);
}

bool GrobDocument::ReadBuffer(std::string_view bytes) {
    std::optional<XmlNode> root = XmlNode::Parse(bytes, {.report_errors = true});
    if (!root) return false;
    Read(*root);
    return true;
}

void GrobDocument::Paginate(ShapePages& pages, const PageMargins& margins, double page_width,
                            double& page_height) const {
    double header_height = header.TotalSize(), body_height = body.TotalSize(),
           footer_height = footer.TotalSize();
    int count = 0;
    if (page_height < 0 || std::fabs(page_height) <= 1e-6) {
        page_height = body_height + footer_height + header_height + margins.top + margins.bottom;
        count = 1;
    }
    // The body height that fits on one page. With a page of 297, margins of 10 above and below, a
    // header of 20 and a footer of 10 it is 247, so a body of 500 needs ceil(500 / 247) = 3 pages.
    double room = page_height - (margins.top + margins.bottom) - footer_height - header_height;
    if (room < 0) return;
    // An automatic height has already set count to 1 and passes this test by, so a header or
    // footer alone still gets its page.
    if (count == 0) {
        if (body_height <= 0 || room <= 0) return;
        count = static_cast<int>(std::lround(std::ceil(body_height / room)));
    }
    double usable = page_width - (margins.left + margins.right);
    for (int i = 0; i < count; ++i) {
        auto page = std::make_unique<ShapeGroup>(0, 0, page_width, page_height);
        if (std::fabs(header_height) > 1e-6) {
            auto group = std::make_unique<ShapeGroup>(margins.left, margins.top, usable, header_height);
            header.Layout(*group, false, margins.left, margins.top, noscale, usable, header_height);
            page->Add(std::move(group));
        }
        // The whole body is laid out anew for each page, moved up by i rooms, and this group's box
        // tells GrobBands::Layout where to stop. With the body at 30 and a room of 247, the second
        // page starts it at -217. A band that straddles a page end is laid out on both pages.
        // Passing body_height as cross makes the scale 1, so the bands keep their heights.
        auto group = std::make_unique<ShapeGroup>(margins.left, margins.top + header_height, usable, room);
        // Page i shows the slice of the body from i x room to (i + 1) x room.
        body.Layout(*group, false, margins.left, margins.top + header_height - i * room, noscale, usable,
                    body_height);
        page->Add(std::move(group));
        if (std::fabs(footer_height) > 1e-6) {
            double footer_top = page_height - margins.bottom - footer_height;
            auto footer_group = std::make_unique<ShapeGroup>(margins.left, footer_top, usable, page_height);
            footer.Layout(*footer_group, false, margins.left, footer_top, noscale, usable, footer_height);
            page->Add(std::move(footer_group));
        }
        pages.push_back(std::move(page));
    }
}

String GrobDocumentToPdf(std::string_view text) {
    GrobDocument document;
    if (std::optional<XmlNode> root = XmlNode::Parse(text, {.report_errors = false})) document.Read(*root);
    bool landscape =
        document.only_portrait == 0 && document.original_page_width > document.original_page_height;
    double width = landscape ? 297 : 210, height = landscape ? 210 : 297;
    ShapePages pages;
    // The height is a variable because Paginate takes it by reference. Text that failed to parse
    // leaves the body empty, so no page is added.
    document.Paginate(pages, {}, width, height);
    return WritePdf(document.title, pages, 210, 297, landscape);
}

void GrobBandsFromTable(GrobBands& target, const Table& table, double row_height,
                        const std::vector<GrobColumn>& columns) {
    // The title row becomes an ordinary child of target, so in a document body it is not repeated
    // on later pages.
    auto header = std::make_unique<GrobBands>(row_height);
    header->char_size = 1;
    header->background_color = 0;
    for (const GrobColumn& column : columns) {
        auto cell = std::make_unique<GrobText>();
        cell->size = column.width;
        cell->char_size = column.char_size;
        cell->text = column.title;
        cell->text_color = 0xFFFFFF;
        cell->height = 4.0;
        header->Add(std::move(cell));
    }
    target.Add(std::move(header));
    for (int i = 0; i < table.Count(); ++i) {
        auto row = std::make_unique<GrobBands>(row_height);
        row->char_size = 1;
        row->background_color = i % 2 ? 0xE0E0E0 : -1;
        // All four edges, a 0.1 mm line and the colour 0xE0E0E0.
        row->border = 0xE0E0E01F;
        const uint8_t* record = table.RecordAt(i);
        for (size_t c = 0; c < columns.size(); ++c) {
            auto cell = std::make_unique<GrobText>();
            cell->size = columns[c].width;
            cell->char_size = columns[c].char_size;
            // Columns match table fields by position: column c shows field c, whatever its title
            // says.
            cell->text = table.GetText(record, static_cast<int>(c));
            cell->height = 4.0;
            cell->text_color = 0;
            row->Add(std::move(cell));
        }
        target.Add(std::move(row));
    }
}
