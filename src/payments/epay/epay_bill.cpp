#include "payments/epay/epay_bill.h"

#include "foundation/format/text_routines.h"
#include "payments/epay/epay_plugins.h"
#include "payments/epay/qps.h"
#include "sales/tables/mesa.h"

void PrintEpayPaymentBlocks(Mesa& table, PrintJob& job, int document_type, double total) {
    for (const String& name : ListEpayPlugins()) {
        const std::optional<EpayPluginConfig> config = LoadEpayPlugin(name.View());
        if (!config) continue;
        const String code = BuildPaymentBarcode(*config, table.header.process, total);
        job.AddDoubleCentredLine(String::Format("Pagamento %s", config->print_name.CStr()).View());
        job.AddControl(PrintCode::Barcode);
        job.AddLine(code.View());
        job.AddCentredLine(code.View());
        if (!IsBlank(config->sms_number.View()))
            job.AddCentredLine(String::Format("Envie %s para n. %s",
                                              BuildSmsCode(*config, table.header.process, total).CStr(),
                                              config->sms_number.CStr())
                                   .View());
    }
    QpsFetchDocumentPayment(table.header.process, document_type, total, job, table);
}
