#include "vobsub_writer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>

namespace vobsub {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Nibbles written high first, as the run-length code reads them.
class Nibbles {
 public:
  explicit Nibbles(Bytes& out) : out_(out) {}
  void Put(unsigned value, int nibbles) {
    for (int k = nibbles - 1; k >= 0; --k) PutOne((value >> (4 * k)) & 0xF);
  }
  // Lines end on a byte: four fill bits of 0 where needed.
  void EndLine() {
    if (half_) PutOne(0);
  }

 private:
  void PutOne(unsigned nibble) {
    if (half_) {
      out_.back() |= static_cast<std::uint8_t>(nibble);
    } else {
      out_.push_back(static_cast<std::uint8_t>(nibble << 4));
    }
    half_ = !half_;
  }
  Bytes& out_;
  bool half_ = false;
};

// A run of n (1 to 255) pixels of code c: the count and the code in 4, 8,
// 12 or 16 bits by the count's size.
void PutRun(Nibbles& out, int n, int c) {
  const unsigned value = static_cast<unsigned>(n << 2 | c);
  out.Put(value, n < 4 ? 1 : n < 16 ? 2 : n < 64 ? 3 : 4);
}

// The lines y = first, first + 2, ... of the bitmap.
void PutField(Bytes& out, const Subpicture& s, int first) {
  Nibbles n(out);
  for (int y = first; y < s.height; y += 2) {
    const std::uint8_t* line = &s.codes[static_cast<std::size_t>(y) * s.width];
    for (int x = 0; x < s.width;) {
      int run = 1;
      while (x + run < s.width && line[x + run] == line[x] && run < 255) ++run;
      PutRun(n, run, line[x] & 3);
      x += run;
    }
    n.EndLine();
  }
}

// A start code: 00 00 01 and the stream or pack's own byte.
void PutStartCode(Bytes& out, std::uint8_t id) {
  out.insert(out.end(), {0x00, 0x00, 0x01, id});
}

void Put16(Bytes& out, unsigned v) {
  out.push_back(static_cast<std::uint8_t>(v >> 8));
  out.push_back(static_cast<std::uint8_t>(v));
}

void PutAt16(Bytes& out, std::size_t at, unsigned v) {
  out[at] = static_cast<std::uint8_t>(v >> 8);
  out[at + 1] = static_cast<std::uint8_t>(v);
}

// A 33-bit clock value as a PTS: 0010, then bits 32-30, 29-15 and 14-0 each
// followed by a marker bit.
void PutPts(Bytes& out, std::uint64_t t) {
  out.push_back(static_cast<std::uint8_t>(0x21 | ((t >> 29) & 0x0E)));
  out.push_back(static_cast<std::uint8_t>(t >> 22));
  out.push_back(static_cast<std::uint8_t>(((t >> 14) & 0xFE) | 1));
  out.push_back(static_cast<std::uint8_t>(t >> 7));
  out.push_back(static_cast<std::uint8_t>(((t << 1) & 0xFE) | 1));
}

// An MPEG-2 pack header: the system clock reference (base 33 bits,
// extension 0) with its marker bits, the multiplex rate, no stuffing.
void PutPackHeader(Bytes& out, std::uint64_t scr) {
  PutStartCode(out, 0xBA);
  out.push_back(static_cast<std::uint8_t>(0x44 | ((scr >> 27) & 0x38) | ((scr >> 28) & 0x03)));
  out.push_back(static_cast<std::uint8_t>(scr >> 20));
  out.push_back(static_cast<std::uint8_t>(0x04 | ((scr >> 12) & 0xF8) | ((scr >> 13) & 0x03)));
  out.push_back(static_cast<std::uint8_t>(scr >> 5));
  out.push_back(static_cast<std::uint8_t>(0x04 | ((scr << 3) & 0xF8)));
  out.push_back(0x01);
  const unsigned rate = 25200;  // in units of 50 bytes a second
  out.push_back(static_cast<std::uint8_t>(rate >> 14));
  out.push_back(static_cast<std::uint8_t>(rate >> 6));
  out.push_back(static_cast<std::uint8_t>(((rate << 2) & 0xFC) | 0x03));
  out.push_back(0xF8);
}

constexpr std::size_t kPack = 2048;

// The unit in packs: each a pack header and one private stream 1 packet
// (substream 0x20), the first with the PTS; the pack filled up by header
// stuffing or a padding packet.
void PutUnit(Bytes& out, const Bytes& unit, std::uint64_t pts) {
  std::size_t done = 0;
  while (done < unit.size()) {
    PutPackHeader(out, done == 0 ? pts : pts + 1);
    const bool first = done == 0;
    const std::size_t header = 9 + (first ? 5 : 0) + 1;  // start code to substream number
    const std::size_t room = kPack - 14 - header;
    const std::size_t take = std::min(room, unit.size() - done);
    std::size_t left = room - take;  // the pack's bytes still to fill
    // Less than a padding packet's six bytes goes into the header.
    const std::size_t stuffing = left < 6 ? left : 0;
    left -= stuffing;
    PutStartCode(out, 0xBD);
    Put16(out, static_cast<unsigned>(header - 6 + stuffing + take));
    out.push_back(0x81);                  // '10', not scrambled, data aligned
    out.push_back(first ? 0x80 : 0x00);   // PTS only, or nothing
    out.push_back(static_cast<std::uint8_t>((first ? 5 : 0) + stuffing));
    if (first) PutPts(out, pts);
    out.insert(out.end(), stuffing, 0xFF);
    out.push_back(0x20);
    out.insert(out.end(), unit.begin() + static_cast<std::ptrdiff_t>(done),
               unit.begin() + static_cast<std::ptrdiff_t>(done + take));
    done += take;
    if (left > 0) {
      PutStartCode(out, 0xBE);
      Put16(out, static_cast<unsigned>(left - 6));
      out.insert(out.end(), left - 6, 0xFF);
    }
  }
}

std::string Clock(double seconds) {
  const long long ms = std::llround(seconds * 1000);
  char text[32];
  std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld:%03lld", ms / 3600000, ms / 60000 % 60, ms / 1000 % 60,
                ms % 1000);
  return text;
}

}  // namespace

