// Where a sale is booked, and why a sale cannot be: the master's rules, asked before money is taken.
#include <gtest/gtest.h>

#include "data/catalogue/cash_records.h"
#include "data/catalogue/parameter_records.h"
#include "sales/registration/registration.h"
#include "support/site_tables.h"

namespace {

class SaleBookingTest : public ::testing::Test {
  protected:
    void Cashier(int code, bool open) {
        CashierDefRecord cashier;
        cashier.codigo = code;
        cashier.aberta = open ? 1 : 0;
        site_.Put(cashier);
    }
    // The record's key is fixed at 3, the same code the test passes first to FindSaleTarget. A
    // number of 0 stands for a session that has ended.
    void Session(int number, int cashier, bool purse) {
        CurSessionRecord session;
        session.codigo = 3;
        session.caixa = cashier;
        session.numero = number;
        session.bolsa = purse ? 1 : 0;
        site_.Put(session);
    }
    void FixedCashier(int terminal, int cashier) {
        ParamRecord param;
        param.codigo = terminal;
        CopyText(param.tipo, "CXFIXA");
        param.valor = cashier;
        site_.Put(param);
    }
    SiteTables site_;
};

TEST_F(SaleBookingTest, TheClockInAndTheCashierDecide) {
    Cashier(1, true);
    Cashier(2, false);
    Cashier(4, true);
    // Terminal 2 is tied to open cashier 4 and terminal 6 to closed cashier 2. Terminal 3 gets no
    // entry, so its cases rest on the clock-in alone.
    FixedCashier(2, 4);
    FixedCashier(6, 2);
    struct Case {
        const char* what;
        int number, cashier;
        bool purse, own_cashier;
        int terminal;
        SaleBooking booking;
        int booked_to;
        bool to_purse;
    } cases[] = {
        {"no session record", -1, 1, false, false, 3, SaleBooking::NotClockedIn, 0, false},
        {"session ended", 0, 1, false, false, 3, SaleBooking::NotClockedIn, 0, false},
        {"clock-in cashier", 1, 1, false, false, 3, SaleBooking::Allowed, 1, false},
        {"clock-in cashier closed", 1, 2, false, false, 3, SaleBooking::CashierClosed, 2, false},
        {"terminal's open cashier first", 1, 2, false, false, 2, SaleBooking::Allowed, 4, false},
        {"own cashier ignores the terminal's", 1, 2, false, true, 2, SaleBooking::CashierClosed, 2, false},
        {"terminal's closed cashier falls back", 1, 1, true, false, 6, SaleBooking::Allowed, 1, true},
        {"purse beside the terminal's cashier", 1, 1, true, false, 2, SaleBooking::Allowed, 4, false},
    };
    // The cases share one set of tables and their order matters: -1 stores nothing, so that case
    // must run before any session is put, as no step removes one.
    for (const Case& c : cases) {
        if (c.number >= 0) Session(c.number, c.cashier, c.purse);
        // With a clock-in at closed cashier 2, terminal 2 books to its open cashier 4; asking for
        // the own cashier skips that and yields CashierClosed. The purse flag counts only when the
        // sale lands on the clock-in cashier: kept at terminal 6, which falls back to 1, dropped
        // at terminal 2.
        const SaleTarget target = FindSaleTarget(3, c.own_cashier, c.terminal, false);
        EXPECT_EQ(target.booking, c.booking) << c.what;
        // Without a clock-in no cashier is expected, so the 0 and false in those rows are fillers.
        // A closed cashier is still reported by number.
        if (c.booking != SaleBooking::NotClockedIn) {
            EXPECT_EQ(target.cashier, c.booked_to) << c.what;
            EXPECT_EQ(target.purse, c.to_purse) << c.what;
        }
        // Checked both ways: a refusal must have a text, and an allowed sale must have none.
        EXPECT_EQ(SaleBookingText(target.booking).IsEmpty(), c.booking == SaleBooking::Allowed) << c.what;
    }
}

}  // namespace
