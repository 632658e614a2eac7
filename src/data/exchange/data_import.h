#pragma once
// Importing what arrives in "files\import\": data packets (XML datasets of table packets, each
// applied to its table), scheduled packets ("scheduled_<yyyymmddThhmmssZ>.NNN", imported once the
// local clock reaches their time) and document-archive files ("f*.NNN"), NNN being the store zone.
// Runs on the master terminal only.
//
// A packet file is deleted once every table it carries has been applied and saved through the
// journal, so that a crash in the middle leaves it to be imported again at the next start (applying
// a packet twice gives the same tables). A file that was read is deleted even when its tables were
// refused, so a bad file is not retried.
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "data/tables/table.h"
#include "foundation/text/string.h"
#include "foundation/trees/xml_node.h"

inline constexpr const char* kImportFolder = "files\\import\\";

// The scan of the import folder; with all the main packet, the document-archive files and every
// other packet are imported too, otherwise only scheduled packets whose time has come.
void ImportPendingFiles(bool all);
// The tick time of the latest ImportPendingFiles pass; nullopt before the first.
std::optional<int64_t> LastImportPassTicks();

enum class [[nodiscard]] PacketFileResult : uint8_t{
    Imported,    // read and applied as far as its tables allowed; the file is gone
    Empty,       // nothing could be read; the file is gone
    NotAPacket,  // the root is neither "datapacket" nor "dataset"; the file is gone
};
// Imports one packet file and deletes it.
PacketFileResult XMLImportDataPacket(const char* path);
// Applies the table packets of a loaded packet tree (the file itself is the caller's).
void ImportPacketTree(XmlNode& root);

// Loads the table packet found at packet_path (a node path) of a packet file into table, verified;
// false when the file is empty or not a packet ("No <DATAPACKET> tag on file" queued), the packet is
// missing or refused. The file is left in place.
[[nodiscard]] bool ImportTableFromPacketFile(std::string_view packet_path, Table& table, const char* path);

// One document of a document-archive file: the five header words and the serialised print job.
struct ArchivedDocument {
    uint32_t header[5];
    std::string_view data;
};
// Stores one document in the local document archive; the documents module connects it. Without it
// document-archive files are left in the folder.
using ArchivedDocumentStore = std::function<void(const ArchivedDocument& document, const char* path)>;
void SetArchivedDocumentStore(ArchivedDocumentStore store);
// Stores the documents of a document-archive file inside one journal transaction and deletes the
// file; a file that cannot be opened stays.
void ImportDocArchiveFile(const char* path);

// Steps that other modules add to the import: the promotional-ticket campaigns refreshed after a
// full pass, and the meal products reset after a "daily" packet. Unset means none.
void SetCampaignRefresh(std::function<void()> refresh);
void SetMealProductsReset(std::function<void()> reset);
