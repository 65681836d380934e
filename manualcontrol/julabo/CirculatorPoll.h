#pragma once
// The circulator polled once per data tick: alternately its bath temperature is read and the
// set point of the temperature control is sent. A tick while the line's guard time runs is
// skipped rather than waited for, so the window never stalls on it. Three failures in a row
// give up: the caller stops the temperature control and closes the circulator.

#include <cmath>

namespace qdx::julabo {

class TJulabo;

class CirculatorPoll {
public:
    static constexpr int kFailuresTolerated = 2;

    enum class Result {
        Waiting,  // the guard time runs: nothing done
        BathRead, // bath holds the bath temperature
        SetPointSent,
        Failed, // one more failure in a row
        GaveUp, // the third: the count starts again
    };

    // One poll of an open circulator. A set point that is no number is not sent (the turn
    // passes as if it had been).
    Result poll(TJulabo& circulator, double setPoint, double& bath);

private:
    Result exchange(TJulabo& circulator, double setPoint, double& bath);

    bool readTurn_ = false;
    int failures_ = 0;
};

} // namespace qdx::julabo
