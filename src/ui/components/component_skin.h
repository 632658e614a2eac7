#pragma once
// What the components ask of the skin: its button painters, its key frames and two colours. The
// skin module installs one; without it every button, key and label has the plain look.
class Button;

enum class FrameState : int { Released = 0, Pressed = 1, Disabled = 2 };

class ComponentSkin {
  public:
    virtual ~ComponentSkin() = default;
    // Paints a button whose colour word is at most 0xFFFFFF; false when the skin has no pictures for
    // it (the button then draws its plain frame).
    virtual bool PaintButton(Button& button) = 0;
    // Paints a two-part button (type bit 1); false hands over to PaintButton.
    virtual bool PaintTwoPartButton(Button& button) = 0;
    // The 3-D frame of a rectangle of screen cells with the face tiled in it; false when the skin
    // has no frame pictures for the state.
    virtual bool PaintFrame(int column, int row, int width, int height, FrameState state) = 0;
    // Palette colour of captions and labels.
    virtual int LabelColor() const = 0;
    // Palette colour that fills the on-screen keyboard, or -1.
    virtual int KeyboardColor() const = 0;
};

// The skin in use, or null; the skin module sets it and outlives its use.
void SetComponentSkin(ComponentSkin* skin);
ComponentSkin* ActiveComponentSkin();
// 255 without a skin.
int SkinLabelColor();
// -1 without a skin.
int SkinKeyboardColor();
