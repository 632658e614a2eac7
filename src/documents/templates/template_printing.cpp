/*
 * Turns a stored template into the printed header or footer of a document. AddTemplateSection
 * picks the template and judges it, AddTemplateLine expands the tags of one line into an
 * ExpandedLine, and Scanner walks that line and fills the print job. Text and literal flags travel
 * together through these steps, and the scanner tells codes from values by the flags, so both must
 * stay equally long. Printed text waits in the scanner until a control, a block or the line end
 * flushes it, which keeps the order on paper. Template verdicts and compiled patterns outlive a
 * job in function-level caches.
 */
#include "documents/templates/template_printing.h"

#include <cctype>
#include <cstdlib>
#include <unordered_map>
#include <vector>

#include "data/catalogue/payment_records.h"
#include "data/tables/table.h"
#include "documents/templates/document_days.h"
#include "documents/templates/field_codes.h"
#include "documents/templates/template_store.h"
#include "documents/templates/template_tags.h"
#include "foundation/format/money.h"
#include "foundation/regex/regex.h"
#include "foundation/settings/program_settings.h"
#include "foundation/translation/translate.h"

namespace {
// None of the eight bytes is zero, so the view built from this literal covers the whole signature.
constexpr std::string_view kPngSignature = "\x89PNG\r\n\x1a\n";

// ---- Verdicts of the template checks, kept per template until its list changes ----

struct Verdict {
    bool signature_ok;
    // Also true when the signature holds, because the field check is then skipped; it has a
    // meaning of its own only while signature_ok is false.
    bool fields_ok;
};

// The checks depend only on the template and the country bits; a template's verdict is kept with
// its key and content, so printing a receipt does not run them again. The content is compared as
// it is kept (the texts shared with the template), without building a text of it first.
struct KeptVerdict {
    uint32_t country_flags = 0;
    int32_t key = 0;
    int32_t revision = 0;
    String signature;
    std::vector<String> header;
    std::vector<String> footer;
    Verdict verdict{};

