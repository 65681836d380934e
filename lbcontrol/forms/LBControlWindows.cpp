#include "lbcontrol/forms/LBControlWindows.h"

namespace qdx::lbforms {

LBControlWindows::LBControlWindows()
    : Form1(std::make_unique<TForm1>()), LBDataModule(std::make_unique<lbdata::TLBDataModule>()),
      LBDBEditDialog(std::make_unique<TLBDBEditDialog>(*LBDataModule)),
      DMExp(std::make_unique<lbdata::TDMExp>(*LBDataModule)),
      FormDipper0Ctrls(std::make_unique<TFormDipper0Ctrls>(*DMExp)),
      AboutBox(std::make_unique<TAboutBox>()),
      FormIsoGraph(std::make_unique<TFormIsoGraph>(*DMExp, 0)),
      FormIso2Graph(std::make_unique<TFormIsoGraph>(*DMExp, 1)),
      FormDipGraph(std::make_unique<TFormDipGraph>(*DMExp)),
      FormGraphScale(std::make_unique<TFormGraphScale>()),
      FormEditSeq(std::make_unique<TFormEditSeq>()) {
    for (GraphWindow* graph : {static_cast<GraphWindow*>(FormIsoGraph.get()),
                               static_cast<GraphWindow*>(FormIso2Graph.get()),
                               static_cast<GraphWindow*>(FormDipGraph.get())})
        graph->setScaleDialog(FormGraphScale.get());
    Form1->setWindows(this);
}

// The main window goes first: its device module ends before the windows it talks to.
LBControlWindows::~LBControlWindows() {
    Form1.reset();
}

} // namespace qdx::lbforms
