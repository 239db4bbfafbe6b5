// PictureScaler: a decoded picture in HDR or wide-gamut colours brought to
// BT.709 SDR (hdr_to_sdr.h), its black bars cut off, the picture turned
// upright, fitted (stretch, pad or crop) and scaled to the player's 432 x 160, written as the bitmap rows the
// track encoder reads (bottom row first, 3 bytes a pixel, blue first).
// A picture that states no colour matrix is read as players read it
// (ffmpeg::PictureMatrix): BT.709 when it is HD, BT.601 when smaller.
//
// The scaler keeps its swscale context from one picture to the next and
// builds it again only when the pictures' size, pixel format, colours or
// sample aspect ratio change. It holds no reference to a picture after
// Scale() returns. One scaler is used from one thread at a time.
#ifndef KESTRIX_CONVERT_PICTURE_SCALER_H_
#define KESTRIX_CONVERT_PICTURE_SCALER_H_

#include <cstdint>
#include <memory>
#include <vector>

#include "convert/black_bars.h"
#include "convert/fields.h"
#include "convert/hdr_to_sdr.h"
#include "convert/picture_fit.h"
#include "ffmpeg/owners.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
#include <libavutil/rational.h>
#include <libswscale/swscale.h>
}

namespace convert {

// How a stored picture is to be shown: turned clockwise by quarter_turns
// (0 to 3), then, when mirrored, with its left and right swapped.
struct Orientation {
  int quarter_turns = 0;
  bool mirrored = false;
};

// The orientation the display matrix stored with a picture stream asks for;
// none without a matrix. A rotation far from a quarter turn counts as none.
Orientation StreamOrientation(const AVStream* st);

class PictureScaler {
 public:
  // `orientation`: the stream's (StreamOrientation); `fit`: 0 stretch,
  // 1 pad, 2 crop; `stream_sar`: the stream's sample aspect ratio, for
  // pictures that state none; `bars`: black bars to cut off first (from
  // pictures of their size, or of half their height: a field of them).
  PictureScaler(Orientation orientation, int fit, AVRational stream_sar, Bars bars = {});

  // Writes picture `f` into `rows` (432 x 160 x 3 bytes). False when it
  // cannot be scaled (a pixel format swscale does not take, a picture of no
  // pixels, or out of memory); `rows` then holds nothing to show.
  // With `field` other than whole, only that field of `f` is shown, scaled
  // from its own lines.
  bool Scale(const AVFrame& f, std::uint8_t* rows, Field field = Field::kWhole);
  // Where the last picture scaled landed (its defaults before the first).
  const Placement& placement() const { return placement_; }
  // Whether a Scale() failed for want of memory.
  bool out_of_memory() const { return out_of_memory_; }

 private:
  struct SwsFree {
    void operator()(SwsContext* s) const { sws_freeContext(s); }
  };

  // `f` is a field of the stored picture when `field`, and reduced by
  // `reduce` each way when brought from HDR; `matrix` is the one the stored
  // picture is read with (ffmpeg::PictureMatrix).
  bool ScalePicture(const AVFrame& f, AVColorSpace matrix, bool field, int reduce, std::uint8_t* rows);
  bool Prepare(const AVFrame& f, AVColorSpace matrix, bool field, int reduce);
  bool Draw(const AVFrame& src, std::uint8_t* rows);  // `src`: the part used

  const Orientation orientation_;
  const int fit_;
  const AVRational stream_sar_;
  const Bars bars_;
  std::unique_ptr<SwsContext, SwsFree> sws_;
  int key_w_ = 0, key_h_ = 0, key_format_ = -1, key_space_ = -1, key_sar_num_ = 0, key_sar_den_ = 0;
  bool key_full_ = false;
  int key_reduce_ = 1;
  bool key_field_ = false;
  FitPlan plan_;
  Placement placement_;
  bool out_of_memory_ = false;
  std::vector<std::uint8_t> turned_;  // the scaled picture before its turn and mirror
  ffmpeg::FramePtr view_;  // the cropped part of a picture
  ffmpeg::FramePtr field_view_;  // the field shown
  HdrToSdr hdr_;
  ffmpeg::FramePtr sdr_;  // an HDR picture in SDR
};

}  // namespace convert

#endif  // KESTRIX_CONVERT_PICTURE_SCALER_H_
