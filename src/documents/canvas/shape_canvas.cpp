/*
 * Builds primitives that each carry a map from canvas to their own unit space, and blends them
 * into a bitmap. The factory functions set map and colour; ShapeCanvas::Add then derives the pixel
 * box from the map and Bounds, and cuts it to the clip in force. Rasterize sweeps the rows, keeps
 * the primitives whose boxes meet the row in front order, and gives those at each pixel to a
 * Rasterizer, which samples them front to back. Boxes count rows downward while maps take y
 * upward, so both sides convert with the canvas height, which has to equal that of the bitmap.
 */
#include "documents/canvas/shape_canvas.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int kSubsamples = 4;  // per pixel and axis

// Serves upright rectangles and turned lines alike, because position, size and angle all sit in
// the map.
class BoxPrimitive : public CanvasPrimitive {
  public:
    uint32_t Sample(float u, float v) const override {
        return std::fabs(u) < 1 && std::fabs(v) < 1 ? color : kCanvasTransparent;
    }
};

class EllipsePrimitive : public CanvasPrimitive {
  public:
    uint32_t Sample(float u, float v) const override {
        return u * u + v * v < 1 ? color : kCanvasTransparent;
    }
};

class GlyphPrimitive : public CanvasPrimitive {
  public:
    Bitmap mask;
    bool smoothing = true;
    uint32_t Sample(float u, float v) const override {
        // Row 0 covers v from 0 down to -1. floor puts u = -0.3 in column -1, outside the mask,
        // where a plain cast would give column 0.
        int x = static_cast<int>(std::floor(u)), y = static_cast<int>(std::floor(-v));
        if (!mask.Contains(x, y)) return kCanvasTransparent;
        int value = mask.Row(y)[x * mask.Depth()];
        // Without smoothing a value up to 128 counts as full ink and a higher one as none.
        if (!smoothing) value = value > 128 ? 255 : 0;
        if (value >= 255) return kCanvasTransparent;
        // The more transparent of mask and colour wins: mask 100 with colour transparency 40 gives
        // 100.
        return (color & 0xFFFFFF) | static_cast<uint32_t>(std::max<int>(value, color >> 24)) << 24;
    }
    bool Bounds(UnitBounds& b) const override {
        b = {0, -static_cast<float>(mask.Height()), static_cast<float>(mask.Width()), 0};
        return true;
    }
};

class PicturePrimitive : public CanvasPrimitive {
  public:
    Bitmap picture;
    uint32_t Sample(float u, float v) const override {
        // Unit space is picture pixels with the origin at the centre and v upward: in a picture 10
        // high, v = 4.5 reads row 0 and v = -4.5 row 9.
        int x = static_cast<int>(std::floor(u + picture.Width() / 2.0f));
        int y = static_cast<int>(std::floor(picture.Height() / 2.0f - v));
        if (!picture.Contains(x, y)) return kCanvasTransparent;
        uint32_t rgb = picture.Pixel32(x, y, 0);
        // The fourth byte is taken as transparency, 0 being opaque; pictures of another depth are
        // opaque throughout.
        uint32_t transparency = picture.Depth() == 4 ? picture.Row(y)[x * 4 + 3] : 0;
        return (rgb & 0xFFFFFF) | transparency << 24;
    }
    bool Bounds(UnitBounds& b) const override {
        float half_w = picture.Width() / 2.0f, half_h = picture.Height() / 2.0f;
        b = {-half_w, -half_h, half_w, half_h};
        return true;
    }
};

class PolygonPrimitive : public CanvasPrimitive {
  public:
    // y_low is strictly below y_high, as CanvasPolygon drops level edges, so the slope never
    // divides by zero.
    struct Edge {
        float y_low, y_high, x_at_low, slope;  // x = x_at_low + (y - y_low) * slope
    };
    std::vector<Edge> edges;  // by y_low, so the scan stops at the first edge above the point

