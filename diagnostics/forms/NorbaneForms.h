#pragma once
// Every form of the diagnostics program, created in the program's order: the main window first,
// then the windows it opens. They live as long as the program.

#include "diagnostics/forms/NoteWindows.h"
#include "diagnostics/forms/PumpDialogs.h"
#include "diagnostics/forms/TCalDlg.h"
#include "diagnostics/forms/TDiagMain.h"
#include "diagnostics/forms/TDlgNewId.h"
#include "diagnostics/forms/TFormAltCal.h"
#include "diagnostics/forms/TwoPointDialogs.h"

namespace qdx::diagforms {

struct NorbaneForms {
    NorbaneForms();
    NorbaneForms(const NorbaneForms&) = delete;
    NorbaneForms& operator=(const NorbaneForms&) = delete;

    // Declared, and so created, in the program's order.
    TDiagMain main;
    TFormBalCal balCal;
    TMiniMsg miniMsg;
    TFormDispCal dispCal;
    TAboutBox aboutBox;
    TFormPhCal phCal;
    TFormSpCal spCal;
    TFormAltCal altCal;
    TInfo info;
    TDlgNewId newId;
    TFormCalRunning calRunning;
    TCalDlg calDlg;
    TFormIsmDispCal ismDispCal;
};

} // namespace qdx::diagforms
