/*
 * Builds a print job as a tree of line nodes, rearranges that tree, and turns it into plain text
 * or into a byte block and back. AddTextN and AddSeq ask LineFor for the node to write to, so the
 * order of calls decides how entries group into nodes. The first node should hold only the start
 * of the document, because LineCount, ToggleUpsideDown and SplitPages take content from the second
 * node on. Serialize and Deserialize share one fixed header layout and have to change together.
 */
#include "documents/jobs/print_job.h"

#include <algorithm>
#include <cstring>

#include "foundation/core/byte_reader.h"
#include "foundation/core/byte_writer.h"
#include "foundation/core/memory.h"
#include "foundation/files/file_stream.h"

namespace {

// Entry names, shared by every node that carries them.
const String& LineName() {
    static const String name("line");
    return name;
}
const String& TextName() {
    static const String name("text");
    return name;
}
const String& LenName() {
    static const String name("len");
    return name;
}
const String& ValueName() {
    static const String name("value");
    return name;
}
const String& SeqName() {
    static const String name("seq");
    return name;
}

constexpr uint8_t Code(PrintCode code) { return static_cast<uint8_t>(code); }

// Room made in a new line node: a printed line mostly holds a text or two and its line feed, so
// the node's list is allocated once instead of growing (and freeing) step by step; a long job
// would otherwise leave a trail of small freed blocks for the allocator to sort out.
constexpr int kLineEntries = 4;
// A "text" entry holds exactly its "len" and its "value".
constexpr int kTextEntries = 2;

XmlNode* NewLine(XmlNode& lines) {
    XmlNode* line = lines.AddElement(LineName());
    line->ReserveChildren(kLineEntries);
    return line;
}

// The control byte of a "seq" entry, or -1 for any other entry.
int SeqValue(const XmlNode* entry) {
    if (entry == nullptr || entry->IsElement() || !entry->Name().Equals("seq")) return -1;
    return entry->Int();
}

int FirstSeq(const XmlNode* line) { return line ? SeqValue(line->Child(0)) : -1; }

// Appends a deep copy of source to parent. Unlike XmlNode::CopyFrom, integer values stay integers,
// so a copied job serialises to the same bytes as the original.
void AppendCopyOf(XmlNode& parent, const XmlNode& source);

// Appends behind whatever target already holds, so a caller that wants an exact copy starts from
// an empty target, as the assignment operator does with Clear.
void CopyChildren(XmlNode& target, const XmlNode& source) {
    target.ReserveChildren(source.ChildCount());
    for (const auto& child : source.Children()) AppendCopyOf(target, *child);
}

void AppendCopyOf(XmlNode& parent, const XmlNode& source) {
    if (source.IsElement()) {
        CopyChildren(*parent.AddElement(source.Name()), source);
    } else if (source.Kind() == XmlKind::Integer) {
        parent.AddInt(source.Name(), source.Int());
    } else if (source.IsBinary()) {
        // A binary value is handed out as it is; nothing is decoded.
        parent.AddBinary(source.Name(), const_cast<XmlNode&>(source).StringValue());
    } else {
        parent.AppendCopy(&source);
    }
}

// The result is a view into text, valid only while that text lives; max counts bytes.
std::string_view Cut(std::string_view text, size_t max) { return text.substr(0, std::min(text.size(), max)); }

}  // namespace

PrintJob::PrintJob() = default;

PrintJob::PrintJob(const PrintJob& other) { *this = other; }

PrintJob& PrintJob::operator=(const PrintJob& other) {
    // Without this test Clear would free the lines that are about to be copied.
    if (this == &other) return *this;
    Clear();
    info = other.info;
    content_length_ = other.content_length_;
    invalid_layout_ = other.invalid_layout_;
    heading_state_ = other.heading_state_;
    if (heading_state_ != 0) heading_ = other.heading_;
    CopyChildren(lines_, other.lines_);
    return *this;
}

void PrintJob::Clear() {
    lines_.FreeContent(true);
    content_length_ = 0;
    heading_state_ = 0;
    heading_.Clear();
    mail_flag_ = false;
    title_.Clear();
}

// The limit leaves room for the closing NUL in the 128-byte title field of the serialised form.
void PrintJob::SetTitle(std::string_view title) { title_ = String(Cut(title, kMaxTitle)); }

XmlNode* PrintJob::LineFor() {
    int count = lines_.ChildCount();
    // With one node present this opens the second, so nothing added later joins the start codes.
    if (count <= 1) return NewLine(lines_);
    XmlNode* last = lines_.Child(count - 1);
    int entries = last->ChildCount();
    // Only the last entry counts: a node ending in a text, or in a code other than 7, stays open
    // for more.
    if (entries > 0 && SeqValue(last->Child(entries - 1)) == Code(PrintCode::LineFeed))
        return NewLine(lines_);
    return last;
}

