// The one conversion of a decoded picture into the player's picture.
#include "convert/picture_scaler.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "ffmpeg/api_versions.h"
#include "ffmpeg/frame_colour.h"

extern "C" {
#include <libavutil/display.h>
}

namespace convert {
namespace {

using ffmpeg::WithoutJpegRange;

constexpr std::size_t kRowBytes = std::size_t{kPlayerWidth} * 3;
constexpr std::size_t kImageBytes = kRowBytes * kPlayerHeight;

}  // namespace

Orientation StreamOrientation(const AVStream* st) {
  Orientation o;
  std::size_t size = 0;
  const std::uint8_t* data = ffmpeg::StreamSideData(*st, AV_PKT_DATA_DISPLAYMATRIX, &size);
  if (!data || size < 9 * sizeof(std::int32_t)) return o;
  std::int32_t m[9];
  std::memcpy(m, data, sizeof m);
  // The matrix takes a stored pixel (x, y) to (m0 x + m3 y, m1 x + m4 y) on
  // the screen. A negative determinant is a mirror: a rotation followed by
  // a left-right mirror, which negates the first column. Negating it back
  // leaves the rotation.
  if (static_cast<__int128>(m[0]) * m[4] - static_cast<__int128>(m[1]) * m[3] < 0) {
    o.mirrored = true;
    for (int k : {0, 3, 6}) m[k] = m[k] == INT32_MIN ? INT32_MAX : -m[k];
  }
  // av_display_rotation_get answers counter-clockwise degrees.
  o.quarter_turns = QuarterTurns(-av_display_rotation_get(m));
  return o;
}

PictureScaler::PictureScaler(Orientation orientation, int fit, AVRational stream_sar, Bars bars)
    : orientation_(orientation), fit_(fit), stream_sar_(stream_sar), bars_(bars) {}

bool PictureScaler::Prepare(const AVFrame& f, AVColorSpace matrix, bool field, int reduce) {
  bool full = ffmpeg::ColourOf(f).range == AVCOL_RANGE_JPEG;
  const AVPixelFormat format = WithoutJpegRange(static_cast<AVPixelFormat>(f.format), &full);
  const int space = matrix;
  AVRational sar = f.sample_aspect_ratio;
  if (sar.num <= 0 || sar.den <= 0) sar = stream_sar_;
  if (sws_ && f.width == key_w_ && f.height == key_h_ && format == key_format_ && space == key_space_ &&
      full == key_full_ && sar.num == key_sar_num_ && sar.den == key_sar_den_ && reduce == key_reduce_ &&
      field == key_field_)
    return true;
  sws_.reset();
  key_reduce_ = reduce;
  key_field_ = field;
  key_w_ = f.width;
  key_h_ = f.height;
  key_format_ = format;
  key_space_ = space;
  key_full_ = full;
  key_sar_num_ = sar.num;
  key_sar_den_ = sar.den;
  if (format == AV_PIX_FMT_NONE || f.width <= 0 || f.height <= 0) return false;
  // The bars, in the lines and columns of this picture: a field has half
  // the stored lines, and a picture brought from HDR may be reduced.
  Bars cut;
  const int across = reduce, down = reduce * (field ? 2 : 1);
  if (bars_.any() && std::abs(f.width * across - bars_.width) < 2 * across &&
      std::abs(f.height * down - bars_.height) < 2 * down) {
    cut.left = bars_.left / across;
    cut.right = bars_.right / across;
    cut.top = bars_.top / down;
    cut.bottom = bars_.bottom / down;
  }
  FitInput in;
  in.width = f.width - cut.left - cut.right;
  in.height = f.height - cut.top - cut.bottom;
  in.sar_num = sar.num;
  in.sar_den = sar.den;
  in.quarter_turns = orientation_.quarter_turns;
  in.fit = fit_;
  if (!PlanFit(in, plan_)) return false;
  plan_.crop_left += cut.left;
  plan_.crop_top += cut.top;
  // (What is drawn over a turned picture stays upright on the screen, over
  // the whole of it.)
  placement_ = Placement{};
  if (plan_.quarter_turns == 0) {
    placement_.left = double(plan_.crop_left) / f.width;
    placement_.right = double(plan_.crop_left + plan_.crop_width) / f.width;
    placement_.top = double(plan_.crop_top) / f.height;
    placement_.bottom = double(plan_.crop_top + plan_.crop_height) / f.height;
  }
  placement_.out_left = plan_.out_left;
  placement_.out_top = plan_.out_top;
  placement_.out_width = plan_.out_width;
  placement_.out_height = plan_.out_height;
  sws_.reset(sws_getContext(plan_.crop_width, plan_.crop_height, format, plan_.scaled_width,
                            plan_.scaled_height, AV_PIX_FMT_BGR24, SWS_AREA, nullptr, nullptr, nullptr));
  if (!sws_) {
    // A format swscale takes that it cannot set up for is one it had no
    // memory for.
    out_of_memory_ = sws_isSupportedInput(format) > 0;
    return false;
  }
  sws_setColorspaceDetails(sws_.get(), sws_getCoefficients(space), full ? 1 : 0,
                           sws_getCoefficients(SWS_CS_DEFAULT), 0, 0, 1 << 16, 1 << 16);
  if (plan_.quarter_turns != 0 || orientation_.mirrored)
    turned_.assign(static_cast<std::size_t>(plan_.scaled_width) * plan_.scaled_height * 3, 0);
  return true;
}

bool PictureScaler::Scale(const AVFrame& stored, std::uint8_t* rows, Field field) {
  const AVFrame* picture = &stored;
  const bool one_field = field != Field::kWhole;
  int reduce = 1;
  if (one_field) {
    if (!field_view_) field_view_.reset(av_frame_alloc());
    if (!field_view_ || !FieldView(stored, field, stream_sar_, field_view_.get())) return false;
    picture = field_view_.get();
  }
  // HDR and wide-gamut colours are brought to SDR on the picture (or field)
  // reduced by a whole factor that leaves it at least twice the player's
  // size each way, so the conversion costs little. A picture that cannot be
  // converted is shown as it is rather than not at all.
  const ffmpeg::Colour colour = ffmpeg::ColourOf(stored);
  const AVColorSpace matrix = ffmpeg::PictureMatrix(colour, stored.width, stored.height);
  if (!HdrKind(colour).empty()) {
    reduce = std::max(1, std::min(picture->width / (2 * kPlayerWidth), picture->height / (2 * kPlayerHeight)));
    if (!sdr_) sdr_.reset(av_frame_alloc());
    if (sdr_ && hdr_.Convert(*picture, reduce, sdr_.get())) {
      picture = sdr_.get();
    } else {
      reduce = 1;
    }
  }
  const bool drawn = ScalePicture(*picture, matrix, one_field, reduce, rows);
  if (field_view_) av_frame_unref(field_view_.get());
  if (sdr_) av_frame_unref(sdr_.get());
  return drawn;
}

bool PictureScaler::ScalePicture(const AVFrame& f, AVColorSpace matrix, bool field, int reduce,
                                 std::uint8_t* rows) {
  if (!Prepare(f, matrix, field, reduce)) return false;
  if (plan_.crop_width == f.width && plan_.crop_height == f.height) return Draw(f, rows);
  // The part used, as a picture of its own over the same pixels.
  if (!view_) view_.reset(av_frame_alloc());
  if (!view_ || av_frame_ref(view_.get(), &f) < 0) {
    out_of_memory_ = true;
    return false;
  }
  view_->crop_left = static_cast<std::size_t>(plan_.crop_left);
  view_->crop_top = static_cast<std::size_t>(plan_.crop_top);
  view_->crop_right = static_cast<std::size_t>(f.width - plan_.crop_left - plan_.crop_width);
  view_->crop_bottom = static_cast<std::size_t>(f.height - plan_.crop_top - plan_.crop_height);
  const bool drawn = av_frame_apply_cropping(view_.get(), AV_FRAME_CROP_UNALIGNED) >= 0 && Draw(*view_, rows);
  av_frame_unref(view_.get());
  return drawn;
}

bool PictureScaler::Draw(const AVFrame& src, std::uint8_t* rows) {
  if (!plan_.fills_all()) std::memset(rows, 0, kImageBytes);
  // Visual line y of the 432 x 160 picture is stored row 159 - y.
  auto line = [rows](int y) { return rows + static_cast<std::size_t>(159 - y) * kRowBytes; };
  const int h = std::min(src.height, plan_.crop_height);
  if (plan_.quarter_turns == 0 && !orientation_.mirrored) {
    std::uint8_t* dst[4] = {line(plan_.out_top) + 3 * plan_.out_left, nullptr, nullptr, nullptr};
    int stride[4] = {-static_cast<int>(kRowBytes), 0, 0, 0};
    return sws_scale(sws_.get(), src.data, src.linesize, 0, h, dst, stride) > 0;
  }
  const int tw = plan_.scaled_width, th = plan_.scaled_height;
  std::uint8_t* dst[4] = {turned_.data(), nullptr, nullptr, nullptr};
  int stride[4] = {3 * tw, 0, 0, 0};
  if (sws_scale(sws_.get(), src.data, src.linesize, 0, h, dst, stride) <= 0) return false;
  for (int y = 0; y < plan_.out_height; ++y) {
    std::uint8_t* out = line(plan_.out_top + y) + 3 * plan_.out_left;
    for (int shown_x = 0; shown_x < plan_.out_width; ++shown_x) {
      // Mirrored, screen column x shows what the turned picture has in
      // column out_width - 1 - x.
      const int x = orientation_.mirrored ? plan_.out_width - 1 - shown_x : shown_x;
      int tx, ty;
      switch (plan_.quarter_turns) {
        case 0: tx = x; ty = y; break;
        case 1: tx = y; ty = th - 1 - x; break;           // a quarter turn clockwise
        case 2: tx = tw - 1 - x; ty = th - 1 - y; break;  // half a turn
        default: tx = tw - 1 - y; ty = x; break;          // a quarter turn back
      }
      std::memcpy(out + 3 * shown_x, &turned_[(static_cast<std::size_t>(ty) * tw + tx) * 3], 3);
    }
  }
  return true;
}

}  // namespace convert
