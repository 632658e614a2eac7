/*
 * Packs one line item into a compact byte record and reads it back. A flags word comes first and
 * tells which fields are left out, shortened or added, so the writer and the reader must handle
 * the same fields in the same order. Order code and description are left out when they equal the
 * article's; the reader then takes them from the article table it is given. The reader checks for
 * missing bytes once, at its end.
 */
#include "sales/lines/line_image.h"

#include <cmath>
#include <cstring>

#include "data/catalogue/product_records.h"
#include "data/tables/table.h"
#include "foundation/core/byte_writer.h"
#include "foundation/translation/translate.h"

namespace {

// Bits of the item flags word.
enum ItemFlags : uint16_t {
    // Bits 0 to 6 mean that a field is left out or stored short; bits 7 and 12 to 15 mean that
    // something extra is stored.
    kOrdinaryOperation = 1 << 0,
    kWholeQuantity = 1 << 1,
    kNoDiscount = 1 << 2,
    kNoOffer = 1 << 3,
    kWholeTax = 1 << 4,
    kNoRelationTime = 1 << 5,
    kNoRelationSeq = 1 << 6,
    kWarehouse = 1 << 7,
    kCurrentForm = 1 << 8,
    // A shift, not a mask: promotion 5 is stored as 0x0A00.
    kPromotionShift = 9,  // bits 9..11
    kSourceTable = 1 << 12,
    kOwnDescription = 1 << 13,
    kWideWarehouse = 1 << 14,
    kTargetTable = 1 << 15,
};

constexpr int kDescriptionBytes = 14;  // 13 characters and the NUL
// Compared and copied as six bytes, the NUL included.
constexpr char kNoRelationTimeText[6] = "00:00";

// NaN fails this test, so such a value is written out in full.
bool IsZero(double value) { return std::fabs(value) <= 1e-6; }

std::optional<ProductRecord> FindArticle(const Table* articles, int code) {
    return articles ? articles->GetByCode<ProductRecord>(code) : std::nullopt;
}

// True when the item's order code and description are its article's, so the image need not hold them.
bool MatchesArticle(const Table* articles, const LineItem& item) {
    const auto article = FindArticle(articles, item.product_code);
    // An article that cannot be found counts as different, so the item keeps its own texts in the
    // image.
    if (!article || item.request_code != article->order_code) return false;
    return std::strncmp(item.description, article->short_name, sizeof item.description) == 0;
}

void CopyText(char* to, size_t size, const char* from, size_t from_size) {
    std::memset(to, 0, size);
    // Copies at most size - 1 characters and stops at a NUL, so the target ends in a NUL even if
    // the source has none.
    const size_t length = strnlen(from, std::min(from_size, size - 1));
    std::memcpy(to, from, length);
}

}  // namespace

// Lets a caller fetch the table once and pass it along for many items.
const Table* ArticleTable() { return Table::Lookup(ProductRecord::kTableName); }

