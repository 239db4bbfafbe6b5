// The differences between the FFmpeg releases kestrix builds against, and
// the one place that tells them apart: every other file uses these helpers
// and holds no version test of its own.
//
//   FFmpeg 5.1  libavutil 57.28, libavcodec 59.37   Debian 12
//   FFmpeg 6.1  libavutil 58.29, libavcodec 60.31   Ubuntu 24.04
//   FFmpeg 7.1  libavutil 59.39, libavcodec 61.19   Debian 13
//   FFmpeg 9.0  libavutil 61.1,  libavcodec 63.1    Debian testing (2026)
//
// Each branch names the release that brought the newer field; where the
// older release has the newer API too, it is used unconditionally and no
// helper is needed here.
#ifndef KESTRIX_FFMPEG_API_VERSIONS_H_
#define KESTRIX_FFMPEG_API_VERSIONS_H_

#include <cstddef>
#include <cstdint>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavcodec/version.h>
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
#include <libavutil/version.h>
}

namespace ffmpeg {

// How long a decoded picture or sound frame lasts, in its stream's time
// base; 0 when unknown. AVFrame.duration came with FFmpeg 6.0 (libavutil
// 57.30) and replaced pkt_duration, which FFmpeg 7 removed.
inline std::int64_t FrameDuration(const AVFrame& f) {
#if LIBAVUTIL_VERSION_INT >= AV_VERSION_INT(57, 30, 100)
  return f.duration;
#else
  return f.pkt_duration;
#endif
}

// Whether a decoded picture holds two interlaced fields, and whether the
// top one comes first. FFmpeg 6.1 (libavutil 58.7) moved both into
// AVFrame.flags; FFmpeg 8 removed the old fields.
inline bool FrameIsInterlaced(const AVFrame& f) {
#if LIBAVUTIL_VERSION_INT >= AV_VERSION_INT(58, 7, 100)
  return (f.flags & AV_FRAME_FLAG_INTERLACED) != 0;
#else
  return f.interlaced_frame != 0;
#endif
}

inline bool FrameTopFieldFirst(const AVFrame& f) {
#if LIBAVUTIL_VERSION_INT >= AV_VERSION_INT(58, 7, 100)
  return (f.flags & AV_FRAME_FLAG_TOP_FIELD_FIRST) != 0;
#else
  return f.top_field_first != 0;
#endif
}

// Marks a picture as progressive (a single field taken out of one).
inline void SetFrameProgressive(AVFrame* f) {
#if LIBAVUTIL_VERSION_INT >= AV_VERSION_INT(58, 7, 100)
  f->flags &= ~(AV_FRAME_FLAG_INTERLACED | AV_FRAME_FLAG_TOP_FIELD_FIRST);
#else
  f->interlaced_frame = 0;
  f->top_field_first = 0;
#endif
}

// A stream's side data of one type as the demuxer found it (the display
// matrix, HDR metadata), or nullptr. FFmpeg 6.1 (libavcodec 60.31) moved it
// to codecpar->coded_side_data; FFmpeg 8 removed av_stream_get_side_data.
inline const std::uint8_t* StreamSideData(const AVStream& st, AVPacketSideDataType type, std::size_t* size) {
  *size = 0;
#if LIBAVCODEC_VERSION_INT >= AV_VERSION_INT(60, 31, 100)
  const AVPacketSideData* sd =
      av_packet_side_data_get(st.codecpar->coded_side_data, st.codecpar->nb_coded_side_data, type);
  if (!sd) return nullptr;
  *size = sd->size;
  return sd->data;
#else
  return av_stream_get_side_data(&st, type, size);
#endif
}

}  // namespace ffmpeg

#endif  // KESTRIX_FFMPEG_API_VERSIONS_H_
