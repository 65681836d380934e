#pragma once
// The control channel's commands: one line in, one line out ("ok ..." or "error ...").
//
//   ping                                 ok
//   devices                              the chain's addresses in chain order
//   state <addr>|pump|circulator|trough <n>   one line of key=value pairs
//   key <channel 0-6> neg|pos|stop|fast|release     press a key of the manual box
//   keys <K0K1K2K3>                      all four key bytes in hexadecimal ("00000000" = none)
//   spread <trough> <molecules>          molecules on the trough's surface
//   input <addr> <value>                 a sensor's quantity (balance: added mg; pH; Spm and
//                                        A/D: volts; temperature controller: degrees C)
//   circulator remote|local
//   fault <kind> [bus|pump|circulator|<addr>] [count]   kinds: silence, wrong-address,
//                                        flood, at-in-text, cut-short; count 0 = until cleared
//   fault clear / faults
//   advance <seconds> / time             move or read the simulated clock
//   quit

#include <string>

namespace qdx::sim {

class Instrument;
class SimClock;

class ControlCommands {
public:
    ControlCommands(Instrument& instrument, SimClock& clock)
        : instrument_(instrument), clock_(clock) {}

    // Runs one command line; the caller holds the instrument's lock.
    std::string execute(const std::string& line);
    bool quitRequested() const { return quit_; }

private:
    Instrument& instrument_;
    SimClock& clock_;
    bool quit_ = false;
};

} // namespace qdx::sim
