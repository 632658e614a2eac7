#pragma once
// The audit file over HTTP: a small form under "/saf-t/" and "/saf-t/generate.zip?...", which
// answers with a ZIP archive made while it is sent (a readme and the audit file, the latter
// encrypted with the password of the parameter "ZIPPWD"). Without that password nothing is made.
#include <string_view>

#include "foundation/text/string.h"

// Adds the routes to the HTTP server.
void RegisterSaftDownloadRoutes();

// A query value made fit for a file name: its digits and '-' only; "Unknown" when that leaves
// nothing or the value is absent.
String SaftNameDate(const String* value);
