#include "ui/about/window_benchmark.h"

#include <array>
#include <memory>
#include <utility>

#include "foundation/text/string.h"
#include "ui/components/button.h"
#include "ui/components/check_box.h"
#include "ui/components/edit.h"
#include "ui/components/list_box.h"
#include "ui/window/compositor.h"
#include "ui/window/window.h"

namespace {

constexpr int kShowings = 100;
constexpr int kButtons = 20;
constexpr int kEditBoxes = 10;
constexpr int kBenchmarkHotkey = 182;

std::function<void()>& RetraceHook() {
    static std::function<void()> hook;
    return hook;
}

void RefreshAndWait() {
    (void)RefreshScreen();
    if (RetraceHook()) RetraceHook()();
}

}  // namespace

void SetVerticalRetraceHook(std::function<void()> hook) { RetraceHook() = std::move(hook); }

void RunWindowBenchmark() {
    Window window(0, 0, 70, 56, "Benchmark Window");
    std::array<std::unique_ptr<Button>, kButtons> buttons;
    for (int j = 0; j < kButtons; ++j)
        buttons[j] = std::make_unique<Button>(&window, 7 * (j % 10), 6 * (j / 10), 7, 6, "Teste",
                                              Component::kNoCode, 10 * j, kBenchmarkHotkey);
    std::array<std::unique_ptr<Edit>, kEditBoxes> edits;
    for (int i = 0; i < kEditBoxes; ++i)
        edits[i] = std::make_unique<Edit>(&window, 7 * i, 13, 7, "text", 0, true, Component::kNoCode, "TxBox",
                                          0, 20, false, 0);
    ListBox list(&window, 0, 20, 20, 30, "Lista Grande", Component::kNoCode);
    for (int i = 1; i <= 10; ++i) list.AddItem(String::Format("Item %d", i).CStr(), i, 0);
    CheckBox check(&window, 25, 25, 20, "teste", Component::kNoCode, 0);
    for (int i = 0; i < kShowings; ++i) {
        window.show(false);
        RefreshAndWait();
        window.hide();
        RefreshAndWait();
    }
}
