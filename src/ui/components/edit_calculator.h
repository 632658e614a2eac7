#pragma once
// The pocket calculator of number fields: digits build the shown value, the operators chain on an
// accumulator, '%' takes a percentage of it. The field keeps one calculator while it is edited.
#include <string>

class EditCalculator {
  public:
    // What the calculator needs of its field.
    struct Field {
        int precision = 2;    // decimals a digit may fill
        int max_chars = 127;  // whole digits are limited to |v| < 10^max_chars
    };

    // A fresh calculation: no pending operator, and the first digit replaces the shown value.
    void Start();
    // Applies one typed character to the shown value v and returns the new shown value.
    double Key(double v, unsigned char character, const Field& field);

    bool IsFresh() const { return fresh_; }
    int PendingOperator() const { return pending_; }
    double Accumulator() const { return accumulator_; }

  private:
    double ApplyPending(double v);

    double accumulator_ = 0;
    int pending_ = -1;
    int decimals_ = 0;
    bool fresh_ = true;
};
