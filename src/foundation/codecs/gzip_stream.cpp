/*
 * Runs zlib over gzip data in pieces, so neither side needs the whole stream in memory. The
 * inflater is a small state machine: it decodes a member, then gathers two bytes to decide whether
 * another member follows, and ends or starts over. The deflater pushes input through a fixed chunk
 * buffer into its output callback until zlib has nothing left to hand over. Both remember whether
 * zlib's set-up worked and touch the zlib stream only if it did.
 */
#include "foundation/codecs/gzip_stream.h"

namespace {

// Window bits for a gzip wrapper.
constexpr int kGzipWindow = 15 + 16;
constexpr size_t kDeflateChunk = 16384;

}  // namespace

GzipInflater::GzipInflater() { ready_ = inflateInit2(&stream_, kGzipWindow) == Z_OK; }

GzipInflater::~GzipInflater() {
    if (ready_) inflateEnd(&stream_);
}

void GzipInflater::Reset() {
    if (ready_) inflateReset(&stream_);
    // After a failed set-up there is no zlib state to reset, so the inflater goes to Damaged
    // instead.
    state_ = ready_ ? State::InMember : State::Damaged;
    magic_count_ = 0;
}

GzipInflater::Step GzipInflater::Inflate(const void* input, size_t input_size, void* output,
                                         size_t output_size) {
    auto* in = static_cast<const unsigned char*>(input);
    auto* out = static_cast<unsigned char*>(output);
    Step step{0, 0};
    if (!ready_) state_ = State::Damaged;
    while (state_ == State::InMember || state_ == State::BetweenMembers) {
        if (state_ == State::BetweenMembers) {
            // Another member follows only when the next two bytes are the gzip magic.
            while (magic_count_ < 2 && step.consumed < input_size)
                magic_[magic_count_++] = in[step.consumed++];
            // One wrong byte already rules out another member, so the end is known without waiting
            // for the second.
            if (magic_count_ == 1 && magic_[0] != 0x1F) state_ = State::Done;
            // The byte read so far stays in magic_, and the next call goes on from there.
            if (magic_count_ < 2) break;
            if (magic_[0] != 0x1F || magic_[1] != 0x8B) {
                state_ = State::Done;
                break;
            }
            // The magic bytes may have come from an earlier call's input, so the restarted stream
            // is fed them from magic_ before it sees the rest.
            inflateReset(&stream_);
            stream_.next_in = magic_;
            stream_.avail_in = 2;
            stream_.next_out = out + step.produced;
            stream_.avail_out = static_cast<uInt>(output_size - step.produced);
            magic_count_ = 0;
            int result = inflate(&stream_, Z_NO_FLUSH);
            // Z_BUF_ERROR is no damage here as long as zlib took both bytes.
            if (result != Z_OK && !(result == Z_BUF_ERROR && stream_.avail_in == 0)) {
                state_ = State::Damaged;
                break;
            }
            state_ = State::InMember;
            continue;
        }
        if (step.produced == output_size) break;
        size_t available = input_size - step.consumed;
        stream_.next_in = const_cast<unsigned char*>(in + step.consumed);
        stream_.avail_in = static_cast<uInt>(available);
        stream_.next_out = out + step.produced;
        stream_.avail_out = static_cast<uInt>(output_size - step.produced);
        int result = inflate(&stream_, Z_NO_FLUSH);
        // What zlib left over is subtracted, so the caller knows where to resume; after a member's
        // end the leftover is examined as a possible next member.
        step.consumed += available - stream_.avail_in;
        step.produced = output_size - stream_.avail_out;
        if (result == Z_STREAM_END) {
            state_ = State::BetweenMembers;
        } else if (result == Z_BUF_ERROR) {
            break;  // needs more input or more room
        } else if (result != Z_OK) {
            state_ = State::Damaged;
        } else if (stream_.avail_in == 0) {
            break;
        }
    }
    return step;
}

GzipDeflater::GzipDeflater(int level, Output output) : output_(std::move(output)) {
    ready_ = deflateInit2(&stream_, level, Z_DEFLATED, kGzipWindow, 8, Z_DEFAULT_STRATEGY) == Z_OK;
}

GzipDeflater::~GzipDeflater() {
    if (ready_) deflateEnd(&stream_);
}

// The caller sets next_in and avail_in first. A full chunk means zlib may hold more output, so the
// loop goes on until a chunk is left partly empty, and with Z_FINISH until the stream end is
// reported.
bool GzipDeflater::Run(int flush) {
    unsigned char chunk[kDeflateChunk];
    int result;
    do {
        stream_.next_out = chunk;
        stream_.avail_out = sizeof chunk;
        result = deflate(&stream_, flush);
        if (result == Z_STREAM_ERROR) return false;
        size_t produced = sizeof chunk - stream_.avail_out;
        if (produced > 0 && !output_(chunk, produced)) return false;
    } while (stream_.avail_out == 0 || (flush == Z_FINISH && result != Z_STREAM_END));
    return true;
}

bool GzipDeflater::Write(const void* bytes, size_t size) {
    if (!ready_) return false;
    // An empty write opens no member, so FinishMember after it emits nothing.
    if (size == 0) return true;
    member_open_ = true;
    stream_.next_in = static_cast<Bytef*>(const_cast<void*>(bytes));
    stream_.avail_in = static_cast<uInt>(size);
    return Run(Z_NO_FLUSH);
}

bool GzipDeflater::FinishMember() {
    if (!ready_) return false;
    if (!member_open_) return true;
    stream_.next_in = nullptr;
    stream_.avail_in = 0;
    bool finished = Run(Z_FINISH);
    // Reset even when finishing failed, so the next write begins a new member.
    deflateReset(&stream_);
    member_open_ = false;
    return finished;
}
