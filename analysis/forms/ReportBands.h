#pragma once
// Which optional bands of the experiment report print, from what the loaded experiment holds.
// A pure function, so every kind of experiment gets its own bands whatever was printed before.

#include <optional>

namespace qdx::analysisforms {

// What the experiment holds, as far as the report's optional bands care.
struct ReportContent {
    int programId = 0;
    std::optional<int> methodId; // AltPar's Method_ID; none without an AltPar row
    bool tr0Par = false;
    bool tr1Par = false;
    bool tr0Res = false;
    bool tr1Res = false;
    bool dipPar = false;
    bool dipLay = false;
    bool altPar = false;
};

// The optional bands, named as the report's.
struct ReportBands {
    bool QRCBBrr0 = false;
    bool QRCBBrr1 = false;
    bool QRCBIsoGraph = false;
    bool QRCBSingleDip = false;
    bool QRCBAltRepeat = false;
    bool QRCBAltMan = false;
    bool QRCBAltAuto = false;
    bool QRCBDipGraph = false;
    bool QRSDDipRes = false;
    bool operator==(const ReportBands&) const = default;
};

// A program other than isotherm, dipping or alternate dipping (the trough monitor's -1) prints
// no dipping band, and an unknown alternate method no alternate band.
ReportBands chooseReportBands(const ReportContent& content);

} // namespace qdx::analysisforms
