/*
 * Helpers for end-to-end tests of kestrix: they read files, build the track names, messages and
 * track bytes a run should give, and provide a fixture that runs the program as a child process.
 * Start forks a child whose standard output is a pipe and whose standard error is a file in the
 * fixture's folder. ReadUntil gathers the pipe into Child::out_text, and Finish drains the rest,
 * reaps the child, collects standard error and removes its file. SetUp must have made dir_ before
 * Start runs, and TearDown removes the folder with everything the runs wrote.
 */
#include "tests/kestrix_runner.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

namespace kestrix_run {
namespace {

// Reads the little-endian 32-bit value at byte `at`; the caller must make sure four bytes are
// there, as ExpectWholeTrack does by asserting the size first.
std::uint32_t Le32(const Bytes& b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at] | b[at + 1] << 8 | b[at + 2] << 16) |
         static_cast<std::uint32_t>(b[at + 3]) << 24;
}

}  // namespace

Bytes ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened gives an empty stream, so a missing path yields empty Bytes
  // rather than an error.
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string TrackName(int t) {
  char name[32];
  // %02d pads but never cuts: 7 gives "QMT Track 07.wav" and 100 gives "QMT Track 100.wav".
  std::snprintf(name, sizeof name, "QMT Track %02d.wav", t);
  return name;
}

void ExpectWholeTrack(const fs::path& path, std::size_t records) {
  const Bytes b = ReadFile(path);
  // Records start at offset 604 and take 19600 bytes each, so 3 records give 604 + 58800 = 59404
  // bytes; ASSERT stops here so the indexed reads below stay inside the file.
  ASSERT_EQ(b.size(), 604 + 19600 * records) << path;
  const std::uint8_t format[20] = {16, 0, 0,    0,    1, 0, 2, 0, 0x44, 0xAC,
                                   0,  0, 0x10, 0xB1, 2, 0, 4, 0, 16,   0};
  EXPECT_EQ(std::memcmp(b.data(), "RIFF", 4), 0) << path;
  // The RIFF size counts everything after its own 8 bytes, and the data size everything after
  // offset 44, so both are checked against the file's length.
  EXPECT_EQ(Le32(b, 4), b.size() - 8) << path;
  EXPECT_EQ(std::memcmp(&b[8], "WAVEfmt ", 8), 0) << path;
  EXPECT_EQ(std::memcmp(&b[16], format, sizeof format), 0) << path;
  EXPECT_EQ(std::memcmp(&b[36], "data", 4), 0) << path;
  EXPECT_EQ(Le32(b, 40), b.size() - 44) << path;
  // Each record holds 40 groups at a stride of 10 bytes, of which the first 9 are compared; ASSERT
  // stops at the first mismatch.
  for (std::size_t r = 0; r < records; ++r) {
    for (int g = 0; g < 40; ++g) {
      ASSERT_EQ(std::memcmp(&b[604 + r * 19600 + g * 10], reference::ConstantGroup(g), 9), 0)
          << path << ": record " << r << ", group " << g;
    }
  }
}

test_movies::MovieOptions LongMovie(int frames, int pictures) {
  test_movies::MovieOptions o;
  o.frames = frames;
  // Sound covers only the first `pictures` frames at 980 samples a frame, and each later frame is
  // dropped: LongMovie(6000, 10) has 9800 samples and frames 10 to 5999 dropped.
  o.sound.total_samples = 980 * static_cast<std::uint64_t>(pictures);
  for (int f = pictures; f < frames; ++f) o.drop_frames.push_back(f);
  return o;
}

std::vector<Bytes> MovieTracks(const test_movies::MovieOptions& o, int pictures, int per_track,
                               int count) {
  reference::TrackBuilder builder([&o, pictures](int f, int x, int y) {
    const auto c = test_movies::ContentPixel(o, std::min(f, pictures - 1), x, y);
    return reference::Colour{c.b, c.g, c.r};
  });
  std::vector<Bytes> tracks;
  // A track is finished after every `per_track` frames and the loop stops at per_track * count, so
  // only whole tracks are returned; frame f takes samples f*980 onwards, e.g. frame 3 takes 2940
  // to 3919.
  for (int f = 0; f < per_track * count; ++f) {
    reference::FrameInput in;
    in.sound = test_movies::ExpectedSound(o, static_cast<std::uint64_t>(f) * 980, 980);
    builder.AddFrame(f, in);
    if ((f + 1) % per_track == 0) tracks.push_back(builder.FinishTrack());
  }
  return tracks;
}

std::string Report(const std::string& name, int bits, int channels, int rate, int fps, int width,
                   int height, int depth) {
  return "InputFile: " + name + "\n\n" + "Audio:\t BitsPerSample\t" + std::to_string(bits) +
         "\n      \t Channels\t" + std::to_string(channels) + "\n      \t SampleRate\t" +
         std::to_string(rate) + "\n\n" + "Video:\t Rate\t" + std::to_string(fps) +
         "\n      \t Width\t" + std::to_string(width) + "\n      \t Height\t" +
         std::to_string(height) + "\n      \t bitsPerPixel\t" + std::to_string(depth) + "\n\n";
}

std::string Progress(int frame, int frames) {
  // Ends with a carriage return, not a newline, so ReadUntil on it waits for the whole line.
  return "writing frame: " + std::to_string(frame) + " Of " + std::to_string(frames) + " Frames\r";
}

