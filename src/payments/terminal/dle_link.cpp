/*
 * Supplies the framing rule for DLE-framed card terminals and the range check for eight-digit
 * amounts.
 */
#include "payments/terminal/dle_link.h"

#include "devices/protocol/wire.h"

FrameRule DleFrameRule(bool end_always) {
    FrameRule rule;
    rule.shape = FrameShape::Delimited;
    rule.start = ctl::kStx;
    rule.end = ctl::kEtx;
    rule.dle_stuffing = true;
    rule.dle_end_always = end_always;
    rule.check.kind = CheckKind::Xor8;
    rule.check.covers_end = true;
    rule.check.seed = ctl::kDle;  // the DLE before the ETX
    rule.max_size = 1023;
    return rule;
}

int64_t EightDigitCents(double value) {
    const int64_t cents = MoneyToCents(value);
    // 999999.99 gives 99999999 and passes; 1000000.00 gives 100000000 and returns -1.
    if (cents < 0 || cents > 99999999) return -1;
    return cents;
}
