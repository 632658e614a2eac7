#pragma once

#include <string>

// A file of the source tree, such as "docs/data-dictionary.md".
std::string SourceTreePath(const std::string& relative);