std::string WithoutDiscWarnings(const std::string& err) {
  static const char* const kDiscWarnings[] = {"too short to burn", "longer than an 80-minute disc",
                                              "an audio CD holds at most 99",
                                              "discs of 80 minutes"};
  std::string kept;
  std::size_t start = 0;
  // Lines keep their '\n', so the kept lines join back unchanged; a last line without '\n' is kept
  // or dropped whole, and a line goes if it contains any fragment anywhere.
  while (start < err.size()) {
    std::size_t end = err.find('\n', start);
    end = end == std::string::npos ? err.size() : end + 1;
    const std::string line = err.substr(start, end - start);
    if (std::none_of(std::begin(kDiscWarnings), std::end(kDiscWarnings),
                     [&line](const char* w) { return line.find(w) != std::string::npos; })) {
      kept += line;
    }
    start = end;
  }
  return kept;
}

void KestrixRun::SetUp() {
  std::string pattern = testing::TempDir() + "kestrix_run_XXXXXX";
  // mkdtemp fills in the XXXXXX inside the string's own buffer, so `pattern` names the created
  // folder afterwards.
  ASSERT_TRUE(mkdtemp(pattern.data()));
  dir_ = fs::canonical(pattern);
}

void KestrixRun::TearDown() { fs::remove_all(dir_); }

Child KestrixRun::Start(const std::vector<std::string>& args, const std::string& err_name,
                        const std::vector<int>& ignored) {
  Child c;
  c.err_path = dir_ / err_name;
  // argv points into `words`, which stays alive until after the child calls execv.
  std::vector<std::string> words = {KESTRIX_BINARY};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  int fds[2];
  // When no pipe can be made, the Child keeps pid -1 and out -1, so Finish neither reads nor
  // waits.
  if (pipe(fds) != 0) return c;
#ifdef F_SETPIPE_SZ
  fcntl(fds[1], F_SETPIPE_SZ, 4096);
#endif
  c.pid = fork();
  if (c.pid == 0) {
    const int e = open(c.err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int i = open("/dev/null", O_RDONLY);
    sigset_t none;
    sigemptyset(&none);
    // Defaults are restored first and `ignored` applied after, so a signal in both lists ends
    // ignored; ignored dispositions survive execv.
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) signal(s, SIG_DFL);
    for (int s : ignored) signal(s, SIG_IGN);
    // dup2 runs before the pipe ends are closed, leaving descriptor 1 as the child's only write
    // end, so the parent sees end of file once the child exits; chdir makes bare names refer to
    // dir_, and the mask is cleared because a blocked mask survives exec.
    if (e < 0 || i < 0 || dup2(fds[1], 1) < 0 || dup2(e, 2) < 0 || dup2(i, 0) < 0 ||
        close(fds[0]) != 0 || close(fds[1]) != 0 || chdir(dir_.c_str()) != 0 ||
        sigprocmask(SIG_SETMASK, &none, nullptr) != 0) {
      // 126 marks a failed setup and 127 a failed execv.
      _exit(126);
    }
    execv(argv[0], argv.data());
    _exit(127);
  }
  // Without closing the parent's write end, read would never return 0 and ReadUntil would block
  // after the child ends.
  close(fds[1]);
  c.out = fds[0];
  return c;
}

bool KestrixRun::ReadUntil(Child& c, const std::string& text) {
  char buffer[4096];
  std::size_t from = 0;
  while (c.out_text.find(text, from) == std::string::npos) {
    // Each new search starts text.size() bytes before the old end, so a match split across two
    // reads is still found: with 100 bytes held and a 10-byte text, the search starts at 90.
    from = c.out_text.size() >= text.size() ? c.out_text.size() - text.size() : 0;
    const ssize_t n = read(c.out, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    // End of file or any other error gives false, leaving what was read in out_text.
    if (n <= 0) return false;
    c.out_text.append(buffer, static_cast<std::size_t>(n));
  }
  return true;
}

Ended KestrixRun::Finish(Child& c) {
  Ended e;
  if (c.out >= 0) {
    // Reads until a NUL byte turns up or the output ends, draining the pipe so the child is not
    // left blocked on it while waitpid waits.
    ReadUntil(c, std::string(1, '\0'));
    close(c.out);
    c.out = -1;
  }
  if (c.pid > 0) {
    // waitpid is retried when a signal interrupts it.
    while (waitpid(c.pid, &e.raw, 0) < 0 && errno == EINTR) {
    }
  }
  e.out = c.out_text;
  const Bytes err = ReadFile(c.err_path);
  e.err.assign(err.begin(), err.end());
  // Removing the error file keeps it out of FileNames and TrackNames and lets a later run reuse
  // the name.
  fs::remove(c.err_path);
  return e;
}

Ended KestrixRun::Run(const std::vector<std::string>& args, const std::string& err_name) {
  Child c = Start(args, err_name);
  return Finish(c);
}

void KestrixRun::WriteMovie(const test_movies::MovieOptions& options, const std::string& name) {
  // The movie goes into dir_, where Start runs the program, so its bare name works as an argument.
  ASSERT_TRUE(test_movies::WriteMovieFile(options, (dir_ / name).string()));
}

void KestrixRun::WriteBytes(const Bytes& bytes, const std::string& name) {
  std::ofstream out(dir_ / name, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(out.good());
}

std::vector<std::string> KestrixRun::FileNames() {
  std::vector<std::string> names;
  // The error file of a run not yet finished is listed too, since only Finish removes it.
  for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> KestrixRun::TrackNames() {
  std::vector<std::string> names = FileNames();
  // rfind at position 0 is a prefix test: any name starting with "QMT Track " is kept, whatever
  // follows.
  std::erase_if(names, [](const std::string& n) { return n.rfind("QMT Track ", 0) != 0; });
  return names;
}

}  // namespace kestrix_run
