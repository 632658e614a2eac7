/*
 * These tests generate small moving pictures, encode them, and decode the resulting streams in
 * memory through a byte-reading callback. Encoding takes two passes: the first yields a model of
 * symbol statistics and the second codes the stream with it. Decoded pixels are compared with the
 * source by signal-to-noise ratio, because the format is lossy. Other tests build streams record
 * by record, or cut and flip real ones, to check that decoding ends with the right status and at
 * most the expected number of frames.
 */
#include "foundation/codecs/ovideo_codec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "support/temp_folder.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct Clip {
    int width, height;
    std::vector<Bytes> frames;  // RGB rows, top to bottom
};

// A smooth gradient with a square that moves one step a frame, the kind of picture the format is for.
Clip MakeClip(int width, int height, int frames, int still_frames = 0) {
    Clip clip{width, height, {}};
    for (int f = 0; f < frames; ++f) {
        // The movement stops early so that the last still_frames frames repeat the one before.
        // Three frames with one still give the steps 0, 1, 1.
        int moved = std::min(f, frames - 1 - still_frames);
        Bytes rgb(static_cast<size_t>(width) * height * 3);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                uint8_t* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
                // The square is 16 pixels wide and high, starts at x = 4 and moves right by 2
                // pixels a step. Its hard edges are the difficult part of the picture for a lossy
                // codec.
                bool square = x >= 4 + moved * 2 && x < 20 + moved * 2 && y >= 6 && y < 22;
                p[0] = square ? 230 : static_cast<uint8_t>(40 + x * 64 / width);
                p[1] = square ? 40 : static_cast<uint8_t>(90 + y * 64 / height);
                p[2] = square ? 60 : static_cast<uint8_t>(128 + (x - y) / 4);
            }
        clip.frames.push_back(rgb);
    }
    return clip;
}

// Lays the clip out as the encoder reads it: width and height as 16-bit little-endian numbers,
// then for each frame its RGB rows followed by its pause in milliseconds, also 16-bit
// little-endian.
Bytes EncoderInput(const Clip& clip, int pause = 40) {
    Bytes in = {static_cast<uint8_t>(clip.width), static_cast<uint8_t>(clip.width >> 8),
                static_cast<uint8_t>(clip.height), static_cast<uint8_t>(clip.height >> 8)};
    for (const Bytes& frame : clip.frames) {
        in.insert(in.end(), frame.begin(), frame.end());
        in.push_back(static_cast<uint8_t>(pause));
        in.push_back(static_cast<uint8_t>(pause >> 8));
    }
    return in;
}

// Runs the encoder over memory instead of files. With coding false the output is the model file,
// and with coding true it is the stream coded with the model at model_path.
Bytes RunEncoder(const Bytes& input, const std::string& model_path, bool block_replace, bool coding) {
    // fmemopen takes a non-const pointer, but the stream is opened for reading, so the input is
    // not written to.
    std::FILE* in = fmemopen(const_cast<uint8_t*>(input.data()), input.size(), "rb");
    char* buffer = nullptr;
    size_t size = 0;
    std::FILE* out = open_memstream(&buffer, &size);
    OVideoEncode(in, out, nullptr, String(model_path.c_str()), block_replace, coding);
    std::fclose(in);
    // Closing flushes the memory stream and settles buffer and size, so the bytes may be copied
    // only after this. The buffer then belongs to the caller, who frees it.
    std::fclose(out);
    Bytes bytes(buffer, buffer + size);
    std::free(buffer);
    return bytes;
}

// The model of the clip's own statistics, then the stream coded with it.
Bytes Encode(const Clip& clip, bool block_replace) {
    TempFolder folder;
    Bytes input = EncoderInput(clip);
    // Both passes use the same mode and input, so the statistics describe the very symbols that
    // the second pass codes.
    Bytes model = RunEncoder(input, "", block_replace, false);
    EXPECT_EQ(model.size(), static_cast<size_t>(ovideo::kModelFileSize));
    TempFolder::Write(folder / "model", std::string(model.begin(), model.end()));
    return RunEncoder(input, folder / "model", block_replace, true);
}

