#pragma once
// The Files menu of the main screen (the back office): the document layouts and templates, the list
// reports of the master files, the promotions, exclusive products and request codes, the
// configuration of tax rates, devices, cashiers and the euro, and the backup, restore and rebuild of
// document archives. It runs until a mode is requested or the menu is left; the main screen loop has
// checked the employee's right to it.
void FilesMenu(int employee);
