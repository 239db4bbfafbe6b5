// Stopping a run cleanly when the user or the system asks it to end.
//
// While a StopSignals object lives, an interrupt (SIGINT, Ctrl-C), a
// termination request (SIGTERM) or a hang-up (SIGHUP) no longer ends the
// process at once: the handler only notes which signal came, and the track
// loop asks Requested() before each record. A signal that was ignored when
// the object was made (a shell's background job) stays ignored. The
// destructor puts back what was there before.
//
// Once the loop has removed its unfinished track and said what is complete,
// EndAsAsked() ends the process the way the signal asked for, so that a
// shell sees the usual status (130 for SIGINT, 143 for SIGTERM, 129 for
// SIGHUP).
//
// The one note of which signal came is process-wide state, because a signal
// handler can reach nothing else; only one StopSignals object lives at a
// time.
//
// IgnoreClosedOutput() makes writing to a standard output whose reader has
// gone (kestrix ... | head) fail with an error instead of killing the
// process, so such a run goes on writing its tracks and ends as usual.
#ifndef KESTRIX_DRIVER_STOP_SIGNALS_H_
#define KESTRIX_DRIVER_STOP_SIGNALS_H_

#include <string>

namespace driver {

class StopSignals {
 public:
  StopSignals();
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  // The signal that asked the run to stop, or 0.
  int Requested() const;

  // Restores the signal's default action and raises it again. Returns only
  // when no signal was requested.
  void EndAsAsked();
};

// The signal's name as a user knows it: "SIGINT", "SIGTERM", "SIGHUP".
std::string StopSignalName(int signal);

void IgnoreClosedOutput();

}  // namespace driver

#endif  // KESTRIX_DRIVER_STOP_SIGNALS_H_
