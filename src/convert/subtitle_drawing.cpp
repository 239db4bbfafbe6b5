// Placing, enlarging and blending subtitles (see subtitle_drawing.h).
#include "convert/subtitle_drawing.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace convert {
namespace {

// Alpha 64 of 255, a quarter; fainter pixels do not count as ink when TallestLine measures rows.
constexpr int kQuarterOpaque = 64;
constexpr std::size_t kRowBytes = std::size_t{kPlayerWidth} * 3;

std::uint32_t Alpha(std::uint32_t argb) { return argb >> 24; }

// Visual line y (0 at the top) of the bitmap rows.
std::uint8_t* Line(std::uint8_t* rows, int y) { return rows + static_cast<std::size_t>(kPlayerHeight - 1 - y) * kRowBytes; }

// One channel of a pixel blended: `value` premultiplied, `alpha` its cover.
std::uint8_t Over(std::uint8_t below, std::uint32_t value, std::uint32_t alpha) {
  // Adds the premultiplied value to the rounded share of `below` left uncovered. For example,
  // below 200, value 0, alpha 128 gives (200 * 127 + 127) / 255 = 100.
  return static_cast<std::uint8_t>(value + (below * (255 - alpha) + 127) / 255);
}

}  // namespace

// Copies from_ into to_ only on the first call, so a picture with nothing drawn on it is never
// copied; later calls return the same buffer.
std::uint8_t* PictureCopy::Rows() {
  if (!copied_) {
    std::memcpy(to_, from_, kRowBytes * kPlayerHeight);
    copied_ = true;
  }
  return to_;
}

// Longest run of consecutive rows that each hold at least one pixel at kQuarterOpaque or more.
// Rows ink, ink, blank, ink, ink, ink give 3, the height of a text line in bitmap pixels.
int TallestLine(const SubtitleBitmap& b) {
  int tallest = 0, run = 0;
  for (int y = 0; y < b.height; ++y) {
    bool any = false;
    for (int x = 0; x < b.width && !any; ++x)
      any = Alpha(b.argb[static_cast<std::size_t>(y) * b.width + x]) >= kQuarterOpaque;
    run = any ? run + 1 : 0;
    tallest = std::max(tallest, run);
  }
  return tallest;
}

PictureRect PlaceBitmap(const SubtitleBitmap& b, int canvas_width, int canvas_height, const Placement& p) {
  // Any empty size or inverted source region gives a default PictureRect.
  if (b.width <= 0 || b.height <= 0 || canvas_width <= 0 || canvas_height <= 0 || p.out_width <= 0 ||
      p.out_height <= 0 || p.right <= p.left || p.bottom <= p.top)
    return {};
  // Canvas pixels to player pixels.
  const double sx = p.out_width / ((p.right - p.left) * canvas_width);
  const double sy = p.out_height / ((p.bottom - p.top) * canvas_height);
  const double left = p.out_left + (double(b.x) / canvas_width - p.left) * canvas_width * sx;
  const double top = p.out_top + (double(b.y) / canvas_height - p.top) * canvas_height * sy;
  double width = b.width * sx, height = b.height * sy;
  // Enlarged until its lines can be read, but never past the picture's
  // width or height (a bitmap larger than the picture is made smaller).
  const int line = TallestLine(b);
  double k = 1;
  // If the tallest line would show shorter than kSubtitleLineRows, the bitmap is scaled up to
  // reach it, capped by kMaxEnlargement. The next line then caps k so the bitmap fits the picture,
  // which can make k below 1.
  if (line > 0 && line * sy < kSubtitleLineRows) k = std::min(kMaxEnlargement, kSubtitleLineRows / (line * sy));
  k = std::min({k, p.out_width / width, p.out_height / height});
  const double centre = left + width / 2;
  // A bitmap centred in the upper half keeps its top edge and one in the lower half keeps its
  // bottom edge, so bottom subtitles grow upward. Both grow evenly about their horizontal centre.
  const bool upper = top + height / 2 < p.out_top + p.out_height / 2.0;
  const double anchor = upper ? top : top + height;
  width *= k;
  height *= k;
  double x = centre - width / 2;
  double y = upper ? anchor : anchor - height;
  // Inside the picture.
  x = std::clamp(x, double(p.out_left), std::max(double(p.out_left), p.out_left + p.out_width - width));
  y = std::clamp(y, double(p.out_top), std::max(double(p.out_top), p.out_top + p.out_height - height));
  PictureRect r;
  r.left = static_cast<int>(std::lround(x));
  r.top = static_cast<int>(std::lround(y));
  // At least one pixel each way after rounding.
  r.width = std::max(1, static_cast<int>(std::lround(width)));
  r.height = std::max(1, static_cast<int>(std::lround(height)));
  return r;
}

