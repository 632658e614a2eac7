#pragma once
// The day selector lives with the day's documents, where the registers screen reaches it too.
#include "documents/day/consult_day_list.h"
