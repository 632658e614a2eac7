#pragma once
// FrameScanner: finds the frames of a device link in the bytes as they arrive, in pieces of any
// size, and BuildFrame writes them. One FrameRule describes a link's framing: where a frame starts
// and ends, what follows the end (the check), DLE stuffing, a length prefix and the largest frame.
// Bytes outside a frame (ACK, NAK, ENQ, EOT, noise) are reported one by one as Stray. A frame that
// grows beyond max_size, or whose length field is out of bounds, is dropped and the scanner starts
// looking for the next start.
#include <cstdint>
#include <span>
#include <vector>

#include "devices/protocol/checks.h"

enum class FrameShape : uint8_t {
    Delimited,       // start, payload, end, trailer
    LengthPrefixed,  // [start], length field, payload of that length, [end], trailer
    Terminated,      // payload up to the end byte, trailer; no start byte
};

enum class LengthSpelling : uint8_t {
    Binary,           // width bytes, low byte first
    BinaryBigEndian,  // width bytes, high byte first
    Digits,           // width decimal digits
    Hex,              // width hexadecimal digits
};

struct FrameRule {
    FrameShape shape = FrameShape::Delimited;
    int start = ctl::kStx;  // the start byte, or -1 for none
    int end = ctl::kEtx;    // the end byte, or -1 for none (LengthPrefixed only)
    // With stuffing the start and end are each preceded by DLE on the wire, and a DLE inside the
    // payload is doubled. The frame ends at an end byte that follows an odd number of DLEs.
    bool dle_stuffing = false;
    // With stuffing: DLE and the end byte end the frame even when that DLE is the second of a
    // doubled pair (links whose peers do not double a DLE before the end).
    bool dle_end_always = false;
    FrameCheck check;
    int max_size = 1024;  // largest payload taken

    // LengthPrefixed: the field right after the start byte.
    int length_width = 2;
    LengthSpelling length_spelling = LengthSpelling::Binary;
    int length_adjust = 0;  // the field holds payload size + length_adjust
    bool check_covers_length = true;
    int min_length = 0;  // smallest payload accepted
};

enum class ScanEvent : uint8_t {
    None,      // nothing complete yet
    Frame,     // Payload() holds a whole frame whose check matched
    Stray,     // StrayByte() arrived outside a frame
    BadCheck,  // a whole frame arrived with a wrong check; Payload() holds it
    Dropped,   // a frame too long or with an impossible length was thrown away
};

class FrameScanner {
  public:
    explicit FrameScanner(const FrameRule& rule) : rule_(rule) {}

    ScanEvent Feed(uint8_t byte);
    // Forgets any partial frame (after a time-out between bytes, a new request).
    void Reset();
    bool InFrame() const { return state_ != State::Idle; }
    // Past a frame's start and length, inside its body.
    bool InPayload() const { return state_ == State::Payload || state_ == State::PayloadDle; }

    // The payload of the last Frame or BadCheck: unstuffed, without start, length, end or check.
    const std::vector<uint8_t>& Payload() const { return payload_; }
    // The bytes of the last Frame or BadCheck as they arrived on the wire.
    const std::vector<uint8_t>& Raw() const { return raw_; }
    uint8_t StrayByte() const { return stray_; }
    const FrameRule& Rule() const { return rule_; }

  private:
    enum class State : uint8_t { Idle, StartDle, Length, Payload, PayloadDle, End, Trailer };

    ScanEvent Begin(uint8_t byte);
    ScanEvent TakeLength(uint8_t byte);
    ScanEvent TakePayload(uint8_t byte);
    ScanEvent AfterPayloadOfLength();
    ScanEvent AfterEnd();
    ScanEvent Finish();
    ScanEvent Drop();

    FrameRule rule_;
    State state_ = State::Idle;
    std::vector<uint8_t> payload_;
    std::vector<uint8_t> raw_;
    std::vector<uint8_t> checked_;  // the bytes the check covers
    std::vector<uint8_t> length_field_;
    std::vector<uint8_t> trailer_;
    int expected_ = 0;  // LengthPrefixed: payload bytes still to come
    uint8_t stray_ = 0;
};

// The frame for payload under rule: start, length, stuffed payload, end and check.
std::vector<uint8_t> BuildFrame(const FrameRule& rule, std::span<const uint8_t> payload);
