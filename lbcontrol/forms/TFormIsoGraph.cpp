/*
 * Builds one trough's live isotherm window on GraphWindow with the isotherm items, titled from
 * that trough's entry in kIsoGraphTroughs.
 */
#include "lbcontrol/forms/TFormIsoGraph.h"

namespace qdx::lbforms {

const IsoGraphTrough kIsoGraphTroughs[2] = {
    {"Trough1 Isotherm Data"},
    {"Trough2 Isotherm Data"},
};

TFormIsoGraph::TFormIsoGraph(lbdata::TDMExp& exp, int trough, QWidget* parent)
    : GraphWindow(exp, kIsoGraphItems, false, parent), trough_(trough) {
    setWindowTitle(QString::fromLatin1(kIsoGraphTroughs[trough].caption));
}

} // namespace qdx::lbforms
