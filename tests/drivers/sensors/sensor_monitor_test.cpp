// Sensor readings against their area's limits: two readings in a row beyond a limit raise one
// alarm that names the excess, each closed period stores one measure per sensor and type, and a
// sensor silent for two minutes is reported once.
#include "drivers/sensors/sensor_monitor.h"

#include <gtest/gtest.h>

#include "data/catalogue/parameter_records.h"
#include "data/catalogue/sensor_records.h"
#include "foundation/messages/message_queue.h"
#include "foundation/settings/terminal_identity.h"
#include "support/fake_clock.h"
#include "support/master_folder.h"
#include "support/site_tables.h"

namespace {

constexpr int kSerial = 40021;
constexpr int kTemperature = 0;

class SensorMonitorTest : public MasterFolderTest {
  protected:
    void SetUp() override {
        MasterFolderTest::SetUp();
        ResetSensorMonitor();
        SensorRecord sensor{};
        sensor.code = 1;
        CopyText(sensor.name, "Fridge 1");
        sensor.serial = kSerial;
        sensor.areacode = 3;
        site_.Put(sensor);
        AreaLimitRecord limit{};
        limit.areacode = 3;
        limit.type = kTemperature;
        limit.minimum = 2;
        limit.maximum = 8;
        site_.Put(limit);
        site_.Of<MeasureRecord>();
        ParamRecord warnings{};
        warnings.codigo = ThisTerminal.number;
        CopyText(warnings.tipo, "OPSNSW");
        warnings.valor = 1;
        site_.Put(warnings);
        ClearBufferedMessages();
    }
    void TearDown() override {
        ResetSensorMonitor();
        MasterFolderTest::TearDown();
    }
    static void Read(int type, double value, int serial = kSerial) {
        const std::string message = BuildSensorData(serial, 1, type, value);
        OnSensorData(std::span(reinterpret_cast<const uint8_t*>(message.data()), message.size()));
    }
    static std::vector<std::string> Warnings() {
        std::vector<std::string> texts;
        while (auto message = TakeBufferedMessage()) texts.emplace_back(message->text.View());
        return texts;
    }

    FakeClock clock;
    SiteTables site_;
};

TEST_F(SensorMonitorTest, TwoReadingsAboveTheLimitGiveOneAlarmNamingTheExcess) {
    Read(kTemperature, 5);
    Read(kTemperature, 9);
    EXPECT_TRUE(Warnings().empty());  // one reading beyond a limit raises nothing
    Read(kTemperature, 9.5);
    EXPECT_EQ(Warnings(),
              std::vector<std::string>{
                  "Fridge 1: out of maximum limit measuring Temperature, exceeded by 1.50C (max: 8.00C)"});
    Read(kTemperature, 9.7);
    EXPECT_TRUE(Warnings().empty());  // raised once until it clears
    Read(kTemperature, 6);
    Read(kTemperature, 1);
    Read(kTemperature, 0.5);
    EXPECT_EQ(Warnings(),
              std::vector<std::string>{
                  "Fridge 1: out of minimum limit measuring Temperature, exceeded by 1.50C (min: 2.00C)"});
    EXPECT_EQ(SensorAlarmBits(kTemperature, kSerial), kBelowMinimum);
}

TEST_F(SensorMonitorTest, EachClosedPeriodStoresOneMeasure) {
    Read(kTemperature, 4);
    Read(kTemperature, 6);
    Read(kSensorPeriodEnd, 0, 0);
    clock.AdvanceMs(900000);
    Read(kTemperature, 7);
    Read(kSensorPeriodEnd, 0, 0);
    clock.AdvanceMs(900000);
    Read(kSensorPeriodEnd, 0, 0);  // an empty period stores nothing
    const std::vector<MeasureRecord> measures = site_.All<MeasureRecord>();
    ASSERT_EQ(measures.size(), 2u);
    EXPECT_DOUBLE_EQ(measures[0].value, 5);
    EXPECT_EQ(measures[0].count, 2);
    EXPECT_DOUBLE_EQ(measures[0].min_value, 4);
    EXPECT_DOUBLE_EQ(measures[0].max_value, 6);
    EXPECT_DOUBLE_EQ(measures[0].max_limit, 8);
    EXPECT_DOUBLE_EQ(measures[1].value, 7);
    SensorReading reading;
    ASSERT_TRUE(CurrentSensorReading(kTemperature, kSerial, reading));
    EXPECT_DOUBLE_EQ(reading.last_value, 7);
    EXPECT_EQ(reading.count, 0);
}

TEST_F(SensorMonitorTest, ASilentSensorAndALowBatteryAreReportedOnce) {
    Read(kTemperature, 5);
    for (int run = 0; run < 6; ++run) SensorTimerPass();
    EXPECT_TRUE(Warnings().empty());
    clock.AdvanceMs(121000);
    for (int run = 0; run < 12; ++run) SensorTimerPass();
    EXPECT_EQ(Warnings(), std::vector<std::string>{"No data from Sensor: Fridge 1"});
    Read(kSensorBatteryType, 2.5);
    Read(kSensorBatteryType, 2.4);
    EXPECT_EQ(Warnings(), std::vector<std::string>{"Sensor Fridge 1: battery not OK"});
}

}  // namespace
