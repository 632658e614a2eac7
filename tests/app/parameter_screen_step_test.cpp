#include <gtest/gtest.h>

#include <cstdlib>

#include "app/backoffice_services.h"
#include "data/catalogue/parameter_records.h"
#include "data/params/applied_parameters.h"
#include "foundation/lifecycle/program_options.h"
#include "foundation/settings/terminal_identity.h"
#include "support/site_tables.h"
#include "ui/input/user_event.h"

namespace {

ParamRecord Own(const char* code, int value) {
    ParamRecord record{};
    record.codigo = ThisTerminal.number;
    CopyText(record.tipo, code);
    record.valor = value;
    return record;
}

// Whether applying the parameters after the change queues an idle call. Run in a child process,
// since the queued call would otherwise wait in this one.
void ExitWithQueuedCall(const char* code, int value) {
    SiteTables tables;
    tables.Of<ParamRecord>();
    GraphicsStarted = true;
    ConnectBackOfficeServices();
    ApplyParameters();
    const bool queued_before = IdleCallQueued();
    tables.Put(Own(code, value));
    ApplyParameters();
    std::exit(!queued_before && IdleCallQueued() ? 0 : 1);
}

TEST(ParameterScreenStep, ATurnedScreenQueuesTheTouchCalibrationAndAColourDoesNot) {
    EXPECT_EXIT(ExitWithQueuedCall("TILT90", 1), testing::ExitedWithCode(0), "");
    EXPECT_EXIT(ExitWithQueuedCall("UPDNMD", 1), testing::ExitedWithCode(0), "");
    EXPECT_EXIT(ExitWithQueuedCall("SCRNUM", 2), testing::ExitedWithCode(1), "");
}

}  // namespace
