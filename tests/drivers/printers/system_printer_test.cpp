/*
 * Checks which printer number GetSystemPrinter gives for a terminal, using parameter records and
 * one configured printer, and when it reports an error.
 */
#include "drivers/printers/system_printer.h"

#include <gtest/gtest.h>

#include "data/catalogue/parameter_records.h"
#include "data/params/applied_parameters.h"
#include "devices/config/device_config.h"
#include "foundation/messages/message_queue.h"
#include "support/site_tables.h"

namespace {

// Builds the record that links a terminal (codigo) to its printer number (valor).
ParamRecord Impsis(int terminal, int printer) {
    ParamRecord record;
    record.codigo = terminal;
    CopyText(record.tipo, "IMPSIS");
    CopyText(record.dscr, "");
    record.valor = printer;
    return record;
}

TEST(SystemPrinter, IsTheConfiguredPrinterOfTheTerminalElsePrinterOneWithAMessage) {
    SiteTables tables;
    tables.Of<ParamRecord>();
    FreeDeviceConfigs();
    // Printer 4 is the sole configured printer. The fallback to 1 below therefore does not depend
    // on printer 1 being configured.
    DeviceConfigs().push_back(std::make_unique<DeviceConfig>("01010004"));
    tables.Put(Impsis(1, 4));
    tables.Put(Impsis(2, 7));  // terminal 2 names a printer nobody configured

    ClearBufferedMessages();
    // Errors are compared with this starting count, so those queued earlier do not matter.
    uint64_t errors = QueuedErrorCount();
    // Terminal 0 has no record here and yet gets the printer of terminal 1.
    EXPECT_EQ(GetSystemPrinter(0), 4);
    EXPECT_EQ(GetSystemPrinter(1), 4);
    EXPECT_EQ(QueuedErrorCount(), errors);

    EXPECT_EQ(GetSystemPrinter(2), 1);
    EXPECT_EQ(GetSystemPrinter(3), 1);  // no parameter at all
    EXPECT_EQ(QueuedErrorCount(), errors + 2);
    std::optional<BufferedMessage> message = TakeBufferedMessage();
    ASSERT_TRUE(message.has_value());
    EXPECT_EQ(message->type, ErrorType::Access);
    ClearBufferedMessages();
    FreeDeviceConfigs();
    // The device configurations, messages and current parameters are global, so they are reset for
    // the tests that follow.
    CurrentParameters() = AppliedParameters();
}

}  // namespace
