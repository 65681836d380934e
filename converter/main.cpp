// fitchmor, the database converter: carries experiments of the old Paradox tables into
// experiment files of their own and exports the common lookup tables.

#include "converter/data/ColumnUpgrade.h"
#include "converter/forms/ConverterProgram.h"
#include "platform/app/Application.h"

int main(int argc, char** argv) {
    qdx::Application app(argc, argv, QStringLiteral("Database converter"));
    try {
        qdx::convforms::ConverterProgram program(qdx::convdata::definitionFile());
        if (!program.shouldRun())
            return 0;
        program.form().show();
        return app.exec();
    } catch (...) {
        qdx::Application::showCurrentException();
        return 1;
    }
}
