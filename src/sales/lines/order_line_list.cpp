/*
 * Keeps a document's order lines in order, adds up their values, numbers their items and turns the
 * list into a compact byte image and back. Totals and setters are passed on to each line, which
 * covers its own main item and components. An image is a header with line count and flags, then
 * the lines one after another, each read by steps that mirror the writing ones. Writer and reader
 * therefore have to change together, and the size estimate with them.
 */
#include "sales/lines/order_line_list.h"

#include <algorithm>

#include "foundation/core/byte_writer.h"
#include "sales/lines/line_image.h"

namespace {

// Bits of the line flags byte of a line image.
enum LineImageFlags : uint8_t {
    // State takes bits 0 to 2 and the subtotal mark bits 4 to 6, so both must stay within 0..7. A
    // registered line (1) with subtotal mark 1 and texts but no sub-numbers gives 0x01 + 0x10 +
    // 0x80 = 0x91.
    kStateMask = 0x07,
    kHasSubnumbers = 0x08,
    kSubtotalShift = 4,  // bits 4..6
    kHasExtras = 0x80,
};

// Image size of one text, which is written field by field as five 32-bit numbers and the value
// buffer. A field added to the record must also be added to the writer and the reader, or this
// length no longer matches.
constexpr size_t kExtraBytes = sizeof(DocDetailExtraRecord);

// Counts are cut to 255 because each goes into one byte; entries beyond that are left out of the
// image. Sub-numbers and texts get a count byte only when there are some, and their flag bit tells
// the reader so.
void WriteLineImage(const OrderLine& line, const Table* articles, String& out) {
    ByteWriter writer(out);
    const size_t components = std::min<size_t>(line.components.size(), OrderLine::kMaxComponents);
    const size_t subnumbers = std::min<size_t>(line.subnumbers.size(), OrderLine::kMaxSubnumbers);
    const size_t extras = std::min<size_t>(line.extras.size(), OrderLine::kMaxExtras);
    uint8_t flags = static_cast<uint8_t>(static_cast<int>(line.state) & kStateMask);
    flags |= static_cast<uint8_t>((line.subtotal_mark & 7) << kSubtotalShift);
    if (subnumbers) flags |= kHasSubnumbers;
    if (extras) flags |= kHasExtras;
    writer.U8(static_cast<uint8_t>(components));
    writer.U8(flags);
    if (subnumbers) {
        writer.U8(static_cast<uint8_t>(subnumbers));
        for (size_t i = 0; i < subnumbers; ++i) writer.U32(line.subnumbers[i]);
    }
    if (extras) {
        writer.U8(static_cast<uint8_t>(extras));
        for (size_t i = 0; i < extras; ++i) {
            const DocDetailExtraRecord& record = line.extras[i];
            writer.I32(record.process);
            writer.I32(record.seq_number);
            writer.I32(record.docdetailextra_code);
            writer.I32(record.index);
            writer.Bytes({record.value, sizeof record.value});
            writer.I32(record.print);
        }
    }
    WriteItemImage(line.main, articles, out);
    for (size_t i = 0; i < components; ++i) WriteItemImage(line.components[i], articles, out);
}

// Expects a fresh line, since sub-numbers, texts and components are appended to what it holds. On
// false the line may be partly filled and is to be discarded.
bool ReadLineImage(ByteReader& reader, const Table* articles, OrderLine& line) {
    const int components = reader.U8();
    const uint8_t flags = reader.U8();
    line.state = static_cast<LineState>(flags & kStateMask);
    line.subtotal_mark = (flags >> kSubtotalShift) & 7;
    if (flags & kHasSubnumbers) {
        const int count = reader.U8();
        // The length is checked before the loop, so a short image adds no sub-numbers. The skip is
        // called for its effect on the reader; the comma then yields false.
        if (!reader.Has(4 * static_cast<size_t>(count)))
            return reader.Skip(4 * static_cast<size_t>(count)), false;
        for (int i = 0; i < count; ++i) line.subnumbers.push_back(reader.U32());
    }
    if (flags & kHasExtras) {
        const int count = reader.U8();
        if (!reader.Has(kExtraBytes * count)) return reader.Skip(kExtraBytes * count), false;
        for (int i = 0; i < count; ++i) {
            DocDetailExtraRecord record;
            record.process = reader.I32();
            record.seq_number = reader.I32();
            record.docdetailextra_code = reader.I32();
            record.index = reader.I32();
            if (const auto value = reader.Bytes(sizeof record.value))
                std::memcpy(record.value, value->data(), sizeof record.value);
            // Forces a terminator, so that a value filling its whole buffer in the image still
            // ends as a string.
            record.value[sizeof record.value - 1] = 0;
            record.print = reader.I32();
            line.extras.push_back(record);
        }
    }
    if (!ReadItemImage(reader, articles, line.main)) return false;
    for (int i = 0; i < components; ++i) {
        LineItem item;
        if (!ReadItemImage(reader, articles, item)) return false;
        line.components.push_back(item);
    }
    // Catches short reads that were not checked one by one, such as the count and flags bytes.
    return !reader.Failed();
}

}  // namespace

OrderLineList::OrderLineList(const OrderLineList& other) { *this = other; }

// The self check is needed because Clear would destroy the very lines about to be cloned. Clear
// also zeroes the flags, so they are copied after it. The shown_ settings of the target stay as
// they were.
OrderLineList& OrderLineList::operator=(const OrderLineList& other) {
    if (this == &other) return *this;
    Clear();
    flattened = other.flattened;
    flags = other.flags;
    flags_fixed = other.flags_fixed;
    lines_.reserve(other.lines_.size());
    for (const auto& line : other.lines_) lines_.push_back(line->Clone());
    return *this;
}

