#pragma once
// The radio terminals' settings, kept as general parameters: which terminals receive the signal
// values ("COMAUT"), the signal bits ("CMHARD", stored as 10 plus the chosen bits), the display
// lamp's window ("LIGHT1", "LIGHT2" in seconds of the day) and three switches of the hand-helds
// ("PEDEMP", "AUTOUP", "CMCRMS").
#include <array>
#include <string>

// The signal bits in the order the configuration shows them.
inline constexpr std::array<int, 6> kAntennaSignalBits = {1, 4, 16, 32, 64, 128};
inline constexpr int kAntennaSignalBase = 10;

struct AntennaSettings {
    std::string terminals = "1:9999";
    int signals = 0;  // the chosen bits of kAntennaSignalBits
    int lamp_on = 0;  // seconds of the day
    int lamp_off = 86400;
    bool ask_employees = false;  // "PEDEMP": number of employees in place of persons
    bool auto_update = true;     // "AUTOUP"
    bool send_card = false;      // "CMCRMS": "card" in place of "table"
};

// The stored settings; each missing parameter takes its default.
AntennaSettings ReadAntennaSettings();
// Writes all seven parameters in one edit of the parameter table (one journal entry). Without an
// open table nothing happens.
void StoreAntennaSettings(const AntennaSettings& settings);
