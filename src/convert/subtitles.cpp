// Subtitles burnt into the pictures (see subtitles.h).
#include "convert/subtitles.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <system_error>

extern "C" {
#include <libavutil/dict.h>
#include <libavutil/mathematics.h>
}

namespace convert {
namespace {

// The millisecond time base every cue time is kept in.
constexpr AVRational kMs{1, 1000};
// Subtitle bitmaps are drawn for canvases up to 4K; larger ones are passed
// over rather than held.
constexpr int kMaxBitmapSide = 4096;

// A font is an attachment stream with data, coded as TTF or OTF, or with a mimetype containing
// "font".
bool IsFont(const AVStream& st) {
  if (st.codecpar->codec_type != AVMEDIA_TYPE_ATTACHMENT || !st.codecpar->extradata ||
      st.codecpar->extradata_size <= 0)
    return false;
  if (st.codecpar->codec_id == AV_CODEC_ID_TTF || st.codecpar->codec_id == AV_CODEC_ID_OTF) return true;
  const std::string mime = MetadataTag(st.metadata, "mimetype");
  return mime.find("font") != std::string::npos;
}

// Floor division for a positive divisor.
__int128 FloorDiv(__int128 n, __int128 d) { return n / d - (n % d != 0 && n < 0 ? 1 : 0); }

}  // namespace

BurntSubtitles::~BurntSubtitles() = default;

// Reads either the movie's own stream `stream` (opened again by OpenStreamAgain) or the best
// subtitle stream of a separate `file`, which then replaces `stream`. The picture stream's size is
// kept as the canvas for decoders that state none.
std::unique_ptr<BurntSubtitles> BurntSubtitles::Open(const std::string& name, const AVFormatContext& movie,
                                                     int picture, int stream, const std::string& file,
                                                     const std::atomic<bool>& stop, std::string* why) {
  FormatPtr input;
  if (file.empty()) {
    input = OpenStreamAgain(name, stream, *movie.streams[stream]->codecpar, &stop, why);
    if (!input) return nullptr;
  } else {
    std::string reason;
    input = OpenInput(file, &stop, true, &reason);
    if (!input) {
      *why = "cannot read the subtitles \"" + file + "\": " + reason;
      return nullptr;
    }
    stream = av_find_best_stream(input.get(), AVMEDIA_TYPE_SUBTITLE, -1, -1, nullptr, 0);
    if (stream < 0) {
      *why = "\"" + file + "\" holds no subtitles";
      return nullptr;
    }
  }
  std::unique_ptr<BurntSubtitles> s(new BurntSubtitles(std::move(input), stream, stop));
  // from_file_ makes SetClock count the file's times from the movie's start.
  s->from_file_ = !file.empty();
  s->movie_width_ = movie.streams[picture]->codecpar->width;
  s->movie_height_ = movie.streams[picture]->codecpar->height;
  if (!s->OpenDecoder(movie, why)) {
    if (!file.empty()) *why = "cannot draw the subtitles \"" + file + "\": " + *why;
    return nullptr;
  }
  return s;
}

// Sets pkt_timebase before avcodec_open2 so the decoder reads packet times in the stream's units.
// Bitmap codecs return before any text renderer is made, so text_ stays null for them.
bool BurntSubtitles::OpenDecoder(const AVFormatContext& movie, std::string* why) {
  const AVStream* st = input_->streams[stream_];
  const AVCodecParameters* par = st->codecpar;
  const AVCodec* codec = avcodec_find_decoder(par->codec_id);
  if (!codec) {
    *why = "no decoder for its " + CodecName(par->codec_id) + " subtitles";
    return false;
  }
  decoder_.reset(avcodec_alloc_context3(codec));
  packet_.reset(av_packet_alloc());
  if (!decoder_ || !packet_ || avcodec_parameters_to_context(decoder_.get(), par) < 0) {
    *why = FaultText(kFaultNoMemory);
    return false;
  }
  decoder_->pkt_timebase = st->time_base;
  const int err = avcodec_open2(decoder_.get(), codec, nullptr);
  if (err < 0) {
    *why = "its " + CodecName(par->codec_id) + " subtitles cannot be decoded (" + AvErrorText(err) + ")";
    return false;
  }
  const AVCodecDescriptor* d = avcodec_descriptor_get(par->codec_id);
  if (d && (d->props & AV_CODEC_PROP_BITMAP_SUB)) return true;
  // Text: ASS and SSA bring their styles; every other kind is plain text.
  std::string styles;
  // Only ASS and SSA keep the header the decoder gives; every other text codec is drawn with
  // PlainTextStyles.
  if ((par->codec_id == AV_CODEC_ID_ASS || par->codec_id == AV_CODEC_ID_SSA) && decoder_->subtitle_header)
    styles.assign(reinterpret_cast<const char*>(decoder_->subtitle_header),
                  static_cast<std::size_t>(decoder_->subtitle_header_size));
  const std::string font = SubtitleFontFile();
  std::error_code ec;
  // The error_code form reports a missing font as false instead of throwing.
  if (!std::filesystem::is_regular_file(font, ec)) {
    *why = "its text subtitles need the font " + font + ", which is missing";
    return false;
  }
  text_ = TextSubtitles::Create(styles, font, why);
  if (!text_) return false;
  // Fonts are taken from the movie's attachments even when the subtitles come from a separate
  // file; a font with no file name is named "font" followed by its stream index.
  for (unsigned k = 0; k < movie.nb_streams; ++k) {
    const AVStream& a = *movie.streams[k];
    if (!IsFont(a)) continue;
    std::string file_name = MetadataTag(a.metadata, "filename");
    if (file_name.empty()) file_name = "font" + std::to_string(k);
    text_->AddFont(file_name, {a.codecpar->extradata, static_cast<std::size_t>(a.codecpar->extradata_size)});
  }
  return true;
}

std::string BurntSubtitles::codec() const { return CodecName(input_->streams[stream_]->codecpar->codec_id); }

// Draw does nothing until this has been called. A separate file gets offset_ms_ = whole_t0 in ms,
// which is added to each of its packet times. An embedded stream is instead sought to
// kSubtitleLeadMs before the stretch when the stretch starts later than that, and not when
// TimesMayJump. The target is in AV_TIME_BASE units, and the decoder is flushed only when the seek
// succeeds.
void BurntSubtitles::SetClock(const Timeline& frames, std::int64_t whole_t0) {
  frames_ = frames;
  clock_set_ = true;
  if (from_file_) {
    offset_ms_ = av_rescale_q_rnd(whole_t0, frames.tb, kMs, AV_ROUND_DOWN);
    return;
  }
  // A stretch well into the movie: its subtitles are looked for from a
  // little before it, not from the movie's beginning.
  const std::int64_t start_ms = FrameMs(0);
  const std::int64_t whole_ms = av_rescale_q_rnd(whole_t0, frames.tb, kMs, AV_ROUND_DOWN);
  if (start_ms - whole_ms > kSubtitleLeadMs && !TimesMayJump(*input_)) {
    const std::int64_t target = av_rescale_q(start_ms - kSubtitleLeadMs, kMs, AV_TIME_BASE_Q);
    if (avformat_seek_file(input_.get(), -1, INT64_MIN, target, target, 0) >= 0)
      avcodec_flush_buffers(decoder_.get());
  }
}

// Frames are nine a second. Tracing tb = 1/90000, t0 = 90000 and i = 4: num = 810,000,000 +
// 360,000,000, den = 810,000, and the result is 1444.44, rounded down to 1444. __int128 keeps the
// products from overflowing.
std::int64_t BurntSubtitles::FrameMs(std::int32_t i) const {
  // (t0 tb + i/9 s) in milliseconds, rounded down: a cue stated in whole
  // milliseconds is then on exactly the frames whose times lie within it.
  const __int128 num = static_cast<__int128>(frames_.t0) * frames_.tb.num * 9 * 1000 +
                       static_cast<__int128>(i) * 1000 * frames_.tb.den;
  const __int128 den = static_cast<__int128>(9) * frames_.tb.den;
  return static_cast<std::int64_t>(FloorDiv(num, den));
}

// Reads until a packet of the stream lies more than kSubtitleReadAheadMs past `ms`, or until the
// input ends. A packet with no time decodes nothing and does not advance read_to_ms_.
void BurntSubtitles::ReadUpTo(std::int64_t ms) {
  AVPacket* p = packet_.get();
  while (!eof_ && read_to_ms_ <= ms + kSubtitleReadAheadMs) {
    const int err = ReadPacket(input_.get(), p, stop_);
    if (err < 0) {
      // The end, or a file that cannot be read on: what was read shows.
      eof_ = true;
      break;
    }
    if (p->stream_index == stream_) {
      const std::int64_t t = PacketTime(*p);
      if (t != AV_NOPTS_VALUE)
        read_to_ms_ = av_rescale_q_rnd(t, input_->streams[stream_]->time_base, kMs, AV_ROUND_DOWN) + offset_ms_;
      Decode(*p);
    }
    av_packet_unref(p);
  }
}

// The start is the packet time, rounded to the nearest ms plus the offset, plus
// start_display_time. The end comes from end_display_time when it is set and later than the start,
// else from the packet's duration, else it is left open (INT64_MAX).
void BurntSubtitles::Decode(const AVPacket& packet) {
  const std::int64_t t = PacketTime(packet);
  if (t == AV_NOPTS_VALUE) return;
  AVSubtitle sub{};
  int got = 0;
  if (avcodec_decode_subtitle2(decoder_.get(), &sub, &got, const_cast<AVPacket*>(&packet)) < 0 || !got) return;
  const AVRational tb = input_->streams[stream_]->time_base;
  const std::int64_t at = av_rescale_q_rnd(t, tb, kMs, AV_ROUND_NEAR_INF) + offset_ms_;
  const std::int64_t start = at + sub.start_display_time;
  std::int64_t end = INT64_MAX;
  if (sub.end_display_time > sub.start_display_time && sub.end_display_time != UINT32_MAX) {
    end = at + sub.end_display_time;
  } else if (packet.duration > 0) {
    end = at + av_rescale_q(packet.duration, tb, kMs);
  }
  // A picture subtitle ends where the next one begins, if not before.
  for (BitmapCue& cue : cues_) cue.end_ms = std::min(cue.end_ms, std::max(cue.start_ms, start));
  BitmapCue cue;
  cue.start_ms = start;
  cue.end_ms = end;
  // The decoder's canvas size, or the movie's picture size when it gives none.
  cue.canvas_width = decoder_->width > 0 ? decoder_->width : movie_width_;
  cue.canvas_height = decoder_->height > 0 ? decoder_->height : movie_height_;
  for (unsigned k = 0; k < sub.num_rects; ++k) {
    const AVSubtitleRect* r = sub.rects[k];
    if (r->type == SUBTITLE_ASS && r->ass && text_) {
      // Text events go to libass, and an open end becomes kOpenTextCueMs long.
      text_->Add(r->ass, start, end == INT64_MAX ? kOpenTextCueMs : end - start);
    } else if (r->type == SUBTITLE_BITMAP && r->w > 0 && r->h > 0 && r->data[0] && r->data[1] &&
               r->w <= kMaxBitmapSide && r->h <= kMaxBitmapSide) {
      SubtitleBitmap b;
      b.x = r->x;
      b.y = r->y;
      b.width = r->w;
      b.height = r->h;
      b.argb.resize(static_cast<std::size_t>(r->w) * r->h);
      // The palette is zeroed, so an index at or above nb_colors (clamped to 0..256) reads as a
      // clear pixel.
      std::uint32_t palette[256] = {};
      std::memcpy(palette, r->data[1], sizeof(std::uint32_t) * static_cast<std::size_t>(std::clamp(r->nb_colors, 0, 256)));
      for (int y = 0; y < r->h; ++y)
        for (int x = 0; x < r->w; ++x)
          b.argb[static_cast<std::size_t>(y) * r->w + x] = palette[r->data[0][static_cast<std::size_t>(y) * r->linesize[0] + x]];
      cue.bitmaps.push_back(std::move(b));
    }
  }
  // The subtitle is freed only after its pixels have been copied into the cue.
  avsubtitle_free(&sub);
  // Only cues with bitmaps and a positive length are kept, in decoding order.
  if (!cue.bitmaps.empty() && end > start) cues_.push_back(std::move(cue));
}

// The placed rectangles and resampled pixels are cached per Placement and rebuilt only when it
// changes. rects and pixels stay parallel, and a rectangle of width 0 is skipped.
void BurntSubtitles::DrawBitmaps(BitmapCue& cue, const Placement& p, PictureCopy& picture) {
  if (!(cue.placed == p)) {
    cue.placed = p;
    cue.rects.clear();
    cue.pixels.clear();
    for (const SubtitleBitmap& b : cue.bitmaps) {
      cue.rects.push_back(PlaceBitmap(b, cue.canvas_width, cue.canvas_height, p));
      cue.pixels.push_back(ResampleBitmap(b, cue.rects.back()));
    }
  }
  for (std::size_t k = 0; k < cue.rects.size(); ++k)
    if (cue.rects[k].width > 0) BlendPixels(cue.pixels[k], cue.rects[k], picture.Rows());
}

void BurntSubtitles::Draw(std::int32_t i, const Placement& p, PictureCopy& picture) {
  if (!clock_set_) return;
  const std::int64_t now = FrameMs(i);
  ReadUpTo(now);
  while (!cues_.empty() && cues_.front().end_ms <= now) cues_.pop_front();
  for (BitmapCue& cue : cues_)
    if (cue.start_ms <= now && now < cue.end_ms) DrawBitmaps(cue, p, picture);
  // Text is drawn after the bitmaps, so it lies over them where they meet.
  if (text_) text_->Draw(now, p, picture);
}

}  // namespace convert