    // The revision, key and country bits are compared before the texts, so a different template is
    // usually told apart cheaply. CountryFlags is read at the time of the call, so verdicts
    // reached under other country bits stop matching. The number of copies is not compared.
    bool Matches(const DocTemplate& doc_template) const {
        return key == doc_template.key && revision == doc_template.revision &&
               country_flags == CountryFlags && signature == doc_template.signature &&
               header == doc_template.header && footer == doc_template.footer;
    }
};

Verdict TemplateVerdict(const DocTemplate& doc_template) {
    static std::vector<KeptVerdict> verdicts;
    for (const KeptVerdict& kept : verdicts)
        if (kept.Matches(doc_template)) return kept.verdict;
    // An edited template gets a new entry while its old one stays, so the list is emptied at the
    // first miss that finds more than 512 entries. Verdicts are returned by value, so emptying it
    // cannot leave a caller with a dangling one.
    if (verdicts.size() > 512) verdicts.clear();
    Verdict verdict{CheckTemplateSignature(doc_template), false};
    verdict.fields_ok = verdict.signature_ok || CheckTemplateFields(doc_template);
    verdicts.push_back(KeptVerdict{CountryFlags, doc_template.key, doc_template.revision,
                                   doc_template.signature, doc_template.header, doc_template.footer,
                                   verdict});
    return verdict;
}

// ---- Regular expressions, compiled once per pattern ----

int regex_compile_count = 0;

// The returned reference points into the cache and lasts until a later call clears it. Rewrite
// finishes with its pattern before another one is asked for; a caller that keeps the reference
// across calls could lose it.
const Regex& CompiledRegex(const String& pattern) {
    static std::unordered_map<std::string, Regex> cache;
    std::string key(pattern.View());
    auto found = cache.find(key);
    if (found != cache.end()) return found->second;
    ++regex_compile_count;
    if (cache.size() > 256) cache.clear();
    return cache.emplace(key, Regex(pattern)).first->second;
}

// The groups are greedy, so the last two commas separate operator and value, and any further comma
// falls to the field. "condition,\vt,>,10" gives "\vt", ">" and "10"; a wanted value can therefore
// hold no comma.
const Regex& ConditionSplit() {
    static const Regex split(String("^condition,(.*),(.*),(.*)$"));
    return split;
}
// Both groups are greedy: the construct runs to the last "}" it can reach and is split at the last
// comma before it that has no backslash in front. A pattern may thus hold braces, as in
// "regex,a{2},b}", which gives "a{2}" and "b". A comma inside the replacement must be written
// "\,".
const Regex& RewriteSplit() {
    static const Regex split(String("^regex,(.*[^\\\\]),(.*)\\}"));
    return split;
}

// ---- Tags ----

String FitToMask(String value, const String& mask, const String& align) {
    // The value is first brought to exactly n characters, n being the number of "#", "@" and "!"
    // in the mask, so the loop below never reads past its end. With the mask "##-@@", "A7" prints
    // as "A7-00" when aligned left and as "  -A7" when aligned right.
    value.Trim();
    int n = 0;
    for (char c : mask.View())
        if (c == '#' || c == '@' || c == '!') ++n;
    int length = value.Length();
    if (align.EqualsNoCase("CENTER")) {
        if (length < n) {
            // An odd blank goes to the right: two characters in five places get one blank before
            // and two after.
            int left = (n - length) / 2;
            value = String::Repeat(" ", left) + value + String::Repeat(" ", n - length - left);
        } else {
            value = value.Mid((length - n) / 2, n);
        }
    } else if (align.EqualsNoCase("RIGHT")) {
        // RIGHT keeps the end of a value that is too long and TRIM_RIGHT its start: "12345" in
        // three places becomes "345" here and "123" below. Both pad short values on the left.
        value = length < n ? String::Repeat(" ", n - length) + value : value.Mid(length - n, n);
    } else if (align.EqualsNoCase("TRIM_RIGHT")) {
        value = length < n ? String::Repeat(" ", n - length) + value : value.Mid(0, n);
    } else {
        value = length < n ? value + String::Repeat(" ", n - length) : value.Mid(0, n);
    }
    String out;
    int next = 0;
    for (char c : mask.View()) {
        if (c == '#') {
            out.AppendChar(value[next++]);
        } else if (c == '@') {
            // The zero replaces blanks of the value itself as well as those added by the padding.
            char v = value[next++];
            out.AppendChar(v == ' ' ? '0' : v);
        } else if (c == '!') {
            // Uses up one character without printing it: the mask "!##" turns "123" into "23".
            ++next;
        } else {
            out.AppendChar(c);
        }
    }
    return out;
}

// The value of a field of the document header record, following relations along a dotted path.
std::optional<String> HeaderFieldValue(const String& path, const DocumentContext& context) {
    const Table* table = Table::Lookup(context.header_table.View());
    // The header record is raw bytes read through the table's field layout, so a record of another
    // length is refused before any field is touched.
    if (!table || context.header_record.Length() != table->RecordSize()) return std::nullopt;
    const void* record = context.header_record.Data();
    StringList parts = StringList::Split(path.View(), ".");
    for (int i = 0; i < parts.Count(); ++i) {
        std::optional<int> field = table->FindField(parts[i].View());
        if (!field) return std::nullopt;
        // Each part but the last must be a relation: with the path "A.B", field A of the header
        // record leads to a record of another table, and B is read from that one. A relation that
        // leads nowhere gives no value, so the tag's DEFAULT can apply.
        if (i + 1 < parts.Count()) {
            ReferencedRecord next = table->FindReferenced(parts[i].View(), record);
            if (!next.table || !next.record) return std::nullopt;
            table = next.table;
            record = next.record;
            continue;
        }
        const FieldDef* def = table->FieldAt(*field);
        if (def && def->type == FieldType::Money) return FormatMoney(table->GetDouble(record, *field));
        return table->GetText(record, *field, kMaxTagValue + 1).TrimRight();
    }
    return std::nullopt;
}

std::optional<ExpandedLine> Expand(const String& line, const DocumentContext& context, int depth);

// A number attribute in C syntax (any base); 0 when absent.
long long NumberAttribute(std::string_view tag, std::string_view name) {
    // Base 0 lets the prefix decide: "0x1F" is 31, "31" is 31 and "031" is 25.
    std::optional<String> text = TemplateAttribute(tag, name);
    return text ? std::strtoll(text->CStr(), nullptr, 0) : 0;
}

// A UID code of the document's day; only a document with a business day has one.
std::optional<String> UidTagValue(std::string_view tag, const String& id, const DocumentContext& context) {
    const FieldCodeServices& services = FieldCodeServiceHooks();
    if (context.business_day == 0 || !services.uid_code) return std::nullopt;
    UidTagRequest request;
    request.day = context.business_day;
    // A tag without APP counts as access control and carries the document's three numbers; for
    // another APP the request keeps the numbers it was created with.
    std::optional<String> app = TemplateAttribute(tag, "APP");
    if (!app || app->EqualsNoCase("ACCESSCONTROL"))
        for (int i = 0; i < 3; ++i) request.numbers[i] = context.uid_numbers[i];
    request.offset = NumberAttribute(tag, "OFFSET");
    request.id = static_cast<int>(std::strtol(id.CStr(), nullptr, 10));
    request.issuer = NumberAttribute(tag, "ISSUER");
    request.format = TemplateAttribute(tag, "FORMAT").value_or("C557D0");
    return services.uid_code(request);
}

// Expand stops at Invalid alone and gives up the whole line; NoValue lets the line go on with the
// DEFAULT text or with nothing.
enum class TagResult { Value, NoValue, Invalid };

// One tag's value into out; USER and SAFT texts are expanded themselves, one level deeper.
TagResult TagValue(std::string_view tag, const DocumentContext& context, int depth, ExpandedLine& out) {
    std::optional<String> type = TemplateAttribute(tag, "TYPE");
    std::optional<String> id = TemplateAttribute(tag, "ID");
    if (!type || !id) return TagResult::Invalid;
    std::optional<String> value;
    bool literal = true;
    if (type->EqualsNoCase("FIELD")) {
        value = HeaderFieldValue(*id, context);
    } else if (type->EqualsNoCase("FLAG")) {
        if (std::optional<FieldCodeResult> result = FieldCodeValue(id->View(), context)) value = result->text;
    } else if (type->EqualsNoCase("UID")) {
        value = UidTagValue(tag, *id, context);
    } else if (type->EqualsNoCase("USER") || type->EqualsNoCase("SAFT")) {
        const FieldCodeServices& services = FieldCodeServiceHooks();
        if (services.stored_text)
            if (std::optional<String> text =
                    services.stored_text(type->EqualsNoCase("USER") ? "USPR" : "SAFT", *id))
                value = text->Replace("\\n", "\r\n");
        literal = false;
    } else {
        return TagResult::Invalid;
    }
    // An empty value is treated like a missing one, so DEFAULT stands in for both. The DEFAULT
    // text itself does not go through the mask.
    if (value && !value->IsEmpty()) {
        // For USER and SAFT texts the mask works on the stored text before its tags are expanded,
        // so the characters of codes and tags take up places too.
        if (std::optional<String> mask = TemplateAttribute(tag, "MASK"))
            value = FitToMask(*value, *mask, TemplateAttribute(tag, "ALIGN").value_or("LEFT"));
        // Texts nested in the line are expanded at depths 1, 2 and 3. A stored text named by a tag
        // at depth 3 is added as it is: its codes still work, its tags print as written. This ends
        // a text that names itself.
        if (literal || depth >= kMaxTextTagDepth) {
            out.Append(value->View(), literal);
        } else {
            std::optional<ExpandedLine> inner = Expand(*value, context, depth + 1);
            // A bad tag inside a stored text spoils that text alone; the line around it is still
            // expanded.
            if (!inner) {
                out.Append(value->View(), false);
            } else {
                out.text.Append(inner->text);
                out.literal.insert(out.literal.end(), inner->literal.begin(), inner->literal.end());
            }
        }
        return TagResult::Value;
    }
    if (std::optional<String> fallback = TemplateAttribute(tag, "DEFAULT"))
        out.Append(fallback->View(), true);
    return TagResult::NoValue;
}

std::optional<ExpandedLine> Expand(const String& line, const DocumentContext& context, int depth) {
    ExpandedLine out;
    std::string_view text = line.View();
    int at = 0;
    // The room is measured from the unexpanded text at each depth, so a stored text is cut by its
    // own length first and then again as part of the line that holds it.
    size_t limit = text.size() + kTagExpansionRoom;
    // Each tag is looked for after the previous one: what a tag put in is never searched again.
    while (std::optional<TagSpan> tag = FindTemplateTag(text, at)) {
        out.Append(text.substr(at, tag->begin - at), false);
        // Leaves out the two opening and two closing characters of the tag: a span from 5 to 25
        // gives the 16 characters from 7 on.
        std::string_view inside = text.substr(tag->begin + 2, tag->end - tag->begin - 4);
        if (TagValue(inside, context, depth, out) == TagResult::Invalid) return std::nullopt;
        at = tag->end;
    }
    out.Append(text.substr(at), false);
    if (out.text.Length() > static_cast<int>(limit)) {
        // Text and flags are cut to the same length, or the scanner would read flags that belong
        // to other bytes.
        out.text = out.text.Mid(0, static_cast<int>(limit));
        out.literal.resize(limit);
    }
    return out;
}

// ---- The scanner ----

bool IsCode(const ExpandedLine& line, int at, int count) {
    // A code must lie wholly inside the line and wholly in template text. This bounds the reads of
    // the callers, and it keeps a backslash that ends the template text from forming a code with
    // the first letters of a value.
    if (at + count > line.text.Length()) return false;
    for (int i = at; i < at + count; ++i)
        if (line.literal[i]) return false;
    return true;
}

// The cast matters for letters above 127: toupper has undefined behaviour for a negative char.
char Upper(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }

// Serves one line: PrintTemplateText makes a new one each time, so a pending QR code or leftover
// text cannot reach the next line. It holds references to the job and the context, which must
// outlive it.
class Scanner {
  public:
    Scanner(PrintJob& job, const DocumentContext& context) : job_(job), context_(context) {}

