// A Generic Printer on a Socket Port against a scripted network printer on loopback: a printer
// that closes its connection as soon as it has a ticket, one that drops it in the middle of a
// ticket, and one that is not there when a ticket is sent.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devices/links/device_connection.h"
#include "drivers/ports/socket_port.h"
#include "drivers/printers/generic_printer.h"
#include "foundation/scheduler/scheduler.h"
#include "foundation/time/clocks.h"
#include "net/messages/net_message.h"

namespace {

constexpr std::string_view kEndOfTicket = "\x1dV\x01";
constexpr const char* kNote = "  one without onions, one extra cheese";
constexpr int kLongTicketNotes = 80;

// The printer's side: it takes one connection at a time and keeps every ticket it printed. It
// closes in order once a ticket is whole, or resets the connection after cut_after bytes of the
// next ticket.
class ScriptedPrinter {
  public:
    ScriptedPrinter() {
        Listen(0);
        sockaddr_in address{};
        socklen_t length = sizeof address;
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port = ntohs(address.sin_port);
    }
    ~ScriptedPrinter() { Down(); }
    void Up() {
        if (listener_ < 0) Listen(port);
    }
    void Down() {
        Drop(false);
        if (listener_ >= 0) close(listener_);
        listener_ = -1;
    }
    // Takes what has arrived and acts on it.
    void Pump() {
        if (client_ < 0 && listener_ >= 0) client_ = accept4(listener_, nullptr, nullptr, SOCK_NONBLOCK);
        if (client_ < 0) return;
        char chunk[4096];
        ssize_t n;
        while ((n = recv(client_, chunk, sizeof chunk, 0)) > 0) {
            pending_.append(chunk, static_cast<size_t>(n));
            if (cut_after > 0 && pending_.size() >= static_cast<size_t>(cut_after)) {
                partial.push_back(pending_);
                pending_.clear();
                cut_after = 0;
                Drop(true);
                return;
            }
            size_t end = pending_.find(kEndOfTicket);
            if (end != std::string::npos) {
                tickets.push_back(pending_.substr(0, end + kEndOfTicket.size()));
                pending_.erase(0, end + kEndOfTicket.size());
                Drop(false);  // closes right after the ticket's last byte
                return;
            }
        }
        if (n == 0) Drop(false);
    }

    int port = 0;
    int cut_after = 0;
    std::vector<std::string> tickets;
    std::vector<std::string> partial;

  private:
    void Listen(int at) {
        listener_ = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        int on = 1;
        setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<uint16_t>(at));
        bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        listen(listener_, 4);
    }
    void Drop(bool reset) {
        if (client_ < 0) return;
        if (reset) {
            linger hard{1, 0};
            setsockopt(client_, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
        }
        close(client_);
        client_ = -1;
    }
    int listener_ = -1;
    int client_ = -1;
    std::string pending_;
};

class SocketPrinterTest : public ::testing::Test {
  protected:
    SocketPrinterTest() {
        RegisterNetHandler(NetCode::ErrorInPrinter, true, [this] { ++errors; });
        DeviceConfig port_config("06060001");
        port_config.SetString("DEV_ID", "0x06060001");
        port_config.SetString("ADDRESS", "127.0.0.1");
        port_config.SetInt("PORT", printer_side.port);
        DeviceConfig printer_config("01010001");
        SetGenericPrinterDefaults(printer_config);
        printer_config.SetString("NAME", "Kitchen printer");
        printer_config.SetString("SPEC8", "0A");
        printer_config.SetString("SPEC13", "1B40");
        printer_config.SetString("SPEC14", "1D5601");
        port.Establish(0x06060001, &kSocketPortType, 0x06060001, 1, 0);
        printer.Establish(0x01010001, &kGenericPrinterType, 0x01010001, 0, 1);
        port.SetPort(0, &port_end);
        printer.SetInput(0, &printer_end);
        port.SetInfo(port_config);
        printer.SetInfo(printer_config);
        port.Init();
        printer.Init();
    }
    ~SocketPrinterTest() override {
        UnregisterNetHandler(NetCode::ErrorInPrinter);
        (void)printer.Close(true);
        (void)port.Close(true);
    }

