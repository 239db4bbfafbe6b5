/*
 * Opens a picture decoder over the counted picture allocator, halving its thread count when
 * threads or memory run short. It also sets up the MPEG-4 B-frame unpacking filter and turns
 * FFmpeg error codes into text.
 */
#include "ffmpeg/decoder.h"

#include <algorithm>

extern "C" {
#include <libavutil/error.h>
}

namespace ffmpeg {

int OpenPictureDecoder(const AVCodec* codec, int threads, PictureMemory& memory,
                       const std::function<bool(AVCodecContext&)>& configure, CodecPtr* ctx) {
  threads = std::max(threads, 1);
  for (;;) {
    // reset frees the context whose opening failed before a new one is made.
    ctx->reset(avcodec_alloc_context3(codec));
    if (!*ctx || !configure(**ctx)) return AVERROR(ENOMEM);
    (*ctx)->thread_count = threads;
    memory.decoder_threads = threads;
    CountPictureMemory(ctx->get(), &memory);
    const int err = avcodec_open2(ctx->get(), codec, nullptr);
    // A request for 8 threads tries 8, 4, 2 and then 1; any other error, or a failure at one
    // thread, is returned as it stands.
    if (err >= 0 || threads == 1 || (err != AVERROR(EAGAIN) && err != AVERROR(ENOMEM))) return err;
    threads /= 2;
  }
}

BsfPtr OpenMpeg4Unpacker(const AVCodecContext& ctx, AVRational time_base) {
  const AVBitStreamFilter* filter = av_bsf_get_by_name("mpeg4_unpack_bframes");
  AVBSFContext* raw = nullptr;
  if (!filter || av_bsf_alloc(filter, &raw) < 0) return nullptr;
  BsfPtr bsf(raw);
  bsf->time_base_in = time_base;
  if (avcodec_parameters_from_context(bsf->par_in, &ctx) < 0 || av_bsf_init(bsf.get()) < 0) return nullptr;
  return bsf;
}

std::string ErrorText(int err) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(err, text, sizeof text);
  return text;
}

}  // namespace ffmpeg