void OrderLineList::Clear() {
    lines_.clear();
    flattened = 0;
    flags = 0;
    flags_fixed = 0;
}

// When the list is full, the line passed in is destroyed along with the parameter. The returned
// pointer survives later appends, because the vector moves only the owning pointers and not the
// lines.
OrderLine* OrderLineList::Append(std::unique_ptr<OrderLine> line) {
    if (Count() >= kMaxLines) return nullptr;
    lines_.push_back(std::move(line));
    return lines_.back().get();
}

// The index is not checked and must lie in 0..Count() - 1. Later lines move down by one, so a loop
// that removes must not step past the one that takes its place.
void OrderLineList::RemoveAt(int i) { lines_.erase(lines_.begin() + i); }

double OrderLineList::NetTotal() const {
    double sum = 0;
    for (const auto& line : lines_) sum += line->NetValue();
    return sum;
}

double OrderLineList::DiscountTotal() const {
    double sum = 0;
    for (const auto& line : lines_) sum += line->DiscountAmount();
    return sum;
}

double OrderLineList::OfferTotal() const {
    double sum = 0;
    for (const auto& line : lines_) sum += line->OfferAmount();
    return sum;
}

double OrderLineList::BeforeTaxTotal() const {
    double sum = 0;
    for (const auto& line : lines_) sum += line->ValueBeforeTax();
    return sum;
}

double OrderLineList::UnroundedTotal() const {
    double sum = 0;
    for (const auto& line : lines_) sum += line->UnroundedNet();
    return sum;
}

double OrderLineList::ArticleQuantity(int article) const {
    double sum = 0;
    for (const auto& line : lines_) sum += line->ArticleQuantity(article);
    return sum;
}

OrderLine* OrderLineList::FindArticle(int article) {
    for (auto& line : lines_)
        if (line->main.product_code == article) return line.get();
    return nullptr;
}

bool OrderLineList::HasComponents() const {
    return std::any_of(lines_.begin(), lines_.end(),
                       [](const auto& line) { return !line->components.empty(); });
}

// Looks at main items only; a promotion on a component does not count.
bool OrderLineList::HasPromotions() const {
    return std::any_of(lines_.begin(), lines_.end(),
                       [](const auto& line) { return line->main.promotion != 0; });
}

void OrderLineList::SetEmployee(int code) {
    for (auto& line : lines_) line->SetEmployee(code);
}

void OrderLineList::SetOperationType(int kind) {
    for (auto& line : lines_) line->SetOperationType(kind);
}

// With first 5, a line with two components takes 5, 6 and 7, and the next line starts at 8.
int OrderLineList::Number(int first, int process) {
    int next = first;
    ForEachItem([&](LineItem& item) {
        item.process = process;
        item.seq_number = next++;
    });
    return next;
}

// Items of other processes are ignored; with none of this process the result is 1.
int OrderLineList::NextSeqNumber(int process) const {
    int highest = 0;
    ForEachItem([&](const LineItem& item) {
        if (item.process == process) highest = std::max(highest, item.seq_number);
    });
    return highest + 1;
}

void OrderLineList::WriteImage(String& out) const {
    ByteWriter writer(out);
    const uint32_t count = static_cast<uint32_t>(std::min<size_t>(lines_.size(), kMaxLines));
    // The count fills the low 24 bits and the low 8 bits of flags the top byte: 3 lines with flags
    // 2 give 0x02000003. Neither flattened nor flags_fixed is written, so both are 0 after
    // reading.
    writer.U32(count | (static_cast<uint32_t>(flags & 0xFF) << 24));
    const Table* articles = ArticleTable();
    for (uint32_t i = 0; i < count; ++i) WriteLineImage(*lines_[i], articles, out);
}

bool OrderLineList::ReadImage(ByteReader& reader) {
    Clear();
    const uint32_t header = reader.U32();
    if (reader.Failed()) return false;
    // kMaxLines has its low 24 bits all set, so it also serves as the mask that strips the flags.
    const uint32_t count = header & kMaxLines;
    // Every line takes at least its two bytes and the smallest item image.
    if (!reader.Has(static_cast<size_t>(count) * 2)) {
        (void)reader.Skip(reader.Remaining() + 1);
        return false;
    }
    const Table* articles = ArticleTable();
    for (uint32_t i = 0; i < count; ++i) {
        auto line = std::make_unique<OrderLine>();
        if (!ReadLineImage(reader, articles, *line)) {
            (void)reader.Skip(reader.Remaining() + 1);
            Clear();
            return false;
        }
        lines_.push_back(std::move(line));
    }
    // Set only once every line has been read, so a refused image leaves flags at 0.
    flags = static_cast<int32_t>(header >> 24);
    return true;
}

size_t OrderLineList::ImageSize() const {
    size_t size = 4;
    for (const auto& line : lines_) {
        // 222 is the line's two leading bytes plus 220 for the main item; each component adds
        // another 220. An item image must not outgrow that. A line with two components and three
        // sub-numbers counts 222 + 440 + 13 = 675.
        size += 222 + 220 * line->components.size();
        if (!line->subnumbers.empty()) size += 4 * line->subnumbers.size() + 1;
        if (!line->extras.empty()) size += kExtraBytes * line->extras.size() + 1;
    }
    return size;
}
