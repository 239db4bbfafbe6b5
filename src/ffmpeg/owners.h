// FFmpeg's objects held by std::unique_ptr, each released by FFmpeg's own
// function for it. Header only; a module pays only for the libraries of the
// kinds it uses (the decoder module has no demuxer).
#ifndef KESTRIX_FFMPEG_OWNERS_H_
#define KESTRIX_FFMPEG_OWNERS_H_

#include <cstdint>
#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavcodec/bsf.h>
#include <libavutil/frame.h>
#include <libavutil/mem.h>
}

namespace ffmpeg {

struct CodecFree {
  void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct PacketFree {
  void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct FrameFree {
  void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct BsfFree {
  void operator()(AVBSFContext* b) const { av_bsf_free(&b); }
};
struct BytesFree {
  void operator()(std::uint8_t* p) const { av_free(p); }
};

using CodecPtr = std::unique_ptr<AVCodecContext, CodecFree>;
using PacketPtr = std::unique_ptr<AVPacket, PacketFree>;
using FramePtr = std::unique_ptr<AVFrame, FrameFree>;
using BsfPtr = std::unique_ptr<AVBSFContext, BsfFree>;
using BytesPtr = std::unique_ptr<std::uint8_t, BytesFree>;  // av_malloc'd bytes

}  // namespace ffmpeg

#endif  // KESTRIX_FFMPEG_OWNERS_H_
