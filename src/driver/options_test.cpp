/*
 * Tests ParseCommandLine by building argv arrays from lists of strings and checking the parsed
 * fields, the exact error line and the warnings. Args keeps every string in one static deque, so
 * the char* values a CommandLine holds still point at live text after Parse returns. Parameterized
 * suites cover bad command lines, frames-per-track text read as atoi reads it, and the forms
 * --subtitles takes. Single tests cover option placement, joined values, "--", negative numbers,
 * extra arguments, --discs and --disc-minutes.
 */
#include "driver/options.h"

#include <gtest/gtest.h>

#include <deque>
#include <initializer_list>
#include <string>
#include <vector>

namespace driver {
namespace {

// argv as the program gets it: writable strings after the program name.
// The parsed command line points into argv, which a program keeps to its
// end; so do these: the strings live as long as the test program.
class Args {
 public:
  // Hands the brace list to the vector constructor, so tests with a brace list and tests that hold
  // a vector of arguments (the --discs table) build argv the same way.
  Args(std::initializer_list<const char*> args) : Args(std::vector<const char*>(args)) {}
  explicit Args(const std::vector<const char*>& args) {
    // A deque is needed here: emplace_back on a deque leaves earlier elements where they are, so
    // the data() pointers already in argv_ stay valid. In a vector of strings, a reallocation
    // would move short strings kept inline and leave those pointers dangling.
    std::deque<std::string>& kept = Kept();
    // argv[0] is the program name, as a real argv has; the parser's arguments start after it.
    argv_.push_back(kept.emplace_back("kestrix").data());
    for (const char* a : args) argv_.push_back(kept.emplace_back(a).data());
  }
  // argc comes from argv_.size(); argv_ has no null entry at its end.
  CommandLine Parse() { return ParseCommandLine(static_cast<int>(argv_.size()), argv_.data()); }

