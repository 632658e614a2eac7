/*
 * Fills the follow-up column by ranking what is ordered after the chosen product and stacking the
 * results as buttons whose heights are their shares. Button i and codes[i] always describe the
 * same product, so a caller can go from a pressed button to its code.
 */
#include "sales/screens/follow_up_products.h"

#include <optional>
#include <vector>

#include "data/catalogue/product_records.h"
#include "data/memory/remembered_values.h"
#include "data/memory/usage_ranking.h"
#include "data/tables/table.h"
#include "ui/components/button.h"
#include "ui/forms/article_button.h"

namespace {

std::optional<ProductRecord> LookupProduct(int code) {
    const Table* products = Table::Lookup(ProductRecord::kTableName);
    return products ? products->GetByCode<ProductRecord>(code) : std::nullopt;
}

}  // namespace

void ShowFollowUpProducts(int product, std::span<Button, kFollowUpButtons> buttons,
                          std::array<int, kFollowUpButtons>& codes, const SalesLayout& layout,
                          bool code_badges) {
    const std::optional<ProductRecord> record = LookupProduct(product);
    // Returns before anything is hidden, so the column and codes of the previous product stay. A
    // product without a record goes on and has the column rebuilt.
    if (record && record->product_type != 0 && record->product_type != 5) return;
    for (Button& button : buttons) button.Hide();
    codes.fill(0);
    const std::vector<RankedSuggestion> suggestions =
        product == 0 ? std::vector<RankedSuggestion>{}
                     : UsageRankings().Suggestions(product, layout.FollowUpRows(), [](int32_t item) {
                           return LookupProduct(item).has_value();
                       });
    if (suggestions.empty()) {
        buttons[0].SetDimensions(layout.FollowUpColumn(), layout.FollowUpTop(), 9, layout.FollowUpRows());
        buttons[0].SetCaption("");
        // It stands for suggestions to come and does nothing: no button face where nothing acts.
        buttons[0].SetTransparent(1);
        buttons[0].SetVisibleState(true);
        return;
    }
    // Undoes the transparency that an earlier call without suggestions left on the first button.
    for (Button& button : buttons) button.SetTransparent(0);
    int row = layout.FollowUpTop();
    for (size_t i = 0; i < suggestions.size() && i < buttons.size(); ++i) {
        const std::optional<ProductRecord> article = LookupProduct(suggestions[i].item);
        // Leaves button i hidden with code 0; row does not move, so the next button closes the
        // gap.
        if (!article) continue;
        buttons[i].SetDimensions(layout.FollowUpColumn(), row, 9, suggestions[i].share);
        SetArticleButton(buttons[i], *article, code_badges);
        buttons[i].SetVisibleState(true);
        codes[i] = suggestions[i].item;
        // In landscape, from row 13, shares of 10 and 9 put the buttons at rows 13 and 23 and end
        // at 32, the bottom of the 19-row column.
        row += suggestions[i].share;
    }
}
