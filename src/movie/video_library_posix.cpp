// The stand-in library's explanations of failures.
#include "movie/video_library.h"

namespace movie {

// The UTF-8 name is handed to the library as it is, with no conversion.
HRESULT OpenMovieFile(PAVIFILE* file, const char* name) { return AVIFileOpenA(file, name, OF_READ, nullptr); }

std::string DescribeOtherStatus(HRESULT) { return "the video-file library failed"; }

std::string DescribeMissingGetter(PAVISTREAM stream, const BITMAPINFOHEADER&) {
  // The library's own reason is used when it gives one. A null or empty answer falls back to the
  // general words.
  const char* problem = AviStreamGetFrameProblem(stream);
  return problem && *problem ? problem : "the pictures cannot be decoded";
}

}  // namespace movie
