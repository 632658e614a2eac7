#pragma once
// The graphical table map: a picture of each dining area with its tables marked on it, where the
// employee touches a table to choose it, and the editor in which the manager defines the areas,
// gives each a picture and places the tables on it by touching the picture.

// What GraphicalTableSelection answers besides a table number.
inline constexpr int kMapCancelled = 0;
inline constexpr int kMapButtonSelection = -2;  // the button-based selection was asked for

// Runs the "Graphical table selection" window for the current employee: the chosen table (also
// remembered as the employee's last table), kMapCancelled when the window was closed, or
// kMapButtonSelection.
int GraphicalTableSelection();

// The "Edit Areas" window and its learning window.
void GraphicalMapEditor();
