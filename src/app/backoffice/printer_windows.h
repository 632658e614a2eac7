#pragma once
// The printer screens of the Maintenance menu. Both list every printer of the site by name.

// "Printer Redirection": sets a printer's operator status (normal, ignore, hold, or redirect to
// another printer) on every terminal, and can have a printer print its kept jobs again.
void PrinterRedirectionWindow();
// "Printing Test": the test page on the chosen printer or on every printer.
void PrintingTestWindow();