void WriteItemImage(const LineItem& item, const Table* articles, String& out) {
    ByteWriter writer(out);
    // Set in every record written here; the reader uses it to tell a flags word from a single
    // flags byte.
    uint16_t flags = kCurrentForm;
    if (item.operation_type == 1) flags |= kOrdinaryOperation;
    const bool own_description = !MatchesArticle(articles, item);
    if (own_description) flags |= kOwnDescription;
    // A quantity outside the 16-bit range is stored as a double.
    const bool qnt_fits = item.qnt >= -32768.0 && item.qnt <= 32767.0;
    // The range is tested first because converting a double that does not fit is undefined. A
    // quantity of 2.5 gives 2 here, fails the comparison below and is stored as a double.
    const int16_t whole_qnt = qnt_fits ? static_cast<int16_t>(item.qnt) : 0;
    if (qnt_fits && std::fabs(whole_qnt - item.qnt) <= 1e-6) flags |= kWholeQuantity;
    if (IsZero(item.discount)) flags |= kNoDiscount;
    if (IsZero(item.offer)) flags |= kNoOffer;
    // Only a tax between 0 and 255 can be whole; any other (a received image may hold any float,
    // NaN included) is kept as a float and never converted to an integer.
    const bool tax_fits = item.tax > -1.0 && item.tax < 256.0;
    const uint8_t tax_byte =
        tax_fits ? static_cast<uint8_t>(static_cast<int>(std::trunc(item.tax)) & 0xFF) : 0;
    // 23 fits the byte exactly; 12.5 becomes 12, differs and is stored as a float.
    if (tax_fits && std::fabs(tax_byte - item.tax) <= 1e-6) flags |= kWholeTax;
    if (std::memcmp(item.relation_time, kNoRelationTimeText, 6) == 0) flags |= kNoRelationTime;
    if (item.relation_seq_number == 0) flags |= kNoRelationSeq;
    // Warehouse 1 is the usual case and takes no space; the reader puts it back when the flag is
    // missing.
    if (item.warehouse_code != 1) {
        flags |= kWarehouse;
        if (item.warehouse_code < 0 || item.warehouse_code > 255) flags |= kWideWarehouse;
    }
    // Three bits hold promotions 0 to 7.
    flags |= static_cast<uint16_t>((item.promotion & 7) << kPromotionShift);
    if (item.source_table != 0) flags |= kSourceTable;
    if (item.target_table != 0) flags |= kTargetTable;

    // The flags must be complete before this point, since everything after depends on them.
    writer.U16(flags);
    writer.I32(item.process);
    writer.U16(static_cast<uint16_t>(item.seq_number));
    if (!(flags & kOrdinaryOperation)) writer.U8(static_cast<uint8_t>(item.operation_type));
    writer.I32(item.abs_number);
    writer.I32(item.product_code);
    if (own_description) {
        // The order code and the description share one flag: if either differs from the article,
        // both are stored.
        writer.I32(item.request_code);
        char description[kDescriptionBytes] = {};
        CopyText(description, sizeof description, item.description, sizeof item.description);
        writer.Bytes({description, sizeof description});
    }
    if (flags & kWholeQuantity)
        writer.U16(static_cast<uint16_t>(whole_qnt));
    else
        writer.F64(item.qnt);
    writer.F64(item.base_price);
    if (!(flags & kNoDiscount)) writer.F64(item.discount);
    if (!(flags & kNoOffer)) writer.F64(item.offer);
    if (flags & kWholeTax) {
        writer.U8(tax_byte);
    } else {
        // A tax that is not whole is stored with float precision; its four bytes travel as an
        // integer.
        const float tax = static_cast<float>(item.tax);
        uint32_t bits;
        std::memcpy(&bits, &tax, sizeof bits);
        writer.U32(bits);
    }
    writer.Bytes({item.operation_time, 6});
    writer.I32(item.employee_code);
    if (!(flags & kNoRelationTime)) writer.Bytes({item.relation_time, 6});
    if (!(flags & kNoRelationSeq)) writer.U16(static_cast<uint16_t>(item.relation_seq_number));
    writer.U8(static_cast<uint8_t>(item.source));
    if (flags & kWarehouse) {
        // The low byte goes first and the higher bits follow only when needed: 300 is written as
        // 44 and then 1.
        writer.U8(static_cast<uint8_t>(item.warehouse_code));
        if (flags & kWideWarehouse) writer.U16(static_cast<uint16_t>(item.warehouse_code >> 8));
    }
    if (flags & kSourceTable) writer.U16(static_cast<uint16_t>(item.source_table));
    if (flags & kTargetTable) writer.U16(static_cast<uint16_t>(item.target_table));
    // From here on the fields have no flags and are written for every item.
    writer.I32(item.info_version);
    writer.F64(item.pre_campaign_price);
    writer.F64(item.campaign_price_extra);
    writer.F64(item.campaign_price_diff);
    writer.F64(item.discount_perc);
    writer.F64(item.offer_perc);
    writer.F64(item.campaign_perc);
    writer.F64(item.price_before_tax);
    writer.I32(item.parent_id);
    writer.I32(item.components_num);
    writer.F64(item.item_total);
    writer.F64(item.item_total_discount);
    writer.I32(item.menus_as_discount);
}

