#pragma once
// The plug-in runner's seams: the OBROWSER_OPEN row of the network's handler table, the internal
// plug-in commands of the modules below it, the plug-ins' buttons of the quick action panel, and the
// hold on idle calls while the program starts or a plug-in call waits. Connected before the
// terminal network starts.
void ConnectPlugIns();
