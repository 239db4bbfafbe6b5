#include "convert/hdr_to_sdr.h"

#include <algorithm>
#include <cstdio>

#include "ffmpeg/frame_colour.h"

extern "C" {
#include <libavutil/mastering_display_metadata.h>
}

namespace convert {
namespace {

using ffmpeg::RawValue;

// SDR white, in cd/m2, and the peak taken for PQ pictures that state none.
constexpr double kSdrWhite = 100.0;
constexpr double kDefaultPeak = 1000.0;

// The peak of a PQ picture, relative to SDR white.
double PeakOf(const AVFrame& f) {
  if (const AVFrameSideData* sd = av_frame_get_side_data(&f, AV_FRAME_DATA_CONTENT_LIGHT_LEVEL)) {
    if (sd->size >= sizeof(AVContentLightMetadata)) {
      const auto* cll = reinterpret_cast<const AVContentLightMetadata*>(sd->data);
      if (cll->MaxCLL > 0) return cll->MaxCLL / kSdrWhite;
    }
  }
  if (const AVFrameSideData* sd = av_frame_get_side_data(&f, AV_FRAME_DATA_MASTERING_DISPLAY_METADATA)) {
    if (sd->size >= sizeof(AVMasteringDisplayMetadata)) {
      const auto* md = reinterpret_cast<const AVMasteringDisplayMetadata*>(sd->data);
      if (md->has_luminance && md->max_luminance.den > 0 && md->max_luminance.num > 0)
        return av_q2d(md->max_luminance) / kSdrWhite;
    }
  }
  return kDefaultPeak / kSdrWhite;
}

}  // namespace

std::string HdrKind(int transfer, int primaries) {
  if (transfer == AVCOL_TRC_ARIB_STD_B67) return "HLG";
  if (transfer == AVCOL_TRC_SMPTE2084) return "PQ";
  if (primaries == AVCOL_PRI_BT2020) return "BT.2020";
  return "";
}

bool HdrToSdr::Build(const AVFrame& in, int reduce) {
  const std::string kind = HdrKind(in);
  // The first zscale reduces the picture in the same pass.
  std::string first = "zscale=";
  if (reduce > 1) {
    char size[64];
    std::snprintf(size, sizeof size, "w=%d:h=%d:f=bilinear:", std::max(2, in.width / reduce & ~1),
                  std::max(2, in.height / reduce & ~1));
    first += size;
  }
  std::string chain;
  if (kind == "PQ") {
    char tonemap[96];
    std::snprintf(tonemap, sizeof tonemap, "tonemap=tonemap=mobius:desat=0:peak=%.3f", PeakOf(in));
    chain = first + "t=linear:npl=100,format=gbrpf32le,zscale=p=bt709," + tonemap +
            ",zscale=t=bt709:m=bt709:r=tv,format=gbrp";
  } else {
    chain = first + "t=bt709:p=bt709:m=bt709:r=tv,format=gbrp";
  }
  std::string why;
  return graph_.OpenVideo(in, AVRational{1, 1}, chain, &why);
}

bool HdrToSdr::Convert(const AVFrame& in, int reduce, AVFrame* out) {
  const int trc = RawValue(in.color_trc), primaries = RawValue(in.color_primaries),
            space = RawValue(in.colorspace), range = RawValue(in.color_range);
  if (!graph_.open() || in.width != key_w_ || in.height != key_h_ || in.format != key_format_ ||
      trc != key_trc_ || primaries != key_primaries_ || space != key_space_ || range != key_range_ ||
      reduce != key_reduce_) {
    key_reduce_ = reduce;
    key_w_ = in.width;
    key_h_ = in.height;
    key_format_ = in.format;
    key_trc_ = trc;
    key_primaries_ = primaries;
    key_space_ = space;
    key_range_ = range;
    failed_ = !Build(in, reduce);
  }
  if (failed_) return false;
  // One picture in, the same picture out: the graph holds nothing between.
  return graph_.Push(in) && graph_.Pull(out);
}

}  // namespace convert