bool ReadItemImage(ByteReader& reader, const Table* articles, LineItem& item) {
    // Starts from a fresh item, so a field without its flag keeps its default rather than a value
    // from an earlier read.
    item = LineItem();
    uint16_t flags = reader.U8();
    // The current form always sets bit 8, so the second byte of its flags word has bit 0 set; an
    // older record has a single flags byte.
    if (reader.Has(1)) {
        // The position is kept so that the byte can be given back when it turns out to belong to
        // the next field.
        const size_t at = reader.Position();
        const uint8_t next = reader.U8();
        if (next & 1)
            flags |= static_cast<uint16_t>(next << 8);
        else
            (void)reader.Seek(at);
    }
    item.process = reader.I32();
    item.seq_number = reader.U16();
    item.operation_type = (flags & kOrdinaryOperation) ? 1 : reader.U8();
    item.abs_number = reader.I32();
    item.product_code = reader.I32();
    if (flags & kOwnDescription) {
        item.request_code = reader.I32();
        const auto description = reader.Bytes(kDescriptionBytes);
        if (description)
            CopyText(item.description, sizeof item.description, description->data(), kDescriptionBytes);
    } else if (const auto article = FindArticle(articles, item.product_code)) {
        // These are the article's texts at the time of reading, so an article renamed since shows
        // its new name.
        item.request_code = article->order_code;
        CopyText(item.description, sizeof item.description, article->short_name, sizeof article->short_name);
    } else {
        // The writer left the texts out, but the article cannot be found now.
        item.request_code = 0;
        const char* invalid = Translate("Invalid");
        CopyText(item.description, sizeof item.description, invalid, std::strlen(invalid));
    }
    // The cast through int16_t brings the sign back: -1 is stored as 65535 and read as -1.
    item.qnt = (flags & kWholeQuantity) ? static_cast<int16_t>(reader.U16()) : reader.F64();
    item.base_price = reader.F64();
    item.discount = (flags & kNoDiscount) ? 0 : reader.F64();
    item.offer = (flags & kNoOffer) ? 0 : reader.F64();
    if (flags & kWholeTax) {
        item.tax = reader.U8();
    } else {
        const uint32_t bits = reader.U32();
        float tax;
        std::memcpy(&tax, &bits, sizeof tax);
        item.tax = tax;
    }
    // The time is copied only if all six bytes were there; otherwise the default stays and the
    // final check reports the failure.
    if (const auto time = reader.Bytes(6)) std::memcpy(item.operation_time, time->data(), 6);
    item.employee_code = reader.I32();
    if (flags & kNoRelationTime)
        std::memcpy(item.relation_time, kNoRelationTimeText, 6);
    else if (const auto time = reader.Bytes(6))
        std::memcpy(item.relation_time, time->data(), 6);
    item.relation_seq_number = (flags & kNoRelationSeq) ? 0 : reader.U16();
    item.source = reader.U8();
    item.warehouse_code = 1;
    if (flags & kWarehouse) {
        item.warehouse_code = reader.U8();
        // Puts the parts together again: 44 and 1 give 1 * 256 + 44 = 300.
        if (flags & kWideWarehouse) item.warehouse_code |= static_cast<int32_t>(reader.U16()) << 8;
    }
    // Undoes the shift of the writer: 0x0A00 gives 5.
    item.promotion = (flags >> kPromotionShift) & 7;
    if (flags & kSourceTable) item.source_table = reader.U16();
    if (flags & kTargetTable) item.target_table = reader.U16();
    item.info_version = reader.I32();
    item.pre_campaign_price = reader.F64();
    item.campaign_price_extra = reader.F64();
    item.campaign_price_diff = reader.F64();
    item.discount_perc = reader.F64();
    item.offer_perc = reader.F64();
    item.campaign_perc = reader.F64();
    item.price_before_tax = reader.F64();
    item.parent_id = reader.I32();
    item.components_num = reader.I32();
    item.item_total = reader.F64();
    item.item_total_discount = reader.F64();
    item.menus_as_discount = reader.I32();
    // On false the item may be partly filled and should not be used.
    return !reader.Failed();
}
