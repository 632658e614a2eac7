#include "ui/forms/article_button.h"

#include <cstring>
#include <string_view>

#include "foundation/text/string.h"
#include "ui/components/button.h"
#include "ui/pictures/pic_container.h"

namespace {

constexpr int kDefaultColour = 255;

std::string_view Trimmed(const char* text) {
    std::string_view value(text);
    while (!value.empty() && value.back() == ' ') value.remove_suffix(1);
    while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
    return value;
}

}  // namespace

void SetArticleButton(Button& button, const ProductRecord& product, bool code_badges) {
    std::string_view name = Trimmed(product.button_name);
    if (name.empty()) name = Trimmed(product.name);
    String caption;
    if (code_badges && product.order_code != 0) caption.AppendFormat("#%d#", product.order_code);
    // Blanks break a button name into lines; a button caption breaks at backslashes.
    for (char c : name) caption.AppendChar(c == ' ' ? '\\' : c);
    button.SetCaption(caption.CStr());
    button.SetBitmap(ProductPictures().Find(Trimmed(product.name)));
    button.SetColor(product.button_color != 0 ? product.button_color : kDefaultColour);
}