    uint32_t Sample(float u, float v) const override {
        bool inside = false;
        for (const Edge& edge : edges) {
            if (edge.y_low > v) break;
            // An edge holds its lower end but not its upper one, so a corner shared by two edges
            // counts once: at v = 4, edges 0-4 and 4-8 give one crossing, not two.
            if (v >= edge.y_high) continue;
            if (edge.x_at_low + (v - edge.y_low) * edge.slope < u) inside = !inside;
        }
        return inside ? color : kCanvasTransparent;
    }
    bool Bounds(UnitBounds& b) const override {
        // A polygon without sloping or upright edges covers nothing, and Add discards it on this
        // result.
        if (edges.empty()) return false;
        b = {1e30f, 1e30f, -1e30f, -1e30f};
        for (const Edge& edge : edges) {
            float x_high = edge.x_at_low + (edge.y_high - edge.y_low) * edge.slope;
            b.u1 = std::min({b.u1, edge.x_at_low, x_high});
            b.u2 = std::max({b.u2, edge.x_at_low, x_high});
            b.v1 = std::min(b.v1, edge.y_low);
            b.v2 = std::max(b.v2, edge.y_high);
        }
        return true;
    }
};

// A colour with premultiplied channels (0-255) and opacity 0-1.
struct Rgba {
    float r = 0, g = 0, b = 0, a = 0;
    bool operator==(const Rgba&) const = default;
};

// Premultiplied channels let empty samples thin the colour without tinting it: one solid red and
// one empty sample give red 127.5 at opacity 0.5, which is still pure red.
Rgba Average(const Rgba* c, int count) {
    Rgba sum;
    for (int i = 0; i < count; ++i) {
        sum.r += c[i].r;
        sum.g += c[i].g;
        sum.b += c[i].b;
        sum.a += c[i].a;
    }
    return {sum.r / count, sum.g / count, sum.b / count, sum.a / count};
}

bool Close(const Rgba& x, const Rgba& y) {
    return std::fabs(x.r - y.r) <= 32 && std::fabs(x.g - y.g) <= 32 && std::fabs(x.b - y.b) <= 32 &&
           std::fabs(x.a - y.a) * 255 <= 32;
}

class Rasterizer {
  public:
    // For the pixel whose first subsample is (origin_i, origin_j).
    Rasterizer(const std::vector<const CanvasPrimitive*>& active, int height, int origin_i, int origin_j)
        : active_(active), height_(height), origin_i_(origin_i), origin_j_(origin_j) {}

    // The colour of a point given in subsamples of bitmap pixels (y downward).
    Rgba At(float sx, float sy) const {
        // With height 100, sy = 42 is row position 10.5 and canvas y 89.5. The box is compared in
        // rows, the map is fed canvas y.
        float px = sx / kSubsamples, py = sy / kSubsamples;
        float cx = px, cy = height_ - py;
        Rgba out;
        for (const CanvasPrimitive* p : active_) {
            if (px < p->box.x1 || px > p->box.x2 || py < p->box.y1 || py > p->box.y2) continue;
            Affine2D::Point unit = p->to_unit.Apply(cx, cy);
            uint32_t sample = p->Sample(unit.x, unit.y);
            int transparency = sample >> 24;
            if (transparency >= 255) continue;
            // Front to back: what lies behind shows only through what is still uncovered.
            float weight = (256 - transparency) / 256.0f * (1 - out.a);
            // With transparency 128 in front of an opaque primitive, the front one weighs 0.5 and
            // the back one 1 * (1 - 0.5) = 0.5, which fills the opacity to 1 and ends the loop.
            out.r += ((sample >> 16) & 0xFF) * weight;
            out.g += ((sample >> 8) & 0xFF) * weight;
            out.b += (sample & 0xFF) * weight;
            out.a += weight;
            if (out.a >= 0.999f) break;
        }
        return out;
    }

