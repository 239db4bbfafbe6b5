// Text subtitles drawn with libass (see subtitle_text.h).
#include <algorithm>
#include <string>
#include <vector>

#include "convert/subtitle_drawing.h"
#include "convert/subtitle_text.h"

extern "C" {
#include <ass/ass.h>
}

namespace convert {
namespace {

// The styles plain text is drawn in, on a script the player's size: the
// font size and outline in the player's lines, bottom centre (alignment 2).
std::string PlainTextStyles() {
  // Builds the ASS header that plain text is rendered with. PlayResX and PlayResY equal the
  // player's size, so style sizes are in player pixels. Read against its Format line, the Default
  // style is bold, BorderStyle 1, Outline 2, Shadow 0 and Alignment 2, with side margins 6 and a
  // vertical margin of 3. The header ends with the [Events] Format line, so the chunks Add feeds
  // follow it.
  return "[Script Info]\n"
         "ScriptType: v4.00+\n"
         "PlayResX: " + std::to_string(kPlayerWidth) + "\n"
         "PlayResY: " + std::to_string(kPlayerHeight) + "\n"
         "ScaledBorderAndShadow: yes\n"
         "WrapStyle: 0\n"
         "\n"
         "[V4+ Styles]\n"
         "Format: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, BackColour, Bold, "
         "Italic, Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, BorderStyle, Outline, Shadow, "
         "Alignment, MarginL, MarginR, MarginV, Encoding\n"
         "Style: Default,DejaVu Sans," + std::to_string(kTextFontLines) +
         ",&H00FFFFFF,&H00FFFFFF,&H00000000,&H00000000,-1,0,0,0,100,100,0,0,1,2,0,2,6,6,3,1\n"
         "\n"
         "[Events]\n"
         "Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n";
}

// A libass message callback that drops every message, so libass prints nothing.
void Quiet(int, const char*, va_list, void*) {}

// Deleters that let unique_ptr hand each libass object back to the call that frees it.
struct LibraryFree {
  void operator()(ASS_Library* l) const { ass_library_done(l); }
};
struct RendererFree {
  void operator()(ASS_Renderer* r) const { ass_renderer_done(r); }
};
struct TrackFree {
  void operator()(ASS_Track* t) const { ass_free_track(t); }
};

// Open must succeed before any other member is called. own_ keeps each style's size and outline as
// parsed, so that Resize raises them from those values and never from already raised ones.
class LibassSubtitles final : public TextSubtitles {
 public:
  // The renderer and the track are both made from the library, so the library comes first.
  // ASS_FONTPROVIDER_NONE leaves libass only font_file (as the default family "DejaVu Sans") and
  // fonts added with AddFont.
  bool Open(std::string_view styles, const std::string& font_file, std::string* why) {
    library_.reset(ass_library_init());
    if (!library_) return Failed(why);
    ass_set_message_cb(library_.get(), Quiet, nullptr);
    renderer_.reset(ass_renderer_init(library_.get()));
    track_.reset(ass_new_track(library_.get()));
    if (!renderer_ || !track_) return Failed(why);
    const std::string header = styles.empty() ? PlainTextStyles() : std::string(styles);
    // libass takes a non-const char*; header is a local copy, so nothing the caller owns is handed
    // over.
    ass_process_codec_private(track_.get(), const_cast<char*>(header.data()), static_cast<int>(header.size()));
    for (int k = 0; k < track_->n_styles; ++k)
      own_.push_back({track_->styles[k].FontSize, track_->styles[k].Outline});
    ass_set_fonts(renderer_.get(), font_file.c_str(), "DejaVu Sans", ASS_FONTPROVIDER_NONE, nullptr, 0);
    ass_set_pixel_aspect(renderer_.get(), 1.0);
    return true;
  }

  // Registers a font held in memory with the library under `name`.
  void AddFont(const std::string& name, std::span<const std::uint8_t> data) override {
    ass_add_font(library_.get(), const_cast<char*>(name.c_str()),
                 reinterpret_cast<char*>(const_cast<std::uint8_t*>(data.data())), static_cast<int>(data.size()));
  }

