#pragma once
// Runs an input test in a fresh working directory with empty rings, layouts, card slot and
// pointer, a fake clock and the console outputs recorded instead of sent.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "data/params/applied_parameters.h"
#include "foundation/codepage/code_pages.h"
#include "foundation/lifecycle/shutdown_request.h"
#include "foundation/log/log.h"
#include "foundation/messages/message_queue.h"
#include "foundation/settings/program_settings.h"
#include "foundation/time/clocks.h"
#include "support/fake_clock.h"
#include "ui/input/card_data.h"
#include "ui/input/card_wedge.h"
#include "ui/input/input_link.h"
#include "ui/input/key_ring.h"
#include "ui/input/keyboard.h"
#include "ui/input/keyboard_layout.h"
#include "ui/input/pointer.h"
#include "ui/input/scancode_ring.h"
#include "ui/input/speaker.h"
#include "ui/input/user_event.h"

class InputTest : public testing::Test {
  protected:
    static void SetUpTestSuite() { ASSERT_TRUE(InitCodePages()); }
    void SetUp() override {
        char pattern[] = "/tmp/orvanto_input_XXXXXX";
        directory_ = mkdtemp(pattern);
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(directory_);
        ProgramSettings.Clear();
        SetInputLink({});
        SetConsoleOutputs({[this](int divisor) { divisors.push_back(divisor); },
                           [this](int leds) { led_requests.push_back(leds); }});
        InitSpeaker();
        ClearKeysAndState();
        ResetInjectedKeys();
        Scancodes().Clear();
        PrimaryLayout().Clear();
        AlternateLayout().Clear();
        SelectAltLayout(false);
        ClearCardData();
        ClearCardSources();
        LowerCardEvent();
        ForcedCardEvents() = 0;
        ResetUserEventState();
        Pointer() = PointerState{};
        CurrentParameters() = AppliedParameters{};
        KeyMacrosEnabled = true;
        SetKeyMacros({});
        PasswordEditing = false;
        ExitRequested = false;
        FreeCardWedges();
        ClearBufferedMessages();
    }
    void TearDown() override {
        LogClose();
        FreeCardWedges();
        SetInputLink({});
        SetConsoleOutputs({});
        std::filesystem::current_path(previous_);
        std::filesystem::remove_all(directory_);
    }
    static void Write(const std::string& name, const std::string& text) {
        const std::filesystem::path path(name);
        if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }
    // Sends scancodes through the keyboard process as the console reader would.
    static void Type(std::initializer_list<int> scancodes) {
        for (const int s : scancodes) RecordScancode(static_cast<uint8_t>(s));
        Drain();
    }
    // Runs the keyboard process over everything waiting (bounded: a wedge may hold scancodes back).
    static void Drain() {
        for (int i = 0; i < 4096 && (Scancodes().Unread() > 0 || !InjectedScancodes().empty()); ++i)
            (void)KeyboardProcessStep();
    }
    static std::vector<KeyEvent> TakeKeys() {
        std::vector<KeyEvent> keys;
        while (KeyAvailable()) keys.push_back(Keys().Take());
        return keys;
    }

    FakeClock clock;
    std::vector<int> divisors;
    std::vector<int> led_requests;
    std::filesystem::path directory_, previous_;
};
