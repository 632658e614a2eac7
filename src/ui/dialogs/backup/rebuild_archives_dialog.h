#pragma once
// "Rebuild document archives": on the master, the user picks a range of the days that have export
// archives, an output folder (the export folder, a removable drive or a typed path) and whether
// only the days without an archive are rebuilt, then the rebuild runs with its progress window.
// Elsewhere only a warning is shown.
void RebuildArchivesDialog();
