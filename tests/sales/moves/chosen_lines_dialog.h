#pragma once
// The dialogs that work on chosen lines, driven as a waiter would: buttons and fields touched,
// keys typed, each step given time for the dialog to answer. The test runs as a master in a folder
// of its own, so that the dialogs' counter numbers are handed out; table 3 is a working copy open
// for the waiter with two units of article 10 at 10.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <vector>

#include "data/catalogue/document_records.h"
#include "data/catalogue/employee_records.h"
#include "data/catalogue/local_records.h"
#include "data/journal/journal.h"
#include "data/memory/remembered_values.h"
#include "foundation/settings/terminal_identity.h"
#include "sales/tables/mesa.h"
#include "support/master_services.h"
#include "support/site_tables.h"
#include "support/temp_folder.h"
#include "ui/components/edit.h"
#include "ui/dialogs/dialog_fixture.h"
#include "ui/input/pointer.h"

inline constexpr int kDialogWaiter = 7;

class ChosenLinesDialogTest : public DialogFixture {
  protected:
    void SetUp() override {
        DialogFixture::SetUp();
        ASSERT_NE(getcwd(previous_, sizeof previous_), nullptr);
        ASSERT_EQ(chdir(folder_.Path().c_str()), 0);
        mkdir("files", 0755);
        mkdir("files/data", 0755);
        mkdir("temp", 0755);
        ThisTerminal.number = 1;
        Journal::Instance().Reset();
        RecoverLostTransactions();
        StartMasterServices();
        site_.Of<DocCounterRecord>();
        LocalRecord local;
        local.code = 1;
        CopyText(local.tables, "1:9");
        local.price_type = 1;
        site_.Put(local);
        Mesa::SetLinesPresenter([](const Mesa& mesa, ListBox& list, bool skip_subtotalled) {
            mesa.lines.Show(list, false, skip_subtotalled);
        });
        table_.Open(kDialogWaiter, 2, 500);
        LineItem item;
        item.operation_type = 1;
        item.product_code = 10;
        item.qnt = 2;
        item.base_price = 10;
        item.employee_code = kDialogWaiter;
        (void)table_.lines.Append(item);
        table_.RecalcTotal();
        employee_.code = kDialogWaiter;
        RememberedValues().Clear();
    }
    void TearDown() override {
        Mesa::SetLinesPresenter(nullptr);
        RememberedValues().Clear();
        StopMasterServices();
        Journal::Instance().Reset();
        ASSERT_EQ(chdir(previous_), 0);
        DialogFixture::TearDown();
    }
    // The shown button or field of the dialog on top with the code.
    static Component* Shown(int code) {
        Window* top = TopWindow();
        for (int i = 0; top != nullptr && i < top->components.Count(); ++i) {
            Component* component = top->components.Get(i);
            if (component->code == code && component->IsVisible()) return component;
        }
        return nullptr;
    }
    // A touch on the button or field of the dialog on top, and its release.
    static std::vector<std::function<void()>> Tap(int code) {
        auto place = [code](int buttons) {
            const Component* component = Shown(code);
            ASSERT_NE(component, nullptr) << code;
            SetPointerState((component->x1 + component->x2) / 2, (component->y1 + component->y2) / 2, buttons,
                            false);
        };
        return {[place] { place(1); }, [place] { place(0); }};
    }
    static Edit* Field(int code) { return static_cast<Edit*>(Shown(code)); }
    // Each group of steps, with a pause after it in which the dialog answers.
    static std::vector<std::function<void()>> Steps(std::vector<std::vector<std::function<void()>>> groups) {
        std::vector<std::function<void()>> steps;
        for (auto& group : groups) {
            steps.insert(steps.end(), group.begin(), group.end());
            steps.insert(steps.end(), 3, [] {});
        }
        return steps;
    }

    TempFolder folder_;
    char previous_[4096];
    SiteTables site_;
    Mesa table_{3, 1, true};
    EmployeeRecord employee_{};
};
