#pragma once
// PrintJob: the one printer-independent form in which the program prints. The printing code fills a
// job with texts and one-byte control codes (PrintCode), then hands it to Send, which delivers it to
// the printer device of the terminal that owns the printer. A job never holds escape sequences: the
// printer driver turns each control code into the sequence configured for its printer.
//
// The content is a tree of "line" nodes, each holding entries in order: "text" {len, value}, "seq"
// (one control byte) or "qr_code" {level, scale} followed by the "text" with its content. Line nodes
// are not printed lines (those end at code 7). A new node starts when the job has no node or exactly
// one (the first item always sits alone), after a node ending in code 7, and for every QR code.
#include <cstdint>
#include <optional>
#include <string_view>

#include "foundation/text/string.h"
#include "foundation/trees/xml_node.h"

class FileStream;
struct DocumentContext;

// The values of "seq" entries. Codes 0-19 map to sequences configured per printer; 20 and above are
// handled by the printer driver itself.
enum class PrintCode : uint8_t {
    RedOn = 0,  // emphasis
    RedOff = 1,
    DoubleOn = 2,
    DoubleOff = 3,
    UnderlineOn = 4,  // also opens a heading frame
    UnderlineOff = 5,
    Bell = 6,  // also starts every copy after the first of a split job
    LineFeed = 7,
    OpenFirstDrawer = 8,
    OpenSecondDrawer = 9,
    UpsideDownOn = 10,
    UpsideDownOff = 11,
    StartDocument = 12,  // always added as 12, 1, 5, 3
    EndDocument = 13,
    Separator = 18,
    Logo0 = 20,  // 20-29: stored logo 0-9 of the printer's logo group
    Logo9 = 29,
    Barcode = 30,      // the next "text" of the line is the bar-code content
    PictureFile = 31,  // the next "text" of the line is a picture file path
    PictureData = 33,  // the next "text" of the line holds the picture bytes
};

// The fields that travel as one block in the serialised form, copies and page splitting.
struct PrintJobInfo {
    int16_t printer = 0;          // set by Send to the printer that finally receives the job
    uint16_t format_version = 0;  // 2 once serialised
    int32_t spool_sequence = 0;   // 0 when the job is not spooled
    int32_t process_number = 0;   // the sales document the job prints, else 0
    int32_t document_flag = 0;    // set with process_number by the document printing
    int32_t line_node_count = 0;  // refreshed by Serialize
};

class PrintJob {
  public:
    static constexpr int kLineWidth = 40;         // columns of a receipt line
    static constexpr int kDoubleWidth = 20;       // columns in double size
    static constexpr int kMaxHeading = 59;        // characters kept of a heading
    static constexpr int kMaxTitle = 127;         // characters kept of a title
    static constexpr int kMaxFormatted = 127;     // characters kept of a formatted append
    static constexpr size_t kSerialHeader = 149;  // bytes before the tree in the serialised form
    static constexpr uint16_t kFormatVersion = 2;

    PrintJob();
    ~PrintJob() = default;
    // A copy takes the info block, content length, invalid-layout flag, heading and a deep copy of
    // the lines. The title is not copied: the copy's title is empty.
    PrintJob(const PrintJob& other);
    PrintJob& operator=(const PrintJob& other);
    PrintJob(PrintJob&&) noexcept = default;
    PrintJob& operator=(PrintJob&&) noexcept = default;

    // Frees the lines and resets content length, heading state, mail flag and title. The info block
    // and the invalid-layout flag are kept.
    void Clear();

    // ---- Fields ----
    PrintJobInfo info;
    const String& Title() const { return title_; }
    void SetTitle(std::string_view title);  // cut to kMaxTitle bytes
    int ContentLength() const { return content_length_; }
    // Sticky: a template used for this job failed its checks. Survives Clear.
    bool HasInvalidLayout() const { return invalid_layout_; }
    void MarkInvalidLayout() { invalid_layout_ = true; }
    // Read by the e-mail printer; not serialised.
    bool MailFlag() const { return mail_flag_; }
    void SetMailFlag(bool on) { mail_flag_ = on; }
    // The line tree: the root's children are the "line" nodes.
    const XmlNode& Lines() const { return lines_; }
    int LineNodeCount() const { return lines_.ChildCount(); }
    // The job is archived when it holds any line.
    bool HoldsLines() const { return lines_.ChildCount() > 0; }