    // Scans line from at to its end; with collecting, the printed text goes to the collection.
    void Scan(const ExpandedLine& line, int at);

  private:
    void Flush();
    // A figure wider than its twelve columns takes the blanks before it that it needs, all but one,
    // so that the line keeps its width and the figure is printed whole.
    void MakeRoomFor(const String& figure) {
        constexpr int kFigureColumns = 12;
        // A figure of 14 characters needs two blanks: after "Total    " it takes two of the four.
        // Only text still waiting in text_ can give way; blanks flushed earlier are already in the
        // job.
        for (int over = figure.Length() - kFigureColumns;
             over > 0 && text_.Length() >= 2 && text_[text_.Length() - 1] == ' ' &&
             text_[text_.Length() - 2] == ' ';
             --over)
            text_.Resize(text_.Length() - 1);
    }
    void EndLine() {
        Flush();
        job_.AddControl(PrintCode::LineFeed);
    }
    void Control(int code) {
        Flush();
        job_.AddSeqByte(static_cast<uint8_t>(code));
    }
    bool Construct(const ExpandedLine& line, int& at, bool& line_done);
    void Rewrite(const ExpandedLine& line, int construct_end, const String& pattern,
                 const String& replacement);
    bool Block(char a, char b);
    void TaxTable();
    void Payments(bool skip_negative);
    void Picture(std::string_view rest);

