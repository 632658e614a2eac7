#pragma once
// The dialogs of a terminal's first start: the interface language while the parameter "MAINLG" is
// empty, and the end-user agreement when the site has an agreement file. A refused agreement ends the
// program through Shutdown.
void RunFirstRunDialogs();
