// The cash machines' links through their drivers' own receive paths: CashGuard, Cashlogy, Glory and
// SafePay on the rig's scripted port with a sale of 12.30 under way, fed the bytes of the input's
// records; and the CashDro's answer files, each record one answer (".OK" after an even pause, ".KO"
// after an odd one) to the request file the driver wrote. No crash, and no sale given more than one
// result.
#include <dirent.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "cashmachines/cashdro/cashdro_file_driver.h"
#include "cashmachines/cashguard/cashguard_driver.h"
#include "cashmachines/cashlogy/cashlogy_driver.h"
#include "cashmachines/glory/glory_driver.h"
#include "cashmachines/safepay/safepay_driver.h"
#include "device_input.h"
#include "foundation/files/path.h"
#include "fuzz_folder.h"

namespace {

// Cashlogy's windows, answered at once.
class NoScreens final : public CashlogyScreens {
  public:
    void SaleWindow(CashlogyMachine&) override {}
    void ReplenishDialog(CashlogyMachine&) override {}
    void MaintenanceDialog(CashlogyMachine&) override {}
    void ResetDialog(CashlogyMachine&) override {}
    bool EmptyStackerDialog(CashlogyMachine&) override { return false; }
    void DenominationDialog(CashlogyMachine&) override {}
    void ExchangeDialog(CashlogyMachine&) override {}
    void InventoryWindow(CashlogyMachine&) override {}
    void EndDayWindow(CashlogyMachine&) override {}
    void ErrorWindow(CashlogyMachine&) override {}
    bool Confirm(const char*, const char*) override { return true; }
};

struct Machine {
    uint32_t type_id;
    std::function<std::unique_ptr<CashMachine>()> make;
};

const Machine kMachines[] = {
    {CashGuardDriver::kTypeId,
     [] {
         auto driver = std::make_unique<CashGuardDriver>();
         driver->SetHeadless([](const String&) { return false; });
         return driver;
     }},
    {CashlogyMachine::kTypeId,
     [] {
         auto driver = std::make_unique<CashlogyMachine>();
         driver->SetVideoDownload(false);
         driver->SetScreens(std::make_unique<NoScreens>());
         return driver;
     }},
    {GloryDriver::kTypeId,
     [] {
         auto driver = std::make_unique<GloryDriver>();
         driver->SetHeadless([](GloryScreen) { return 1; });
         return driver;
     }},
    {SafePayMachine::kTypeId,
     [] {
         auto driver = std::make_unique<SafePayMachine>();
         driver->SetHeadless([] { return 0; });
         return driver;
     }},
    {CashDroFileDriver::kTypeId, nullptr},
};

// Counts the results of one sale; a second one is a finding.
struct Results {
    int count = 0;
    CashResultCallback Callback() {
        return [this](const CashResult&) {
            if (++count > 1) std::abort();
        };
    }
};

void OnPort(const Machine& machine, std::span<const uint8_t> records) {
    Results results;  // before the rig, which closes the driver
    DeviceRig rig;
    DeviceConfig config;
    config.SetInt("TIME_OUT", 5);
    config.SetInt("TIMEOUT", 5);
    config.SetInt("POLL", 5);
    config.SetInt("ALWAYS_LOGGED_IN", 1);
    config.SetString("GLORY_IP", "10.1.2.3");
    CashMachine& driver = rig.MountChild(machine.make(), config, machine.type_id);
    rig.Poll(2);
    driver.Sale(1, 57, 12.30, results.Callback());
    PlayRecords(rig, records);
}

// The request file the driver wrote in folder, without its ".txt"; "" when there is none.
std::string RequestFile(const std::string& folder) {
    std::string found;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name.size() > 4 && name.ends_with(".txt") && name != "CANCEL.txt")
                found = name.substr(0, name.size() - 4);
        }
        closedir(dir);
    }
    return found;
}

void ThroughFiles(std::span<const uint8_t> records) {
    const std::string folder = EnterFuzzFolder() + "/cashdro";
    mkdir(folder.c_str(), 0755);
    Results sale, payout;  // before the driver, which may answer as it goes
    FakeClock clock;
    CashDroFileDriver driver;
    DeviceConfig config;
    config.SetString("CASHDRO_REQUEST_PATH", PathToProgram(folder).View());
    driver.SetInfo(config);
    driver.Init();
    driver.Sale(1, 57, 12.30, sale.Callback());
    driver.Payment(2, 57, 4.10, payout.Callback());
    const auto run = [&](int64_t ms) {
        for (int64_t t = 0; t < ms; t += 10) {
            clock.AdvanceMs(10);
            driver.Poll();
        }
    };
    size_t at = 0;
    while (at < records.size()) {
        const size_t length = std::min<size_t>(records[at], records.size() - at - 1);
        const std::string answer(reinterpret_cast<const char*>(records.data() + at + 1), length);
        at += 1 + length;
        const int pause = at < records.size() ? records[at++] : 0;
        run(20);
        const std::string request = RequestFile(folder);
        if (!request.empty()) {
            const std::string path = folder + "/" + request + (pause % 2 == 0 ? ".OK" : ".KO");
            if (FILE* file = std::fopen(path.c_str(), "wb")) {
                std::fwrite(answer.data(), 1, answer.size(), file);
                std::fclose(file);
            }
            std::remove((folder + "/" + request + ".txt").c_str());
        }
        run(pause * 10 + 20);
    }
    run(2000);
    (void)driver.Close(true);
    // What the driver and the answers left is cleared for the next input.
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* entry = readdir(dir))
            if (entry->d_name[0] != '.') std::remove((folder + "/" + entry->d_name).c_str());
        closedir(dir);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    (void)EnterFuzzFolder();
    const DeviceInput input = ReadDeviceInput(data, size);
    const Machine& machine = ChooseDevice(kMachines, input.type_id);
    if (machine.make)
        OnPort(machine, input.records);
    else
        ThroughFiles(input.records);
    return 0;
}