    PrintJob& job_;
    const DocumentContext& context_;
    // Printed text that the job has not received yet.
    String text_;
    // While set, the next Flush sends text_ as the content of a QR code instead of as text.
    bool qr_pending_ = false;
    int qr_level_ = 1, qr_scale_ = 4;
    // Number of rewrites being scanned; above zero, Scan leaves its text in collection_ and ends
    // no line.
    int collect_depth_ = 0;
    String collection_;
};

// Clears the pending mark with the code it sends, so text after the next control prints as text
// again.
void Scanner::Flush() {
    if (qr_pending_) {
        job_.AddQrCode(text_.View(), qr_level_, qr_scale_);
        qr_pending_ = false;
    } else {
        job_.AddText(text_.View());
    }
    text_.Clear();
}

void Scanner::Scan(const ExpandedLine& line, int at) {
    const String& s = line.text;
    while (at < s.Length()) {
        if (s[at] != '\\' || line.literal[at]) {
            // The plain bytes up to the next backslash that may start a code, in one piece.
            int end = at + 1;
            while (end < s.Length() && (s[end] != '\\' || line.literal[end])) ++end;
            text_.Append(s.View().substr(static_cast<size_t>(at), static_cast<size_t>(end - at)));
            at = end;
            continue;
        }
        if (IsCode(line, at + 1, 2)) {
            char a = s[at + 1], b = s[at + 2];
            // Field codes come first and see the letters as written, so a field code wins over a
            // control or block of the same letters. The tests after it ignore case.
            if (std::optional<FieldCodeResult> value = FieldCodeValue(s.View().substr(at + 1, 2), context_)) {
                if (value->kind == FieldKind::Decimal) MakeRoomFor(value->text);
                text_.Append(value->text);
                at += 3;
                continue;
            }
            char A = Upper(a), B = Upper(b);
            if (A == 'S' && std::isdigit(static_cast<unsigned char>(b))) {
                // The digit itself is the control byte, so "\s2" sends 2, while "\b2" below sends
                // 22.
                Control(b - '0');
                at += 3;
                continue;
            }
            if (A == 'B' && std::isdigit(static_cast<unsigned char>(b))) {
                Control(20 + (b - '0'));
                at += 3;
                continue;
            }
            if (A == 'B' && B == 'C') {
                Control(static_cast<int>(PrintCode::Barcode));
                at += 3;
                continue;
            }
            if (A == 'B' && B == 'B') {
                Flush();
                // The rest goes over raw, as picture bytes may hold backslashes that must not be
                // read as codes. The line ends here without a line feed.
                Picture(s.View().substr(at + 3));
                return;
            }
            if (Block(A, B)) {
                at += 3;
                continue;
            }
        }
        if (IsCode(line, at + 1, 1) && s[at + 1] == '{') {
            bool line_done = false;
            if (Construct(line, at, line_done)) {
                if (line_done) return;
                continue;
            }
        }
        // An unknown code prints as written: the backslash is added alone and the letters after it
        // are picked up as plain text on the next pass.
        text_.AppendChar('\\');
        ++at;
    }
    // Inside a rewrite the text must still pass the pattern, so the line end is left to the
    // outermost Rewrite.
    if (collect_depth_ > 0) {
        collection_.Append(text_);
        text_.Clear();
    } else {
        EndLine();
    }
}

// A \{...} construct at at; false when it is none (the backslash then prints).
bool Scanner::Construct(const ExpandedLine& line, int& at, bool& line_done) {
    const String& s = line.text;
    int open = at + 2;
    // This first brace ends a QR or condition construct; a rewrite finds its own end through
    // RewriteSplit because its pattern may hold braces.
    int close = s.Find("}", open);
    if (close < 0) return false;
    std::string_view body = s.View().substr(open, close - open);
    if (body.starts_with("qrcode")) {
        // Text before the construct must leave first, or it would become part of the code's
        // content.
        Flush();
        qr_level_ = 1;
        qr_scale_ = 4;
        if (body.size() > 6 && body[6] == ',') {
            const char* numbers = body.data() + 7;
            char* end = nullptr;
            // "\{qrcode,2,6}" gives level 2 and scale 6, "\{qrcode,2}" keeps scale 4. The body is
            // a view without a terminator; the closing brace behind it stops strtol.
            qr_level_ = static_cast<int>(std::strtol(numbers, &end, 10));
            if (end && *end == ',') qr_scale_ = static_cast<int>(std::strtol(end + 1, nullptr, 10));
        }
        qr_pending_ = true;
        at = close + 1;
        return true;
    }
    if (body.starts_with("condition")) {
        // A condition that fails drops the rest of the line, but the text before it is printed and
        // the line feed still follows.
        if (!EvaluateTemplateCondition(body, context_)) {
            EndLine();
            line_done = true;
        }
        at = close + 1;
        return true;
    }
    if (body.starts_with("regex")) {
        RegexMatch split(RewriteSplit(), String(s.View().substr(open)));
        if (!split.Matched()) {
            at = close + 1;  // a construct that does not split is skipped
            return true;
        }
        // The match was made on the text from open on, so its end is shifted back to a position in
        // the whole line.
        Rewrite(line, open + split.GroupEnd(0), split.Group(1), split.Group(2));
        line_done = true;
        return true;
    }
    return false;
}

// The rest of the line is scanned first, with its codes already turned into values, and the
// pattern is then tried on that output. On a match, what the replacement expands to becomes the
// entire output; without one the output prints unchanged.
void Scanner::Rewrite(const ExpandedLine& line, int construct_end, const String& pattern,
                      const String& replacement) {
    String before = text_;
    text_.Clear();
    // A control met in the rest goes straight to the job, so the text before the construct has to
    // be there already. With a QR code pending, that text is part of the code's content and waits
    // to be joined with the output.
    if (!qr_pending_ && collect_depth_ == 0) {
        job_.AddText(before.View());
        before.Clear();
    }
    String outer = collection_;
    collection_.Clear();
    ++collect_depth_;
    Scan(line, construct_end);
    --collect_depth_;
    String output = collection_;
    RegexMatch match(CompiledRegex(pattern), output);
    if (match.Matched()) output = match.Expand(replacement.View());
    if (collect_depth_ > 0) {
        // For a nested rewrite the enclosing collection is restored first, then the text before
        // the construct, then the new output, which is their order in the line.
        collection_ = outer;
        collection_.Append(before);
        collection_.Append(output);
        return;
    }
    collection_.Clear();
    text_ = before + output;
    EndLine();
}

// Expects upper-case letters, as Scan passes them. True means the code was dealt with, even when
// it printed nothing; false makes Scan print it as written.
bool Scanner::Block(char a, char b) {
    if (a == 'F' && (b == 'P' || b == 'M')) {
        Payments(b == 'M');
        return true;
    }
    if (a == 'T' && b == 'I') {
        TaxTable();
        return true;
    }
    if (a == 'T' && b == 'M') {
        Flush();
        const FieldCodeServices& services = FieldCodeServiceHooks();
        // The table's display name stands in when there are no extra texts and the service is
        // installed.
        std::vector<String> texts = ExtraTemplateTexts(context_);
        if (texts.empty() && services.table_display_name)
            texts.push_back(services.table_display_name(context_.table, false));
        for (const String& text : texts) job_.AddLine(text.View());
        return true;
    }
    if (a == 'O' && b == 'R') {
        // Without a business day there are no references to print, yet the code counts as handled,
        // so "\or" does not show on paper.
        if (context_.business_day == 0) return true;
        // Inside a rewrite the references are part of the output it rewrites, so that a template can
        // leave out a heading with none after it.
        if (collect_depth_ > 0) {
            bool first = true;
            for (const String& reference : OrderReferenceIds(context_)) {
                if (!first) text_.Append(", ");
                text_.Append(reference);
                first = false;
            }
            return true;
        }
        Flush();
        String line;
        for (const String& reference : OrderReferenceIds(context_)) {
            String piece = line.IsEmpty() ? reference : String(", ") + reference;
            // The separator counts towards the width and is dropped where a new piece of line
            // begins. A reference wider than the line stays whole, because a break needs something
            // already on the line.
            if (line.Length() + piece.Length() > PrintJob::kLineWidth && !line.IsEmpty()) {
                job_.AddText(line.View());
                line.Clear();
                piece = reference;
            }
            line.Append(piece);
        }
        // The last piece stays in text_, so whatever follows the code in the template joins it.
        text_ = line;
        return true;
    }
    return false;
}

void Scanner::TaxTable() {
    Flush();
    bool narrow = context_.paper_columns < 40;
    job_.AddControl(PrintCode::UnderlineOn);
    // The headings are translated as one string, so a translation has to keep the column positions
    // itself.
    job_.AddText(
        Translate(narrow ? "Tax      Base     VAT    Total" : "Tax          Base        VAT       Total"));
    job_.AddControl(PrintCode::UnderlineOff);
    job_.AddControl(PrintCode::LineFeed);
    job_.AddControl(PrintCode::Separator);
    int currency = CurrentMoneySettings().current_currency;
    double bases = 0, taxes = 0, amounts = 0;
    for (const ContextTax& tax : context_.taxes) {
        // The amounts include the tax: 123.00 with 23.00 of tax has a base of 100.00.
        double base = tax.amount - tax.tax;
        bases += base;
        taxes += tax.tax;
        amounts += tax.amount;
        // The widths add up to 4+1+8+1+7+9 = 30 columns on narrow paper and 5+1+12+1+9+12 = 40
        // otherwise; the totals line below has the same two widths.
        String line =
            String::Format(narrow ? "%4.1f %8s %7s%9s" : "%5.2f %12s %9s%12s", tax.rate,
                           FormatMoneyWith(currency, base).CStr(), FormatMoneyWith(currency, tax.tax).CStr(),
                           FormatMoneyIn(currency, tax.amount).CStr());
        job_.NextHeading(line.View());
    }
    job_.CloseHeading();
    // With a single rate the totals would only repeat its row.
    if (context_.taxes.size() >= 2)
        job_.AddLine(TranslateFormat(narrow ? "Total%8s %8s%8s" : "Total%12s %10s%12s",
                                     FormatMoneyWith(currency, bases).CStr(),
                                     FormatMoneyWith(currency, taxes).CStr(),
                                     FormatMoneyIn(currency, amounts).CStr())
                         .View());
}

void Scanner::Payments(bool skip_negative) {
    Flush();
    bool narrow = context_.paper_columns < 40;
    const Table* methods = Table::Lookup(PaymentMethodRecord::kTableName);
    for (const ContextPayment& payment : context_.payments) {
        if (skip_negative && payment.amount < 0) continue;
        String name;
        // The size test keeps a table of another layout from being read as PaymentMethodRecord.
        // Without a record the payment still prints, with a blank name.
        if (methods && methods->RecordSize() == static_cast<int>(sizeof(PaymentMethodRecord)))
            if (std::optional<PaymentMethodRecord> record =
                    methods->GetByCode<PaymentMethodRecord>(payment.method))
                name = String(record->name).TrimRight();
        // A "~" marks text that belongs to the name: "Card" with "~1234" prints as "Card 1234".
        // Other payment texts are not printed here.
        if (payment.text.StartsWith("~")) name = name + " " + payment.text.Mid(1, payment.text.Length() - 1);
        job_.AddText(String::Format(narrow ? "%-14s%16s" : "%-24s%16s", name.CStr(),
                                    FormatMoney(payment.amount).CStr())
                         .View());
        job_.AddControl(PrintCode::LineFeed);
    }
}

// \BB: the rest of the line is a picture, as PNG bytes or as their Base64 text.
void Scanner::Picture(std::string_view rest) {
    // Raw picture bytes are taken untouched, since trimming could remove some of them; anything
    // else is trimmed and decoded.
    String bytes = rest.starts_with(kPngSignature) ? String(rest) : String(rest).Trim().Base64Decode();
    job_.AddControl(PrintCode::PictureData);
    job_.AddText(bytes.View());
}
}  // namespace