struct Source {
    const Bytes* bytes;
    size_t position = 0;
};

// Hands the codec one byte a call. At the end of the input it returns false and leaves the byte
// alone.
bool ReadFrom(void* user, uint8_t& byte) {
    auto* source = static_cast<Source*>(user);
    if (source->position >= source->bytes->size()) return false;
    byte = (*source->bytes)[source->position++];
    return true;
}

// Ties a codec to a stream in memory and counts the change callbacks. The codec keeps pointers to
// this object and its source, and the source points at the caller's bytes, so a Player must stay
// where it was built and the stream must outlive it.
struct Player {
    explicit Player(const Bytes& stream, int bytes_per_pixel) : codec(bytes_per_pixel), source{&stream} {
        codec.SetInput(&ReadFrom, &source);
        codec.SetChangeCallback([](void* user, int, int, int, int) { ++static_cast<Player*>(user)->changes; },
                                this);
    }
    OVideoCodec codec;
    Source source;
    int changes = 0;
};

// The pixel that the frame buffer should hold for an RGB source pixel, as RGB or luma.
std::vector<int> Expected(const uint8_t* p, int bytes_per_pixel) {
    int r = p[0], g = p[1], b = p[2];
    if (bytes_per_pixel == 1) {
        // One byte a pixel holds luma from a reversible colour transform with floor halving. For
        // the square's (230, 40, 60): co = 170, t = 60 + 85 = 145, cg = -105, and the luma is 145
        // - 53 = 92.
        int co = r - b, t = b + (co >> 1), cg = g - t;
        return {t + (cg >> 1)};
    }
    // Two bytes a pixel keep 5, 6 and 5 bits, so the source is cut to the same precision before
    // comparing. (230, 40, 60) becomes (224, 40, 56), and the lost bits do not count as coding
    // error.
    if (bytes_per_pixel == 2) return {r & 0xF8, g & 0xFC, b & 0xF8};
    return {r, g, b};
}

std::vector<int> Decoded(const OVideoCodec& codec, int x, int y) {
    const uint8_t* p = codec.Pixels() + static_cast<size_t>(y) * codec.Stride() + x * codec.BytesPerPixel();
    switch (codec.BytesPerPixel()) {
        case 1:
            return {p[0]};
        case 2: {
            // The 16-bit pixel is stored low byte first with red in the top bits. Bytes 0x47 and
            // 0xE1 form 0xE147, which unpacks to 224, 40 and 56.
            int v = p[0] | p[1] << 8;
            return {(v >> 8) & 0xF8, (v >> 3) & 0xFC, (v << 3) & 0xF8};
        }
        // Three and four bytes a pixel are stored blue first, so the order is reversed here to
        // match the RGB source.
        default:
            return {p[2], p[1], p[0]};
    }
}

