#pragma once
// The paper copy of an answer to a radio hand-held: the text, who asked, and for a detailed copy
// what the request was, on the printer the parameters name.
#include "devices/radio/radio_requests.h"

void PrintRadioError(const String& text, RadioCopy copy);
// The lines of that copy for request (null when none is being served), 32 characters wide.
std::vector<String> RadioErrorLines(const String& text, RadioCopy copy, const RadioRequestRecord* request);
