/*
 * Lays a document context out as the fixed-size binary header of a fiscal printer request.
 * FiscalHeaderBytes writes fields strictly in rising offset order into one growing string, and
 * HeaderWriter fills each gap with zeros up to the next offset.
 */
#include "documents/templates/document_context.h"

#include <algorithm>

#include "foundation/core/byte_writer.h"

namespace {
// Offsets within the header block (the request's offsets less its 4 leading bytes).
constexpr int kTableAt = 98;
constexpr int kClientNumberAt = 102;
constexpr int kClientNameAt = 106;       // 41 bytes
constexpr int kClientTaxNumberAt = 147;  // 33 bytes
constexpr int kClientAddressAt = 180;    // 41 bytes
constexpr int kClientAddress2At = 221;   // 41 bytes
constexpr int kPaymentModeAt = 505;
constexpr int kTenderedAt = 517;
constexpr int kLocalCodeAt = 802;
// Table, client number and client name are written back to back without padding between them, so
// their offsets must adjoin.
static_assert(kClientNumberAt == kTableAt + 4 && kClientNameAt == kClientNumberAt + 4);

class HeaderWriter {
  public:
    explicit HeaderWriter(String& out) : out_(out), writer_(out) {}
    // Only ever lengthens the output: an offset already passed changes nothing, so a field written
    // out of order would land in the wrong place.
    void PadTo(int offset) {
        while (out_.Length() < offset) writer_.U8(0);
    }
    // A NUL-terminated text cut to width - 1 bytes, padded with zeros to width.
    void Text(const String& text, int width) {
        // With width 41, a 60-byte name keeps 40 bytes and one zero; an empty name becomes 41
        // zeros.
        int start = out_.Length();
        writer_.Bytes(text.View().substr(0, std::min(text.Length(), width - 1)));
        PadTo(start + width);
    }
    ByteWriter& Writer() { return writer_; }

  private:
    String& out_;
    ByteWriter writer_;
};
}  // namespace

String FiscalHeaderBytes(const DocumentContext& context) {
    String bytes;
    HeaderWriter out(bytes);
    out.PadTo(kTableAt);
    out.Writer().I32(context.table);
    out.Writer().I32(context.client_number);
    out.Text(context.client_name, kClientTaxNumberAt - kClientNameAt);
    out.Text(context.client_tax_number, kClientAddressAt - kClientTaxNumberAt);
    out.Text(context.client_address, kClientAddress2At - kClientAddressAt);
    out.Text(context.client_address2, 41);
    out.PadTo(kPaymentModeAt);
    out.Writer().I32(context.payment_mode);
    out.PadTo(kTenderedAt);
    out.Writer().F64(context.tendered);
    out.PadTo(kLocalCodeAt);
    out.Writer().I32(context.local_code);
    out.PadTo(kFiscalHeaderSize);
    return bytes;
}
