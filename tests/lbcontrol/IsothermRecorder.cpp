// The LB control program's windows recording an isotherm on the instrument of its test, a
// process the test can kill: it prints the experiment file, then each row as soon as it is
// posted ("row <Record_no>").

#include "lbcontrol/forms/LBControlWindows.h"
#include "platform/app/Application.h"
#include "platform/prompt/ScriptedPrompt.h"
#include "tests/lbcontrol/IsothermRequests.h"

#include <QTimer>

#include <cstdio>

int main(int argc, char** argv) {
    qdx::Application app(argc, argv, QStringLiteral("isotherm recorder"));
    // A box would wait for ever: the default button answers, the text goes to stderr.
    qdx::ScriptedPrompt prompt;
    prompt.onMessage([](const qdx::ScriptedPrompt::Shown& shown) {
        std::fprintf(stderr, "box: %s\n", qPrintable(shown.text));
    });
    qdx::lbforms::LBControlWindows windows;
    if (!windows.Form1->FormShow())
        return 2;
    if (!qdx::lbforms::testing::startIsotherm(windows))
        return 3;
    std::printf("file %s\n", qPrintable(windows.DMExp->experimentFileName()));
    std::fflush(stdout);

    QTimer poll;
    int reported = 0;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        const int posted = windows.Form1->devModule()->Tr0.RowCount - 1;
        for (; reported < posted; ++reported)
            std::printf("row %d\n", reported + 1);
        std::fflush(stdout);
    });
    poll.start(10);
    return app.exec();
}
