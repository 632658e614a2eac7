#pragma once
// Printers for tests that print documents: every printer is the receipt printer "Receipts", the
// employee on a document is "Ana", and each job handed to a printer is kept with its number.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "documents/delivery/print_delivery.h"
#include "documents/jobs/print_job.h"
#include "foundation/trees/xml_node.h"

class ReceiptPrinters : public PrinterDevices {
  public:
    struct Routed {
        int printer;
        std::string data;
    };
    std::vector<Routed> routed;

    std::optional<PrinterSetup> Setup(int) override { return PrinterSetup{0, 0, "Receipts"}; }
    void Route(uint32_t, std::string_view data, int printer, int, bool) override {
        routed.push_back({printer, std::string(data)});
    }
    String EmployeeName(int) override { return "Ana"; }

    // The texts of the jobs handed to the printer, a line each, in the order they came.
    std::vector<std::string> TicketsOn(int printer) const {
        std::vector<std::string> tickets;
        for (const Routed& job_on : routed) {
            PrintJob job;
            if (job_on.printer != printer || !job.Deserialize(job_on.data)) continue;
            XmlNode text("lines");
            job.ToTextLines(text);
            std::string printed;
            for (const auto& line : text.Children()) printed += std::string(line->Text().View()) + "\n";
            tickets.push_back(printed);
        }
        return tickets;
    }
};