// Scales the bitmap to where's size in premultiplied values and returns premultiplied ARGB, which
// BlendPixels then lays over the picture.
std::vector<std::uint32_t> ResampleBitmap(const SubtitleBitmap& b, const PictureRect& where) {
  std::vector<std::uint32_t> out(static_cast<std::size_t>(std::max(0, where.width)) * std::max(0, where.height));
  if (out.empty() || b.width <= 0 || b.height <= 0) return out;
  const double fx = double(b.width) / where.width, fy = double(b.height) / where.height;
  // Premultiplied channels of source pixel (x, y), clamped to the bitmap.
  auto at = [&b](int x, int y, double* c) {
    x = std::clamp(x, 0, b.width - 1);
    y = std::clamp(y, 0, b.height - 1);
    const std::uint32_t v = b.argb[static_cast<std::size_t>(y) * b.width + x];
    const double a = Alpha(v);
    c[0] = a;
    c[1] = ((v >> 16) & 0xFF) * a / 255;
    c[2] = ((v >> 8) & 0xFF) * a / 255;
    c[3] = (v & 0xFF) * a / 255;
  };
  for (int y = 0; y < where.height; ++y) {
    for (int x = 0; x < where.width; ++x) {
      double sum[4] = {0, 0, 0, 0};
      // If either axis shrinks, box averaging is used for both. On an axis that grows, the box is
      // one source pixel: with fx = 0.5, x = 0 gives x0 = 0 and x1 = 1.
      if (fx > 1 || fy > 1) {
        // Going down (either way): the average of the pixels the target
        // pixel covers.
        const int x0 = static_cast<int>(x * fx), x1 = std::max(x0 + 1, static_cast<int>(std::ceil((x + 1) * fx)));
        const int y0 = static_cast<int>(y * fy), y1 = std::max(y0 + 1, static_cast<int>(std::ceil((y + 1) * fy)));
        double c[4];
        for (int v = y0; v < y1; ++v)
          for (int u = x0; u < x1; ++u) {
            at(u, v, c);
            for (int k = 0; k < 4; ++k) sum[k] += c[k];
          }
        for (double& s : sum) s /= double(x1 - x0) * (y1 - y0);
      } else {
        // Pixel centres are mapped to source centres: fx = 0.5 and x = 0 give u = -0.25, u0 = -1
        // and du = 0.75, and `at` clamps -1 to 0.
        const double u = (x + 0.5) * fx - 0.5, v = (y + 0.5) * fy - 0.5;
        const int u0 = static_cast<int>(std::floor(u)), v0 = static_cast<int>(std::floor(v));
        const double du = u - u0, dv = v - v0;
        double c[4];
        const double w[4] = {(1 - du) * (1 - dv), du * (1 - dv), (1 - du) * dv, du * dv};
        const int du_[4] = {0, 1, 0, 1}, dv_[4] = {0, 0, 1, 1};
        for (int n = 0; n < 4; ++n) {
          at(u0 + du_[n], v0 + dv_[n], c);
          for (int k = 0; k < 4; ++k) sum[k] += w[n] * c[k];
        }
      }
      auto byte = [](double value) { return static_cast<std::uint32_t>(std::clamp(std::lround(value), 0L, 255L)); };
      const std::uint32_t a = byte(sum[0]);
      // Each colour is capped at alpha, so Over's value + below * (255 - alpha) / 255 stays within
      // 255.
      out[static_cast<std::size_t>(y) * where.width + x] = a << 24 | std::min(a, byte(sum[1])) << 16 |
                                                           std::min(a, byte(sum[2])) << 8 | std::min(a, byte(sum[3]));
    }
  }
  return out;
}

// Lays premultiplied ARGB over the rows, which store blue, green, red, clipping to the player
// area. Fully clear pixels leave the picture untouched.
void BlendPixels(std::span<const std::uint32_t> pixels, const PictureRect& where, std::uint8_t* rows) {
  // Rows above the top, and below the bottom, of the player are skipped; the x loop does the same
  // for columns.
  for (int y = std::max(0, -where.top); y < where.height && where.top + y < kPlayerHeight; ++y) {
    std::uint8_t* line = Line(rows, where.top + y);
    for (int x = std::max(0, -where.left); x < where.width && where.left + x < kPlayerWidth; ++x) {
      const std::uint32_t v = pixels[static_cast<std::size_t>(y) * where.width + x];
      const std::uint32_t a = Alpha(v);
      if (a == 0) continue;
      std::uint8_t* px = line + 3 * (where.left + x);
      px[0] = Over(px[0], v & 0xFF, a);
      px[1] = Over(px[1], (v >> 8) & 0xFF, a);
      px[2] = Over(px[2], (v >> 16) & 0xFF, a);
    }
  }
}

// Lays one colour over the rows, its cover being mask times alpha. For example, mask 255 and alpha
// 128 give a = 128, and red 255 premultiplies to (255 * 128 + 127) / 255 = 128.
void BlendMask(const std::uint8_t* mask, int width, int height, int stride, int left, int top,
               std::uint32_t rgb, int alpha, std::uint8_t* rows) {
  const std::uint32_t r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
  for (int y = std::max(0, -top); y < height && top + y < kPlayerHeight; ++y) {
    std::uint8_t* line = Line(rows, top + y);
    for (int x = std::max(0, -left); x < width && left + x < kPlayerWidth; ++x) {
      const std::uint32_t a = (mask[static_cast<std::size_t>(y) * stride + x] * static_cast<std::uint32_t>(alpha) + 127) / 255;
      if (a == 0) continue;
      std::uint8_t* px = line + 3 * (left + x);
      px[0] = Over(px[0], (b * a + 127) / 255, a);
      px[1] = Over(px[1], (g * a + 127) / 255, a);
      px[2] = Over(px[2], (r * a + 127) / 255, a);
    }
  }
}

}  // namespace convert