    // A square cell of size subsamples whose first subsample is (i, j): its corner subsamples and
    // its centre, sampled at the subsamples' centres so that an edge on a pixel border stays sharp.
    Rgba Cell(float i, float j, float size) const {
        float near = 0.5f, far = size - 0.5f;
        Rgba c[4] = {At(i + near, j + near), At(i + far, j + near), At(i + near, j + far),
                     At(i + far, j + far)};
        Rgba centre = At(i + size / 2, j + size / 2);
        if (c[0] == c[1] && c[0] == c[2] && c[0] == c[3] && c[0] == centre) return c[0];
        bool flat = true;
        for (int x = 0; x < 4 && flat; ++x)
            for (int y = x + 1; y < 4 && flat; ++y) flat = Close(c[x], c[y]);
        if (size < 2 || flat) return Average(c, 4);
        // A pixel starts at size 4 and halves to 2 and then 1, where near and far are both 0.5, so
        // all samples fall on one point and the recursion ends.
        float half = size / 2;
        Rgba quarters[4] = {Cell(i, j, half), Cell(i + half, j, half), Cell(i, j + half, half),
                            Cell(i + half, j + half, half)};
        return Average(quarters, 4);
    }

  private:
    // A subsample of this pixel, computed once: the cells of one pixel share their corners.
    Rgba Subsample(int i, int j) const {
        int index = (j - origin_j_) * kSubsamples + (i - origin_i_);
        if (index < 0 || index >= kSubsamples * kSubsamples) return At(i + 0.5f, j + 0.5f);
        if (!known_[index]) {
            cache_[index] = At(i + 0.5f, j + 0.5f);
            known_[index] = true;
        }
        return cache_[index];
    }

    const std::vector<const CanvasPrimitive*>& active_;
    int height_;
    int origin_i_, origin_j_;
    mutable Rgba cache_[kSubsamples * kSubsamples];
    mutable bool known_[kSubsamples * kSubsamples] = {};
};

}  // namespace

CanvasBox CanvasBoxOf(const Affine2D& to_unit, float u1, float v1, float u2, float v2, int bitmap_height) {
    Affine2D back = to_unit.Inverse();
    // All four corners are mapped back because under a rotation any of them can be the extreme
    // one.
    Affine2D::Point corners[4] = {back.Apply(u1, v1), back.Apply(u2, v1), back.Apply(u1, v2),
                                  back.Apply(u2, v2)};
    float x_min = corners[0].x, x_max = corners[0].x, y_min = corners[0].y, y_max = corners[0].y;
    for (const auto& c : corners) {
        x_min = std::min(x_min, c.x);
        x_max = std::max(x_max, c.x);
        y_min = std::min(y_min, c.y);
        y_max = std::max(y_max, c.y);
    }
    // Rounding goes outward so that partly covered pixels stay in the box. The highest canvas y
    // gives the first row: y from 10.2 to 29.5 at height 100 becomes rows 70 up to, not including,
    // 90.
    return {static_cast<int>(std::floor(x_min)), bitmap_height - static_cast<int>(std::ceil(y_max)),
            static_cast<int>(std::ceil(x_max)), bitmap_height - static_cast<int>(std::floor(y_min))};
}

std::unique_ptr<CanvasPrimitive> CanvasRectangle(float x, float y, float width, float height,
                                                 uint32_t color) {
    auto box = std::make_unique<BoxPrimitive>();
    box->color = color;
    // The centre moves to the origin before the scaling, so the offset is in canvas pixels: x 10
    // with width 4 sends 10 to -1 and 14 to 1.
    box->to_unit = Affine2D{}.Translated(-(x + width / 2), -(y + height / 2)).Scaled(2 / width, 2 / height);
    return box;
}

