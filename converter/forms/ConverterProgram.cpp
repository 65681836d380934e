#include "converter/forms/ConverterProgram.h"

#include "analysis/common/THourGlass.h"
#include "converter/data/AliasFolder.h"
#include "converter/data/ColumnUpgrade.h"

namespace qdx::convforms {

ConverterProgram::ConverterProgram(const QString& definitionFile)
    : folders_(lbdata::resolveLBFolders()),
      mirror_(std::make_unique<convdata::Mirror>(convdata::lbAliasFolder())) {
    shouldRun_ = convdata::runColumnUpgrade(*mirror_, definitionFile);
    // Reading the old tables takes a while with many experiments.
    const analysiscommon::THourGlass hourGlass;
    dm_ = std::make_unique<convdata::TDM>(*mirror_);
    form_ = std::make_unique<TForm1>(*dm_, folders_);
}

// The window and the data module go before the mirror they read.
ConverterProgram::~ConverterProgram() {
    form_.reset();
    dm_.reset();
}

} // namespace qdx::convforms
