#pragma once
// The "Edit Templates" dialog of the back office: edits a working copy of the loaded templates and
// applies it, after the invalid-layouts warning, only on OK.
#include <vector>

// Template types that can be added with "new" and how many indexes each offers.
int TemplateIndexCount(int type);
std::vector<int> NewTemplateTypes();

void EditTemplatesDialog();
