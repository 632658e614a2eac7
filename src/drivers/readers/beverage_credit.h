#pragma once
// What a reader needs of a beverage dispenser: a dispenser driver takes credits of a beverage
// class for the next pours.
class BeverageCreditTaker {
  public:
    virtual void AddCredits(int beverage_class, double quantity) = 0;

  protected:
    ~BeverageCreditTaker() = default;
};
