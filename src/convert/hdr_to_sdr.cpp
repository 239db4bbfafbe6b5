#include "convert/hdr_to_sdr.h"

#include <algorithm>
#include <cstdio>

#include "ffmpeg/frame_colour.h"

extern "C" {
#include <libavutil/mastering_display_metadata.h>
}

namespace convert {
namespace {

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

std::string HdrKind(const ffmpeg::Colour& c) {
  if (c.transfer == AVCOL_TRC_ARIB_STD_B67) return "HLG";
  if (c.transfer == AVCOL_TRC_SMPTE2084) return "PQ";
  if (c.primaries == AVCOL_PRI_BT2020) return "BT.2020";
  return "";
}

bool HdrToSdr::Build(const AVFrame& in, const ffmpeg::Colour& colour, int reduce) {
  const std::string kind = HdrKind(colour);
  // The first zscale reduces the picture in the same pass.
  std::string first = "zscale=";
  // A picture that states no matrix is read with the one players take for
  // it (zscale itself cannot read it without).
  if (colour.matrix == AVCOL_SPC_UNSPECIFIED) {
    switch (ffmpeg::PictureMatrix(colour, in.width, in.height)) {
      case AVCOL_SPC_BT2020_NCL: first += "min=2020_ncl:"; break;
      case AVCOL_SPC_BT709: first += "min=709:"; break;
      default: first += "min=170m:"; break;
    }
  }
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
  const ffmpeg::Colour colour = ffmpeg::ColourOf(in);
  const ffmpeg::Colour& key = key_colour_;
  if (!graph_.open() || in.width != key_w_ || in.height != key_h_ || in.format != key_format_ ||
      colour.transfer != key.transfer || colour.primaries != key.primaries || colour.matrix != key.matrix ||
      colour.range != key.range || reduce != key_reduce_) {
    key_reduce_ = reduce;
    key_w_ = in.width;
    key_h_ = in.height;
    key_format_ = in.format;
    key_colour_ = colour;
    failed_ = !Build(in, colour, reduce);
  }
  if (failed_) return false;
  // One picture in, the same picture out: the graph holds nothing between.
  return graph_.Push(in) && graph_.Pull(out);
}

}  // namespace convert
