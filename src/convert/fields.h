// Interlaced pictures, a field at a time. An interlaced picture holds two
// moments: its top field (the even lines) and its bottom field (the odd
// lines), half a picture's duration apart, the first in the stream's field
// order. Shown whole, both blend (a moving edge appears twice at half
// brightness); shown a field at a time, each frame gets one moment, from the
// field's own lines.
#ifndef KESTRIX_CONVERT_FIELDS_H_
#define KESTRIX_CONVERT_FIELDS_H_

extern "C" {
#include <libavcodec/codec_par.h>
#include <libavutil/frame.h>
}

namespace convert {

enum class Field { kWhole, kTop, kBottom };

// Whether picture `f` of a stream of field order `order` is interlaced, and
// which field comes first. The picture's own flags count; a picture without
// them follows the stream's field order.
struct Interlacing {
  bool interlaced = false;
  bool top_first = true;
};
Interlacing PictureInterlacing(const AVFrame& f, AVFieldOrder order);

// `view` made a picture of one field of `f`: every plane's rows from the
// field's first line on, at twice the stride, half as many lines, and pixels
// twice as tall (the sample aspect ratio halved; `sar` is the picture's,
// for one that states none). False when out of memory or for a picture that
// is not of planes (nothing is then held).
bool FieldView(const AVFrame& f, Field field, AVRational sar, AVFrame* view);

}  // namespace convert

#endif  // KESTRIX_CONVERT_FIELDS_H_
