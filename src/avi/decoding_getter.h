// Inside the decoder module: compressed pictures decoded through FFmpeg's
// libavcodec and converted to bottom-up 24-bit bitmaps with libswscale.
//
// This is the body of the decoder module (kestrix-decoders.so): the program
// reaches it only through the module's entry point in decoding_getter.cpp,
// loaded by avi/decoder_module.cpp when a stream needs a decoder.
//
// How pictures find their place. An AVI stream stores pictures in decoding
// order, one chunk per frame time; decoders with B-frames hand pictures back
// in display order, `has_b_frames` chunks late. Each packet carries its chunk
// number; a picture that comes out when chunk c goes in is shown at frame
// c - has_b_frames. This holds when the decoder drops pictures (B-frames with
// no reference after a seek, not-coded placeholders) and when empty drop
// chunks are skipped, because it counts chunks, not pictures. Packed MPEG-4
// (two pictures in one chunk followed by a placeholder chunk) is first
// unpacked by the mpeg4_unpack_bframes filter into one picture per chunk.
//
// A frame position with no picture of its own shows the previous picture
// (drop frames, placeholders), unless its chunk could not be read or decoded:
// then it has none.
//
// The work is in three files: decoding_getter.cpp (setting up the decoder,
// converting the pictures, the module's entry point), decoding_seek.cpp
// (where decoding starts for the frame asked for, and the answer) and
// decoding_feed.cpp (the chunks sent to the decoder and the pictures that
// come out).
#ifndef KESTRIX_AVI_DECODING_GETTER_H_
#define KESTRIX_AVI_DECODING_GETTER_H_

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "avi/codec_map.h"
#include "avi/frame_getter.h"
#include "ffmpeg/owners.h"
#include "ffmpeg/picture_memory.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libswscale/swscale.h>
}

namespace avi {
namespace decoding {

// Pictures wider or taller than this are refused rather than allocated.
inline constexpr std::int32_t kMaxPictureSide = 16384;
// Pictures of more pixels than this (a little over 4096 x 2160) are refused,
// so that the decoder's frames and the output bitmap stay well within memory;
// the decoder is held to it too, whatever size the stream itself declares.
inline constexpr std::int64_t kMaxPicturePixels = 9'000'000;
// A chunk larger than this is treated as unreadable rather than allocated.
inline constexpr std::uint32_t kMaxChunkBytes = 32u << 20;
// How far past a frame its picture may still come out of a decoder: the
// deepest reordering FFmpeg's decoders keep, with room to spare.
inline constexpr std::int32_t kReorderReach = 20;
// How many key frames a seek goes back at most to find a frame's picture.
inline constexpr int kMaxStepsBack = 2;
// The bitmap's rows start this far into the output allocation: the header
// sits just before them, and the rows start on a 64-byte boundary for swscale.
inline constexpr std::size_t kRowsOffset = 64;
inline constexpr std::size_t kHeaderOffset = kRowsOffset - sizeof(BITMAPINFOHEADER);

struct SwsFree {
  void operator()(SwsContext* s) const { sws_freeContext(s); }
};
using ffmpeg::FramePtr;

// A decoded picture waiting to be shown, with its frame position.
struct Decoded {
  FramePtr frame;
  std::int32_t position = -1;
};

class DecodingGetter final : public FrameGetter {
 public:
  DecodingGetter(const PictureStream& s, std::int32_t width, std::int32_t height)
      : file_(*s.file), chunks_(s.index->chunks), width_(width), height_(height) {}
  ~DecodingGetter() override { av_buffer_unref(&chunk_); }
  DecodingGetter(const DecodingGetter&) = delete;
  DecodingGetter& operator=(const DecodingGetter&) = delete;

  // Sets up the decoder, the filter and the output bitmap. False with *why set.
  bool Open(const PictureStream& s, const PictureCodec& codec, std::string* why);

  const std::uint8_t* Get(std::int32_t i) override;

 private:
  std::int32_t count() const { return static_cast<std::int32_t>(chunks_.size()); }
  // The latest chunk at or before i that decoding may start from.
  std::int32_t StartBefore(std::int32_t i) const;
  // Flushes the decoder and makes chunk k the next one sent.
  void Restart(std::int32_t k);
  // Sends the next chunk (or the end of the stream) and collects what the
  // decoder returns. False when there is nothing left to send.
  bool Feed();
  void SendToDecoder(AVPacket* packet, std::int32_t chunk);
  void Collect(bool draining);
  std::int32_t PositionOf(std::int64_t trigger) const;
  // Decodes until the picture for frame i (or a later one) is known.
  void DecodeUpTo(std::int32_t i);
  // The answer for frame i once DecodeUpTo(i) has run.
  const std::uint8_t* Answer(std::int32_t i);
  bool Convert(const AVFrame& f);
  FramePtr TakeFrame();
  void GiveBack(FramePtr f);

  const FileReader& file_;
  const std::vector<ChunkEntry>& chunks_;
  const std::int32_t width_;
  const std::int32_t height_;

  // Declared before everything that holds decoded pictures, so that it
  // outlives their releases: the decoder's pictures are held to what the
  // stream declares (see ffmpeg/picture_memory.h).
  ffmpeg::PictureMemory picture_memory_;
  ffmpeg::CodecPtr ctx_;
  ffmpeg::BsfPtr bsf_;  // only for MPEG-4
  ffmpeg::PacketPtr packet_;
  ffmpeg::PacketPtr filtered_;
  AVBufferRef* chunk_ = nullptr;             // reused read buffer, padded
  std::vector<std::uint8_t> palette_;        // AVPALETTE_SIZE bytes, or empty
  std::vector<std::int32_t> keys_;           // chunks decoding may start from
  bool every_chunk_starts_ = false;          // intra-only codec without flags
  std::vector<bool> failed_;                 // chunks that could not be read or decoded

  // Decoding state since the last Restart.
  std::int32_t next_chunk_ = 0;        // next chunk to read
  bool sent_end_ = false;              // the end of the stream was sent
  bool ended_ = false;                 // the decoder has returned everything
  bool send_palette_ = false;          // attach the palette to the next packet
  std::int32_t last_sent_chunk_ = -1;  // chunk of the last packet the decoder took
  std::int64_t last_trigger_ = -1;     // chunk that brought the last picture out
  std::int32_t last_position_ = -1;
  std::deque<Decoded> ready_;          // returned pictures, positions ascending
  Decoded held_;                       // latest picture at or before the target
  std::int32_t answered_ = -1;         // last frame answered since Restart
  std::int32_t shown_ = -1;            // position of the picture in the bitmap
  std::vector<FramePtr> spare_frames_;

  // Conversion.
  std::unique_ptr<SwsContext, SwsFree> sws_;
  int sws_width_ = 0, sws_height_ = 0;
  AVPixelFormat sws_format_ = AV_PIX_FMT_NONE;
  int sws_space_ = AVCOL_SPC_UNSPECIFIED;
  bool sws_full_range_ = false;
  ffmpeg::BytesPtr bitmap_;
  std::size_t stride_ = 0;
};

}  // namespace decoding
}  // namespace avi

#endif  // KESTRIX_AVI_DECODING_GETTER_H_
