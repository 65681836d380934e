#pragma once
// The calibration of a balance that calibrates itself (model text with "Sart"): the program
// only starts it and waits, with the events running so that the device module keeps the
// balance's status fresh. The device reports status 1 while it works; the note "Please Wait !"
// stays at least 3 s. The Calibrate button stays disabled from the start command to the end,
// and the wait for the balance to begin is bounded. The device list is not reloaded.

#include <chrono>

namespace qdx::diag {

class CalibrationHost;
class TDiagDevModule;

class SelfCalibration {
public:
    static constexpr int kWorking = 1; // the balance's status while it calibrates

    explicit SelfCalibration(CalibrationHost& host) : host_(host) {}

    // How long the balance may take to report that it calibrates (10 s).
    void setStartBound(std::chrono::milliseconds bound) { startBound_ = bound; }
    // The shortest time the note is shown (3000 ms).
    void setShortestNote(std::chrono::milliseconds time) { shortestNote_ = time; }

    // The device at row must be the one selected in the window: its status is the module's.
    void run(TDiagDevModule& module, int row);

private:
    CalibrationHost& host_;
    std::chrono::milliseconds startBound_{10000};
    std::chrono::milliseconds shortestNote_{3000};
};

} // namespace qdx::diag
