#include "devices/protocol/frame_scanner.h"

namespace {

std::vector<uint8_t> SpellLength(const FrameRule& rule, int value) {
    std::vector<uint8_t> out;
    static const char kHex[] = "0123456789ABCDEF";
    switch (rule.length_spelling) {
        case LengthSpelling::Binary:
            for (int i = 0; i < rule.length_width; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
            break;
        case LengthSpelling::BinaryBigEndian:
            for (int i = rule.length_width - 1; i >= 0; --i)
                out.push_back(static_cast<uint8_t>(value >> (8 * i)));
            break;
        case LengthSpelling::Digits:
            out.assign(rule.length_width, '0');
            for (int i = rule.length_width - 1; i >= 0 && value > 0; --i, value /= 10)
                out[i] = static_cast<uint8_t>('0' + value % 10);
            break;
        case LengthSpelling::Hex:
            out.assign(rule.length_width, '0');
            for (int i = rule.length_width - 1; i >= 0 && value > 0; --i, value /= 16)
                out[i] = static_cast<uint8_t>(kHex[value % 16]);
            break;
    }
    return out;
}

// The length read from the field, or -1 when it is not a number of its spelling.
int64_t ReadLength(const FrameRule& rule, const std::vector<uint8_t>& field) {
    int64_t value = 0;
    switch (rule.length_spelling) {
        case LengthSpelling::Binary:
            for (int i = static_cast<int>(field.size()) - 1; i >= 0; --i) value = (value << 8) | field[i];
            return value;
        case LengthSpelling::BinaryBigEndian:
            for (uint8_t b : field) value = (value << 8) | b;
            return value;
        case LengthSpelling::Digits:
            for (uint8_t b : field) {
                if (b < '0' || b > '9') return -1;
                value = value * 10 + (b - '0');
            }
            return value;
        case LengthSpelling::Hex:
            for (uint8_t b : field) {
                int digit = b >= '0' && b <= '9'   ? b - '0'
                            : b >= 'A' && b <= 'F' ? b - 'A' + 10
                            : b >= 'a' && b <= 'f' ? b - 'a' + 10
                                                   : -1;
                if (digit < 0) return -1;
                value = value * 16 + digit;
            }
            return value;
    }
    return -1;
}

}  // namespace

void FrameScanner::Reset() {
    state_ = State::Idle;
    payload_.clear();
    raw_.clear();
    checked_.clear();
    length_field_.clear();
    trailer_.clear();
    expected_ = 0;
}

ScanEvent FrameScanner::Feed(uint8_t byte) {
    if (state_ != State::Idle) raw_.push_back(byte);
    switch (state_) {
        case State::Idle:
            return Begin(byte);
        case State::StartDle:
            if (byte == rule_.start) {
                if (rule_.check.covers_start) checked_.push_back(byte);
                state_ = rule_.shape == FrameShape::LengthPrefixed ? State::Length : State::Payload;
                return ScanEvent::None;
            }
            // A DLE not followed by the start byte was noise; look at this byte afresh.
            Reset();
            return Begin(byte);
        case State::Length:
            return TakeLength(byte);
        case State::Payload:
        case State::PayloadDle:
            return TakePayload(byte);
        case State::End:
            if (rule_.end >= 0 && byte != rule_.end) return Drop();
            if (rule_.check.covers_end) checked_.push_back(byte);
            return AfterEnd();
        case State::Trailer:
            trailer_.push_back(byte);
            if (static_cast<int>(trailer_.size()) >= rule_.check.SpelledLength()) return Finish();
            return ScanEvent::None;
    }
    return ScanEvent::None;
}

ScanEvent FrameScanner::Begin(uint8_t byte) {
    Reset();
    if (rule_.shape == FrameShape::Terminated) {
        raw_.push_back(byte);
        state_ = State::Payload;
        return TakePayload(byte);
    }
    if (rule_.start < 0) {
        // A length-prefixed frame without a start byte: this byte opens the length field.
        raw_.push_back(byte);
        state_ = State::Length;
        return TakeLength(byte);
    }
    if (rule_.dle_stuffing && byte == ctl::kDle) {
        raw_.push_back(byte);
        state_ = State::StartDle;
        return ScanEvent::None;
    }
    if (!rule_.dle_stuffing && byte == rule_.start) {
        raw_.push_back(byte);
        if (rule_.check.covers_start) checked_.push_back(byte);
        state_ = rule_.shape == FrameShape::LengthPrefixed ? State::Length : State::Payload;
        return ScanEvent::None;
    }
    stray_ = byte;
    return ScanEvent::Stray;
}

ScanEvent FrameScanner::TakeLength(uint8_t byte) {
    length_field_.push_back(byte);
    if (rule_.check_covers_length) checked_.push_back(byte);
    if (static_cast<int>(length_field_.size()) < rule_.length_width) return ScanEvent::None;
    int64_t value = ReadLength(rule_, length_field_);
    int64_t size = value < 0 ? -1 : value - rule_.length_adjust;
    if (size < rule_.min_length || size > rule_.max_size) return Drop();
    expected_ = static_cast<int>(size);
    state_ = State::Payload;
    if (expected_ == 0) return AfterPayloadOfLength();
    return ScanEvent::None;
}

ScanEvent FrameScanner::TakePayload(uint8_t byte) {
    if (rule_.shape == FrameShape::LengthPrefixed) {
        payload_.push_back(byte);
        checked_.push_back(byte);
        if (--expected_ > 0) return ScanEvent::None;
        return AfterPayloadOfLength();
    }
    if (rule_.dle_stuffing) {
        if (state_ == State::PayloadDle) {
            state_ = State::Payload;
            if (byte == rule_.end) {
                if (rule_.check.covers_end) checked_.push_back(byte);
                return AfterEnd();
            }
            if (byte == rule_.start) {
                // A new frame begins inside the old one: keep the new one.
                Reset();
                raw_ = {ctl::kDle, byte};
                if (rule_.check.covers_start) checked_.push_back(byte);
                state_ = State::Payload;
                return ScanEvent::None;
            }
            // A doubled DLE is one data DLE; any other escaped byte stands for itself.
            if (byte == ctl::kDle && rule_.dle_end_always) {
                if (static_cast<int>(payload_.size()) >= rule_.max_size) return Drop();
                payload_.push_back(byte);
                checked_.push_back(byte);
                state_ = State::PayloadDle;
                return ScanEvent::None;
            }
        } else if (byte == ctl::kDle) {
            state_ = State::PayloadDle;
            return ScanEvent::None;
        }
    } else if (byte == rule_.end) {
        if (rule_.check.covers_end) checked_.push_back(byte);
        return AfterEnd();
    }
    if (static_cast<int>(payload_.size()) >= rule_.max_size) return Drop();
    payload_.push_back(byte);
    checked_.push_back(byte);
    return ScanEvent::None;
}

ScanEvent FrameScanner::AfterPayloadOfLength() {
    if (rule_.end >= 0) {
        state_ = State::End;
        return ScanEvent::None;
    }
    return AfterEnd();
}

ScanEvent FrameScanner::AfterEnd() {
    if (rule_.check.SpelledLength() > 0) {
        state_ = State::Trailer;
        return ScanEvent::None;
    }
    return Finish();
}

ScanEvent FrameScanner::Finish() {
    bool good =
        rule_.check.kind == CheckKind::None || rule_.check.Matches(rule_.check.Compute(checked_), trailer_);
    state_ = State::Idle;
    return good ? ScanEvent::Frame : ScanEvent::BadCheck;
}

ScanEvent FrameScanner::Drop() {
    Reset();
    return ScanEvent::Dropped;
}

std::vector<uint8_t> BuildFrame(const FrameRule& rule, std::span<const uint8_t> payload) {
    std::vector<uint8_t> out;
    std::vector<uint8_t> checked;
    if (rule.shape != FrameShape::Terminated && rule.start >= 0) {
        if (rule.dle_stuffing) out.push_back(ctl::kDle);
        out.push_back(static_cast<uint8_t>(rule.start));
        if (rule.check.covers_start) checked.push_back(static_cast<uint8_t>(rule.start));
    }
    if (rule.shape == FrameShape::LengthPrefixed) {
        std::vector<uint8_t> field = SpellLength(rule, static_cast<int>(payload.size()) + rule.length_adjust);
        out.insert(out.end(), field.begin(), field.end());
        if (rule.check_covers_length) checked.insert(checked.end(), field.begin(), field.end());
    }
    for (uint8_t b : payload) {
        if (rule.dle_stuffing && rule.shape != FrameShape::LengthPrefixed && b == ctl::kDle)
            out.push_back(ctl::kDle);
        out.push_back(b);
        checked.push_back(b);
    }
    if (rule.end >= 0) {
        if (rule.dle_stuffing && rule.shape != FrameShape::LengthPrefixed) out.push_back(ctl::kDle);
        out.push_back(static_cast<uint8_t>(rule.end));
        if (rule.check.covers_end) checked.push_back(static_cast<uint8_t>(rule.end));
    }
    std::vector<uint8_t> check = rule.check.Spell(rule.check.Compute(checked));
    out.insert(out.end(), check.begin(), check.end());
    return out;
}
