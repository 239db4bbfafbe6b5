// HdrToSdr: pictures in HDR or wide-gamut colours (HLG or PQ transfer, or
// BT.2020 primaries: what phones record) brought to the player's colours,
// BT.709 SDR, before they are scaled. Shown as they are stored, they come
// out washed out and dull.
//
// The conversion is FFmpeg's: zscale (the zimg library) undoes the transfer
// and converts the primaries in linear light; PQ, whose light reaches far
// over SDR white, is tone-mapped first by the tonemap filter's Mobius curve
// (linear up to 30 % of SDR white, then rolling off to the picture's peak:
// its stated content light, else its mastering display's, else 1,000 cd/m2).
// zscale reduces the picture in the same pass when asked. The result is
// 8-bit planar RGB (gbrp) with the picture's sample aspect ratio. One converter is used from one thread; its filter graph is
// built on the first picture and again when the pictures change.
#ifndef KESTRIX_CONVERT_HDR_TO_SDR_H_
#define KESTRIX_CONVERT_HDR_TO_SDR_H_

#include <memory>
#include <string>

#include "convert/filter_graph.h"
#include "ffmpeg/frame_colour.h"

extern "C" {
#include <libavcodec/codec_par.h>
#include <libavutil/frame.h>
}

namespace convert {

// "HLG", "PQ" or "BT.2020" for colours that need bringing to BT.709 SDR;
// empty for the rest.
std::string HdrKind(const ffmpeg::Colour& c);
inline std::string HdrKind(const AVFrame& f) { return HdrKind(ffmpeg::ColourOf(f)); }
inline std::string HdrKind(const AVCodecParameters& p) { return HdrKind(ffmpeg::ColourOf(p)); }

class HdrToSdr {
 public:
  // `out` gets the picture in SDR, its width and height divided by
  // `reduce` (rounded down to even numbers); false when it cannot be
  // converted.
  bool Convert(const AVFrame& in, int reduce, AVFrame* out);

 private:
  bool Build(const AVFrame& in, const ffmpeg::Colour& colour, int reduce);

  FilterGraph graph_;
  int key_w_ = 0, key_h_ = 0, key_format_ = -1, key_reduce_ = 1;
  ffmpeg::Colour key_colour_;
  bool failed_ = false;
};

}  // namespace convert

#endif  // KESTRIX_CONVERT_HDR_TO_SDR_H_
