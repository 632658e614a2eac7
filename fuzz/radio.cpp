// Both radio generations' packets: the first generation's terminal receiver and the second's
// antenna, and the sensor transceiver, each on the rig's scripted port, fed the bytes of the input's
// records as the radio side sends them. What a driver hands on to the master is read as the master
// reads it (the first generation's request packet, the second's frame and device message), and the
// records themselves are read that way too.
#include <memory>
#include <span>

#include "device_input.h"
#include "devices/radio/radio_requests.h"
#include "drivers/radio/antenna_v2.h"
#include "drivers/radio/or_transceiver.h"
#include "drivers/radio/radio_terminal_receiver.h"
#include "foundation/settings/program_settings.h"
#include "fuzz_folder.h"
#include "net/messages/net_message.h"

namespace {

// What the master makes of a record from an antenna: {code, instance id (4 bytes), packet}.
void ReadAsTheMaster(std::span<const uint8_t> record) {
    if (record.size() > 5) (void)ParseRadioPacket(record.subspan(5));
    if (std::optional<AntennaV2Frame> frame = AntennaV2Frame::Decode(record))
        (void)AntennaV2Packet::Decode(frame->payload);
    (void)AntennaV2Packet::Decode(record);
}

struct Radio {
    uint32_t type_id;
    const DeviceType* type;
    std::unique_ptr<Device> (*make)();
};

const Radio kRadios[] = {
    {RadioTerminalReceiver::kTypeId, &kRadioTerminalReceiverType,
     [] { return std::unique_ptr<Device>(std::make_unique<RadioTerminalReceiver>()); }},
    {AntennaV2::kTypeId, &kAntennaV2Type,
     [] { return std::unique_ptr<Device>(std::make_unique<AntennaV2>()); }},
    {OrTransceiver::kTypeId, &kOrTransceiverType,
     [] { return std::unique_ptr<Device>(std::make_unique<OrTransceiver>()); }},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = [] {
        (void)EnterFuzzFolder();
        ProgramSettings.Set("RadioSystem", "77");
        for (NetCode code : {NetCode::FromAntena, NetCode::FromAntenaV2})
            RegisterNetHandler(code, true, [] { ReadAsTheMaster(CurrentNetPayload()); });
        return true;
    }();
    (void)ready;
    const DeviceInput input = ReadDeviceInput(data, size);
    const Radio& radio = ChooseDevice(kRadios, input.type_id);
    ReadAsTheMaster(input.records);
    int serial = 0;
    (void)OrTransceiver::ParseReadings(
        std::string_view(reinterpret_cast<const char*>(input.records.data()), input.records.size()), serial);
    DeviceRig rig;
    DeviceConfig config(String::Format("%08X", radio.type_id).View());
    config.SetString("DEV_ID", String::Format("0x%08X", radio.type_id).View());
    radio.type->WriteDefaults(config);
    rig.MountChild(radio.make(), config, radio.type_id);
    PlayRecords(rig, input.records);
    return 0;
}
