#include "devices/displays/display_animation.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "foundation/trees/xml_node.h"

namespace {

struct SharedAnimation {
    AnimationState state = AnimationState::NotTried;
    std::unique_ptr<XmlNode> tree;
};

SharedAnimation& Shared() {
    static SharedAnimation animation;
    return animation;
}

bool SameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               auto lower = [](char c) {
                   return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
               };
               return lower(x) == lower(y);
           });
}

const XmlNode* RootChild(const XmlNode& tree, std::string_view name) {
    for (const auto& child : tree.Children())
        if (child->IsElement() && SameName(child->Name().View(), name)) return child.get();
    return nullptr;
}

int BlinkDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return 15;
}

String AnimationLine(const XmlNode& screen, int line, int blink_bit) {
    String text = screen.GetText(String::Format("line%d", line).View(), "");
    String blink = screen.GetText(String::Format("blink%d", line).View(), "");
    std::string out(kAnimationWidth, ' ');
    int length = std::min(text.Length(), kAnimationWidth);
    for (int i = 0; i < length; ++i) {
        bool lit = i >= blink.Length() || (BlinkDigit(blink[i]) & blink_bit) != 0;
        if (lit) out[i] = text[i];
    }
    return String(std::string_view(out));
}

}  // namespace

AnimationState DisplayAnimationState() { return Shared().state; }

bool LoadDisplayAnimation(const char* path) {
    SharedAnimation& shared = Shared();
    std::optional<XmlNode> tree = XmlNode::LoadFile(path, XmlReadOptions{.report_errors = true});
    if (!tree) {
        shared.tree.reset();
        shared.state = AnimationState::Failed;
        return false;
    }
    shared.tree = std::make_unique<XmlNode>(std::move(*tree));
    shared.state = AnimationState::Loaded;
    return true;
}

const XmlNode* DisplayAnimation() {
    return Shared().state == AnimationState::Loaded ? Shared().tree.get() : nullptr;
}

void ResetDisplayAnimation() {
    Shared().tree.reset();
    Shared().state = AnimationState::NotTried;
}

AnimationLines RenderAnimationScreen(const XmlNode& screen, int offset) {
    int blink_bit = 1 << ((offset / 2) & 3);
    return {AnimationLine(screen, 1, blink_bit), AnimationLine(screen, 2, blink_bit)};
}

std::optional<int> NextAnimationFrame(const XmlNode& tree, int step, DisplayRecord& record) {
    const XmlNode* sequence = RootChild(tree, "sequence");
    const XmlNode* size = sequence ? sequence->Find("size") : nullptr;
    const XmlNode* frames = sequence ? sequence->Find("frames") : nullptr;
    if (!size || !frames || frames->ChildCount() == 0) return std::nullopt;

    int count = frames->ChildCount();
    int leading = 0;
    while (leading < count && frames->Child(leading)->Int() <= step) ++leading;
    int current = std::max(leading - 1, 0);
    int previous = current > 0 ? current - 1 : count - 1;
    const XmlNode* current_screen = RootChild(tree, frames->Child(current)->Name().View());
    const XmlNode* previous_screen = RootChild(tree, frames->Child(previous)->Name().View());
    if (!current_screen || !previous_screen) return std::nullopt;

    // A first frame that begins after the step slides in from its start.
    int offset = std::max(step - frames->Child(current)->Int(), 0);
    AnimationLines now = RenderAnimationScreen(*current_screen, offset);
    AnimationLines before = RenderAnimationScreen(*previous_screen, step - frames->Child(previous)->Int());
    std::string_view now1 = now.line1.View(), now2 = now.line2.View();
    std::string_view before1 = before.line1.View(), before2 = before.line2.View();
    if (offset >= kAnimationWidth) {
        DisplayRecord::SetField(record.text1, now1);
        DisplayRecord::SetField(record.text2, now2);
    } else {
        size_t d = static_cast<size_t>(offset), rest = kAnimationWidth - d;
        std::string text1 = std::string(before1.substr(d)) + std::string(now1.substr(0, d));
        std::string text2 = std::string(now2.substr(rest)) + std::string(before2.substr(0, rest));
        DisplayRecord::SetField(record.text1, text1);
        DisplayRecord::SetField(record.text2, text2);
    }
    return step + 1 < size->Int() ? step + 1 : 0;
}
