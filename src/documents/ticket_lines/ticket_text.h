#pragma once
// The free text of a promotional ticket, kept as numbered lines in the table "tickettx".
#include <string_view>

// Replaces every line of the ticket code by the lines of text: UTF-8, lines separated by line
// feeds (a carriage return before a line feed is dropped), numbered from 1, empty lines included, so
// that a text ending in a line feed gets an empty last line. Each line keeps its first 55 characters
// of ISO 8859-15, stored in the program's code page; other characters are dropped. An empty text
// leaves the ticket without lines. Nothing happens while the table is not open.
void StoreTicketText(int code, std::string_view text);
