#include "convert/mpeg4_vop.h"

#include <cstddef>

namespace convert {
namespace {

// Start codes (ISO/IEC 14496-2, Table 6-3): 00 00 01 followed by these.
constexpr std::uint8_t kVolFirst = 0x20, kVolLast = 0x2F;  // video_object_layer_start_code
constexpr std::uint8_t kVop = 0xB6;                         // vop_start_code
constexpr unsigned kExtendedPar = 0xF;                      // aspect_ratio_info
constexpr unsigned kGrayscaleShape = 3;                     // video_object_layer_shape

// Reads bits most significant first; past the end it reads zeros and says so.
class Bits {
 public:
  explicit Bits(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  unsigned Read(int n) {
    unsigned v = 0;
    for (int k = 0; k < n; ++k) {
      const std::size_t byte = at_ / 8;
      unsigned bit = 0;
      if (byte < bytes_.size()) {
        bit = (bytes_[byte] >> (7 - at_ % 8)) & 1u;
      } else {
        overrun_ = true;
      }
      v = (v << 1) | bit;
      ++at_;
    }
    return v;
  }
  bool overrun() const { return overrun_; }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t at_ = 0;
  bool overrun_ = false;
};

// Where the bytes after the next start code 00 00 01 xx with xx in
// [first, last] begin, from `from`; bytes.size() when there is none.
std::size_t After(std::span<const std::uint8_t> bytes, std::size_t from, std::uint8_t first, std::uint8_t last) {
  for (std::size_t k = from; k + 3 < bytes.size(); ++k)
    if (bytes[k] == 0 && bytes[k + 1] == 0 && bytes[k + 2] == 1 && bytes[k + 3] >= first && bytes[k + 3] <= last)
      return k + 4;
  return bytes.size();
}

}  // namespace

int VopTimeIncrementBits(std::span<const std::uint8_t> bytes) {
  const std::size_t at = After(bytes, 0, kVolFirst, kVolLast);
  if (at >= bytes.size()) return 0;
  Bits b(bytes.subspan(at));
  b.Read(1);  // random_accessible_vol
  b.Read(8);  // video_object_type_indication
  unsigned verid = 1;
  if (b.Read(1)) {  // is_object_layer_identifier
    verid = b.Read(4);
    b.Read(3);  // video_object_layer_priority
  }
  if (b.Read(4) == kExtendedPar) b.Read(16);  // par_width, par_height
  if (b.Read(1)) {                            // vol_control_parameters
    b.Read(2);                                // chroma_format
    b.Read(1);                                // low_delay
    if (b.Read(1)) b.Read(79);                // vbv_parameters, markers included
  }
  const unsigned shape = b.Read(2);
  if (shape == kGrayscaleShape && verid != 1) b.Read(4);  // video_object_layer_shape_extension
  if (b.Read(1) != 1) return 0;                           // marker_bit
  const unsigned resolution = b.Read(16);                 // vop_time_increment_resolution
  if (b.Read(1) != 1 || b.overrun() || resolution == 0) return 0;
  int bits = 0;
  while (bits < 16 && (1u << bits) < resolution) ++bits;
  return bits < 1 ? 1 : bits;
}

bool IsNotCodedVop(std::span<const std::uint8_t> packet, int time_increment_bits) {
  if (time_increment_bits < 1 || time_increment_bits > 16) return false;
  const std::size_t at = After(packet, 0, kVop, kVop);
  if (at >= packet.size() || After(packet, at, kVop, kVop) < packet.size()) return false;
  Bits b(packet.subspan(at));
  b.Read(2);  // vop_coding_type
  for (int seconds = 0; b.Read(1) == 1; ++seconds)  // modulo_time_base
    if (seconds > 64 || b.overrun()) return false;
  if (b.Read(1) != 1) return false;  // marker_bit
  b.Read(time_increment_bits);       // vop_time_increment
  if (b.Read(1) != 1) return false;  // marker_bit
  const unsigned coded = b.Read(1);  // vop_coded
  return !b.overrun() && coded == 0;
}

}  // namespace convert
