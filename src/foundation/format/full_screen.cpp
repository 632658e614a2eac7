#include "foundation/format/full_screen.h"

#include "foundation/settings/program_settings.h"

bool IsFullScreen() { return ProgramSettings.GetInt("FullScreen") != 0; }