 private:
  // A function-local static is made on first use and lives until the program ends. It only grows:
  // each Args adds its strings and nothing is removed.
  static std::deque<std::string>& Kept() {
    static std::deque<std::string> kept;
    return kept;
  }
  std::vector<char*> argv_;
};

// Turns a null movie into "(none)" so that EXPECT_EQ compares two strings and a std::string is
// never built from a null pointer.
std::string Movie(const CommandLine& line) { return line.movie ? line.movie : "(none)"; }

TEST(CommandLineTest, PositionalArgumentsAloneAreTheMovieAndTheNumber) {
  CommandLine line = Args{"movie.avi", "540"}.Parse();
  EXPECT_EQ(Movie(line), "movie.avi");
  EXPECT_EQ(line.frames_per_track, 540);
  EXPECT_FALSE(line.any_option);
  EXPECT_TRUE(line.error.empty());
  EXPECT_TRUE(line.warnings.empty());
}

TEST(CommandLineTest, OptionsStandBeforeOrAfterTheMovie) {
  CommandLine line =
      Args{"--sound", "s16-mono", "movie.mp4", "-C", "out", "60", "--fit=crop", "--silence"}.Parse();
  EXPECT_TRUE(line.error.empty()) << line.error;
  EXPECT_EQ(Movie(line), "movie.mp4");
  EXPECT_EQ(line.frames_per_track, 60);
  EXPECT_EQ(line.sound, SoundChoice::kS16Mono);
  EXPECT_EQ(line.fit, FitChoice::kCrop);
  EXPECT_TRUE(line.silence);
  EXPECT_EQ(line.directory, "out");
}

TEST(CommandLineTest, PictureAndSoundSteps) {
  CommandLine line = Args{"m.mp4"}.Parse();
  EXPECT_EQ(line.level, LevelChoice::kDefault);
  EXPECT_TRUE(line.cut_bars);
  EXPECT_TRUE(line.deinterlace);
  line = Args{"--level", "off", "m.mp4", "--bars=keep", "--deinterlace", "off"}.Parse();
  EXPECT_TRUE(line.error.empty()) << line.error;
  EXPECT_EQ(line.level, LevelChoice::kOff);
  EXPECT_FALSE(line.cut_bars);
  EXPECT_FALSE(line.deinterlace);
  line = Args{"--level=on", "--bars", "cut", "--deinterlace=auto", "m.mp4"}.Parse();
  EXPECT_EQ(line.level, LevelChoice::kOn);
  EXPECT_TRUE(line.cut_bars);
  EXPECT_TRUE(line.deinterlace);
}

TEST(CommandLineTest, ValuesJoinedToTheirOption) {
  CommandLine line = Args{"-Cout", "--directory=tracks", "--sound=u8-stereo", "m.mkv"}.Parse();
  EXPECT_TRUE(line.error.empty()) << line.error;
  EXPECT_EQ(line.directory, "tracks");  // the last one given counts
  EXPECT_EQ(line.sound, SoundChoice::kU8Stereo);
}

TEST(CommandLineTest, DoubleDashEndsOptions) {
  CommandLine line = Args{"--", "-movie.avi", "--help"}.Parse();
  EXPECT_TRUE(line.error.empty()) << line.error;
  EXPECT_FALSE(line.help);
  EXPECT_EQ(Movie(line), "-movie.avi");
  EXPECT_EQ(line.frames_per_track, 0);  // "--help" read as a number
}

TEST(CommandLineTest, NegativeNumbersAndDashAreNotOptions) {
  CommandLine line = Args{"movie.avi", "-2147483648"}.Parse();
  EXPECT_TRUE(line.error.empty()) << line.error;
  // "-2147483648" is '-' followed by a digit, so it is a number rather than an option. It is
  // exactly INT32_MIN and a plain number, so no warning comes.
  EXPECT_EQ(line.frames_per_track, INT32_MIN);
  EXPECT_TRUE(line.warnings.empty());
  // A lone "-" is not followed by a digit, yet it is still a name, not an unknown option.
  EXPECT_EQ(Movie((Args{"-"}.Parse())), "-");
}

TEST(CommandLineTest, HelpAndVersion) {
  EXPECT_TRUE((Args{"-h"}.Parse().help));
  EXPECT_TRUE((Args{"movie.avi", "--help"}.Parse().help));
  EXPECT_TRUE((Args{"--version"}.Parse().version));
  // --help alone gives no "no movie given" error, unlike --silence alone in the bad cases below.
  EXPECT_TRUE((Args{"--help"}.Parse().error.empty()));
}

struct BadCase {
  std::vector<const char*> args;
  const char* error;
};

class BadCommandLineTest : public testing::TestWithParam<BadCase> {};

TEST_P(BadCommandLineTest, NamesTheProblem) {
  // Every string is stored before any data() pointer is taken, so growing the vector cannot move
  // text that argv already points at.
  std::vector<std::string> storage = {"kestrix"};
  for (const char* a : GetParam().args) storage.emplace_back(a);
  std::vector<char*> argv;
  for (std::string& s : storage) argv.push_back(s.data());
  const CommandLine line = ParseCommandLine(static_cast<int>(argv.size()), argv.data());
  EXPECT_EQ(line.error, GetParam().error);
}

// Each case gives its arguments and the one error line expected, compared as exact text. The
// --start/--end check fails whichever of the two options comes first, and it fails with --discs as
// well. An empty --language value is named as ''.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadCommandLineTest,
    testing::Values(
        BadCase{{"--frobnicate", "m.avi"}, "unknown option '--frobnicate'"},
        BadCase{{"m.avi", "-x"}, "unknown option '-x'"},
        BadCase{{"m.avi", "--sound", "mp3"}, "--sound takes u8-stereo or s16-mono, not 'mp3'"},
        BadCase{{"m.avi", "--fit=zoom"}, "--fit takes stretch, pad or crop, not 'zoom'"},
        BadCase{{"m.avi", "--sound"}, "option '--sound' needs a value"},
        BadCase{{"m.avi", "--level", "loud"}, "--level takes on or off, not 'loud'"},
        BadCase{{"m.avi", "--level"}, "option '--level' needs a value"},
        BadCase{{"m.avi", "--bars=crop"}, "--bars takes cut or keep, not 'crop'"},
        BadCase{{"m.avi", "--deinterlace", "yadif"}, "--deinterlace takes auto or off, not 'yadif'"},
        BadCase{{"m.avi", "-C"}, "option '-C' needs a value"},
        BadCase{{"m.avi", "--directory="}, "option '--directory' needs a folder name"},
        BadCase{{"m.avi", "--silence=yes"}, "option '--silence' takes no value"},
        BadCase{{"m.avi", "--language", "french"}, "--language takes an ISO 639 code (fr, fre or fra), not 'french'"},
        BadCase{{"m.avi", "--language="}, "--language takes an ISO 639 code (fr, fre or fra), not ''"},
        BadCase{{"m.avi", "--sound-stream", "0"}, "--sound-stream takes a stream number from 1, not '0'"},
        BadCase{{"m.avi", "--sound-stream=-2"}, "--sound-stream takes a stream number from 1, not '-2'"},
        BadCase{{"m.avi", "--sound-stream", "2nd"}, "--sound-stream takes a stream number from 1, not '2nd'"},
        BadCase{{"m.avi", "--sound-stream", "2", "--language", "fr"}, "give --sound-stream or --language, not both"},
        BadCase{{"m.avi", "--start", "1:60"},
                "--start takes seconds (90.5) or [[hh:]mm:]ss[.fff] (1:30:00), not '1:60'"},
        BadCase{{"m.avi", "--end=-5"}, "--end takes seconds (90.5) or [[hh:]mm:]ss[.fff] (1:30:00), not '-5'"},
        BadCase{{"m.avi", "--start", "1:30", "--end", "90"}, "--start must be before --end"},
        BadCase{{"m.avi", "--end", "0:10", "--start", "11"}, "--start must be before --end"},
        BadCase{{"--discs", "a.mkv", "b.mkv", "--start", "20", "--end", "10"}, "--start must be before --end"},
        BadCase{{"--discs", "a.mkv", "--sound-stream", "2", "--language", "fr"},
                "give --sound-stream or --language, not both"},
        BadCase{{"m.mkv", "--subtitles", "english"},
                "--subtitles takes off, auto, a stream number, a language (ISO 639: en, eng) or a subtitle file, "
                "not 'english'"},
        BadCase{{"m.mkv", "--subtitles", "0"}, "--subtitles takes a stream number from 1, not '0'"},
        BadCase{{"m.mkv", "--subtitles"}, "option '--subtitles' needs a value"},
        BadCase{{"--discs", "a.mkv", "b.mkv", "--subtitles", "a.srt"},
                "a subtitle file goes with one movie, not the 2 given with --discs"},
        BadCase{{"--silence"}, "no movie given"},
        BadCase{{"--"}, "no movie given"}));

struct WarningCase {
  const char* number;
  std::int32_t read_as;
  const char* warning;  // empty: none
};

class FramesTextTest : public testing::TestWithParam<WarningCase> {};

// Builds exactly three argv entries (program, movie, number text), so the only warning that can
// come is about the number.
TEST_P(FramesTextTest, TextThatIsNotAPlainNumberIsNamed) {
  std::string movie = "m.avi";
  std::string number = GetParam().number;
  std::string program = "kestrix";
  char* argv[] = {program.data(), movie.data(), number.data()};
  const CommandLine line = ParseCommandLine(3, argv);
  EXPECT_EQ(line.frames_per_track, GetParam().read_as);
  const std::string expected = GetParam().warning;
  // An empty expected warning means no warning at all may be given.
  if (expected.empty()) {
    EXPECT_TRUE(line.warnings.empty());
  } else {
    // ASSERT stops the test here, so warnings[0] is never read from an empty vector.
    ASSERT_EQ(line.warnings.size(), 1u);
    EXPECT_EQ(line.warnings[0], expected);
  }
}

// "+3" and "-1" count as plain numbers. "2min" and "1.5" are read up to their first non-digit. The
// leading space of " 60" is skipped as atoi skips it, but it still draws a warning. "" reads as 0
// and also draws a warning. With a count of 1 the warning says "frame" rather than "frames".
INSTANTIATE_TEST_SUITE_P(
    Texts, FramesTextTest,
    testing::Values(WarningCase{"540", 540, ""}, WarningCase{"+3", 3, ""},
                    WarningCase{"-1", -1, ""}, WarningCase{"0", 0, ""},
                    WarningCase{"2min", 2, "'2min' is read as 2 frames per track"},
                    WarningCase{"1.5", 1, "'1.5' is read as 1 frame per track"},
                    WarningCase{" 60", 60, "' 60' is read as 60 frames per track"},
                    WarningCase{"", 0, "'' is read as 0 frames per track"}));

TEST(CommandLineTest, TheSoundAndTheStretchAskedFor) {
  // "0:05" is 0 minutes and 5 seconds, so 5. "1:30:00.5" is 1*3600 + 30*60 + 0.5, so 5400.5.
  CommandLine line = Args{"m.mkv", "--language", "fre", "--start=0:05", "--end", "1:30:00.5"}.Parse();
  ASSERT_TRUE(line.error.empty()) << line.error;
  EXPECT_EQ(line.language, "fre");
  EXPECT_EQ(line.sound_stream, 0);
  ASSERT_TRUE(line.start && line.end);
  EXPECT_DOUBLE_EQ(*line.start, 5);
  EXPECT_DOUBLE_EQ(*line.end, 5400.5);
  line = Args{"--sound-stream", "3", "m.mkv", "--end", "2"}.Parse();
  ASSERT_TRUE(line.error.empty()) << line.error;
  EXPECT_EQ(line.sound_stream, 3);
  EXPECT_TRUE(line.language.empty());
  EXPECT_FALSE(line.start.has_value());
  // value_or(0) lets the check run without dereferencing an empty optional; a missing value fails
  // it because 0 is not 2.
  EXPECT_DOUBLE_EQ(line.end.value_or(0), 2);
}

struct SubtitlesCase {
  const char* value;
  convert::SubtitleChoice choice;
  int stream;
  const char* language;
  const char* file;
};

class SubtitlesArgumentTest : public testing::TestWithParam<SubtitlesCase> {};

TEST_P(SubtitlesArgumentTest, ReadsWhichSubtitles) {
  const SubtitlesCase& c = GetParam();
  const CommandLine line = Args{"m.mkv", "--subtitles", c.value}.Parse();
  ASSERT_TRUE(line.error.empty()) << line.error;
  EXPECT_EQ(line.subtitles, c.choice) << c.value;
  EXPECT_EQ(line.subtitle_stream, c.stream) << c.value;
  EXPECT_EQ(line.subtitle_language, c.language) << c.value;
  EXPECT_EQ(line.subtitle_file, c.file) << c.value;
}

using convert::SubtitleChoice;
// As these cases show, digits give a stream number and "en" or "fre" give a language. A name with
// a dot or a slash is read as a file, even "subs/eng", whose last part looks like a language code.
INSTANTIATE_TEST_SUITE_P(
    Values, SubtitlesArgumentTest,
    testing::Values(SubtitlesCase{"off", SubtitleChoice::kOff, 0, "", ""},
                    SubtitlesCase{"auto", SubtitleChoice::kAuto, 0, "", ""},
                    SubtitlesCase{"2", SubtitleChoice::kStream, 2, "", ""},
                    SubtitlesCase{"en", SubtitleChoice::kLanguage, 0, "en", ""},
                    SubtitlesCase{"fre", SubtitleChoice::kLanguage, 0, "fre", ""},
                    SubtitlesCase{"film.en.srt", SubtitleChoice::kFile, 0, "", "film.en.srt"},
                    SubtitlesCase{"subs/eng", SubtitleChoice::kFile, 0, "", "subs/eng"}));

TEST(CommandLineTest, SubtitlesAreTheMoviesForcedOnesUnlessAskedFor) {
  EXPECT_EQ(Args{"m.mkv"}.Parse().subtitles, convert::SubtitleChoice::kAuto);
}

TEST(CommandLineTest, ExtraArgumentsAreIgnoredWithAWarning) {
  // The third positional argument is dropped, and a warning names it.
  CommandLine line = Args{"m.avi", "3", "extra"}.Parse();
  EXPECT_EQ(line.frames_per_track, 3);
  ASSERT_EQ(line.warnings.size(), 1u);
  EXPECT_EQ(line.warnings[0], "ignoring the extra argument 'extra'");
}

// --discs takes every positional argument as a movie, but a last plain
// number (after a movie) as the frames per track.
TEST(CommandLineTest, DiscsTakeMoviesAndALastNumber) {
  struct Case {
    const char* what;
    std::vector<const char*> args;
    std::vector<std::string> movies;
    bool frames_given;
    std::int32_t frames;
    std::string minutes;
  };
  // A number counts as frames per track only when it is the last positional argument and a movie
  // comes before it. Alone, or between movies, it is a movie name. --discs may come after the
  // movies, and "-5" after a movie is taken as the number.
  const std::vector<Case> cases = {
      {"one movie", {"--discs", "a.mkv"}, {"a.mkv"}, false, 0, "80"},
      {"two movies and a number", {"--discs", "a.mkv", "b.mkv", "540"}, {"a.mkv", "b.mkv"}, true, 540, "80"},
      {"a number alone is a movie", {"--discs", "540"}, {"540"}, false, 0, "80"},
      {"a number between is a movie", {"a.mkv", "12", "b.mkv", "--discs"}, {"a.mkv", "12", "b.mkv"}, false, 0, "80"},
      {"decimal minutes", {"--disc-minutes", "74.5", "--discs", "a.mkv"}, {"a.mkv"}, false, 0, "74.5"},
      {"minutes joined", {"--discs", "--disc-minutes=21", "a.mkv", "-5"}, {"a.mkv"}, true, -5, "21"},
  };
  for (const Case& c : cases) {
    const CommandLine line = Args(c.args).Parse();
    EXPECT_TRUE(line.error.empty()) << c.what << ": " << line.error;
    EXPECT_TRUE(line.discs) << c.what;
    EXPECT_EQ(std::vector<std::string>(line.movies.begin(), line.movies.end()), c.movies) << c.what;
    EXPECT_EQ(Movie(line), c.movies.front()) << c.what;
    EXPECT_EQ(line.frames_given, c.frames_given) << c.what;
    EXPECT_EQ(line.frames_per_track, c.frames) << c.what;
    EXPECT_EQ(line.disc_minutes, c.minutes) << c.what;
    EXPECT_TRUE(line.warnings.empty()) << c.what;
  }
}

TEST(CommandLineTest, DiscMinutesMustBeADiscAndGoWithDiscs) {
  // Each of these --disc-minutes values must give an error, whether it is zero, negative, not a
  // number, a number followed by text, or 0.01.
  for (const char* bad : {"0", "-80", "abc", "80min", "0.01"}) {
    EXPECT_FALSE((Args{"--discs", "--disc-minutes", bad, "a.mkv"}.Parse().error.empty())) << bad;
  }
  EXPECT_NE((Args{"--disc-minutes", "74", "a.mkv"}.Parse().error.find("--discs")), std::string::npos);
  EXPECT_NE(Args{"--discs"}.Parse().error.find("no movie"), std::string::npos);
  // Without --discs the second positional is the number and the rest are
  // ignored, as always.
  const CommandLine plain = Args({"a.mkv", "b.mkv", "540"}).Parse();
  EXPECT_FALSE(plain.discs);
  // Two warnings: "b.mkv" is read as the frames-per-track text (it becomes 0), and "540" is
  // ignored as an extra argument.
  EXPECT_EQ(plain.warnings.size(), 2u);
}

}  // namespace
}  // namespace driver
