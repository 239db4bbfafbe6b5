// A build without FFmpeg: nothing can be converted.
#include "convert/converted_movie.h"

#include "convert/report.h"

namespace convert {

// Nothing is ever opened in this build, so destruction goes through CloseConverted only to clear
// the two pointers.
ConvertedMovie::~ConvertedMovie() { CloseConverted(*this); }

bool ConversionAvailable() { return false; }

// Every open fails, and the message names the movie, so callers report the missing converter as
// they report any other open failure; the options are ignored.
bool OpenConverted(ConvertedMovie& movie, const std::string& name, const Options&) {
  movie.problem = "cannot convert \"" + name + "\": this kestrix was built without FFmpeg";
  return false;
}

std::int32_t FrameCount(const ConvertedMovie&) { return 0; }

void PrintReport(const ConvertedMovie&, const std::string&) {}

void PrintStreams(const ConvertedMovie&) {}

std::string ConversionLine(const ConvertedMovie& movie) {
  return ConversionText(movie.facts, movie.options.fit, movie.options.sound);
}

// Every frame answers no picture and no sound, and no fault callback is set, so the track encoder
// gets nothing from this source.
track::FrameSource AsFrameSource(ConvertedMovie& movie) {
  track::FrameSource source;
  source.context = &movie;
  source.picture = [](void*, std::int32_t) -> const void* { return nullptr; };
  source.sound = [](void*, std::int32_t, track::SoundBlock&) { return false; };
  return source;
}

std::int32_t FramesWithDamagedSound(const ConvertedMovie&) { return 0; }

void CloseConverted(ConvertedMovie& movie) {
  movie.engine = nullptr;
  movie.calls = nullptr;
}

}  // namespace convert
