#pragma once
// What the main bars of the LB control program and the trough monitor do alike: where the bar
// sits, its sample settings, opening the device link at the first showing, the fill-in of a
// new experiment's LBExp row, zeroing the surface potential, and the close.

#include "lbcontrol/forms/Capabilities.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QAction;
class QCloseEvent;
class QWidget;

namespace qdx::db {
class DataSource;
}

namespace qdx::dbwidgets {
class DbEdit;
class DbSpinButton;
} // namespace qdx::dbwidgets

namespace qdx::devlink {
class Device;
class TDevModule;
} // namespace qdx::devlink

namespace qdx::lbdata {
class TDMExp;
}

namespace qdx::lbengine {
class SpmMeter;
}

namespace qdx::lblinks {
class TBamServer;
class TFormSender;
} // namespace qdx::lblinks

namespace qdx::lbforms {

inline constexpr int kMainBarMinWidth_px = 1024;

// A Designer form made and set up on its window, so that the members after it can use its
// widgets.
template <class Form, class Window> std::unique_ptr<Form> setUpForm(Window* window) {
    auto form = std::make_unique<Form>();
    form->setupUi(window);
    return form;
}

// Top left, as wide as the screen and never narrower than 1024 pixels.
void placeAtTopOfScreen(QWidget& window);

// One LBDev setting shown read-only beside the spin button that alone changes it.
struct SpinSetting {
    dbwidgets::DbEdit* edit;
    dbwidgets::DbSpinButton* spin;
};
// The sample interval (1 s a step) and the graph buffer (100 points a step) on LBDev.
void bindSampleSettings(db::DataSource* dev, SpinSetting interval, SpinSetting graphBuffer);

// A present drive's facts from its own record, for the capability rules.
std::optional<DriveFacts> driveFacts(const devlink::Device* device);

// Opens the link as the primary client. False after the link's error text is shown with the
// caption "ERROR"; the caller then deletes the module and ends the program.
bool openDeviceLink(devlink::TDevModule& module, QWidget* parent);

// A start that failed: the window hidden and the program asked to end with `exitCode`;
// nothing is saved.
void endFailedStart(QWidget& window, int exitCode);

// With BAM control on, the BAM image service connects; when it cannot, "BamServer not
// available" ("Warning") and BAM control goes off with its menu item. Whether it stays on.
bool connectBamService(bool bamOn, lblinks::TBamServer& server, QAction* bamMenu, QWidget* parent);

// The DataSocket publisher made and shown; null after `failureText` ("Warning") when its parts
// are not available (the two programs word it apart).
std::unique_ptr<lblinks::TFormSender> startDataSender(const QString& failureText, QWidget* parent);

// Whether a fill-in empties LBExp.Comments too: the LB control program keeps them after a
// Start in this run, the trough monitor always empties them.
enum class FillInComments { KeptAfterStart, AlwaysCleared };

// "Fill Exp Setup Table" on LBExp: a new row when empty, else the row edited; Name emptied
// (and Comments, by `comments`); ExpDate and Exp_ID from the wall clock, the Exp_ID read
// straight into 64 bits; the probes and wetted lengths from LBDev; Program_ID as given.
void fillNewExperimentRow(lbdata::TDMExp& dm, int programId, FillInComments comments,
                          bool startedOnce);

// "Zero Spm": asked first ("About to Zero Spm reading !"); on Yes the chain's meter (when in
// use, else null) gets ZERO and, independently, the external meter (when in use) is zeroed.
void zeroSurfacePotential(QWidget* parent, devlink::Device* chainSpm, lbengine::SpmMeter* extSpm);

// The close query's refusal while an experiment runs: "Stop the Experiment first !"
// ("Cannot Close !"). Always false.
bool refuseCloseWhileRunning(QWidget* parent);

// The first steps of a close: the parameters saved (a failure is shown, and the close goes
// on), then LBDev and its database closed.
void saveParametersAndCloseDeviceSettings(lbdata::TDMExp& dm);

// A main window's close event. Once closed, or after a failed start, it just closes; otherwise
// the close query may refuse, else the close runs and the program ends, whatever other
// windows are open.
void closeMainBar(QCloseEvent* event, bool closedOrFailed, const std::function<bool()>& closeQuery,
                  const std::function<void()>& close);

} // namespace qdx::lbforms
