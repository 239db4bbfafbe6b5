// Reading the movie, for the engine and both paths: opening an input with
// the limits a hostile file must not pass, its streams and their names,
// where its pictures end, and the arithmetic of its times.
#include <algorithm>
#include <cctype>
#include <span>

#include "convert/engine_internal.h"
#include "convert/mpeg4_vop.h"
#include "ffmpeg/decoder.h"

extern "C" {
#include <libavutil/dict.h>
}

namespace convert {

std::string MetadataTag(const AVDictionary* metadata, const char* key) {
  const AVDictionaryEntry* e = av_dict_get(metadata, key, nullptr, 0);
  return e && e->value ? e->value : "";
}

std::string AvErrorText(int err) {
  if (err == AVERROR(ENOMEM)) return FaultText(kFaultNoMemory);
  return ffmpeg::ErrorText(err);
}

std::int64_t RoundDiv(__int128 n, __int128 d) {
  const __int128 q = n >= 0 ? (2 * n + d) / (2 * d) : -((-2 * n + d) / (2 * d));
  if (q > INT64_MAX) return INT64_MAX;
  if (q < INT64_MIN) return INT64_MIN;
  return static_cast<std::int64_t>(q);
}

namespace {

int Interrupted(void* opaque) {
  auto* stop = static_cast<const std::atomic<bool>*>(opaque);
  return stop && stop->load(std::memory_order_relaxed) ? 1 : 0;
}

}  // namespace

FormatPtr OpenInput(const std::string& name, const std::atomic<bool>* stop, bool find_info,
                    std::string* why) {
  AVFormatContext* raw = avformat_alloc_context();
  if (!raw) {
    *why = FaultText(kFaultNoMemory);
    return nullptr;
  }
  raw->interrupt_callback.callback = Interrupted;
  raw->interrupt_callback.opaque = const_cast<std::atomic<bool>*>(stop);
  // A hostile file must not make the probe read or hold too much.
  raw->probesize = 32 << 20;
  raw->max_analyze_duration = 10 * std::int64_t{AV_TIME_BASE};
  raw->max_streams = 100;
  int err = avformat_open_input(&raw, name.c_str(), nullptr, nullptr);
  if (err < 0) {
    *why = AvErrorText(err);
    return nullptr;
  }
  FormatPtr f(raw);
  if (find_info) {
    err = avformat_find_stream_info(f.get(), nullptr);
    if (err < 0) {
      *why = AvErrorText(err);
      return nullptr;
    }
  }
  return f;
}

FormatPtr OpenStreamAgain(const std::string& name, int stream, const AVCodecParameters& par,
                          const std::atomic<bool>* stop, std::string* why) {
  auto found = [stream, &par](const FormatPtr& f) {
    return f && stream < static_cast<int>(f->nb_streams) &&
           f->streams[stream]->codecpar->codec_type == par.codec_type &&
           f->streams[stream]->codecpar->codec_id == par.codec_id;
  };
  FormatPtr f = OpenInput(name, stop, false, why);
  if (!found(f)) f = OpenInput(name, stop, true, why);
  if (!found(f)) {
    if (f)
      *why = std::string("its ") +
             (par.codec_type == AVMEDIA_TYPE_AUDIO      ? "sound"
              : par.codec_type == AVMEDIA_TYPE_SUBTITLE ? "subtitle"
                                                        : "picture") +
             " stream cannot be found again";
    return nullptr;
  }
  for (unsigned k = 0; k < f->nb_streams; ++k)
    f->streams[k]->discard = static_cast<int>(k) == stream ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
  return f;
}

AVRational PictureRate(const AVStream* st) {
  const AVRational rate = st->avg_frame_rate.num > 0 && st->avg_frame_rate.den > 0 ? st->avg_frame_rate
                                                                                  : st->r_frame_rate;
  return rate.num > 0 && rate.den > 0 ? rate : AVRational{0, 1};
}

std::int64_t OnePicture(const AVStream* st) {
  const AVRational rate = PictureRate(st);
  return rate.num > 0 ? av_rescale_q(1, av_inv_q(rate), st->time_base) : 0;
}

std::string CodecName(AVCodecID id) {
  switch (id) {
    case AV_CODEC_ID_H264: return "H.264";
    case AV_CODEC_ID_HEVC: return "H.265";
    case AV_CODEC_ID_MPEG4: return "MPEG-4";
    case AV_CODEC_ID_MPEG2VIDEO: return "MPEG-2";
    case AV_CODEC_ID_MP3: return "MP3";
    case AV_CODEC_ID_AC3: return "AC-3";
    case AV_CODEC_ID_EAC3: return "E-AC-3";
    case AV_CODEC_ID_OPUS: return "Opus";
    case AV_CODEC_ID_VORBIS: return "Vorbis";
    default: break;
  }
  const AVCodecDescriptor* d = avcodec_descriptor_get(id);
  std::string name = d ? d->name : "unknown";
  for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return name;
}

int ReadPacket(AVFormatContext* f, AVPacket* p, const std::atomic<bool>& stop) {
  for (int again = 0;; ++again) {
    if (stop.load(std::memory_order_relaxed)) return AVERROR_EXIT;
    const int err = av_read_frame(f, p);
    // "Try again" a great many times in a row is a file that never ends.
    if (err != AVERROR(EAGAIN) || again + 1 >= kMaxAgain) return err;
  }
}

namespace {

// What the packets of the picture stream read so far say of its pictures.
struct PictureScan {
  std::int64_t end = AV_NOPTS_VALUE, first = AV_NOPTS_VALUE, last = AV_NOPTS_VALUE;
  std::int64_t count = 0;
  // A packet carries a DTS and no PTS (AVI); packets that carry neither
  // (most of a program stream's) do not count.
  bool dts_only = false;
};

// Reads the packets of stream v of `f` to the end of the file, each moved
// by `jumps`, into `scan`. MPEG-4 Part 2 placeholders (not-coded pictures
// of packed streams) hold no picture, so they do not end the movie.
void ScanPictures(AVFormatContext* f, int v, const AVCodecParameters& par, std::int64_t one, PacketClock& jumps,
                  const std::atomic<bool>& stop, PictureScan& scan) {
  PacketPtr packet(av_packet_alloc());
  if (!packet) return;
  const bool mpeg4 = par.codec_id == AV_CODEC_ID_MPEG4;
  int time_bits = mpeg4 && par.extradata
                      ? VopTimeIncrementBits({par.extradata, static_cast<std::size_t>(par.extradata_size)})
                      : 0;
  // A picture whose DTS the clock made up is shown the decoder's
  // reordering delay after it (as the picture path places the first).
  const std::int64_t delay = std::int64_t{std::max(par.video_delay, 0)} * one;
  while (ReadPacket(f, packet.get(), stop) >= 0) {
    const std::span<const std::uint8_t> data(packet->data, packet->data ? static_cast<std::size_t>(packet->size) : 0);
    if (mpeg4 && time_bits == 0 && packet->stream_index == v) time_bits = VopTimeIncrementBits(data);
    bool made_up = false;
    if (packet->stream_index == v) {
      scan.dts_only = scan.dts_only || (packet->pts == AV_NOPTS_VALUE && packet->dts != AV_NOPTS_VALUE);
      made_up = jumps.Fix(*packet);
    }
    // A packet shorter than the index says is the last, cut off: its
    // picture cannot be read.
    const AVIndexEntry* entry =
        packet->stream_index == v && packet->dts != AV_NOPTS_VALUE
            ? avformat_index_get_entry_from_timestamp(f->streams[v], packet->dts, AVSEEK_FLAG_ANY)
            : nullptr;
    const bool cut = entry && entry->timestamp == packet->dts && entry->size > packet->size;
    if (packet->stream_index == v && !cut && !(mpeg4 && IsNotCodedVop(data, time_bits))) {
      std::int64_t pts = PacketTime(*packet);
      if (made_up) pts = SatAdd(pts, delay);
      if (pts != AV_NOPTS_VALUE) {
        const std::int64_t duration = packet->duration > 0 ? packet->duration : one;
        scan.end = scan.end == AV_NOPTS_VALUE ? SatAdd(pts, duration) : std::max(scan.end, SatAdd(pts, duration));
        scan.first = scan.first == AV_NOPTS_VALUE ? pts : std::min(scan.first, pts);
        scan.last = scan.last == AV_NOPTS_VALUE ? pts : std::max(scan.last, pts);
        ++scan.count;
      }
    }
    av_packet_unref(packet.get());
  }
}

}  // namespace

// The end is the latest end of a picture among the packets read: those of
// the last 20 seconds the file states, or, where none are there (a file
// that stops short of its stated length) or the timestamps may jump (they
// are taken out only by reading from the start), all of them.
MovieClock ReadMovieClock(const std::string& name, const AVFormatContext* probe, int v,
                          const std::atomic<bool>& stop) {
  const AVStream* pst = probe->streams[v];
  MovieClock clock;
  clock.tb = pst->time_base;
  clock.start = pst->start_time != AV_NOPTS_VALUE ? pst->start_time : 0;
  // A length the stream's header states, not one guessed from the last
  // timestamps in the file or from its size.
  clock.stream_states_length =
      pst->duration > 0 && probe->duration_estimation_method == AVFMT_DURATION_FROM_STREAM;
  if (pst->duration > 0) {
    clock.stated_end = SatAdd(clock.start, pst->duration);
  } else if (probe->duration > 0) {
    clock.stated_end = SatAdd(clock.start, av_rescale_q(probe->duration, AV_TIME_BASE_Q, pst->time_base));
  }
  clock.end = clock.stated_end;
  // One picture's duration, for packets that do not state theirs.
  const std::int64_t one = OnePicture(pst);

  // Through OpenStreamAgain, which looks at the streams where the format
  // makes them only as their packets come (a program stream): read without
  // that look, it has none, and the end would stay at the guessed length.
  std::string why;
  FormatPtr f = OpenStreamAgain(name, v, *pst->codecpar, &stop, &why);
  if (!f) return clock;
  const AVRational tb = f->streams[v]->time_base;
  PacketClock jumps(*f, *f->streams[v], one);
  PictureScan scan;
  const bool from_start = TimesMayJump(*f);
  if (!from_start) {
    bool placed = false;
    if (clock.stated_end != AV_NOPTS_VALUE) {
      const std::int64_t back = av_rescale_q(20 * std::int64_t{AV_TIME_BASE}, AV_TIME_BASE_Q, tb);
      const std::int64_t target = std::max(clock.start, SatAdd(clock.stated_end, -back));
      placed = avformat_seek_file(f.get(), v, INT64_MIN, target, target, 0) >= 0;
    }
    if (!placed && f->pb) {
      const std::int64_t size = avio_size(f->pb);
      if (size > (64 << 20)) placed = av_seek_frame(f.get(), -1, size - (32 << 20), AVSEEK_FLAG_BYTE) >= 0;
    }
    ScanPictures(f.get(), v, *pst->codecpar, one, jumps, stop, scan);
    // Nothing there: the file stops before it, and is read from its start.
    if (scan.end == AV_NOPTS_VALUE && placed) f = OpenStreamAgain(name, v, *pst->codecpar, &stop, &why);
    else f.reset();
  }
  if (f) ScanPictures(f.get(), v, *pst->codecpar, one, jumps, stop, scan);
  if (scan.end == AV_NOPTS_VALUE) return clock;
  // Packets that state no duration in a stream of no known rate: the
  // average spacing of the pictures read.
  if (one == 0 && scan.count > 1 && scan.end == scan.last)
    scan.end = SatAdd(scan.last, static_cast<std::int64_t>((static_cast<__int128>(scan.last) - scan.first) / (scan.count - 1)));
  clock.end = scan.end;
  clock.jumps = jumps.jumps();
  // Packets with only a decoding time (AVI): frame 0 at the stream's start.
  if (scan.dts_only) clock.origin = clock.start;
  return clock;
}

}  // namespace convert