void PrintJob::AddTextN(const char* bytes, int length) {
    XmlNode* text = LineFor()->AddElement(TextName());
    text->ReserveChildren(kTextEntries);
    text->AddInt(LenName(), length);
    text->AddBinary(ValueName(), String(bytes, length));
    // A text counts its bytes plus 2, so "Total" adds 7; a control code counts 1 in AddSeq.
    content_length_ += length + 2;
}

void PrintJob::AddText(std::string_view text) {
    if (!text.empty()) AddTextN(text.data(), static_cast<int>(text.size()));
}

void PrintJob::AddSeq(const uint8_t* bytes, int count) {
    if (count <= 0) return;
    XmlNode* line = LineFor();  // the bytes of one call share a node
    for (int i = 0; i < count; ++i) line->AddInt(SeqName(), bytes[i]);
    content_length_ += count;
}

void PrintJob::AddSeqByte(uint8_t code) { AddSeq(&code, 1); }

void PrintJob::AddControl(PrintCode code) {
    if (code != PrintCode::StartDocument) return AddSeqByte(Code(code));
    // Clearing puts the start codes into the first node. It also drops title, mail flag and
    // heading, so on a job that holds lines these have to be set after the start.
    if (HoldsLines()) Clear();
    const uint8_t start[] = {Code(PrintCode::StartDocument), Code(PrintCode::RedOff),
                             Code(PrintCode::UnderlineOff), Code(PrintCode::DoubleOff)};
    AddSeq(start, 4);
}

void PrintJob::AddQrCode(std::string_view content, int level, int scale) {
    // Bypasses LineFor to force a new node. If the job already had a node, AddTextN below finds
    // this one still open and puts the content beside the qr_code entry.
    XmlNode* qr = lines_.AddElement("line")->AddElement("qr_code");
    qr->AddInt("level", level);
    qr->AddInt("scale", scale);
    // Content that is empty or only blanks and control characters adds no text. The cast keeps
    // bytes from 0x80 up from comparing as negative where char is signed.
    bool printable =
        std::any_of(content.begin(), content.end(), [](char c) { return static_cast<uint8_t>(c) > ' '; });
    if (printable) AddTextN(content.data(), static_cast<int>(content.size()));
}

// ---- Formatted appends ----

void PrintJob::AddFormatted(std::string_view text, int width, bool right) {
    // The clamp keeps blanks plus text inside the buffer below and turns a negative width into 0.
    width = std::clamp(width, 0, kMaxFormatted);
    text = Cut(text, static_cast<size_t>(width));
    int gap = width - static_cast<int>(text.size());
    // "Total" in width 40 leaves a gap of 35: 35 blanks in front when right-aligned, 17 when
    // centred. Nothing is padded behind the text.
    int blanks = right ? gap : gap / 2;
    if (blanks + text.size() == 0) return;
    char line[kMaxFormatted + 1];
    std::memset(line, ' ', static_cast<size_t>(blanks));
    std::memcpy(line + blanks, text.data(), text.size());
    AddTextN(line, blanks + static_cast<int>(text.size()));
}

void PrintJob::AddLine(std::string_view text) {
    AddText(Cut(text, kMaxFormatted));
    AddSeqByte(Code(PrintCode::LineFeed));
}
void PrintJob::InsertFirstLine(std::string_view text) {
    const std::string_view cut = Cut(text, kMaxFormatted);
    const int at =
        lines_.ChildCount() > 0 && FirstSeq(lines_.Child(0)) == Code(PrintCode::StartDocument) ? 1 : 0;
    XmlNode* line = lines_.InsertElement(LineName(), at);
    XmlNode* node = line->AddElement(TextName());
    node->AddInt(LenName(), static_cast<int>(cut.size()));
    node->AddBinary(ValueName(), String(cut));
    line->AddInt(SeqName(), Code(PrintCode::LineFeed));
    // Counts what AddTextN and AddSeq would have counted: "Copy" adds 4 + 2 + 1 = 7.
    content_length_ += static_cast<int>(cut.size()) + 2 + 1;
}