// Gives the peak signal-to-noise ratio in decibels over the visible picture, leaving out the
// padding. Each channel counts as one sample. A limit of 27 allows a root mean square error of
// about 11 levels, and a limit of 40 about 2.5.
double Psnr(const OVideoCodec& codec, const Clip& clip, const Bytes& frame) {
    double squares = 0;
    int count = 0;
    for (int y = 0; y < clip.height; ++y)
        for (int x = 0; x < clip.width; ++x) {
            std::vector<int> want =
                Expected(&frame[(static_cast<size_t>(y) * clip.width + x) * 3], codec.BytesPerPixel());
            std::vector<int> got = Decoded(codec, x, y);
            for (size_t i = 0; i < want.size(); ++i, ++count)
                squares += (want[i] - got[i]) * (want[i] - got[i]);
        }
    double mse = squares / count;
    // Identical pictures would divide by zero, so they score a fixed 99, above every limit used
    // here.
    return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

// Makes the 12-byte stream header: eight fixed bytes, then width and height as 16-bit
// little-endian numbers. Sizes are not checked, so that tests can write bad ones.
Bytes Header(int width, int height) {
    return {'O',
            'V',
            'I',
            'D',
            0xB0,
            0x6E,
            0x04,
            0x24,
            static_cast<uint8_t>(width),
            static_cast<uint8_t>(width >> 8),
            static_cast<uint8_t>(height),
            static_cast<uint8_t>(height >> 8)};
}

// Adds one record: a type byte, a 32-bit little-endian payload length and the payload. The head is
// thus 5 bytes, a figure the offset sums further down rely on.
void AppendRecord(Bytes& stream, int type, const Bytes& payload) {
    uint32_t n = static_cast<uint32_t>(payload.size());
    stream.insert(stream.end(),
                  {static_cast<uint8_t>(type), static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8),
                   static_cast<uint8_t>(n >> 16), static_cast<uint8_t>(n >> 24)});
    stream.insert(stream.end(), payload.begin(), payload.end());
}

// Plays a stream to its end; the number of frames, and whether it ended in an error.
std::pair<int, bool> PlayOut(const Bytes& stream, int bytes_per_pixel = 3) {
    Player player(stream, bytes_per_pixel);
    // A refused header counts as an error with no frames, just like a failure in the first record.
    if (!player.codec.ReadHeader()) return {0, true};
    int frames = 0;
    for (;;) {
        DecodeResult result = player.codec.DecodeRecords();
        if (result.status != DecodeStatus::Frame) return {frames, result.status == DecodeStatus::Error};
        ++frames;
    }
}

}  // namespace

TEST(OVideoCodec, EncodedClipsDecodeCloseToTheirSourceAtEveryPixelSizeInBothModes) {
    const Clip clip = MakeClip(52, 37, 6);  // neither side a multiple of 16
    for (bool block_replace : {true, false}) {
        const Bytes stream = Encode(clip, block_replace);
        for (int bytes_per_pixel : {1, 2, 3, 4}) {
            SCOPED_TRACE(testing::Message()
                         << "block-replace " << block_replace << ", " << bytes_per_pixel << " bytes");
            // Each pixel size needs a new player, because playing uses up the source and leaves
            // the codec at the end of the stream.
            Player player(stream, bytes_per_pixel);
            ASSERT_TRUE(player.codec.ReadHeader());
            EXPECT_EQ(player.codec.Width(), 52);
            EXPECT_EQ(player.codec.Height(), 37);
            // Rows are stored to a whole number of 16-pixel macro-blocks, so a width of 52 takes
            // 64 pixels.
            EXPECT_EQ(player.codec.Stride(), 64 * bytes_per_pixel);
            for (const Bytes& frame : clip.frames) {
                DecodeResult result = player.codec.DecodeRecords();
                ASSERT_EQ(result.status, DecodeStatus::Frame);
                EXPECT_EQ(result.duration_ms, 40);
                // The default steps ring around the square's hard edges.
                EXPECT_GT(Psnr(player.codec, clip, frame), 27.0);
            }
            EXPECT_EQ(player.codec.DecodeRecords().status, DecodeStatus::EndOfStream);
        }
    }
}

TEST(OVideoCodec, ChangingThePixelSizeConvertsTheWholeFrame) {
    const Clip clip = MakeClip(40, 20, 2);
    const Bytes stream = Encode(clip, true);
    Player player(stream, 3);
    ASSERT_TRUE(player.codec.ReadHeader());
    ASSERT_EQ(player.codec.DecodeRecords().status, DecodeStatus::Frame);
    ASSERT_EQ(player.codec.DecodeRecords().status, DecodeStatus::Frame);
    // Clearing the count here leaves out the callbacks from decoding, so just those of the
    // conversion are measured.
    player.changes = 0;
    player.codec.SetPixelFormat(2);
    // 40 by 20 pixels cover 3 by 2 macro-blocks, and each is reported once.
    EXPECT_EQ(player.changes, 3 * 2);
    EXPECT_EQ(player.codec.Stride(), 48 * 2);
    // No frame is decoded after the switch, so this compares the converted pixels with the last
    // frame shown.
    EXPECT_GT(Psnr(player.codec, clip, clip.frames[1]), 27.0);
}

