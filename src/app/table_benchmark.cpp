#include "app/table_benchmark.h"

#include "data/access/current_employee.h"
#include "data/site/site_lookups.h"
#include "foundation/core/error_types.h"
#include "foundation/settings/terminal_identity.h"
#include "sales/lines/order_line_list.h"
#include "sales/payment/payment_set.h"
#include "sales/tables/mesa.h"
#include "sales/tables/table_list.h"
#include "ui/dialogs/message_boxes.h"

namespace {

constexpr int kRounds = 100;
constexpr int kRequestsPerRound = 2;
constexpr int kArticles[] = {1, 2, 3, 4};
constexpr double kUnitPrice = 10.0;
constexpr int kPaymentMethod = 3;

bool TakeLock(Mesa& table) {
    if (table.RetryLockWhileShort() == TableLockResult::Held) return true;
    ErrorBox(ErrorType::Share, "Invalid benchmark: table 1 is being used");
    return false;
}

}  // namespace

void RunTableBenchmark() {
    Mesa* table = FindMesa(1);
    if (!table) {
        ErrorBox(ErrorType::Database, "Invalid benchmark: table 1 does not exist");
        return;
    }
    const int origin = FindOrigin(OriginKind::Terminal, ThisTerminal.number);
    const int employee = CurrentEmployee();
    OrderLineList lines;
    PaymentSet payments;
    for (int round = 0; round < kRounds; ++round) {
        for (int request = 0; request < kRequestsPerRound; ++request) {
            lines.Clear();
            for (int article : kArticles)
                (void)lines.AddArticle(article, 1, kUnitPrice, employee, nullptr, false);
            if (!TakeLock(*table)) return;
            (void)table->RegisterIfClockedIn(lines, employee, 0, origin, 0, 1);
            // A local that bills every request has sent the close: the master writes the image.
            table->Unlock(table->state.is_open);
        }
        if (!TakeLock(*table)) return;
        table->RecalcTotal();
        const Mesa::CloseResult closed = table->CloseDocument(payments, kPaymentMethod, false);
        // A sent close leaves the table's image to the master's registration.
        table->Unlock(closed != Mesa::CloseResult::Sent);
    }
}