void PrintJob::AddCentredWidth(std::string_view text, int width) { AddFormatted(text, width, false); }
void PrintJob::AddCentred(std::string_view text) { AddFormatted(text, kLineWidth, false); }
void PrintJob::AddCentredLine(std::string_view text) {
    AddCentred(text);
    AddSeqByte(Code(PrintCode::LineFeed));
}
void PrintJob::AddRightWidth(std::string_view text, int width) { AddFormatted(text, width, true); }
void PrintJob::AddRight(std::string_view text) { AddFormatted(text, kLineWidth, true); }
void PrintJob::AddRightLine(std::string_view text) {
    AddRight(text);
    AddSeqByte(Code(PrintCode::LineFeed));
}
void PrintJob::AddDouble(std::string_view text) {
    AddSeqByte(Code(PrintCode::DoubleOn));
    AddText(Cut(text, kMaxFormatted));
    // The size is reset before a caller adds the line feed. The feed closes the node, so a code 3
    // behind it would fall into the node of the next line.
    AddSeqByte(Code(PrintCode::DoubleOff));
}
void PrintJob::AddDoubleLine(std::string_view text) {
    AddDouble(text);
    AddSeqByte(Code(PrintCode::LineFeed));
}
void PrintJob::AddDoubleCentred(std::string_view text) {
    AddSeqByte(Code(PrintCode::DoubleOn));
    // Twenty double columns fill the 40 of a line. "Sum" gets 8 blanks, which are in double size
    // too because they follow code 2.
    AddFormatted(text, kDoubleWidth, false);
    AddSeqByte(Code(PrintCode::DoubleOff));
}
void PrintJob::AddDoubleCentredLine(std::string_view text) {
    AddDoubleCentred(text);
    AddSeqByte(Code(PrintCode::LineFeed));
}
void PrintJob::AddDoubleRight(std::string_view text) {
    AddSeqByte(Code(PrintCode::DoubleOn));
    AddFormatted(text, kDoubleWidth, true);
    AddSeqByte(Code(PrintCode::DoubleOff));
}
void PrintJob::AddDoubleRightLine(std::string_view text) {
    AddDoubleRight(text);
    AddSeqByte(Code(PrintCode::LineFeed));
}

void PrintJob::AddRule(int style) {
    static const char* const kRules[] = {
        "- - - - - - - - - - - - - - - - - - - - ", "----------------------------------------",
        "========================================", "XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX"};
    // The second modulo brings negative styles into range: -1 gives -1 + 4 = 3, the X rule.
    AddLine(kRules[((style % 4) + 4) % 4]);
}

void PrintJob::AddTextBlock(std::string_view text) {
    String piece;
    // Characters past the 127th of a piece are dropped, not wrapped, until the next newline. A CR
    // is dropped as a control character, so CR LF text splits the same way.
    for (char c : text) {
        if (c == '\n') {
            AddLine(piece);
            piece.Clear();
        } else if (static_cast<uint8_t>(c) >= ' ' && piece.Length() < kMaxFormatted) {
            piece.AppendChar(c);
        }
    }
    // The piece behind the last newline gets no line feed, so a later append can continue it.
    AddText(piece);
}

// ---- Headings ----

void PrintJob::SetHeading(std::string_view text) {
    heading_ = String(Cut(text, kMaxHeading));
    // Nothing is printed yet: NextHeading prints this text framed, while CloseHeading ignores this
    // state.
    heading_state_ = -1;
}

void PrintJob::PrintHeadingFramed() {
    AddSeqByte(Code(PrintCode::UnderlineOn));
    AddText(heading_);
    AddSeqByte(Code(PrintCode::UnderlineOff));
    AddSeqByte(Code(PrintCode::LineFeed));
    AddSeqByte(Code(PrintCode::Separator));
}

// Prints the heading stored before, not text, which waits for the next call or for CloseHeading.
// SetHeading T, NextHeading A, NextHeading B and CloseHeading give T framed, A plain and B framed.
void PrintJob::NextHeading(std::string_view text) {
    if (heading_state_ == -1) {
        PrintHeadingFramed();
    } else if (heading_state_ == 1) {
        AddText(heading_);
        AddSeqByte(Code(PrintCode::LineFeed));
    }
    heading_ = String(Cut(text, kMaxHeading));
    heading_state_ = 1;
}

void PrintJob::CloseHeading() {
    if (heading_state_ != 1) return;
    PrintHeadingFramed();
    heading_state_ = 0;
}

// ---- Queries and transforms ----

int PrintJob::LineCount() const {
    int nodes = lines_.ChildCount();
    if (nodes <= 1) return 0;
    int count = nodes - 1;
    // A start node, two lines and an end node give 4 - 1 - 1 = 2. An end code behind unfinished
    // text is not the first entry of its node, so that node still counts as content.
    if (FirstSeq(lines_.Child(nodes - 1)) == Code(PrintCode::EndDocument)) --count;
    return count;
}