TEST(OVideoCodec, ASmallVideoPadsToWholeMacroBlocks) {
    const Bytes stream = Encode(MakeClip(20, 10, 1), true);
    ASSERT_GT(stream.size(), 12u);
    Player player(stream, 4);
    ASSERT_TRUE(player.codec.ReadHeader());
    EXPECT_EQ(player.codec.MacroBlockColumns(), 2);
    EXPECT_EQ(player.codec.MacroBlockRows(), 1);
    EXPECT_EQ(player.codec.Stride(), 32 * 4);
    ASSERT_EQ(player.codec.DecodeRecords().status, DecodeStatus::Frame);
    // The first frame reports both of its macro-blocks, even though much of their area is padding.
    EXPECT_EQ(player.changes, 2);
}

TEST(OVideoCodec, AnUnchangedFrameInBlockReplaceModeTouchesNothing) {
    const Clip clip = MakeClip(48, 32, 3, 1);  // the last frame repeats the one before
    const Bytes stream = Encode(clip, true);
    Player player(stream, 3);
    ASSERT_TRUE(player.codec.ReadHeader());
    ASSERT_EQ(player.codec.DecodeRecords().status, DecodeStatus::Frame);
    ASSERT_EQ(player.codec.DecodeRecords().status, DecodeStatus::Frame);
    Bytes before(player.codec.Pixels(), player.codec.Pixels() + player.codec.Stride() * 32);
    // The position in the source before and after the call gives the exact number of bytes the
    // still frame costs.
    size_t start = player.source.position;
    player.changes = 0;
    ASSERT_EQ(player.codec.DecodeRecords().status, DecodeStatus::Frame);
    EXPECT_EQ(player.changes, 0);
    EXPECT_EQ(Bytes(player.codec.Pixels(), player.codec.Pixels() + before.size()), before);
    // Region and frame records around 36 flags of well under a bit each, plus the flush.
    EXPECT_LT(player.source.position - start, 5u + 4 + 8 + 4 + 7);
}

TEST(OVideoCodec, NewQuantisationStepsTakeEffectForTheBlocksThatFollow) {
    // Steps of 1 everywhere: the encoder and the stream's step record agree.
    const Clip clip = MakeClip(32, 32, 1);
    Bytes rgb = clip.frames[0];
    const uint8_t ones[64] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
                              1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
                              1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    OVideoCodec counter(3);
    counter.SetGeometry(32, 32);
    counter.SetQuantisation(ones, ones);
    // Counting must be on before the frame is encoded, as that run is made for its statistics and
    // its bytes are thrown away. It uses the same steps as the real encoder, because other steps
    // would give other coefficients and so a model that does not fit.
    counter.SetCounting(true);
    (void)counter.EncodeFrame(rgb);
    OVideoCodec encoder(3);
    encoder.SetGeometry(32, 32);
    encoder.SetQuantisation(ones, ones);
    ASSERT_TRUE(encoder.LoadModel(counter.NormalisedModel()));
    // The rectangle gives the first column, first row, last column and last row in macro-blocks,
    // both ends included. For 32 by 32 pixels, 0 to 1 each way covers the frame. The coded data
    // follows it in the same record.
    Bytes region = {0, 0, 1, 1};
    Bytes coded = encoder.EncodeFrame(rgb);
    region.insert(region.end(), coded.begin(), coded.end());

    // Builds a stream by hand in the order decoding needs: the model, the steps, the region that
    // depends on both, and the frame end with its 40 ms pause. The steps are two tables of 64
    // bytes, so the right length is 128.
    auto stream_with_steps = [&](size_t steps_length) {
        Bytes stream = Header(32, 32);
        AppendRecord(stream, 2, encoder.EncodeModel());
        Bytes steps(ones, ones + 64);
        steps.insert(steps.end(), ones, ones + 64);
        steps.resize(steps_length);
        AppendRecord(stream, 5, steps);
        AppendRecord(stream, 4, region);
        AppendRecord(stream, 3, {40, 0});
        return stream;
    };
    Bytes good = stream_with_steps(128);
    Player player(good, 3);
    ASSERT_TRUE(player.codec.ReadHeader());
    ASSERT_EQ(player.codec.DecodeRecords().status, DecodeStatus::Frame);
    // Steps of 1 lose very little, hence the limit well above 27. A decoder still using its
    // default steps would scale the coefficients wrongly and miss it.
    EXPECT_GT(Psnr(player.codec, clip, rgb), 40.0);

    // One byte short of two full tables makes the record an error before any frame appears.
    EXPECT_EQ(PlayOut(stream_with_steps(127)), std::make_pair(0, true));
}

