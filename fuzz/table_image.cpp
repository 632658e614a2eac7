// Open-table images as other terminals send them (the table file, MUDOU_MESA) and the registration
// message that carries payments and images (REGISTA_MESA): what applies must build an image that
// applies again.
#include <cstdlib>
#include <string_view>

#include "sales/registration/registration.h"
#include "sales/tables/mesa.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    (void)ParseRegistrationMessage({data, size});
    Mesa mesa(5, 1, true);
    size_t end = 0;
    if (mesa.ApplyImage(bytes, &end) != Mesa::ApplyResult::Applied) return 0;
    if (end > size) std::abort();
    const String image = mesa.BuildImage();
    Mesa copy(5, 1, true);
    if (copy.ApplyImage(image.View()) != Mesa::ApplyResult::Applied) std::abort();
    return 0;
}