void PrintJob::ToggleUpsideDown() {
    int nodes = lines_.ChildCount();
    if (nodes < 2) return;
    int first = 1;
    // Four nodes are the smallest inverted job: start, code 10, code 11, end.
    if (nodes >= 4 && FirstSeq(lines_.Child(1)) == Code(PrintCode::UpsideDownOn)) {
        // Already inverted: drop the wrapping nodes, then put the content back in order.
        lines_.RemoveChildAt(1);
        // The code 11 node sits just before the last node. With start, 10, B, A, 11, end, the
        // first removal leaves 5 nodes, and index 5 - 2 = 3 is the 11.
        lines_.RemoveChildAt(lines_.ChildCount() - 2);
        content_length_ -= 2;
    } else {
        (void)lines_.InsertElement("line", 1)->AddInt("seq", Code(PrintCode::UpsideDownOn));
        (void)lines_.InsertElement("line", lines_.ChildCount() - 1)
            ->AddInt("seq", Code(PrintCode::UpsideDownOff));
        content_length_ += 2;
        first = 2;
    }
    // Leaves out the last node, and the code 11 node too if it was just added: start, 10, A, B,
    // 11, end has 6 nodes, and 6 - 3 = 3 is B.
    int last = lines_.ChildCount() - (first == 2 ? 3 : 2);
    std::vector<std::unique_ptr<XmlNode>> middle;
    // Removing from back to front keeps the lower indexes valid and collects the nodes already
    // reversed.
    for (int i = last; i >= first; --i) middle.push_back(lines_.RemoveChildAt(i));
    for (size_t k = 0; k < middle.size(); ++k)
        CopyChildren(*lines_.InsertElement(LineName(), first + static_cast<int>(k)), *middle[k]);
}

void PrintJob::SplitPages(int page_lines, int copies, int header_lines, int footer_lines,
                          const char* page_format, int width) {
    if (header_lines + footer_lines >= page_lines) return;
    int total = LineCount();
    // The header takes its lines first and the footer gets what remains, so a short job never
    // prints a node as both.
    int header = std::clamp(header_lines, 0, total);
    int footer = std::clamp(footer_lines, 0, total - header);
    int body = total - header - footer;
    int per_page = page_lines - header_lines - footer_lines;
    // A job that is all header and footer still prints, as one page.
    int pages = body <= 0 ? 1 : (body + per_page - 1) / per_page;
    if (pages >= 2) {
        per_page -= 2;              // room for the page number
        if (per_page <= 0) return;  // no room for any body line: print the job as it is
        // Smaller pages need a new count: 40 body lines make 3 pages at 15 a page, but 4 at 13.
        pages = (body + per_page - 1) / per_page;
    }

    auto node = [this](int index) { return lines_.Child(1 + index); };
    // Built aside because node reads this job's lines until the last page is done.
    PrintJob paged;
    paged.info = info;
    paged.invalid_layout_ = invalid_layout_;
    for (int p = 0; p < pages; ++p) {
        for (int c = 0; c < std::max(copies, 1); ++c) {
            // AddControl would clear the pages already laid out when adding a start code;
            // AddSeqByte only appends.
            paged.AddSeqByte(c == 0 ? Code(PrintCode::StartDocument) : Code(PrintCode::Bell));
            for (int h = 0; h < header; ++h) AppendCopyOf(paged.lines_, *node(h));
            // Line feeds stand in for missing body lines so that the footer keeps its place: 40
            // lines at 13 a page leave one line and 12 feeds on the fourth page.
            for (int b = p * per_page; b < (p + 1) * per_page; ++b) {
                if (b < body)
                    AppendCopyOf(paged.lines_, *node(header + b));
                else
                    paged.AddSeqByte(Code(PrintCode::LineFeed));
            }
            if (pages != 1) {
                paged.AddSeqByte(Code(PrintCode::LineFeed));
                String text;
                text.AppendFormat(page_format ? page_format : "Page %d/%d", p + 1, pages);
                paged.AddFormatted(text, width, true);
                paged.AddSeqByte(Code(PrintCode::LineFeed));
            }
            for (int f = 0; f < footer; ++f) AppendCopyOf(paged.lines_, *node(header + body + f));
            paged.AddSeqByte(Code(PrintCode::EndDocument));
        }
    }
    *this = paged;
}