std::unique_ptr<CanvasPrimitive> CanvasLineBox(float x1, float y1, float x2, float y2, float width,
                                               uint32_t color) {
    auto box = std::make_unique<BoxPrimitive>();
    box->color = color;
    float length = std::hypot(x2 - x1, y2 - y1);
    float angle = std::atan2(y2 - y1, x2 - x1);
    // Turning by -angle lays the line along u: from (0, 0) to (0, 10), the end moves to (0, 5),
    // turns to (5, 0) and scales to u = 1. The lower limits keep a line of no length or width from
    // dividing by zero.
    box->to_unit = Affine2D{}
                       .Translated(-(x1 + x2) / 2, -(y1 + y2) / 2)
                       .Rotated(-angle)
                       .Scaled(2 / std::max(length, 1e-3f), 2 / std::max(width, 1e-3f));
    return box;
}

std::unique_ptr<CanvasPrimitive> CanvasEllipse(float x, float y, float rx, float ry, uint32_t color) {
    auto ellipse = std::make_unique<EllipsePrimitive>();
    ellipse->color = color;
    ellipse->to_unit = Affine2D{}.Translated(-x, -y).Scaled(1 / rx, 1 / ry);
    return ellipse;
}

std::unique_ptr<CanvasPrimitive> CanvasGlyph(const Bitmap& mask, float x, float y, float width, float height,
                                             uint32_t color, bool smoothing) {
    auto glyph = std::make_unique<GlyphPrimitive>();
    glyph->mask = mask;
    glyph->smoothing = smoothing;
    glyph->color = color;
    // Unit space is mask pixels: u to the right, -v down the rows from the top edge.
    glyph->to_unit = Affine2D{}.Translated(-x, -y).Scaled(mask.Width() / width, mask.Height() / height);
    return glyph;
}

std::unique_ptr<CanvasPrimitive> CanvasPicture(const Bitmap& picture, float x, float y, float width,
                                               float height) {
    auto primitive = std::make_unique<PicturePrimitive>();
    primitive->picture = picture;
    float w = static_cast<float>(picture.Width()), h = static_cast<float>(picture.Height());
    // y is the top edge and canvas y grows upward, so the centre lies at y - height / 2.
    primitive->to_unit =
        Affine2D{}.Translated(-(x + width / 2), -(y - height / 2)).Scaled(w / width, h / height);
    return primitive;
}

std::unique_ptr<CanvasPrimitive> CanvasPolygon(const std::vector<Affine2D::Point>& corners, uint32_t color) {
    auto polygon = std::make_unique<PolygonPrimitive>();
    polygon->color = color;
    for (size_t i = 0; i < corners.size(); ++i) {
        // The modulo joins the last corner to the first, so callers need not repeat the starting
        // point.
        Affine2D::Point p = corners[i], q = corners[(i + 1) % corners.size()];
        if (p.y == q.y) continue;
        if (p.y > q.y) std::swap(p, q);
        polygon->edges.push_back({p.y, q.y, p.x, (q.x - p.x) / (q.y - p.y)});
    }
    // Sample stops at the first edge that starts above its point, which is right only in this
    // order.
    std::sort(polygon->edges.begin(), polygon->edges.end(),
              [](const auto& a, const auto& b) { return a.y_low < b.y_low; });
    return polygon;
}

void ShapeCanvas::Add(std::unique_ptr<CanvasPrimitive> primitive) {
    if (!primitive) return;
    CanvasPrimitive::UnitBounds b;
    if (!primitive->Bounds(b)) return;
    // The box is fixed here, under the clip of this moment; a later PushClip or PopClip does not
    // change it.
    primitive->box = CanvasBoxOf(primitive->to_unit, b.u1, b.v1, b.u2, b.v2, height_);
    if (!clips_.empty()) {
        const CanvasBox& clip = clips_.back();
        // The innermost clip is enough, since PushClip has already cut it to the ones around it.
        primitive->box = {std::max(primitive->box.x1, clip.x1), std::max(primitive->box.y1, clip.y1),
                          std::min(primitive->box.x2, clip.x2), std::min(primitive->box.y2, clip.y2)};
    }
    if (primitive->box.IsEmpty()) return;
    primitives_.push_back(std::move(primitive));
}

