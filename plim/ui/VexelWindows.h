#pragma once
// The meter's windows, made in the order the program makes them (main window, calibration,
// settings, chart, progress memo, height compensation, statistics, mixer) and wired to each
// other.

#include "plim/ui/TFormCal.h"
#include "plim/ui/TFormHc.h"
#include "plim/ui/TFormMixer.h"
#include "plim/ui/TFormResp.h"
#include "plim/ui/TFormSetup.h"
#include "plim/ui/TFormSp.h"
#include "plim/ui/TFormSpmMsg.h"
#include "plim/ui/TPerformanceDlg.h"

namespace qdx::plimui {

struct VexelWindows {
    // The sound card and the mixer of the process when none are given.
    explicit VexelWindows(plim::TPersistentTable& settings, audio::AudioBackend* backend = nullptr,
                          std::unique_ptr<audio::Mixer> mixer = {});
    // The worker thread stops posting to the chart window before it goes.
    ~VexelWindows();
    VexelWindows(const VexelWindows&) = delete;
    VexelWindows& operator=(const VexelWindows&) = delete;

    TFormSp sp;
    TFormCal cal;
    TFormSetup setup;
    TFormResp resp;
    TFormSpmMsg msg;
    TFormHc hc;
    TPerformanceDlg performance;
    TFormMixer mixer;
};

} // namespace qdx::plimui
