// Line extras that the registration adds, removes or turns with the sign of a credit document.
#include <cstdlib>

#include "foundation/text/fixed_text.h"
#include "sales/tables/mesa.h"

void Mesa::RemoveRegistrationExtras() {
    lines.ForEachLine([](OrderLine& line) {
        std::erase_if(line.extras, [](const DocDetailExtraRecord& extra) {
            return extra.docdetailextra_code >= 301 && extra.docdetailextra_code <= 305;
        });
    });
}

void Mesa::ScaleLineExtra306(double factor) {
    lines.ForEachLine([factor](OrderLine& line) {
        for (DocDetailExtraRecord& extra : line.extras) {
            if (extra.docdetailextra_code != 306) continue;
            const double value = std::strtod(extra.value, nullptr) * factor;
            SetFixedText(extra.value, String::Format("%.4lf", value).View());
        }
    });
}
