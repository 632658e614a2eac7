#pragma once
// The sales screens show a table's lines in list boxes as the line views draw them, and printed
// documents name a table as the screens do.

// Makes Mesa::ShowLines draw the lines through OrderLineList::Show, coloured by employee where the
// table's local asks for it; gives the document field codes of a table's name the table's display
// name.
void ConnectLineViews();