// Adds one flag for each byte, which keeps literal[i] valid for every position i of text as long
// as both are changed together.
void ExpandedLine::Append(std::string_view bytes, bool is_literal) {
    text.Append(bytes);
    literal.insert(literal.end(), bytes.size(), is_literal);
}

bool EvaluateTemplateCondition(std::string_view construct, const DocumentContext& context) {
    RegexMatch split(ConditionSplit(), String(construct));
    // A condition that cannot be split, an unknown field or an unknown operator counts as not met,
    // so the rest of its line is dropped.
    if (!split.Matched()) return false;
    String field = split.Group(1);
    // The backslash is optional: "\vt" and "vt" name the same field.
    if (field.StartsWith("\\")) field = field.Mid(1, field.Length() - 1);
    String op = split.Group(2);
    String value = split.Group(3);
    std::optional<FieldCodeResult> typed = FieldCodeValue(field.View(), context);
    if (!typed || typed->kind == FieldKind::None) return false;
    int order;
    switch (typed->kind) {
        case FieldKind::Integer: {
            // Text without a leading number is read as 0, here and for decimals.
            long long wanted = std::strtoll(value.CStr(), nullptr, 10);
            order = typed->integer < wanted ? -1 : typed->integer > wanted ? 1 : 0;
            break;
        }
        case FieldKind::Decimal: {
            double wanted = std::strtod(value.CStr(), nullptr);
            order = typed->decimal < wanted ? -1 : typed->decimal > wanted ? 1 : 0;
            break;
        }
        default:
            order = typed->text.Compare(value);
            order = order < 0 ? -1 : order > 0 ? 1 : 0;
    }
    if (op == "==") return order == 0;
    if (op == ">") return order > 0;
    if (op == "<") return order < 0;
    if (op == ">=") return order >= 0;
    if (op == "<=") return order <= 0;
    if (op == "<>") return order != 0;
    return false;
}

