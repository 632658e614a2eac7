#pragma once
// The plug-ins mode of the toolbar: the plug-ins of "plugins\" on one screen, a button each with
// its caption and colour. A single plug-in runs at once; with several the screen stays, running the
// one pressed, until Cancel or another toolbar mode. Without any, "No plug-ins installed".
void RunPlugInsMode();
