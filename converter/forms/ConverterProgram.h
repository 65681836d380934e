#pragma once
// What fitchmor does before its window runs, in order: the folders and INI file of the LB
// programs, the folder of the alias "LB", the mirror of the old tables, the column upgrade of
// "LBDB.XML" with its question, the data module and the window. Anything that fails on the way
// is thrown: the data module cannot be created and the program ends.

#include "converter/data/Mirror.h"
#include "converter/data/TDM.h"
#include "converter/forms/TForm1.h"
#include "lbcontrol/data/TLBDataModule.h"

#include <memory>

namespace qdx::convforms {

class ConverterProgram {
public:
    explicit ConverterProgram(const QString& definitionFile);
    ~ConverterProgram();
    ConverterProgram(const ConverterProgram&) = delete;
    ConverterProgram& operator=(const ConverterProgram&) = delete;

    // False when the operator chose Cancel at "Database update": the window is made, but
    // the program ends without showing it.
    bool shouldRun() const { return shouldRun_; }
    TForm1& form() { return *form_; }
    convdata::TDM& dm() { return *dm_; }
    convdata::Mirror& mirror() { return *mirror_; }

private:
    lbdata::LBFolders folders_;
    std::unique_ptr<convdata::Mirror> mirror_;
    bool shouldRun_ = true;
    std::unique_ptr<convdata::TDM> dm_;
    std::unique_ptr<TForm1> form_;
};

} // namespace qdx::convforms
