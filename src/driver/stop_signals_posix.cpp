/*
 * Installs a handler on POSIX systems for SIGINT, SIGTERM and SIGHUP that only records the
 * signal's number in a process-wide note. Each earlier action is kept in a matching array so the
 * destructor can put it back. EndAsAsked later raises the noted signal again under its default
 * action, so the process ends as that signal would end it. SIGPIPE is set apart to be ignored, so
 * a write to a reader that has gone returns an error instead.
 */
#include <signal.h>

#include <csignal>
#include <cstdio>

#include "driver/stop_signals.h"

namespace driver {
namespace {

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Written only by the handler, read by the track loop.
volatile std::sig_atomic_t stop_signal = 0;
// These arrays are indexed like kStopSignals; installed[k] is true only when this object replaced
// the action, and only those actions are restored.
struct sigaction previous[3];
bool installed[3] = {};

extern "C" void NoteStopSignal(int signal) { stop_signal = signal; }

}  // namespace

StopSignals::StopSignals() {
  stop_signal = 0;
  for (int k = 0; k < 3; ++k) {
    installed[k] = false;
    // If the current action cannot be read, the signal is left untouched and is not marked
    // installed.
    if (sigaction(kStopSignals[k], nullptr, &previous[k]) != 0) continue;
    if (previous[k].sa_handler == SIG_IGN) continue;
    struct sigaction action = {};
    action.sa_handler = NoteStopSignal;
    sigemptyset(&action.sa_mask);
    // Reads and writes under way finish: the loop looks at the note between
    // records.
    action.sa_flags = SA_RESTART;
    installed[k] = sigaction(kStopSignals[k], &action, nullptr) == 0;
  }
}

StopSignals::~StopSignals() {
  for (int k = 0; k < 3; ++k) {
    if (installed[k]) sigaction(kStopSignals[k], &previous[k], nullptr);
    installed[k] = false;
  }
}

int StopSignals::Requested() const { return stop_signal; }

void StopSignals::EndAsAsked() {
  const int signal = stop_signal;
  if (signal == 0) return;
  std::fflush(stdout);
  std::fflush(stderr);
  struct sigaction action = {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  // The default action must be back in place before raising, or raising would only set the note
  // again; the signal is also unblocked in case it is blocked, so that raise takes effect.
  sigaction(signal, &action, nullptr);
  sigset_t unblock;
  sigemptyset(&unblock);
  sigaddset(&unblock, signal);
  sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
  raise(signal);
}

std::string StopSignalName(int signal) {
  switch (signal) {
    case SIGINT:
      return "SIGINT";
    case SIGTERM:
      return "SIGTERM";
    case SIGHUP:
      return "SIGHUP";
  }
  // Any other number falls back to its value, so 10 gives "signal 10".
  return "signal " + std::to_string(signal);
}

void IgnoreClosedOutput() {
  struct sigaction action = {};
  action.sa_handler = SIG_IGN;
  sigemptyset(&action.sa_mask);
  sigaction(SIGPIPE, &action, nullptr);
}

}  // namespace driver