std::optional<ExpandedLine> ExpandTemplateTags(const String& line, const DocumentContext& context) {
    return Expand(line, context, 0);
}

void PrintTemplateText(PrintJob& job, const ExpandedLine& line, const DocumentContext& context) {
    // A discount line disappears whole, line feed included, so the search has to finish before
    // anything is printed. A client name that happens to hold "\vd" is a value and does not hide
    // its line.
    if (!context.has_discount) {
        for (int at = 0; at + 2 < line.text.Length(); ++at) {
            if (line.text[at] != '\\' || !IsCode(line, at, 3)) continue;
            std::string_view code = line.text.View().substr(at + 1, 2);
            if (code == "vd" || code == "vs") return;
        }
    }
    Scanner(job, context).Scan(line, 0);
}

void AddTemplateLine(PrintJob& job, const String& line, const DocumentContext& context) {
    std::optional<ExpandedLine> expanded = ExpandTemplateTags(line, context);
    if (!expanded) {
        expanded.emplace();
        // Marked as template text, so the codes of the line still work while its tags show as
        // written.
        expanded->Append(line.View(), false);
    }
    PrintTemplateText(job, *expanded, context);
}

void PrintInvalidLayoutWarning(PrintJob& job) {
    for (const char* text : {"Invalid layout", "This document is not a valid invoice"}) {
        job.AddControl(PrintCode::RedOn);
        job.AddCentredWidth(Translate(text), PrintJob::kLineWidth);
        job.AddControl(PrintCode::LineFeed);
        job.AddControl(PrintCode::RedOff);
    }
}

