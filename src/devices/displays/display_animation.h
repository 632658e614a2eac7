#pragma once
// The idle animation of the customer displays, read once per program run from kDisplayAnimationFile
// into one tree that every display shares. The tree (any form XmlNode reads):
//   sequence.size    steps in one cycle
//   sequence.frames  children in ascending value: each names a screen element of the root and
//                    its value is the step at which that screen begins
//   <screen>         line1, line2 (the first 20 characters are shown) and optionally blink1,
//                    blink2: one hexadecimal digit per character, a four-phase on/off pattern
//                    (bit n is phase n, each phase two steps long)
// A new screen slides in over 20 steps: line 1 moves left, line 2 moves right.
#include <optional>

#include "devices/displays/display_record.h"
#include "foundation/text/string.h"

class XmlNode;

inline constexpr const char* kDisplayAnimationFile = "files\\data\\odisplay.000";
inline constexpr int kAnimationWidth = 20;

enum class AnimationState : uint8_t { NotTried, Loaded, Failed };

AnimationState DisplayAnimationState();
// Reads the file into the shared tree (a syntax error is reported to the user). True when loaded.
bool LoadDisplayAnimation(const char* path);
// The shared tree, or null unless loaded.
const XmlNode* DisplayAnimation();
// Forgets the tree, so that the next display to start reads the file again.
void ResetDisplayAnimation();

// The two 20-character lines of a screen element at offset steps into its frame.
struct AnimationLines {
    String line1;
    String line2;
};
AnimationLines RenderAnimationScreen(const XmlNode& screen, int offset);

// Fills text 1 and text 2 of the record with the frame at step and answers the next step; nullopt
// (record untouched) when the tree lacks the sequence or a frame's screen.
std::optional<int> NextAnimationFrame(const XmlNode& tree, int step, DisplayRecord& record);
