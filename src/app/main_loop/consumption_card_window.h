#pragma once
// What a consumption card read at the home screen shows: the card's table with its lines and
// total, or the total of its last document, and the card's state. Another card read meanwhile
// takes its place; the window closes after 10 s without input or on any mode request.
void ShowConsumptionCard();
