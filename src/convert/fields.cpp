/*
 * Finds whether a decoded picture is interlaced and which field comes first, and builds a view of
 * one field that shares the frame's buffers: every other line, half the height, sample aspect
 * halved.
 */
#include "convert/fields.h"

#include "ffmpeg/api_versions.h"

#include <cstdint>

extern "C" {
#include <libavutil/pixdesc.h>
}

namespace convert {

// The frame's own interlace flag wins; without it, the stream's field order decides (TT or TB top
// first, BB or BT bottom first), and any other order leaves the picture progressive.
Interlacing PictureInterlacing(const AVFrame& f, AVFieldOrder order) {
  Interlacing i;
  if (ffmpeg::FrameIsInterlaced(f)) {
    i.interlaced = true;
    i.top_first = ffmpeg::FrameTopFieldFirst(f);
    return i;
  }
  switch (order) {
    case AV_FIELD_TT:
    case AV_FIELD_TB:
      i.interlaced = true;
      i.top_first = true;
      break;
    case AV_FIELD_BB:
    case AV_FIELD_BT:
      i.interlaced = true;
      i.top_first = false;
      break;
    default:
      break;
  }
  return i;
}

bool FieldView(const AVFrame& f, Field field, AVRational sar, AVFrame* view) {
  const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(f.format));
  // Palette, hardware and bitstream formats have no plain lines to step over, and a field needs
  // two lines.
  if (!d || (d->flags & (AV_PIX_FMT_FLAG_PAL | AV_PIX_FMT_FLAG_HWACCEL | AV_PIX_FMT_FLAG_BITSTREAM)) || f.height < 2)
    return false;
  if (av_frame_ref(view, &f) < 0) return false;
  const bool bottom = field == Field::kBottom;
  for (int k = 0; k < AV_NUM_DATA_POINTERS && view->data[k]; ++k) {
    // The bottom field starts one line down; the doubled stride then skips the other field's
    // lines.
    if (bottom) view->data[k] += view->linesize[k];
    view->linesize[k] *= 2;
  }
  // A 5-line picture gives a 3-line top field and a 2-line bottom one.
  view->height = bottom ? f.height / 2 : (f.height + 1) / 2;
  if (f.sample_aspect_ratio.num > 0 && f.sample_aspect_ratio.den > 0) sar = f.sample_aspect_ratio;
  if (sar.num <= 0 || sar.den <= 0) sar = AVRational{1, 1};
  // Each field line stands for two lines' height, so the denominator doubles: 1:1 becomes 1:2.
  av_reduce(&view->sample_aspect_ratio.num, &view->sample_aspect_ratio.den, sar.num, std::int64_t{sar.den} * 2,
            1 << 30);
  ffmpeg::SetFrameProgressive(view);
  return true;
}

}  // namespace convert
