// The API device's documents through its own receive path: on the rig's scripted port with a
// payment request pending, it is fed the bytes of the input's records as the outside client sends
// them: compact-text documents ended by the byte 03, whole, cut, broken or endless. Messages it
// puts up for the screen are taken away after each record.
#include <memory>

#include "device_input.h"
#include "drivers/api/api_device.h"
#include "foundation/messages/message_queue.h"
#include "foundation/trees/xml_node.h"
#include "fuzz_folder.h"
#include "integrations/epay/epay_senders.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    (void)EnterFuzzFolder();
    const DeviceInput input = ReadDeviceInput(data, size);
    DeviceRig rig;
    DeviceConfig config("0A010001");
    config.SetString("DEV_ID", "0x0A010001");
    ApiDevice& device = rig.MountChild(std::make_unique<ApiDevice>(), config);
    XmlNode purchase = NewEpayCommand("epay", 4);
    purchase.Find("data")->AddDouble(String("value"), 12.50);
    device.HandleCommand(purchase, true, [](const XmlNode&) {});
    PlayRecords(rig, input.records, [] {
        while (TakeBufferedMessage()) {
        }
    });
    while (TakeBufferedMessage()) {
    }
    return 0;
}
