/*
 * Keeps one unowned pointer to the installed skin and answers the colour queries from it, with
 * fixed fallbacks while it is null.
 */
#include "ui/components/component_skin.h"

#include "ui/graphics/palette.h"

namespace {
ComponentSkin* active_skin = nullptr;
}

void SetComponentSkin(ComponentSkin* skin) { active_skin = skin; }

ComponentSkin* ActiveComponentSkin() { return active_skin; }

int SkinLabelColor() { return active_skin != nullptr ? active_skin->LabelColor() : kWhite; }

int SkinKeyboardColor() { return active_skin != nullptr ? active_skin->KeyboardColor() : -1; }
