#pragma once
// How a fiscal model shows the conditions its link reports: each condition type is a row that
// names an ERROR_IN_PRINTER index, the text of a message box, or the format of a box that carries
// the printer's own error code.
#include <span>

enum class Shown : unsigned char { Index = 0, Box = 1, ErrorCode = 2 };

struct ConditionRule {
    int type = 0;
    Shown shown = Shown::Index;
    int index = 0;               // Index: the ERROR_IN_PRINTER index
    const char* text = nullptr;  // Box: the text; ErrorCode: the format, translated before use
};

// The row of a condition type, null when the model lists none.
inline const ConditionRule* FindCondition(std::span<const ConditionRule> rules, int type) {
    for (const ConditionRule& rule : rules)
        if (rule.type == type) return &rule;
    return nullptr;
}
