#pragma once
// The Maintenance menu of the main screen: the terminal's maintenance mode, the printers'
// redirection and test page, the terminals' hardware and ping test, the touch calibration and the
// about screen. It runs until a mode is requested or the menu is left; the main screen loop has
// checked the employee's right to it.
void MaintenanceMenu(int employee);
