// Opening a picture decoder, as both FFmpeg modules do: a fresh context
// set up by the caller, the counted picture allocator (picture_memory.h),
// and as many frame threads as the system can start.
//
// OpenPictureDecoder makes a context for `codec`, lets `configure` set it up
// (the stream's parameters, its setup data, what to skip; false: no memory),
// installs the allocator over `memory` and opens it on `threads` frame
// threads. Where the system cannot start or house that many (FFmpeg answers
// EAGAIN or ENOMEM), it tries again on half as many, down to one, each time
// with a fresh context (one whose opening failed is not opened again). The
// answer is FFmpeg's status of the last attempt; on success *ctx holds the
// open context and memory.decoder_threads the threads it has.
#ifndef KESTRIX_FFMPEG_DECODER_H_
#define KESTRIX_FFMPEG_DECODER_H_

#include <functional>
#include <string>

#include "ffmpeg/owners.h"
#include "ffmpeg/picture_memory.h"

namespace ffmpeg {

int OpenPictureDecoder(const AVCodec* codec, int threads, PictureMemory& memory,
                       const std::function<bool(AVCodecContext&)>& configure, CodecPtr* ctx);

// The filter that unpacks packed MPEG-4 B-frames (two pictures in one
// packet, a placeholder after them) into one picture a packet, set up for
// the pictures `ctx` (an open decoder's context) decodes, their packets in
// `time_base`; null where it cannot be had (the packets then go to the
// decoder as they are, which unpacks them itself).
BsfPtr OpenMpeg4Unpacker(const AVCodecContext& ctx, AVRational time_base);

// FFmpeg's words for an error code.
std::string ErrorText(int err);

}  // namespace ffmpeg

#endif  // KESTRIX_FFMPEG_DECODER_H_
