// Writes a remote-panel stream from the program's encoder for a viewer under test, with the picture
// the viewer must show after each message.
//
//   panel_stream OUTPUT [SYNCS]
//
// The screen is 8 x 6 cells of 4 x 4 pixels at two bytes a pixel. The first message is the header
// and the whole screen; then every message is one area and its sync. Cell 1 toggles between two
// pictures at every other sync (at once a history entry of number 0 behind empty ones), and for the
// first thousand syncs rows 1-5 get new random pictures in between, so that the cache of 32768
// entries wraps; for the next thousand
// random rectangles there get a few pictures seen before; afterwards only cell 1 toggles. Once the sync
// numbers have gone round (16 bits), cell 0 changes back and forth while its first picture still carries
// number 0, and cells 2 and 3 come back to pictures whose history entries carry the same number 65536 syncs
// apart, in one area, so that a viewer that does not count modulo 65536 picks the wrong picture. OUTPUT holds
// records of a type byte, a 32-bit little-endian length and the bytes: 'M' a message's stream bytes, then 'H'
// the FNV-1a hash (32 bits, little-endian) of the screen reduced to 5-6-5 as little-endian 16-bit values, or
// after the last message 'P' those values themselves.
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "net/panel/panel_image_stream.h"
#include "ui/graphics/bitmap.h"

namespace {

constexpr int kColumns = 8, kRows = 6, kWidth = 4, kHeight = 4;

void Record(FILE* out, char type, const std::vector<uint8_t>& bytes) {
    uint32_t length = static_cast<uint32_t>(bytes.size());
    uint8_t head[5] = {static_cast<uint8_t>(type), static_cast<uint8_t>(length),
                       static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length >> 16),
                       static_cast<uint8_t>(length >> 24)};
    fwrite(head, 1, sizeof head, out);
    fwrite(bytes.data(), 1, bytes.size(), out);
}

std::vector<uint8_t> Picture(const Bitmap& screen) {
    std::vector<uint8_t> bytes;
    for (int y = 0; y < kRows * kHeight; ++y)
        for (int x = 0; x < kColumns * kWidth; ++x) {
            uint16_t pixel = screen.Pixel16(x, y);
            bytes.push_back(static_cast<uint8_t>(pixel));
            bytes.push_back(static_cast<uint8_t>(pixel >> 8));
        }
    return bytes;
}

void PaintShade(Bitmap& screen, int cell, int shade) {
    int left = (cell % kColumns) * kWidth, top = (cell / kColumns) * kHeight;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            screen.PlotRGB(left + x, top + y, shade & 255, (255 - shade) & 255, (x * y * 40) & 255);
}

void PaintRandom(Bitmap& screen, int cell, std::mt19937& random) {
    int left = (cell % kColumns) * kWidth, top = (cell / kColumns) * kHeight;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            screen.PlotRGB(left + x, top + y, static_cast<int>(random() & 255),
                           static_cast<int>(random() & 255), static_cast<int>(random() & 255));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: panel_stream OUTPUT [SYNCS]\n");
        return 2;
    }
    long syncs = argc > 2 ? std::atol(argv[2]) : 65536 + 2010;
    FILE* out = fopen(argv[1], "wb");
    if (!out) {
        perror(argv[1]);
        return 1;
    }
    std::mt19937 random(12345);
    Bitmap screen(kColumns * kWidth, kRows * kHeight, 2);
    for (int cell = 0; cell < kColumns * kRows; ++cell) PaintRandom(screen, cell, random);
    PaintShade(screen, 0, 10);
    PaintShade(screen, 1, 20);

    PanelImageStream stream(kColumns, kRows, kWidth, kHeight);
    auto send = [&](int column, int row, int columns, int rows) {
        stream.CodeArea(screen, column, row, columns, rows);
        stream.Sync();
        Record(out, 'M', stream.TakeOutput());
        uint32_t hash = 2166136261u;
        for (uint8_t byte : Picture(screen)) hash = (hash ^ byte) * 16777619u;
        Record(out, 'H',
               {static_cast<uint8_t>(hash), static_cast<uint8_t>(hash >> 8), static_cast<uint8_t>(hash >> 16),
                static_cast<uint8_t>(hash >> 24)});
    };
    // Pictures that come back: cell 3's at kRecall and cell 2's 65536 syncs later.
    auto paint_seeded = [&](int cell, unsigned seed) {
        std::mt19937 own(seed);
        PaintRandom(screen, cell, own);
    };
    constexpr long kRecall = 2000, kCycle = 65536;
    const int kLateShades[] = {40, 10, 40, 10, 40, 50, 40, 10};
    send(0, 0, kColumns, kRows);
    bool toggled = false;
    for (long s = 1; s < syncs; ++s) {
        long late = s - kCycle;
        if (late >= 0 && late < static_cast<long>(std::size(kLateShades))) {
            PaintShade(screen, 0, kLateShades[late]);
            send(0, 0, 1, 1);
        } else if (s == kRecall || s == kRecall + 1) {
            paint_seeded(3, s == kRecall ? 1 : 2);
            send(3, 0, 1, 1);
        } else if (s == kCycle + kRecall || s == kCycle + kRecall + 1) {
            paint_seeded(2, s == kCycle + kRecall ? 3 : 4);
            send(2, 0, 1, 1);
        } else if (s == kCycle + kRecall + 2) {
            paint_seeded(2, 3);
            paint_seeded(3, 1);
            send(2, 0, 2, 1);
        } else if (s >= 1000 && s < kRecall) {
            // Rectangles of a few pictures seen before: cache references and history entries.
            int column = static_cast<int>(random() % kColumns);
            int row = 1 + static_cast<int>(random() % (kRows - 1));
            int columns = 1 + static_cast<int>(random() % (kColumns - column));
            int rows = 1 + static_cast<int>(random() % (kRows - row));
            for (int r = row; r < row + rows; ++r)
                for (int c = column; c < column + columns; ++c)
                    paint_seeded(r * kColumns + c, 100 + static_cast<unsigned>(random() % 6));
            send(column, row, columns, rows);
        } else if (s < 1000 && s % 2 == 0) {
            for (int cell = kColumns; cell < kColumns * kRows; ++cell) PaintRandom(screen, cell, random);
            send(0, 1, kColumns, kRows - 1);
        } else {
            toggled = !toggled;
            PaintShade(screen, 1, toggled ? 30 : 20);
            send(1, 0, 1, 1);
        }
    }
    Record(out, 'P', Picture(screen));
    fclose(out);
    printf("%ld syncs, last sync number %u\n", syncs, stream.SyncNumber());
    return 0;
}