  void Add(std::string_view event, std::int64_t start_ms, std::int64_t duration_ms) override {
    // Copies the event into a member buffer, because ass_process_chunk wants a mutable char* and a
    // string_view gives none.
    chunk_.assign(event);
    ass_process_chunk(track_.get(), chunk_.data(), static_cast<int>(chunk_.size()), start_ms, duration_ms);
  }

  bool Draw(std::int64_t ms, const Placement& p, PictureCopy& picture) override {
    if (p.out_width <= 0 || p.out_height <= 0) return false;
    // The frame is set to the filled part of the picture, and the styles are recomputed only when
    // its size changes.
    if (p.out_width != width_ || p.out_height != height_) Resize(p.out_width, p.out_height);
    int changed = 0;
    bool drawn = false;
    for (const ASS_Image* i = ass_render_frame(renderer_.get(), track_.get(), ms, &changed); i; i = i->next) {
      // libass returns a linked list of coverage masks; empty ones are skipped.
      if (i->w <= 0 || i->h <= 0) continue;
      // The colour is RRGGBBAA with AA its transparency.
      BlendMask(i->bitmap, i->w, i->h, i->stride, p.out_left + i->dst_x, p.out_top + i->dst_y, i->color >> 8,
                255 - static_cast<int>(i->color & 0xFF), picture.Rows());
      // Each mask is shifted by out_left/out_top into the player's picture. For the colour, >> 8
      // keeps RRGGBB and 255 - AA is the opacity: AA 0x00 gives 255, AA 0x80 gives 127.
      drawn = true;
    }
    return drawn;
  }

 private:
  struct OwnStyle {
    double font_size, outline;
  };

  static bool Failed(std::string* why) {
    *why = "libass could not be started";
    return false;
  }

  // The frame is the part of the picture the movie fills; no style is
  // smaller there than plain text, nor its outline thinner.
  void Resize(int width, int height) {
    width_ = width;
    height_ = height;
    ass_set_frame_size(renderer_.get(), width, height);
    ass_set_storage_size(renderer_.get(), width, height);
    // With no PlayResY, three quarters of PlayResX is used (640 gives 480), else 288.
    int play_y = track_->PlayResY;
    if (play_y <= 0) play_y = track_->PlayResX > 0 ? std::max(1, track_->PlayResX * 3 / 4) : 288;
    // Plain text has PlayResY 160. On a frame 120 lines tall, units is 160 / 120 ≈ 1.33, so the
    // smallest font is 19 × 1.33 ≈ 25.3 script units, which renders at 19 lines.
    const double units = double(play_y) / height;  // script units a player line
    // When ScaledBorderAndShadow is set, the outline is given in script units and needs the same
    // conversion; otherwise kTextOutline is used as it stands.
    const double outline = track_->ScaledBorderAndShadow ? kTextOutline * units : kTextOutline;
    // Only styles recorded at Open have their original values in own_.
    const int n = std::min(track_->n_styles, static_cast<int>(own_.size()));
    for (int k = 0; k < n; ++k) {
      ASS_Style& s = track_->styles[k];
      s.FontSize = std::max(own_[static_cast<std::size_t>(k)].font_size, kTextFontLines * units);
      // Only BorderStyle 1 (an outline) has its outline raised; other border styles are left
      // alone.
      if (s.BorderStyle == 1) s.Outline = std::max(own_[static_cast<std::size_t>(k)].outline, outline);
    }
  }

  // Members are destroyed in reverse order, so track_ and renderer_ are freed before the library
  // they were made from. width_ and height_ start at 0, so the first Draw always resizes.
  std::unique_ptr<ASS_Library, LibraryFree> library_;
  std::unique_ptr<ASS_Renderer, RendererFree> renderer_;
  std::unique_ptr<ASS_Track, TrackFree> track_;
  std::vector<OwnStyle> own_;
  std::string chunk_;
  int width_ = 0, height_ = 0;
};

}  // namespace

std::unique_ptr<TextSubtitles> TextSubtitles::Create(std::string_view styles, const std::string& font_file,
                                                     std::string* why) {
  auto text = std::make_unique<LibassSubtitles>();
  // A failed Open leaves *why set and returns null.
  if (!text->Open(styles, font_file, why)) return nullptr;
  return text;
}

}  // namespace convert
