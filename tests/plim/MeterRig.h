#pragma once
// The meter's controller on a simulated sound card, with a view that records what the window
// would show, and a scripted prompt that answers and records the message boxes.

#include "platform/audio/SimulatedSoundCard.h"
#include "platform/prompt/ScriptedPrompt.h"
#include "plim/MeasurementController.h"
#include "tests/audio/AudioWait.h"
#include "tests/plim/FreshSettings.h"
#include "tests/plim/PlimTestSupport.h"

#include <functional>
#include <map>
#include <vector>

namespace qdx::test {

class RecordingView : public plim::MeasurementView {
public:
    void showPanel(Panel panel, const QString& text) override {
        if (onPanel)
            onPanel(panel, text);
        panels[panel] = text;
        if (panel == StatePanel && (states.empty() || states.back() != text))
            states.push_back(text);
        if (panel == StatusPanel)
            statuses.push_back(text);
    }
    void showReading(const QString& text) override { reading = text; }
    void showFrequency(const QString& text) override { frequencies.push_back(text); }
    void showLevels(int p, int s) override {
        plate = p;
        signal = s;
    }
    void showResponse(const std::vector<std::pair<double, double>>& points) override {
        responsePoints = int(points.size());
    }
    void showCalibration() override { ++calibrationsShown; }
    void closeProgram() override { ++closes; }
    void processEvents() override {
        if (onProcessEvents)
            onProcessEvents();
        MeasurementView::processEvents();
    }

    std::map<Panel, QString> panels;
    std::vector<QString> states;   // the state panel's texts, each change once
    std::vector<QString> statuses; // every text of the status panel
    std::vector<QString> frequencies;
    QString reading;
    int plate = 0;
    int signal = 0;
    int responsePoints = 0;
    int calibrationsShown = 0;
    int closes = 0;
    std::function<void()> onProcessEvents;
    std::function<void(Panel, const QString&)> onPanel;
};

inline audio::PlateSettings plateAt(double potential) {
    audio::PlateSettings plate;
    plate.potential = potential;
    return plate;
}

// The rig's sound device is not the first: a stream left on the default shows.
inline constexpr int kRigSoundDevice = 2;

inline std::unique_ptr<plim::TPersistentTable> rigSettings() {
    auto settings = freshSettings();
    plim::persistentEntry(*settings, "SoundDevice").setValue(kRigSoundDevice);
    return settings;
}

struct MeterRig {
    explicit MeterRig(const audio::PlateSettings& plate = plateAt(0),
                      std::unique_ptr<plim::TPersistentTable> table = rigSettings())
        : settings(std::move(table)), card(plate), controller(*settings, view, &card) {
        card.setSpeed(0);
    }

    // Runs the window's loop until the meter is operational.
    bool untilOperational(int timeoutMs = 60000) {
        return runUntil([&] { return controller.Status() == 1; }, timeoutMs);
    }
    // Runs until the reading has been within the bound of the potential for a while.
    bool untilReading(double potential, double bound, int timeoutMs = 60000) {
        int close = 0;
        return runUntil(
            [&] {
                close = std::abs(controller.SpmValue() - potential) < bound ? close + 1 : 0;
                return close > 20;
            },
            timeoutMs);
    }

    ScratchFolder folder;
    ScriptedPrompt prompt;
    std::unique_ptr<plim::TPersistentTable> settings;
    audio::SimulatedSoundCard card;
    RecordingView view;
    plim::MeasurementController controller;
};

} // namespace qdx::test
