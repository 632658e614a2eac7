#pragma once
// OBROWSER_OPEN: one terminal, or an outside caller through "Obrowser.Open", asks a terminal to
// open a web address with its web-request plug-in. Payload: the code as int32 (little-endian, so
// byte 0 is the code), then the address as zero-terminated text. The address reaches the plug-in as
// one argument; one starting with '-' would read as an option of the plug-in and is refused.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "foundation/text/string.h"
#include "foundation/trees/xml_node.h"

inline constexpr size_t kObrowserOpenHeader = 4;

// Whether a text may be given to the plug-in as the address: not empty, no leading '-'.
bool ObrowserOpenAccepts(const String& url);
std::vector<uint8_t> EncodeObrowserOpen(const String& url);
// The address of a payload (up to its zero, or its end); nullopt when it is too short or refused.
std::optional<String> DecodeObrowserOpen(std::span<const uint8_t> payload);

// "Obrowser.Open"(url, terminal = this one): sends the message to that terminal (1 to the last
// terminal number) and answers "int" 1; an address missing or refused, or another number, answers 0.
void ObrowserOpenMethod(const XmlNode& call, XmlNode& response, int variant);
