#pragma once
// Data packets: the XML form in which tables travel between a site and the back office. A table
// packet holds "metadata" (one child per field: "INTEGER", "FLOAT", "DATE" or "STRING(n)"), "rowset"
// with one "row" per record, and an optional "signature" (partnerid, validthru, hash). The hash is
// the MD5 of the MD5 text of "phrase~partnerid~validthru" followed by every value text of every row
// in document order; the phrase is the setting "PacketPhrase", shared with the producers of packets.
#include <optional>
#include <string_view>

#include "data/tables/table.h"
#include "foundation/crypto/hash.h"
#include "foundation/text/string.h"
#include "foundation/trees/xml_node.h"

// The integrity phrase of this installation; nullopt when the setting is missing or empty, and then
// no signed packet is accepted.
std::optional<String> PacketPhrase();

// Accumulates a packet's integrity value.
class PacketHash {
  public:
    PacketHash(std::string_view phrase, std::string_view partner, std::string_view valid_thru);
    void AddValue(std::string_view text) { context_.Update(text); }
    // The 32 lower-case hexadecimal digits.
    String Final() { return Md5ToHex(context_.Final()); }

  private:
    Md5Context context_;
};

enum class [[nodiscard]] PacketLoad : uint8_t{
    Loaded,
    Refused,  // logged and, where the user must know, queued; the table is left empty
};

// Builds the table from a table packet: the fields of "metadata" (no key fields), one record marked
// changed per row. With verify the "signature" must be there and match. With drop_rows every row is
// freed once read, so that a large packet is not held twice.
PacketLoad LoadDataPacketTable(Table& table, XmlNode& packet, bool verify, bool drop_rows);

// The metadata and the rows of a table under node, every value as UTF-8 text. With hash every value
// text is added to it in the order written.
void TableToPacketNode(const Table& table, XmlNode& node, PacketHash* hash = nullptr);
// The text under which a value of the field travels in a packet: texts in UTF-8, days as
// yyyy-mm-dd, numbers with the field's decimals.
String PacketValueText(const Table& table, const void* record, int field);
// One record as children named after the fields, and back by field name (unknown names are
// skipped).
void RecordToNode(const Table& table, const void* record, XmlNode& node);
void NodeToRecord(const Table& table, const XmlNode& node, void* record);
