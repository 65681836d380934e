// Every text of a widget that a form places by its own geometry fits there at the default
// font. Each program's forms are made as the program makes them, on a scripted server where it
// needs one, and shown once; then every label, check box, radio button and button of the
// process that no layout places is measured, so a form or text added later is measured too. The
// texts that the forms' code puts in after an operator's choice are measured after each choice.

#include "analysis/browser/QuorlanBrowseWindows.h"
#include "converter/data/Mirror.h"
#include "converter/data/TDM.h"
#include "converter/forms/TForm1.h"
#include "devlink/RegistryValues.h"
#include "devserver/bus/ServerSetup.h"
#include "devserver/core/BusPorts.h"
#include "devserver/core/ServerCore.h"
#include "devserver/ui/TMainForm.h"
#include "devserver/ui/WindowServerUi.h"
#include "diagnostics/forms/NorbaneForms.h"
#include "lbcontrol/data/TLBDataModule.h"
#include "lbcontrol/engine/TExpDevModule.h"
#include "lbcontrol/forms/LBControlWindows.h"
#include "manualcontrol/forms/TFormMainControl.h"
#include "manualcontrol/forms/TFormParEdit.h"
#include "manualcontrol/forms/TManDevModule.h"
#include "oscanalysis/browser/TFormBrw.h"
#include "oscanalysis/browser/WendrelWindows.h"
#include "platform/audio/SimulatedMixer.h"
#include "platform/audio/SimulatedSoundCard.h"
#include "platform/prompt/ScriptedPrompt.h"
#include "platform/registry/Registry.h"
#include "plim/tune/TForm1.h"
#include "plim/tune/TFormScope.h"
#include "plim/ui/VexelWindows.h"
#include "tests/analysis/ExperimentFixtures.h"
#include "tests/converter/OldTables.h"
#include "tests/diagnostics/DiagFixture.h"
#include "tests/diagnostics/WindowDriver.h"
#include "tests/forms/TextRoom.h"
#include "tests/lbdata/LBTestSupport.h"
#include "tests/manualcontrol/ManualWindow.h"
#include "tests/plim/FreshSettings.h"
#include "tests/plim/PlimTestSupport.h"
#include "tests/support/FakeDeviceServer.h"
#include "tests/support/FakeServerRequests.h"
#include "tests/support/LBRig.h"
#include "tests/support/TestEnvironment.h"
#include "troughmonitor/forms/TroughMonitorWindows.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFontInfo>
#include <QRadioButton>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

using namespace qdx;

