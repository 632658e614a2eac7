#pragma once
// The Magnetic Card Reader and the Bar Code Reader: stream readers (reader_device.h) whose plain
// codes go to the user interface as a magnetic card or as a bar code.
#include "devices/framework/device_registry.h"
#include "drivers/readers/reader_device.h"
#include "ui/input/card_data.h"

class StreamReader : public ReaderDevice {
  public:
    explicit StreamReader(CardType card_type) : card_type_(card_type) {}

  protected:
    void DeliverCode(std::string_view code) override;

  private:
    CardType card_type_;
};

extern const DeviceType kMagneticCardReaderType;
extern const DeviceType kBarCodeReaderType;

class SettingsForm;
// The "Generic Reader" dialog both share.
const SettingsForm& GenericReaderForm();