void ShapeCanvas::PushClip(int x1, int y1, int x2, int y2) {
    CanvasBox box{x1, y1, x2 + 1, y2 + 1};  // empty when a far corner lies before the near one
    if (!clips_.empty()) {
        const CanvasBox& outer = clips_.back();
        box = {std::max(box.x1, outer.x1), std::max(box.y1, outer.y1), std::min(box.x2, outer.x2),
               std::min(box.y2, outer.y2)};
    }
    // An empty clip is pushed as well, so that each PopClip removes the box of its own PushClip.
    clips_.push_back(box);
}

void ShapeCanvas::PopClip() {
    if (!clips_.empty()) clips_.pop_back();
}

void ShapeCanvas::Rasterize(Bitmap& bitmap) const {
    if (primitives_.empty()) return;
    // Primitives enter the scan as their first row comes and leave after their last.
    // (front order, primitive), by first row.
    using Entry = std::pair<int, const CanvasPrimitive*>;
    std::vector<Entry> by_top;
    // The index records the front order, which the sort by first row would otherwise lose.
    for (size_t i = 0; i < primitives_.size(); ++i)
        by_top.emplace_back(static_cast<int>(i), primitives_[i].get());
    std::stable_sort(by_top.begin(), by_top.end(),
                     [](const Entry& a, const Entry& b) { return a.second->box.y1 < b.second->box.y1; });

    std::vector<Entry> active_rows;  // in front order
    size_t next = 0;
    int first_row = std::max(0, by_top.front().second->box.y1);
    for (int row = first_row; row < bitmap.Height(); ++row) {
        while (next < by_top.size() && by_top[next].second->box.y1 <= row) {
            const Entry& entry = by_top[next++];
            // Arrival is by first row, but sampling needs front order: if primitive 3 starts on
            // row 5 and primitive 0 on row 20, 0 is put before 3 when it arrives.
            active_rows.insert(
                std::upper_bound(active_rows.begin(), active_rows.end(), entry,
                                 [](const Entry& a, const Entry& b) { return a.first < b.first; }),
                entry);
        }
        // y2 is exclusive. A box that ends above the bitmap enters on the first row scanned and
        // leaves here at once.
        std::erase_if(active_rows, [&](const auto& entry) { return entry.second->box.y2 <= row; });
        if (active_rows.empty()) {
            // An empty row ends the scan when no primitive is waiting, and is otherwise just a gap
            // between shapes.
            if (next >= by_top.size()) break;
            continue;
        }
        // The range starts reversed, so the first box sets both ends; it is then cut to the
        // bitmap.
        int x_from = bitmap.Width(), x_to = 0;
        for (const auto& [index, p] : active_rows) {
            x_from = std::min(x_from, p->box.x1);
            x_to = std::max(x_to, p->box.x2);
        }
        x_from = std::max(x_from, 0);
        x_to = std::min(x_to, bitmap.Width());
        std::vector<const CanvasPrimitive*> here;
        for (int x = x_from; x < x_to; ++x) {
            here.clear();
            for (const auto& [index, p] : active_rows)
                if (x >= p->box.x1 && x < p->box.x2) here.push_back(p);
            if (here.empty()) continue;
            Rasterizer raster(here, height_, x * kSubsamples, row * kSubsamples);
            Rgba c = raster.Cell(static_cast<float>(x * kSubsamples), static_cast<float>(row * kSubsamples),
                                 kSubsamples);
            if (c.a <= 0.001f) continue;
            Rgb under = bitmap.GetRGB(x, row);
            // The colour already holds its share of opacity, so just the background is weighted:
            // half-covered red over white gives 127.5 + 127.5 = 255 for red and 128 for green and
            // blue.
            auto mix = [&](float premultiplied, uint8_t below) {
                return static_cast<int>(
                    std::lround(std::clamp(premultiplied + below * (1 - c.a), 0.0f, 255.0f)));
            };
            bitmap.PlotRGB(x, row, mix(c.r, under.red), mix(c.g, under.green), mix(c.b, under.blue));
        }
    }
}
