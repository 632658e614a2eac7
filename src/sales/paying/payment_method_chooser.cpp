/*
 * Lets the user pick a payment method from the method tree, and supplies the captions, pictures
 * and keys of the method buttons. ChoosePaymentMethod returns the code of a method without
 * sub-methods at once; for one that has them it opens a MethodChooser, whose Run calls
 * ChoosePaymentMethod again for the button pressed. The two therefore descend the tree together,
 * one window per level, until a code is found or the user backs out.
 */
#include <algorithm>
#include <memory>
#include <vector>

#include "data/catalogue/parameter_records.h"
#include "data/tables/table.h"
#include "foundation/settings/terminal_identity.h"
#include "foundation/translation/translate.h"
#include "foundation/trees/xml_node.h"
#include "sales/paying/payment_dialogs.h"
#include "sales/paying/payment_method_buttons.h"
#include "ui/components/button.h"
#include "ui/input/key_ring.h"
#include "ui/window/toolbar_state.h"
#include "ui/window/window.h"

namespace {

// The glyph sets of the twelve method pictures, letter A (or icon 1) first.
constexpr int kMethodGlyphs[12] = {49, 50, 51, 52, 53, 54, 55, 56, 57, 59, 62, 61};
// The key function that marks a function key record as belonging to a payment method; the record's
// value is then the method's code.
constexpr int kMethodKeyFunction = 30;
constexpr int kMethodCodeKind = 14;
constexpr int kChooserColumns = 6;
constexpr int kChooserCellWidth = 11;
constexpr int kChooserCellHeight = 9;

// The sub-methods of a method: the children of its "childs" element.
const XmlNode* SubMethods(const XmlNode& method) { return method.Find("childs"); }

// A window of buttons for the sub-methods of one method, one level deeper than its caller.
class MethodChooser {
  public:
    // Needs at least one method, since the place sizes are divided by the columns and rows;
    // ChoosePaymentMethod ensures this through HasSubMethods. Eight methods give 6 columns and 2
    // rows, a window of 67 by 19 and places of 10 by 8. Each deeper level is shifted by 3 both
    // ways, so the window beneath stays visible.
    MethodChooser(const XmlNode& methods, int depth) : methods_(methods), depth_(depth) {
        const int n = methods.ChildCount();
        const int cols = std::min(n, kChooserColumns);
        const int rows = (n + kChooserColumns - 1) / kChooserColumns;
        const int width = cols * kChooserCellWidth + 1;
        const int height = rows * kChooserCellHeight + 1;
        window_.Init(35 + 3 * depth - width / 2, 25 + 3 * depth - height / 2, width, height,
                     Translate("Select Method"));
        // n equal places over the inner cells, filled row by row.
        const int inner_width = width - 2, inner_height = height - 2;
        const int place_width = inner_width / cols, place_height = inner_height / rows;
        for (int i = 0; i < n; ++i) {
            const XmlNode& method = *methods.Child(i);
            auto button = std::make_unique<Button>();
            const int column = i % cols, row = i / cols;
            button->Init(&window_, 1 + column * place_width, 1 + row * place_height, place_width - 1,
                         place_height - 1, MethodCaption(method).CStr(), i * 16 + kMethodCodeKind,
                         MethodIconColour(method.GetInt("icon", 0)), (kKeyF1 + i) | kKeyCtrl);
            button->SetType(kButtonGlyphAbove);
            buttons_.push_back(std::move(button));
        }
    }

    int Run() {
        for (;;) {
            const int code = Window::DoEvents(&window_, 1, 0, 0);
            if (code < 0) {
                // Any toolbar command backs out of this level, not just Escape. It is cleared
                // first, so that the window beneath does not close as well.
                if (PendingToolbarCommand != kToolbarNone) {
                    PendingToolbarCommand = kToolbarNone;
                    window_.hide();
                    return -1;
                }
                continue;
            }
            if (code % 16 != kMethodCodeKind) continue;
            const int chosen = ChoosePaymentMethod(methods_, code / 16, depth_ + 1);
            // Backing out of a deeper level gives -1 and leaves this window open for another
            // choice.
            if (chosen != -1) {
                window_.hide();
                return chosen;
            }
        }
    }

  private:
    const XmlNode& methods_;
    int depth_;
    Window window_;
    // Held by pointer so that a button keeps its address while the vector grows.
    std::vector<std::unique_ptr<Button>> buttons_;
};

}  // namespace

int MethodLetterColour(char letter) {
    // Letter C gives index 2 and so glyph 51; a character outside A to L uses glyph 49.
    const int index = letter >= 'A' && letter <= 'L' ? letter - 'A' : 0;
    return ButtonGlyphWord(kMethodGlyphs[index]);
}

int MethodIconColour(int icon) {
    return icon >= 1 && icon <= 12 ? ButtonGlyphWord(kMethodGlyphs[icon - 1]) : icon;
}

String MethodCaption(const XmlNode& method) {
    String caption = method.GetText("name", "");
    // Trailing blanks go first, or each would become an empty line: "Gift Card  " becomes
    // "Gift\Card".
    caption.TrimRight();
    String shown;
    for (char c : std::string_view(caption.CStr())) shown.AppendChar(c == ' ' ? '\\' : c);
    return shown;
}

bool HasSubMethods(const XmlNode& method) {
    const XmlNode* children = SubMethods(method);
    // A missing "childs" element and an empty one both count as having no sub-methods.
    return children && children->ChildCount() > 0;
}

int ChoosePaymentMethod(const XmlNode& node, int index, int depth) {
    const XmlNode* method = index >= 0 ? node.Child(index) : nullptr;
    if (!method) return -1;
    if (!HasSubMethods(*method)) return method->GetInt("code", -1);
    return MethodChooser(*SubMethods(*method), depth).Run();
}

int PaymentMethodHotkey(const XmlNode* method) {
    if (!method) return 0;
    const int code = method->GetInt("code", -1);
    // The first record that matches this terminal, the function and the code wins. Without one,
    // code 3 gets Ctrl with kKeyF1 + 3, and codes above 9 get no key.
    if (const Table* keys = Table::Lookup(FunctionKeyRecord::kTableName)) {
        for (const RecordRef& ref : keys->Records()) {
            const std::optional<FunctionKeyRecord> key = Table::CopyAs<FunctionKeyRecord>(ref.Bytes());
            if (key && key->mtec_post == ThisTerminal.number && key->mtec_func == kMethodKeyFunction &&
                key->mtec_valo == code)
                return key->mtec_codg;
        }
    }
    if (code >= 0 && code <= 9) return (kKeyF1 + code) | kKeyCtrl;
    return 0;
}
