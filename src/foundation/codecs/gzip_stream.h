#pragma once
// Streaming gzip through zlib. GzipInflater decodes one or more concatenated gzip members, fed in
// pieces of any size; GzipDeflater writes gzip members at a chosen level. Both own their zlib state.
#include <zlib.h>

#include <cstddef>
#include <functional>

class GzipInflater {
  public:
    GzipInflater();
    ~GzipInflater();
    GzipInflater(const GzipInflater&) = delete;
    GzipInflater& operator=(const GzipInflater&) = delete;

    struct Step {
        size_t consumed;
        size_t produced;
    };
    // Decodes from input into output until the input is used up, the output is full, the data ends
    // (bytes after a member that do not start another member are ignored) or the data is damaged.
    Step Inflate(const void* input, size_t input_size, void* output, size_t output_size);
    // True when the data read so far ends at a member boundary: a stream cut short is not complete.
    bool IsComplete() const { return state_ == State::BetweenMembers || state_ == State::Done; }
    bool IsDamaged() const { return state_ == State::Damaged; }
    // True once no further input can produce output (the end after the last member, or damage).
    bool IsFinished() const { return state_ == State::Done || state_ == State::Damaged; }
    // Starts again at the beginning of a new stream.
    void Reset();

  private:
    enum class State { InMember, BetweenMembers, Done, Damaged };
    z_stream stream_{};
    bool ready_ = false;
    State state_ = State::InMember;
    unsigned char magic_[2] = {};
    int magic_count_ = 0;
};

class GzipDeflater {
  public:
    // Output receives every compressed piece; it returns false when the piece could not be kept.
    using Output = std::function<bool(const void* bytes, size_t size)>;
    GzipDeflater(int level, Output output);
    ~GzipDeflater();
    GzipDeflater(const GzipDeflater&) = delete;
    GzipDeflater& operator=(const GzipDeflater&) = delete;

    bool IsReady() const { return ready_; }
    // Compresses bytes into the current member; false when zlib or the output failed.
    bool Write(const void* bytes, size_t size);
    // Ends the current member (the next write starts a new one); nothing when no member is open.
    bool FinishMember();

  private:
    bool Run(int flush);
    z_stream stream_{};
    bool ready_ = false;
    bool member_open_ = false;
    Output output_;
};
