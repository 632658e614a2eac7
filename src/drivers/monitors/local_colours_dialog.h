#pragma once
// "Configure Colors For Locals": the colour of each local's requests on the order monitors, kept
// in the parameters table as "LCLCLR" of the local's number. A chosen colour goes into the edited
// table at once; OK commits the table, Cancel drops the changes after asking.
void ConfigureLocalColours();
