#include "ui/input/input_link.h"

InputLink& Link() {
    static InputLink link;
    return link;
}

void SetInputLink(InputLink link) { Link() = std::move(link); }
