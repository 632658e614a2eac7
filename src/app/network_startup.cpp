#include "app/network_startup.h"

#include <optional>
#include <string_view>

#include "app/data_startup.h"
#include "data/exchange/site_upkeep.h"
#include "documents/chain/doc_sign.h"
#include "documents/day/counter_adjustment.h"
#include "documents/templates/field_codes.h"
#include "foundation/log/log.h"
#include "foundation/settings/program_settings.h"
#include "foundation/settings/terminal_identity.h"
#include "net/counters/counters.h"
#include "net/hardware/network_tools.h"
#include "net/link/network.h"
#include "net/locks/network_locks.h"
#include "net/socket/net_address.h"
#include "net/uid/uid_codes.h"
#include "ui/window/dialog_loop.h"

namespace {

// The rows of the lock, counter, UID, ping and hardware messages, before any message can arrive. The master
// holds "IMPORT" from the start of its network until its files are loaded.
void ConnectLocksAndCounters() {
    RegisterLockHandlers();
    RegisterCounterHandlers();
    RegisterUidHandler();
    RegisterNetworkToolHandlers();
    SetTerminalLocksRelease(OnLockTerminalLost);
    if (ThisTerminal.IsMaster()) HoldLockOnMaster("IMPORT", kShortHold);
}

// A document numbered by the master is signed with the type that its counter kind numbers; only the
// manual and recovered types change the signed identifier.
std::optional<String> SignCountedDocument(DocSignRecord& record, int kind, int32_t number,
                                          std::string_view previous_hash) {
    return SignDocSignRecord(record, number, CounterDocumentType(kind).value_or(0), previous_hash);
}

// A template's UID tag: the document's three UID numbers are the meal, the store zone and the extra
// field, the tag's identifier moved by its offset is the product, and its issuer is the scramble key.
std::optional<String> UidTagCode(const UidTagRequest& request) {
    return MakeUidCode(request.format.View(), request.day, static_cast<int>(request.numbers[0]),
                       static_cast<int>(request.numbers[1]), static_cast<int>(request.id + request.offset),
                       static_cast<int>(request.numbers[2]), static_cast<uint64_t>(request.issuer));
}

}  // namespace

void ConnectNetworkServices() {
    SetDocumentSigner(SignCountedDocument);
    SetLegacyCounterImport(ImportLegacyCounters);
    FieldCodeServices services = FieldCodeServiceHooks();
    services.uid_code = UidTagCode;
    SetFieldCodeServices(services);
    DialogLoopLinks links = CurrentDialogLoopLinks();
    links.ping_test = PingTestScreen;
    SetDialogLoopLinks(std::move(links));
}

void StartTerminalNetwork() {
    IgnoreBrokenPipeSignal();
    SetTerminalRecordLookup(TerminalRecordKind);
    ConnectLocksAndCounters();
    ConnectNetworkServices();
    StartNetwork();
}

void StopTerminalNetwork() { StopNetwork(); }

void AdjustCountersToDocuments() {
    if (!ThisTerminal.IsMaster() || ProgramSettings.GetInt("ZurudMode") != 0) return;
    AdjustCounters();
}

void NetworkTerminalsCheck() {
    Log(LogCategory::Flow, 2, "network terminals check");
    if (NetworkIsUp()) WaitForTerminals();
}
