#pragma once
// "SAFT file export": chooses the period, fiscal region, rates, compression and folder, writes the
// audit file there, and keeps the HTTP download's ZIP password, the activity code and the folder.
void SaftExportDialog();
