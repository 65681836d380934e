#include "diagnostics/forms/NorbaneForms.h"

namespace qdx::diagforms {

// The windows are the main window's children, shown over it; each is destroyed before it.
NorbaneForms::NorbaneForms()
    : main(*this), balCal(main, &main), miniMsg(&main), dispCal(main, &main), aboutBox(&main),
      phCal(main, &main), spCal(main, &main), altCal(&main), info(&main), newId(&main),
      calRunning(&main), calDlg(&main), ismDispCal(main, &main) {}

} // namespace qdx::diagforms
