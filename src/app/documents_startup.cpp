/*
 * Prepares the signing key at start-up, but only on the master, only where one of the two country
 * flags asks for it, and only while no stored hash exists.
 */
#include "app/documents_startup.h"

#include <optional>

#include "data/catalogue/document_records.h"
#include "data/tables/table.h"
#include "documents/chain/doc_sign.h"
#include "foundation/crypto/document_signature.h"
#include "foundation/log/log.h"
#include "foundation/settings/program_settings.h"
#include "foundation/settings/terminal_identity.h"

namespace {

bool AnySignedDocument() {
    const Table* hashes = Table::Lookup(DocSignRecord::kTableName);
    if (!hashes) return false;
    for (const RecordRef& ref : hashes->Records()) {
        // One record with a non-empty hash is enough to stop the search; records with an empty
        // hash count as unsigned.
        if (Table::CopyAs<DocSignRecord>(ref.Bytes())->hash[0] != '\0') return true;
    }
    return false;
}

}  // namespace

void PrepareDocumentSigning() {
    if (!ThisTerminal.IsMaster()) return;
    if (!(CountryFlags & (kCertifiedDocuments | kChainWithLinesDigest))) return;
    if (AnySignedDocument()) return;
    switch (EnsureSigningKey()) {
        case SigningKeyState::Ready:
            return;
        case SigningKeyState::Created:
            Log(LogCategory::Flow, 1, "document signing key created");
            return;
        // A failure is only logged, and the start-up goes on without a prepared key.
        case SigningKeyState::Failed:
            Log(LogCategory::General, 1, "document signing key could not be prepared");
            return;
    }
}