Subpicture Letters(int letters, int letter_width, int letter_height, int gap, int edge) {
  Subpicture s;
  s.width = letters * letter_width + (letters - 1) * gap + 2 * edge;
  s.height = letter_height + 2 * edge;
  s.codes.assign(static_cast<std::size_t>(s.width) * s.height, 0);
  auto set = [&](int x, int y, std::uint8_t c) {
    std::uint8_t& p = s.codes[static_cast<std::size_t>(y) * s.width + x];
    if (p != 1) p = c;
  };
  const int stem = std::max(1, letter_width / 4);
  for (int l = 0; l < letters; ++l) {
    const int left = edge + l * (letter_width + gap);
    for (int y = 0; y < letter_height; ++y)
      for (int x = 0; x < letter_width; ++x) {
        const bool ink = x < stem || x >= letter_width - stem ||
                         (y >= (letter_height - stem) / 2 && y < (letter_height + stem) / 2);
        if (!ink) continue;
        // The white ink, and the black edge around it.
        for (int dy = -edge; dy <= edge; ++dy)
          for (int dx = -edge; dx <= edge; ++dx) set(left + x + dx, edge + y + dy, 2);
        set(left + x, edge + y, 1);
      }
  }
  return s;
}

std::vector<std::uint8_t> SubpictureUnit(const Subpicture& s) {
  Bytes unit(4, 0);
  const std::size_t top = unit.size();
  PutField(unit, s, 0);
  const std::size_t bottom = unit.size();
  PutField(unit, s, 1);
  const std::size_t first = unit.size();
  // Control sequence 1, at once.
  Put16(unit, 0);
  const std::size_t next_at = unit.size();
  Put16(unit, 0);
  unit.push_back(0x03);  // SET_COLOR: emphasis 2, emphasis 1, pattern, background
  unit.push_back(0x32);
  unit.push_back(0x10);
  unit.push_back(0x04);  // SET_CONTR, same order: background transparent
  unit.push_back(0xFF);
  unit.push_back(0xF0);
  unit.push_back(0x05);  // SET_DAREA: x from, x to, y from, y to, 12 bits each
  const unsigned x1 = static_cast<unsigned>(s.x), x2 = static_cast<unsigned>(s.x + s.width - 1);
  const unsigned y1 = static_cast<unsigned>(s.y), y2 = static_cast<unsigned>(s.y + s.height - 1);
  unit.push_back(static_cast<std::uint8_t>(x1 >> 4));
  unit.push_back(static_cast<std::uint8_t>((x1 & 0xF) << 4 | x2 >> 8));
  unit.push_back(static_cast<std::uint8_t>(x2));
  unit.push_back(static_cast<std::uint8_t>(y1 >> 4));
  unit.push_back(static_cast<std::uint8_t>((y1 & 0xF) << 4 | y2 >> 8));
  unit.push_back(static_cast<std::uint8_t>(y2));
  unit.push_back(0x06);  // SET_DSPXA: the top field's lines, the bottom field's
  Put16(unit, static_cast<unsigned>(top));
  Put16(unit, static_cast<unsigned>(bottom));
  unit.push_back(0x01);  // STA_DSP
  unit.push_back(0xFF);  // CMD_END
  // Control sequence 2, the last (it points to itself), after the shown
  // time in units of 1,024 ticks of 90 kHz.
  const std::size_t second = unit.size();
  PutAt16(unit, next_at, static_cast<unsigned>(second));
  Put16(unit, static_cast<unsigned>(std::lround((s.end - s.start) * 90000.0 / 1024.0)));
  Put16(unit, static_cast<unsigned>(second));
  unit.push_back(0x02);  // STP_DSP
  unit.push_back(0xFF);
  PutAt16(unit, 0, static_cast<unsigned>(unit.size()));
  PutAt16(unit, 2, static_cast<unsigned>(first));
  return unit;
}