    // ---- Low-level appends ----
    void AddTextN(const char* bytes, int length);
    void AddText(std::string_view text);  // nothing for an empty text
    void AddSeq(const uint8_t* bytes, int count);
    void AddSeqByte(uint8_t code);
    // The public way to add a control code. StartDocument on a job holding lines clears it first
    // and adds 12, 1, 5, 3.
    void AddControl(PrintCode code);
    void AddQrCode(std::string_view content, int level, int scale);

    // ---- Formatted appends (at most kMaxFormatted characters each) ----
    void AddLine(std::string_view text);
    // A line of its own ahead of the content, behind the start of the document.
    void InsertFirstLine(std::string_view text);
    void AddCentredWidth(std::string_view text, int width);
    void AddCentred(std::string_view text);
    void AddCentredLine(std::string_view text);
    void AddRightWidth(std::string_view text, int width);
    void AddRight(std::string_view text);
    void AddRightLine(std::string_view text);
    void AddDouble(std::string_view text);
    void AddDoubleLine(std::string_view text);
    void AddDoubleCentred(std::string_view text);
    void AddDoubleCentredLine(std::string_view text);
    void AddDoubleRight(std::string_view text);
    void AddDoubleRightLine(std::string_view text);
    // A 40-character rule and a line feed; style modulo 4: "- " x 20, "-", "=", "X".
    void AddRule(int style);
    // One printed line per newline-separated piece; other control characters are dropped.
    void AddTextBlock(std::string_view text);

    // ---- Headings of framed lists ----
    void SetHeading(std::string_view text);
    void NextHeading(std::string_view text);
    void CloseHeading();

    // ---- Queries and transforms ----
    // Content lines: line nodes minus the first, minus a trailing end-of-document node.
    int LineCount() const;
    // Reverses the content lines between upside-down on/off nodes; applying it twice restores.
    void ToggleUpsideDown();
    // Lays the job out on pages of page_lines printed lines for page printers (copies of a page
    // follow each other). Nothing happens when header + footer fill the page. A job whose content
    // lines all fall in header and footer prints as one page; when a page would leave no body line
    // beside its page number the job stays unsplit.
    void SplitPages(int page_lines, int copies, int header_lines, int footer_lines, const char* page_format,
                    int width);
    // Appends the printed lines as plain text, one "line" child per printed line.
    void ToTextLines(XmlNode& node) const;
    // The plain text lines, each followed by CR LF. False when the file cannot be written.
    [[nodiscard]] bool WriteText(FileStream& file) const;

    // ---- Serialised form ----
    size_t SerializedSize() const;
    // Sets format version 2 and the line-node count, then returns exactly SerializedSize bytes.
    String Serialize();
    // Replaces the job by the serialised data (its real length). False, with no lines and no title,
    // for data shorter than the header, a version below 2 or a tree that does not parse.
    [[nodiscard]] bool Deserialize(std::string_view data);
    // The job that Deserialize makes of the bytes Serialize has just returned, made without them:
    // the info block and the lines as they are (the names and texts shared), the title up to a NUL,
    // and what the serialised form does not carry left empty.
    PrintJob Received() const;

    // ---- Delivery ----
    // Delivers the job to the printer that finally receives it (following redirections). The job's
    // spool sequence is kept; its printer field holds the final printer after the call. context may
    // be null.
    void Send(int printer, const DocumentContext* context = nullptr);

  private:
    XmlNode* LineFor();
    void AddFormatted(std::string_view text, int width, bool right);
    void PrintHeadingFramed();

    String heading_;
    XmlNode lines_{String("lines")};
    String title_;
    int32_t content_length_ = 0;
    int32_t heading_state_ = 0;  // 0 none, -1 set not printed, 1 printed and open
    bool invalid_layout_ = false;
    bool mail_flag_ = false;
};
