#include "ui/screen/display_backend.h"

namespace {
std::unique_ptr<DisplayBackend> active;
}

DisplayBackend* ActiveDisplay() { return active.get(); }

void SetDisplayBackend(std::unique_ptr<DisplayBackend> backend) {
    if (active) active->Close();
    active = std::move(backend);
}
