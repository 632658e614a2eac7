#pragma once
// A window that shows rows of text in a grid under one fixed header row, with an OK button, until
// OK or a forced exit: the machines' level lists, error lists and counts.
#include <span>
#include <vector>

#include "foundation/text/string.h"

struct TableWindowLayout {
    const char* title = "";
    int left = 0;
    int top = 0;
    int width = 40;
    int height = 50;
    std::span<const char* const> headers;
    std::span<const int> widths;  // cells per column
};

void ShowTableWindow(const TableWindowLayout& layout, const std::vector<std::vector<String>>& rows);