TEST(OVideoCodec, MalformedStreamsAreRefusedOrSetTheStickyError) {
    // Only the header and an end record.
    Bytes empty = Header(16, 16);
    // A record of type 0 ends the stream, so playing stops with no frames and no error.
    AppendRecord(empty, 0, {});
    EXPECT_EQ(PlayOut(empty), std::make_pair(0, false));

    // Sizes that would allocate for nothing or for too much, and a wrong magic.
    for (auto [width, height] : {std::pair{0, 16}, {16, 0}, {4097, 16}, {16, 4097}}) {
        Bytes stream = Header(width, height);
        // The end record makes the rest of the stream valid, which leaves the size as the reason
        // for refusal. Both sides must lie between 1 and 4096.
        AppendRecord(stream, 0, {});
        Player player(stream, 3);
        EXPECT_FALSE(player.codec.ReadHeader()) << width << "x" << height;
    }
    Bytes wrong = Header(16, 16);
    wrong[4] ^= 1;
    EXPECT_FALSE(Player(wrong, 3).codec.ReadHeader());

    const Bytes good = Encode(MakeClip(32, 16, 1), true);
    // The model is the first record after the 12-byte header. Its type is at offset 12 and its
    // length begins at 13. Two length bytes are read here, enough for a model record under 65536
    // bytes.
    auto model_end = 12 + 5 + (good[13] | good[14] << 8);
    Bytes model_only(good.begin(), good.begin() + model_end);

    struct Case {
        const char* name;
        Bytes records;
    };
    auto region = [](Bytes coordinates) {
        Bytes stream;
        AppendRecord(stream, 4, coordinates);
        return stream;
    };
    // The picture is 32 by 16, so the valid columns are 0 and 1 and the one valid row is 0. Each
    // case comes straight after a good model, so a missing model cannot be the cause of its error.
    const Case cases[] = {
        {"region past the last column", region({0, 0, 2, 0})},
        {"region past the last row", region({0, 0, 1, 1})},
        {"region columns reversed", region({1, 0, 0, 0})},
        {"region without its rectangle", region({0, 0, 1})},
        {"mode record of two bytes",
         [] {
             Bytes s;
             AppendRecord(s, 1, {1, 0});
             return s;
         }()},
        {"frame end of three bytes",
         [] {
             Bytes s;
             AppendRecord(s, 3, {40, 0, 0});
             return s;
         }()},
        {"input ending inside a skipped record",
         [] {
             Bytes s;
             // Type 9 is passed over by its length, so with one payload byte removed the input
             // runs out during the skip.
             AppendRecord(s, 9, {1, 2, 3});
             s.pop_back();
             return s;
         }()},
        {"input ending inside a length", Bytes{4, 1, 0}},
    };
    for (const Case& c : cases) {
        Bytes stream = model_only;
        stream.insert(stream.end(), c.records.begin(), c.records.end());
        Player player(stream, 3);
        ASSERT_TRUE(player.codec.ReadHeader());
        EXPECT_EQ(player.codec.DecodeRecords().status, DecodeStatus::Error) << c.name;
        // A second call must report the same error and not try to go on from the middle of a
        // broken record.
        EXPECT_EQ(player.codec.DecodeRecords().status, DecodeStatus::Error) << c.name << " (sticky)";
    }

    // A region before any model, and a model whose groups do not fill their totals.
    Bytes no_model = Header(32, 16);
    // The header has the same size as the good stream, so the missing model is the one difference
    // from data that plays.
    no_model.insert(no_model.end(), good.begin() + model_end, good.end());
    EXPECT_EQ(PlayOut(no_model), std::make_pair(0, true));
    OVideoCodec zeros(3);
    Bytes zero_model = Header(32, 16);
    AppendRecord(zero_model, 2, zeros.EncodeModel());
    EXPECT_EQ(PlayOut(zero_model), std::make_pair(0, true));
}

