// Where the program looks for the converter module, in order.
//
// On Linux the converter module lies where the decoder module lies: beside
// the program, in the installed layout, or in the build tree (see
// avi/decoder_module.h). On Windows only the program's own folder counts,
// by full path: kestrix-converter.dll and the FFmpeg DLLs it imports come
// with kestrix.exe, and a copy in the current folder or on PATH is never
// taken.
#ifndef KESTRIX_CONVERT_CONVERTER_PATHS_H_
#define KESTRIX_CONVERT_CONVERTER_PATHS_H_

#include <string>
#include <vector>

namespace convert {

std::vector<std::string> ConverterModulePaths();

}  // namespace convert

#endif  // KESTRIX_CONVERT_CONVERTER_PATHS_H_
