// Windows has no SIGHUP and no SIGPIPE: Ctrl-C arrives as SIGINT and
// Ctrl-Break as SIGBREAK, both through the C runtime's signal(), whose
// handler runs on a thread of its own; SIGTERM is only ever raised from
// within. A write to a closed pipe already fails with an error there.
#include <csignal>
#include <cstdio>

#include "driver/stop_signals.h"

namespace driver {
namespace {

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGBREAK};

// Written only by the handler, read by the track loop.
volatile std::sig_atomic_t stop_signal = 0;
void (*previous[3])(int) = {};
bool installed[3] = {};

extern "C" void NoteStopSignal(int signal) {
  stop_signal = signal;
  // The C runtime puts back the default action before calling a handler.
  std::signal(signal, NoteStopSignal);
}

}  // namespace

StopSignals::StopSignals() {
  stop_signal = 0;
  for (int k = 0; k < 3; ++k) {
    previous[k] = std::signal(kStopSignals[k], NoteStopSignal);
    installed[k] = previous[k] != SIG_ERR;
    if (installed[k] && previous[k] == SIG_IGN) {
      std::signal(kStopSignals[k], SIG_IGN);
      installed[k] = false;
    }
  }
}

StopSignals::~StopSignals() {
  for (int k = 0; k < 3; ++k) {
    if (installed[k]) std::signal(kStopSignals[k], previous[k]);
    installed[k] = false;
  }
}

int StopSignals::Requested() const { return stop_signal; }

void StopSignals::EndAsAsked() {
  const int signal = stop_signal;
  if (signal == 0) return;
  std::fflush(stdout);
  std::fflush(stderr);
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

std::string StopSignalName(int signal) {
  switch (signal) {
    case SIGINT:
      return "Ctrl-C";
    case SIGBREAK:
      return "Ctrl-Break";
    case SIGTERM:
      return "SIGTERM";
  }
  return "signal " + std::to_string(signal);
}

void IgnoreClosedOutput() {}

}  // namespace driver
