#pragma once
// Edit: the one-line entry field of every form (names, codes, quantities, prices, dates, times,
// passwords). A field shows its caption above or beside a sunken box with the text; a money field
// can show its value in the other currency too. Pressing an editable field runs a modal editing
// loop: keys go straight into the field, or, with the on-screen keyboard, through a small keyboard
// window next to it. Number fields work as a pocket calculator; date and time fields open the
// pickers instead.
#include <string>

#include "foundation/text/string.h"
#include "foundation/time/calendar.h"
#include "ui/components/component.h"
#include "ui/components/edit_calculator.h"
#include "ui/components/edit_values.h"

class Edit : public Component {
  public:
    static constexpr int kTextSize = 512;

    // A detached field for a later Init.
    Edit();
    Edit(Window* window, int left, int top, int width, const char* text, int type, bool editable, int code,
         const char* caption, int hotkey, int max_chars, bool password, int side_width);
    ~Edit() override;
    // Full set-up; a money field takes its value from the text.
    void Init(Window* window, int left, int top, int width, const char* text, int type, bool editable,
              int code, const char* caption, int hotkey, int max_chars, bool password, int side_width);

    int Press(int x, int y, int key) override;
    void Draw() override;
    bool AcceptsTyping() const override;
    // The text, or as many asterisks for a password field.
    String LoggedText() const override { return DisplayedText(); }

    // Ignored while the field is being edited; a money field takes the text as its value.
    void SetText(const char* text);
    // The text; a money field's value "%.6f".
    String GetText() const;
    // A date field shows the day number as a date, others "%d".
    void SetInt(int n);
    // Ignored while editing: a money field shows the value as money, others with the precision.
    void SetDouble(double x);
    // A money field's value rounded; otherwise the text read as an integer (saturating at 32 bits).
    int GetInt() const;
    // -1 for a text field, the value of a money field, otherwise the text read as a number.
    double GetDouble() const;
    // The date of a date field; the business day otherwise or when the text holds no date.
    DayNumber GetDate() const;
    void SetType(int value);
    void SetMaxChars(int value);
    void SetBig();
    void SetSideText(int value);
    void SetBackColor(int colour);
    void SetTextColor(int colour);
    void SetPrecision(int value) { precision = value; }
    void SetEdit(bool value) { editable = value; }
    bool CanEdit() const { return editable; }
    bool AcceptsChar(unsigned char c) const { return EditAcceptsChar(type, c); }
    bool IsBeingEdited() const { return cursor >= 0; }

    // Applies one typed character to a number field through its calculator.
    void NumberKey(unsigned char character);

    std::string text;
    int max_chars = 0;
    bool editable = false;
    int type = 0;
    bool password = false;
    EditCalculator calculator;
    double value = 0;
    int side_width = 0;
    int precision = 2;
    int cursor = -1;
    int scroll = 0;
    int selection_start = -1;
    int selection_length = 0;
    int back_colour = 215;
    int text_colour = 0;
    // A money field shows "..." at its left end; pressing there opens the face-value counter.
    bool face_value_link = false;
    int link_end = 0;

  private:
    String DisplayedText() const;
    int BoxFont() const;
    void DrawSecondCurrency();
    // The editing loop; true when it ended with Escape.
    bool EditLoop();
    void Repaint() { Invalidate(); }
};

// The font slot of a field's box for its height and caption place.
int EditBoxFont(int height, bool has_caption, int side_width);
// The largest font slot from font down to 0 in which text fits room pixels; -1 when none does.
int EditFontForWidth(int font, const char* text, int room);
