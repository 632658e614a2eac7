/*
 * Hands out ORVANTO_VERSION, so callers need not include its header.
 */
#include "foundation/core/version.h"

#include "orvanto_version.h"

const char* VersionString() { return ORVANTO_VERSION; }