TEST(OVideoCodec, TruncatedAndBitFlippedStreamsEnd) {
    const Clip clip = MakeClip(48, 32, 3);
    for (bool block_replace : {true, false}) {
        const Bytes stream = Encode(clip, block_replace);
        // Every possible cut is tried, so an ending inside each kind of field is covered.
        for (size_t length = 0; length < stream.size(); ++length) {
            auto [frames, failed] = PlayOut(Bytes(stream.begin(), stream.begin() + length));
            EXPECT_LE(frames, 3);
            // A cut inside the header or the model record leaves nothing to play, and only a cut
            // between records ends without an error.
            if (length < 12 + 5 + static_cast<size_t>(stream[13] | stream[14] << 8)) {
                EXPECT_EQ(frames, 0);
                // A cut at exactly 12 leaves a whole header with no records, which counts as a
                // normal end of stream. Any other length in this range breaks off inside the
                // header or the model record.
                EXPECT_EQ(failed, length != 12) << length;
            }
        }
        // Going three bits at a time shortens the run and still reaches all eight bit positions
        // over successive bytes, because 3 and 8 share no factor.
        for (size_t bit = 0; bit < stream.size() * 8; bit += 3) {
            Bytes flipped = stream;
            flipped[bit / 8] ^= static_cast<uint8_t>(1 << bit % 8);
            // A flipped bit may still decode to something, so no error is demanded. Playing must
            // finish and must not yield more frames than were encoded.
            for (int bytes_per_pixel : {1, 4}) EXPECT_LE(PlayOut(flipped, bytes_per_pixel).first, 3);
        }
    }
}

TEST(OVideoCodec, CountsNormaliseToGroupsOf65536) {
    struct Case {
        std::vector<uint64_t> counts;
        std::vector<uint32_t> frequencies;
    };
    // Each count is scaled by 65536 over the total and rounded down, but a used symbol never falls
    // below 1. Counts 0, 2, 1 give 43690 and 21845, one short, so the first entry becomes 1.
    // Counts 1, 1, 1, 99997 give three forced ones and 65534, one too many, so the largest drops
    // to 65533.
    const Case cases[] = {
        {{3, 1}, {49152, 16384}},
        {{0, 0}, {65536, 0}},                  // a group never used codes its first symbol
        {{0, 2, 1}, {1, 43690, 21845}},        // the remainder goes to the first entry
        {{1, 0, 1000000}, {1, 0, 65535}},      // a rare symbol keeps a frequency of 1
        {{1, 1, 1, 99997}, {1, 1, 1, 65533}},  // too much in all comes off the largest
    };
    for (const Case& c : cases) {
        std::vector<uint32_t> frequencies(c.counts.size());
        ovideo::NormaliseCounts(c.counts.data(), static_cast<int>(c.counts.size()), frequencies.data());
        EXPECT_EQ(frequencies, c.frequencies);
    }
}
