#pragma once
// BeverageDispenser ("Coffee Machine"): a drinks machine that asks, button by button, whether it may
// pour. Drinks sold on the orders sent to it become credits per beverage class (table orvtbev);
// each pour of a metered button spends credits, a class may run a limited number of extra credits
// below zero, and a paid pour may be followed by free fill-ups. Orders still being typed credit
// nothing. The credits report goes out with the cash reports and holds back the day close while a
// class is negative.
#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "devices/framework/device.h"
#include "devices/framework/device_registry.h"
#include "drivers/readers/beverage_credit.h"

class BeverageDispenser : public Device, public BeverageCreditTaker {
  public:
    static constexpr uint32_t kTypeId = 0x01010005;
    static constexpr int kClasses = 10;

    void SetInfo(const DeviceConfig& config) override;
    void Init() override;
    void Poll() override;
    // Code 3, an order: its drinks become credits. 1 when an unknown article stopped the count.
    int Control(std::span<const uint8_t> message) override;

    // Adds the quantity to the credits of this dispenser's class and saves the table.
    void AddCredits(int beverage_class, double quantity) override;

  private:
    void HandleFrame();
    void Answer(std::string_view body);
    // The answer to the machine's question whether button may pour (flag 0: without charge).
    bool Authorise(int button, int flag);
    double Credits(int beverage_class, bool& found) const;
    void SetCredits(int beverage_class, double credits);
    void ReportExtraCredits();
    int DeviceNumber() const { return static_cast<int>(InstanceId() & 0xFFFF); }

    std::array<int, kClasses> fillups_{};  // fill-ups still granted, per class
    std::string frame_;
    bool in_frame_ = false;
    int64_t last_report_ = 0;
};

extern const DeviceType kBeverageDispenserType;

// Prints the credits of every configured dispenser on this terminal's system printer; true when a
// class printed has negative credits (the day close then waits for them to be settled).
bool PrintBeverageCredits();