namespace {

// 20000 drive steps a second at 1e6 steps a metre.
constexpr std::int32_t kDriveLimit = 20000;
constexpr double kStepsPerMetre = 1e6;

bool isDrive(int address) {
    return address >= 0xA0 && address <= 0xAF;
}

// A scripted server with the chain, its drives able to move, serving on its own thread.
std::unique_ptr<test::FakeDeviceServer> servedChain(const std::vector<int>& chain) {
    auto server = std::make_unique<test::FakeDeviceServer>(chain);
    for (std::size_t i = 0; i < chain.size(); ++i) {
        if (isDrive(chain[i]))
            test::setDrive(*server, int(i), kDriveLimit, kStepsPerMetre);
    }
    server->start();
    return server;
}

// A program's forms as the program makes them, its main window shown; they live as long as
// this object.
struct ProgramForms {
    virtual ~ProgramForms() = default;
    // The operator's choices after which the forms' code has put other texts in.
    virtual std::vector<std::function<void()>> choices() { return {}; }
};

// The shapes of the set-up dialog's substrate, each naming its dimensions.
void chooseEachSubstrateShape(lbforms::TFormExpSetup& setup,
                              std::vector<std::function<void()>>& steps) {
    auto* shapes = setup.findChild<QComboBox*>(QStringLiteral("CBSubstrateShape"));
    for (int shape = 0; shape < shapes->count(); ++shape)
        steps.push_back([&setup, shapes, shape] {
            shapes->setCurrentIndex(shape);
            setup.CBSubstrateShapeChange();
        });
}

// Each compression method and target of a barrier window, then Pause on a regulated barrier.
void chooseEachBarrierSetting(lbforms::TFormBarrierCtrls& window, lbengine::TroughRun& run,
                              std::vector<std::function<void()>>& steps) {
    auto* methods = window.findChild<QComboBox*>(QStringLiteral("CBCompType"));
    for (int method = 0; method < methods->count(); ++method)
        steps.push_back([&window, methods, method] {
            methods->setCurrentIndex(method);
            window.CBCompTypeChange();
        });
    for (auto* target :
         window.findChildren<QRadioButton*>(QRegularExpression(QStringLiteral("^RBTarget\\d$"))))
        steps.push_back([&window, target] {
            target->setChecked(true);
            window.TargetClick();
        });
    steps.push_back([&window, &run] {
        run.Regulated = true;
        window.BtPauseClick();
    });
}

struct Hadrix : ProgramForms {
    Hadrix() {
        ui.setWindow(&window);
        window.show();
    }
    ~Hadrix() { ui.shutdown(); }
    bus::ServerSetup setup;
    serverui::WindowServerUi ui;
    server::SystemBusPorts ports;
    server::ServerCore core{setup, ui, ports};
    serverui::TMainForm window{core, setup, ui, ports,
                               QStringList{QString::fromStdString(test::scratchDir().string())}};
};

// The whole instrument: both troughs, dippers, the alternate head, the BAM lift, stirrer and
// dispenser, so every control of the windows is there.
const std::vector<int> kFullChain = {0x90, 0xA0, 0x91, 0xA1, 0xA8, 0xA9, 0xAA, 0xE0, 0xAC, 0xA4};

struct Quorlan : ProgramForms {
    Quorlan() {
        test::installLBPrograms();
        // The remote control listens on a port the system chooses: cases run side by side.
        Registry(RegistryHive::CurrentUser)
            .writeDword(QString::fromLatin1(devlink::kOrvelKey),
                        QStringLiteral("RemoteControlPort"), 0);
        windows.emplace();
        windows->Form1->show();
        EXPECT_TRUE(windows->Form1->FormShow()) << "the instrument was not found";
    }
    std::vector<std::function<void()>> choices() override {
        std::vector<std::function<void()>> steps;
        lbengine::TExpDevModule& module = *windows->Form1->devModule();
        chooseEachBarrierSetting(*windows->FormBarrier0Ctrls, module.trough(0), steps);
        chooseEachBarrierSetting(*windows->FormBarrier1Ctrls, module.trough(1), steps);
        chooseEachSubstrateShape(*windows->FormExpSetup, steps);
        return steps;
    }
    std::unique_ptr<test::FakeDeviceServer> server = servedChain(kFullChain);
    std::optional<lbforms::LBControlWindows> windows;
};

struct Pavlune : ProgramForms {
    Pavlune() {
        test::installLBPrograms();
        windows.emplace();
        windows->Form1->show();
        EXPECT_TRUE(windows->Form1->FormShow()) << "the instrument was not found";
    }
    std::vector<std::function<void()>> choices() override {
        std::vector<std::function<void()>> steps;
        chooseEachSubstrateShape(*windows->FormExpSetup, steps);
        return steps;
    }
    std::unique_ptr<test::FakeDeviceServer> server =
        servedChain({0x90, 0x91, 0xA8, 0xAA, 0xC0, 0x98, 0xC1});
    std::optional<tmforms::TroughMonitorWindows> windows;
};

struct Corvale : ProgramForms {
    Corvale() {
        test::prepareManualControl();
        form.emplace();
        parEdit.emplace(*form);
        form->setParEditor(&*parEdit);
        form->show();
        EXPECT_TRUE(form->module() && form->module()->connection()) << "not attached";
    }
    std::unique_ptr<test::FakeDeviceServer> server =
        servedChain({0x90, 0xA0, 0xA1, 0xA8, 0x80, 0x81, 0xF0});
    std::optional<manual::TFormMainControl> form;
    std::optional<manual::TFormParEdit> parEdit;
};

struct Norbane : ProgramForms {
    Norbane() {
        diagtest::useComPort1();
        EXPECT_TRUE(diagtest::WindowDriver(forms).start(int(chain.size())))
            << "the chain was not listed";
    }
    std::vector<diagtest::ChainDevice> chain = diagtest::defaultChain();
    diagtest::PublishedChain fake{chain};
    diagforms::NorbaneForms forms;
};

// One recorded oscillating-barrier run, registered in the experiment index: both analysis
// programs list it.
void recordOneRun() {
    fixtures::OscillationRun run;
    run.times_s = {0.5, 1.5, 2.5};
    run.areas_mm2 = {20000.0, 19900.0, 20000.0};
    run.pressures = {20.0, 21.0, 20.0};
    fixtures::writeOscillationRun(run);
}

struct QuorlanBrowse : ProgramForms {
    QuorlanBrowse() {
        recordOneRun();
        windows.emplace();
        windows->FormBrw->show();
    }
    std::optional<analysisbrowser::QuorlanBrowseWindows> windows;
};

struct Wendrel : ProgramForms {
    Wendrel() {
        recordOneRun();
        QDir().mkpath(lbdata::testing::programRoot() + QStringLiteral("OscBrrData/"));
        windows.emplace();
        windows->FormBrw->show();
    }
    std::optional<oscbrowser::WendrelWindows> windows;
};

struct Vexel : ProgramForms {
    Vexel() {
        card.setSpeed(0);
        windows.sp.show();
    }
    test::ScratchFolder folder;
    std::unique_ptr<plim::TPersistentTable> settings = test::freshSettings();
    audio::SimulatedSoundCard card;
    plimui::VexelWindows windows{*settings, &card, std::make_unique<audio::SimulatedMixer>()};
};

struct Quenlit : ProgramForms {
    Quenlit() {
        card.setSpeed(0);
        form.setScope(&scope);
        form.show();
    }
    test::ScratchFolder folder;
    std::unique_ptr<plim::TPersistentTable> settings = test::freshSettings();
    audio::SimulatedSoundCard card;
    tune::TForm1 form{*settings, &card, std::make_unique<audio::SimulatedMixer>()};
    tune::TFormScope scope;
};

struct Fitchmor : ProgramForms {
    Fitchmor() { form.show(); }
    convdata::Mirror mirror{convdata::testing::makeAliasFolder()};
    convdata::TDM dm{mirror};
    convforms::TForm1 form{dm, lbdata::resolveLBFolders()};
};

struct Program {
    const char* name;
    std::function<std::unique_ptr<ProgramForms>()> make;
};

void PrintTo(const Program& program, std::ostream* out) {
    *out << program.name;
}

template <class Forms> Program program(const char* name) {
    return {name, [] {
                return std::unique_ptr<ProgramForms>(std::make_unique<Forms>());
            }};
}

const Program kPrograms[] = {
    program<Hadrix>("hadrix"),   program<Quorlan>("quorlan"),
    program<Pavlune>("pavlune"), program<Corvale>("corvale"),
    program<Norbane>("norbane"), program<QuorlanBrowse>("quorlanbrowse"),
    program<Wendrel>("wendrel"), program<Vexel>("vexel"),
    program<Quenlit>("quenlit"), program<Fitchmor>("fitchmor"),
};

// Every window the program made, as the operator opens it: its show handler sets its texts.
void showEveryWindow() {
    for (QWidget* window : QApplication::topLevelWidgets()) {
        const Qt::WindowType type = window->windowType();
        if (!window->isVisible() && (type == Qt::Window || type == Qt::Dialog || type == Qt::Tool))
            window->show();
    }
    QCoreApplication::processEvents();
}

QString fontName(const QFont& font) {
    const QFontInfo info(font);
    return QStringLiteral("%1 %2 pt").arg(info.family()).arg(info.pointSize());
}

class FixedGeometryTexts : public ::testing::TestWithParam<Program> {};

} // namespace

TEST_P(FixedGeometryTexts, FitAtTheDefaultFont) {
    ScriptedPrompt prompt;
    const std::unique_ptr<ProgramForms> forms = GetParam().make();
    showEveryWindow();
    std::set<std::string> clipped;
    const auto survey = [&clipped] {
        const test::TextSurvey found = test::surveyTexts();
        for (const test::ClippedText& text : found.clipped)
            clipped.insert(test::describe(text));
        return found.texts;
    };
    EXPECT_GT(survey(), 0) << "no form made";
    for (const std::function<void()>& choose : forms->choices()) {
        choose();
        survey();
    }
    std::string list;
    for (const std::string& text : clipped)
        list += "\n  " + text;
    EXPECT_TRUE(clipped.empty()) << "texts cut at " << fontName(QApplication::font()).toStdString()
                                 << ":" << list;
}

INSTANTIATE_TEST_SUITE_P(EveryProgram, FixedGeometryTexts, ::testing::ValuesIn(kPrograms),
                         [](const ::testing::TestParamInfo<Program>& info) {
                             return std::string(info.param.name);
                         });
