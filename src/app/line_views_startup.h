#pragma once
// The sales screens show a table's lines in list boxes as the line views draw them.

// Makes Mesa::ShowLines draw the lines through OrderLineList::Show, coloured by employee where the
// table's local asks for it.
void ConnectLineViews();
