#pragma once
// The look of a product button on the sales screens.
#include "data/catalogue/product_records.h"

class Button;

// Caption (the product's button name, its blanks as line breaks; the name when that is blank),
// picture (the product picture of that name, when one was loaded) and colour of the product's
// button. With code_badges (the parameter "MCPBOT") the caption carries the product's order code
// as its second badge.
void SetArticleButton(Button& button, const ProductRecord& product, bool code_badges);
