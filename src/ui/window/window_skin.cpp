#include "ui/window/window_skin.h"

namespace {
WindowSkin* active_skin = nullptr;
}

void SetWindowSkin(WindowSkin* skin) { active_skin = skin; }

WindowSkin* ActiveWindowSkin() { return active_skin; }
