// The card terminals' links through their drivers' own receive paths: each input picks a terminal,
// which is mounted on the rig's scripted port with a purchase of 12.50 under way, and is fed the
// bytes of the input's records: frames whole, cut, stuffed wrongly or with bad checks, replies
// short, long or out of turn. The driver must not crash, and a purchase it answers twice, or a reply
// without its id, is a finding.
#include <cstdlib>
#include <functional>
#include <memory>

#include "device_input.h"
#include "fuzz_folder.h"
#include "integrations/epay/epay_senders.h"
#include "payments/ccv/ccv_terminal.h"
#include "payments/gfi/gfi.h"
#include "payments/hsbc/hsbc_terminal.h"
#include "payments/ingenico/ingenico.h"
#include "payments/ingenico/ingenico_v2.h"
#include "payments/netpay/netpay.h"
#include "payments/ocius/ocius_terminal.h"
#include "payments/pararede/para_rede.h"
#include "payments/petrotec/petrotec.h"
#include "payments/s900/petrotec_s900.h"
#include "payments/svdi/svdi_terminal.h"
#include "payments/terminal/terminal_wait_box.h"
#include "payments/unicre/unicre.h"

namespace {

struct Terminal {
    uint32_t type_id;
    std::function<std::unique_ptr<PaymentTerminal>()> make;
    const char* settings;  // NAME=VALUE lines of its stored settings
};

const Terminal kTerminals[] = {
    {CcvTerminal::kTypeId, [] { return std::make_unique<CcvTerminal>(); }, ""},
    {Gfi::kTypeId, [] { return std::make_unique<Gfi>(); }, "PRINT_RECEIPT=1"},
    {HsbcTerminal::kTypeId, [] { return std::make_unique<HsbcTerminal>(); }, "MODEL=0"},
    {HsbcTerminal::kTypeId + 0x100, [] { return std::make_unique<HsbcTerminal>(); }, "MODEL=1"},
    {Ingenico::kTypeId, [] { return std::make_unique<Ingenico>(); }, "PRINT_RECEIPT=1"},
    {IngenicoV2::kTypeId, [] { return std::make_unique<IngenicoV2>(false); }, "PRINT_RECEIPT=4"},
    {IngenicoV2::kTypeId + 0x100, [] { return std::make_unique<IngenicoV2>(true); }, "PRINT_RECEIPT=4"},
    {Netpay::kTypeId, [] { return std::make_unique<Netpay>(); }, "sequence=7"},
    {OciusTerminal::kTypeId, [] { return std::make_unique<OciusTerminal>(); }, ""},
    {ParaRede::kTypeId, [] { return std::make_unique<ParaRede>(); }, ""},
    {Petrotec::kTypeId, [] { return std::make_unique<Petrotec>(); }, "PRINT_RECEIPT=1"},
    {PetrotecS900Terminal::kTypeId, [] { return std::make_unique<PetrotecS900Terminal>(); }, "ID_TPA=0001"},
    {SvdiTerminal::kTypeId, [] { return std::make_unique<SvdiTerminal>(); }, "SHOW_PURCHASE_ACK=1"},
    {Unicre::kTypeId, [] { return std::make_unique<Unicre>(); }, "PRINT_RECEIPT=1"},
};

XmlNode Purchase(int id) {
    XmlNode command = NewEpayCommand("epay", id);
    command.Find("data")->AddDouble(String("value"), 12.50);
    return command;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = [] {
        (void)EnterFuzzFolder();
        PaymentTerminal::SetOperatorQuestion([](const char*) { return true; });
        SetTerminalWaitStandIn([](const TerminalWaitBox&) {});
        // The operator's answer to a time-out: the payment did not go through.
        IngenicoV2::SetTimeoutChoice([] { return 2; });
        return true;
    }();
    (void)ready;
    const DeviceInput input = ReadDeviceInput(data, size);
    const Terminal& terminal = ChooseDevice(kTerminals, input.type_id);
    // Before the rig: a purchase still open is answered when the rig closes the driver.
    int answers = 0, id = 1;
    DeviceRig rig;
    DeviceConfig config;
    config.SetInt("TIME_OUT", 5);
    for (std::string_view rest = terminal.settings; !rest.empty();) {
        const size_t end = std::min(rest.find('\n'), rest.size());
        const std::string_view line = rest.substr(0, end);
        const size_t equals = line.find('=');
        config.SetString(line.substr(0, equals), line.substr(equals + 1));
        rest.remove_prefix(std::min(end + 1, rest.size()));
    }
    std::unique_ptr<PaymentTerminal> made = terminal.make();
    const uint32_t type_id = terminal.type_id & 0xFFFF00FFu;
    PaymentTerminal& driver = rig.MountChild(std::move(made), config, type_id);
    rig.Poll(2);
    const auto reply = [&](const XmlNode& answer) {
        // One answer for each purchase, under its own id.
        if (answer.GetInt("command.id", 0) != id || ++answers > 1) std::abort();
    };
    driver.HandleCommand(Purchase(id), true, reply);
    PlayRecords(rig, input.records, [&] {
        // Once a purchase is answered, the next one starts.
        if (answers == 0 || driver.IsBusy()) return;
        answers = 0;
        ++id;
        driver.HandleCommand(Purchase(id), true, reply);
    });
    return 0;
}