bool Write(const std::filesystem::path& stem, int width, int height, const std::string& language,
           const std::vector<Subpicture>& subpictures) {
  std::string index =
      "# VobSub index file, v7 (do not modify this line!)\n"
      "size: " + std::to_string(width) + "x" + std::to_string(height) + "\n"
      "palette: 000000, ffffff, 000000, 808080, 000000, 000000, 000000, 000000, "
      "000000, 000000, 000000, 000000, 000000, 000000, 000000, 000000\n"
      "langidx: 0\n"
      "id: " + language + ", index: 0\n";
  Bytes sub;
  for (const Subpicture& s : subpictures) {
    if (s.x < 0 || s.y < 0 || s.x + s.width > width || s.y + s.height > height ||
        s.codes.size() != static_cast<std::size_t>(s.width) * s.height)
      return false;
    char position[16];
    std::snprintf(position, sizeof position, "%09zx", sub.size());
    index += "timestamp: " + Clock(s.start) + ", filepos: " + position + "\n";
    const Bytes unit = SubpictureUnit(s);
    if (unit.size() > 0xFFFF) return false;
    PutUnit(sub, unit, static_cast<std::uint64_t>(std::llround(s.start * 90000)));
  }
  std::ofstream idx(stem.string() + ".idx", std::ios::binary);
  idx << index;
  std::ofstream out(stem.string() + ".sub", std::ios::binary);
  out.write(reinterpret_cast<const char*>(sub.data()), static_cast<std::streamsize>(sub.size()));
  return static_cast<bool>(idx) && static_cast<bool>(out);
}

}  // namespace vobsub
