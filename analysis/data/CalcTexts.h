#pragma once
// The texts the analysis program shows for stored codes of the set-up and the compression
// parameters, and the headers of the fitted results. A null code, or one outside its table, has
// no text.

#include <QString>
#include <QVariant>

namespace qdx::analysisdata {

enum class TextTable {
    ConcentrationUnit,  // Addition_conctype, Substance1_conctype, Substance2_conctype
    SubstrateShape,     // Substrate_shape
    SubstrateHeader1,   // label of Substrate_par1
    SubstrateHeader2,   // label of Substrate_par2
    CompressionType,    // CompType
    RateHeader,         // by CompType
    Parameter1Header,   // by CompType
    Parameter2Header,   // by CompType
    Parameter3Header,   // by CompType
    TargetType,         // TargetType
    TargetHeader,       // by TargetType
    ReturnTargetHeader, // by TargetType
};

QString calcText(TextTable table, const QVariant& code);

// Header_ID of the fitted results in LBCalc.
enum CalcHeaderId : int {
    kTr1CriticalArea = 1,
    kTr1Slope = 2,
    kTr2CriticalArea = 21,
    kTr2Slope = 22,
};

// The header of a fitted result; empty for another Header_ID.
QString calcHeaderText(const QVariant& headerId);

} // namespace qdx::analysisdata