    // A ticket; a long one does not go out in one poll (the port sends 2048 bytes at a time).
    void Print(const char* table, int notes = 0) {
        PrintJob job;
        job.AddControl(PrintCode::StartDocument);
        job.AddLine(table);
        job.AddLine("Served by Lucia Ferreira");
        job.AddLine("2 x Soup of the day");
        for (int i = 0; i < notes; ++i) job.AddLine(kNote);
        job.AddSeqByte(static_cast<uint8_t>(PrintCode::EndDocument));
        String bytes = job.Serialize();
        (void)printer.Control(
            std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.Data()), bytes.Length()));
    }
    // One pass of the drivers, the printer's side and the scheduler's watchers, in the order in
    // which a printer that closes at once is seen closing before the next poll.
    void Pass() {
        printer.Poll();
        port.Poll();
        printer_side.Pump();
        RunScheduler(2, false, Restriction::Unrestricted, "test");
    }
    // Passes until done says so; false after five seconds.
    template <class Done>
    bool RunUntil(Done done) {
        const int64_t end = MonotonicMillis() + 5000;
        while (!done()) {
            if (MonotonicMillis() > end) return false;
            Pass();
        }
        return true;
    }

    int errors = 0;
    ScriptedPrinter printer_side;
    SocketPort port;
    GenericPrinter printer;
    DeviceConnection connection{port, printer};
    DeviceLinkEnd port_end{connection, LinkSide::Parent};
    DeviceLinkEnd printer_end{connection, LinkSide::Child};
};

std::string Ticket(const char* table, bool copy, int notes = 0) {
    std::string ticket = std::string("\x1b@") + (copy ? "REPRINT\n" : "") + table +
                         "\nServed by Lucia Ferreira\n2 x Soup of the day\n";
    for (int i = 0; i < notes; ++i) ticket += std::string(kNote) + "\n";
    return ticket + "\x1dV\x01";
}

TEST_F(SocketPrinterTest, APrinterThatClosesAfterEachTicketGetsEachOnceAndNoError) {
    for (const char* table : {"Terrace 30", "Terrace 31", "Terrace 32"}) Print(table);
    ASSERT_TRUE(RunUntil([&] { return printer.Queue().empty(); }));
    // The port reconnects with nothing to send: no "not ready" for the next ticket either.
    ASSERT_TRUE(RunUntil([&] { return port.State() == SocketPort::LinkState::Connected; }));
    Print("Terrace 33");
    ASSERT_TRUE(RunUntil([&] { return printer.Queue().empty(); }));
    EXPECT_EQ(printer_side.tickets,
              (std::vector<std::string>{Ticket("Terrace 30", false), Ticket("Terrace 31", false),
                                        Ticket("Terrace 32", false), Ticket("Terrace 33", false)}));
    EXPECT_EQ(errors, 0);
}

TEST_F(SocketPrinterTest, ATicketCutInTheMiddleSaysItIsACopyAndOneNeverSentDoesNot) {
    printer_side.cut_after = 31;
    Print("Terrace 32", kLongTicketNotes);
    ASSERT_TRUE(RunUntil([&] { return printer.Queue().empty(); }));
    ASSERT_EQ(printer_side.partial.size(), 1u);
    const std::string whole = Ticket("Terrace 32", false, kLongTicketNotes);
    EXPECT_EQ(printer_side.partial[0], whole.substr(0, printer_side.partial[0].size()));
    EXPECT_LT(printer_side.partial[0].size(), whole.size());
    EXPECT_EQ(printer_side.tickets, std::vector<std::string>{Ticket("Terrace 32", true, kLongTicketNotes)});
    EXPECT_EQ(errors, 1);

    // Nobody there when the next ticket is sent: it is printed, unmarked, once the printer is back.
    printer_side.Down();
    ASSERT_TRUE(RunUntil([&] { return port.State() == SocketPort::LinkState::Closed; }));
    Print("Terrace 33");
    ASSERT_TRUE(RunUntil([&] { return errors == 2; }));
    printer_side.Up();
    ASSERT_TRUE(RunUntil([&] { return printer.Queue().empty(); }));
    EXPECT_EQ(printer_side.tickets, (std::vector<std::string>{Ticket("Terrace 32", true, kLongTicketNotes),
                                                              Ticket("Terrace 33", false)}));
}

}  // namespace