void PrintJob::ToTextLines(XmlNode& node) const {
    String line;
    // The size and the unfinished line carry over between nodes, because a printed line may span
    // several.
    bool double_width = false;
    auto finish = [&] {
        node.AddText("line", line.CStr());
        line.Clear();
    };
    for (const auto& entry_line : lines_.Children()) {
        for (const auto& entry : entry_line->Children()) {
            int seq = SeqValue(entry.get());
            if (seq == Code(PrintCode::DoubleOn)) {
                double_width = true;
            } else if (seq == Code(PrintCode::DoubleOff)) {
                double_width = false;
            } else if (seq == Code(PrintCode::LineFeed)) {
                finish();
            } else if (seq == Code(PrintCode::Separator)) {
                line.Append(std::string_view("----------------------------------------"));
                finish();
            } else if (seq == Code(PrintCode::PictureData)) {
                break;  // the rest of the node is picture data
            } else if (seq < 0 && entry->Name().Equals("text")) {
                String value = entry->GetBinary("value");
                // A missing len means the whole value, a negative one gives 0, and a len beyond
                // the value is cut, so value[i] stays in range.
                int length = std::clamp(entry->GetInt("len", value.Length()), 0,
                                        std::min(value.Length(), kMaxFormatted));
                for (int i = 0; i < length; ++i) {
                    // A double-size character takes two columns, so "AB" becomes " A B".
                    if (double_width) line.AppendChar(' ');
                    line.AppendChar(value[i]);
                }
            }
        }
    }
    if (!line.IsEmpty()) finish();
}

bool PrintJob::WriteText(FileStream& file) const {
    XmlNode text("lines");
    ToTextLines(text);
    bool written = true;
    for (const auto& line : text.Children()) {
        // Since written comes last, later lines are still tried after a failure, and the failure
        // sticks.
        written = file.Write(line->Text().View()) && file.Write("\r\n") && written;
    }
    return written;
}

// ---- Serialised form ----

size_t PrintJob::SerializedSize() const { return kSerialHeader + lines_.WrittenSize(XmlForm::Bml); }

String PrintJob::Serialize() {
    info.format_version = kFormatVersion;
    info.line_node_count = lines_.ChildCount();
    String out;
    ByteWriter writer(out);
    // The header is 1 + 2 + 2 + 4 * 4 + 128 = 149 bytes, which is kSerialHeader.
    writer.U8(0);
    writer.U16(static_cast<uint16_t>(info.printer));
    writer.U16(info.format_version);
    writer.I32(info.spool_sequence);
    writer.I32(info.process_number);
    writer.I32(info.document_flag);
    writer.I32(info.line_node_count);
    char title[kMaxTitle + 1] = {};
    std::memcpy(title, title_.Data(), std::min<size_t>(title_.Length(), kMaxTitle));
    writer.Bytes(std::string_view(title, sizeof title));
    // The tree is written straight behind the header, measured once and written once.
    const size_t tree = lines_.WrittenSize(XmlForm::Bml);
    out.Resize(static_cast<int>(kSerialHeader + tree));
    char* start = out.Buffer() + kSerialHeader;
    if (lines_.Write(start, XmlForm::Bml) != start + tree) CriticalError("invalid print job!");
    return out;
}

bool PrintJob::Deserialize(std::string_view data) {
    // Comes first so that a false return leaves no old lines; info may by then hold fields from
    // the rejected data.
    Clear();
    if (data.size() < kSerialHeader) return false;
    ByteReader reader(data);
    reader.Skip(1);
    info.printer = static_cast<int16_t>(reader.U16());
    info.format_version = reader.U16();
    info.spool_sequence = reader.I32();
    info.process_number = reader.I32();
    info.document_flag = reader.I32();
    info.line_node_count = reader.I32();
    if (info.format_version < kFormatVersion) return false;
    // The size check above makes the dereference valid: 21 bytes are read so far, leaving 128 of
    // the 149.
    std::string_view title = *reader.Bytes(kMaxTitle + 1);
    std::optional<XmlNode> tree =
        XmlNode::Parse(data.substr(kSerialHeader), XmlReadOptions{.report_errors = false});
    if (!tree || !(tree->IsElement() || tree->Kind() == XmlKind::None)) return false;
    for (const auto& line : tree->Children())
        if (!line->IsElement() && line->Kind() != XmlKind::None) return false;
    // Moved in only after the checks, so a rejected tree never reaches lines_. The content length
    // stays 0.
    lines_ = std::move(*tree);
    SetTitle(title.substr(0, std::min(title.find('\0'), title.size())));
    return true;
}

PrintJob PrintJob::Received() const {
    PrintJob job;
    // Equals a round trip only once Serialize has refreshed the version and node count in info,
    // which this const method leaves alone.
    job.info = info;
    CopyChildren(job.lines_, lines_);
    const std::string_view title = Cut(title_.View(), kMaxTitle);
    job.SetTitle(title.substr(0, std::min(title.find('\0'), title.size())));
    return job;
}
