/*
 * Derives the optional report bands from the experiment contents. The trough bands follow their
 * parameter rows, and the isotherm graph prints when either trough has results. The program id
 * then adds the dipping bands, and only alternate dipping consults the AltPar method.
 */
#include "analysis/forms/ReportBands.h"

namespace qdx::analysisforms {

namespace {

enum Program { kIsotherm = 0, kDipping = 1, kAlternateDipping = 2 };

void chooseAlternateBands(const ReportContent& content, ReportBands& bands) {
    // Without an AltPar row or a method id, no alternate band is set; method 1 and 2 both choose
    // the repeat band.
    if (!content.altPar || !content.methodId)
        return;
    switch (*content.methodId) {
    case 0:
        bands.QRCBAltMan = true;
        break;
    case 1:
    case 2:
        bands.QRCBAltRepeat = true;
        break;
    case 3:
        bands.QRCBAltAuto = true;
        break;
    default:
        break;
    }
}

} // namespace

ReportBands chooseReportBands(const ReportContent& content) {
    ReportBands bands;
    bands.QRCBBrr0 = content.tr0Par;
    bands.QRCBBrr1 = content.tr1Par;
    bands.QRCBIsoGraph = content.tr0Res || content.tr1Res;
    switch (content.programId) {
    case kDipping:
        bands.QRCBSingleDip = content.dipPar;
        bands.QRSDDipRes = content.dipLay;
        // Single dipping always prints its graph band, while alternate dipping prints it only with
        // layer data.
        bands.QRCBDipGraph = true;
        break;
    case kAlternateDipping:
        bands.QRSDDipRes = content.dipLay;
        bands.QRCBDipGraph = content.dipLay;
        chooseAlternateBands(content, bands);
        break;
    case kIsotherm:
    default:
        break;
    }
    return bands;
}

} // namespace qdx::analysisforms