void AddTemplateSection(PrintJob& job, int key, bool footer, const DocumentContext& context) {
    const TemplateList& list = LoadedTemplates();
    int type = (key >> 8) & 0xFF;
    bool report_type = type >= 15 && type <= 19;
    // The exact key comes first. For key 0x1002, type 16 and index 2, the search goes on with
    // 0x0A02, 0x1000 and 0x0A00; other types try only index 0 of their own type. If nothing is
    // found the section prints nothing.
    const DocTemplate* chosen = list.Find(key);
    if (!chosen && report_type) chosen = list.Find((key & 0xFF) | 0x0A00);
    if (!chosen) chosen = list.Find(key & 0xFF00);
    if (!chosen && report_type) chosen = list.Find(0x0A00);
    if (!chosen) return;

    bool warn = false;
    const Verdict verdict = TemplateVerdict(*chosen);
    if (!verdict.signature_ok && !verdict.fields_ok) {
        warn = true;
        // A failed template of revision 0 gives way to the default one of its type, which needs a
        // valid signature to print without the warning. Other revisions keep their own lines and
        // print with it.
        if (chosen->revision == 0)
            if (const DocTemplate* fallback = DefaultTemplates().Find(chosen->key & 0xFF00)) {
                chosen = fallback;
                warn = !TemplateVerdict(*fallback).signature_ok;
            }
    }
    if (warn) job.MarkInvalidLayout();
    // The mark stays on the job, so a footer also carries the warning when the header before it
    // was invalid.
    bool invalid = job.HasInvalidLayout();
    if (invalid) PrintInvalidLayoutWarning(job);
    const std::vector<String>& lines = chosen->Section(footer);
    for (size_t i = 0; i < lines.size(); ++i) {
        AddTemplateLine(job, lines[i], context);
        // With twelve lines the warning appears before the first, after the sixth and eleventh,
        // and once more at the end.
        if (invalid && i != 0 && i % 5 == 0) PrintInvalidLayoutWarning(job);
    }
    if (invalid) PrintInvalidLayoutWarning(job);
}

// The two fixed patterns that split conditions and rewrites are not counted.
int TemplateRegexCompileCount() { return regex_compile_count; }
