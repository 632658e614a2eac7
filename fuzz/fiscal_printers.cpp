// The fiscal printers' replies through the legal printer's own receive path: a model on the rig's
// scripted port is given a receipt of two items and a day close, and is fed the bytes of the input's
// records as the printer's answers: acknowledgements, status and reply frames whole, cut, escaped
// wrongly or with bad sums. The second byte of the type id picks the model; the legal printer's own
// id (the seeds' one) tries each model in turn.
#include <memory>
#include <string>

#include "device_input.h"
#include "documents/jobs/print_job.h"
#include "documents/templates/document_context.h"
#include "drivers/fiscal/legal_printer.h"
#include "foundation/core/byte_writer.h"
#include "fuzz_folder.h"
#include "net/messages/net_message.h"
#include "sales/lines/order_line_list.h"

namespace {

constexpr int kModels = 11;

// A receipt of 1.5 of article 1 at 9.00 and two of article 2 at 2.50, as the till sends it.
const std::string& Receipt() {
    static const std::string message = [] {
        OrderLineList lines;
        LineItem first;
        first.operation_type = 1;
        first.product_code = 1;
        first.qnt = 1.5;
        first.base_price = 9.00;
        first.process = 77;
        lines.Append(first);
        LineItem second = first;
        second.product_code = 2;
        second.qnt = 2;
        second.base_price = 2.50;
        lines.Append(second);
        DocumentContext context;
        context.table = 3;
        context.local_code = 1;
        String bytes;
        ByteWriter writer(bytes);
        writer.I32(4);
        bytes.Append(FiscalHeaderBytes(context).View());
        String image;
        lines.WriteImage(image);
        bytes.Append(image.View());
        PrintJob job;
        job.AddLine("Thank you");
        bytes.Append(job.Serialize().View());
        return std::string(bytes.View());
    }();
    return message;
}

void Send(LegalPrinter& printer, std::string_view message) {
    printer.Control(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(message.data()), message.size()));
}

void Run(int model, std::span<const uint8_t> records) {
    DeviceRig rig;
    DeviceConfig config;
    config.SetInt("PRINTERTYPE", model);
    config.SetString("NAME", "Fiscal");
    LegalPrinter& printer = rig.MountChild(std::make_unique<LegalPrinter>(), config, LegalPrinter::kTypeId);
    Send(printer, Receipt());
    Send(printer, std::string_view("\x05\0\0\0\0\0\0\0", 8));
    PlayRecords(rig, records);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = [] {
        (void)EnterFuzzFolder();
        // The printer's broadcasts go nowhere.
        SetNetMessageRouter([](const NetMessagePtr&) {});
        return true;
    }();
    (void)ready;
    const DeviceInput input = ReadDeviceInput(data, size);
    if (input.type_id == LegalPrinter::kTypeId) {
        for (int model = 1; model <= kModels; ++model) Run(model, input.records);
    } else {
        Run(static_cast<int>((input.type_id >> 8 & 0xFF) % kModels) + 1, input.records);
    }
    return 0;
}
