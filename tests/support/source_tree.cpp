/*
 * Puts the source root, fixed at compile time, before a relative path.
 */
#include "support/source_tree.h"

std::string SourceTreePath(const std::string& relative) {
    return std::string(ORVANTO_SOURCE_DIR) + "/" + relative;
}
