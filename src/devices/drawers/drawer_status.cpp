#include "devices/drawers/drawer_status.h"

#include "net/messages/net_message.h"
#include "ui/input/card_data.h"

uint8_t DrawerOpenFlag = 0;

std::array<uint8_t, 2> BuildDrawerStatus(DrawerState state) {
    return {static_cast<uint8_t>(NetCode::DrawerStatusInfo), static_cast<uint8_t>(state)};
}

void SendDrawerStatus(int terminal, DrawerState state) {
    NetworkSendMessage(terminal, BuildDrawerStatus(state));
}

void HandleDrawerStatus(std::span<const uint8_t> record) {
    if (record.size() < 2) return;
    DrawerOpenFlag = record[1];
    SignalCardEvent();
}

void RegisterDrawerStatusHandler() {
    RegisterNetHandler(NetCode::DrawerStatusInfo, false, [] { HandleDrawerStatus(CurrentNetPayload()); });
}
