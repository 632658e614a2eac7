/*
 * Fetches an article by code, opening nothing itself and returning the record by value.
 */
#include "sales/lines/line_articles.h"

#include "data/tables/table.h"

std::optional<ProductRecord> LineArticle(int code) {
    const Table* articles = Table::Lookup(ProductRecord::kTableName);
    return articles ? articles->GetByCode<ProductRecord>(code) : std::nullopt;
}
