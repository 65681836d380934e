#pragma once
// What the experiment engine needs of the main window: the capabilities it derived from the
// chain when it was first shown, the live readout, the status bar and the conditions of its
// three New-experiment enablers.

#include <QString>

#include <optional>

namespace qdx::lbengine {

// Derived once by the main window at its first showing; the engine only reads them.
struct Capabilities {
    bool HasBarrier0 = false;
    bool HasBarrier1 = false;
    bool HasDipper = false;
    bool HasAltHead = false;
    bool AltOk = false;
    bool HasTempCtlB = false;
    bool HasTempCtlA = false;
    bool UseChainSpm = false; // the chain's meter Spm0 gives the surface potential
    bool UseExtSpm = false;   // the sound-card meter does
    bool HasPh = false;
    bool HasAdda = false;
    bool BamOn = false;
    bool HasBamLift = false;
    bool SenderOn = false;
    bool HasManBox = false;
    // Maximum speeds of the drives, mm/min; the lift's in m/s.
    double Barrier0MaxSpeed = 0;
    double Barrier1MaxSpeed = 0;
    double Dipper0MaxSpeed = 0;
    double Dipper1MaxSpeed = 0;
    double BamLiftMaxSpeed = 0;
};

// The texts of the readout fields; a field without a value is left as it stands (its device
// is absent).
struct ReadoutTexts {
    std::optional<QString> LDB0; // surface pressure of balance 1, mN/m
    std::optional<QString> LDB1;
    std::optional<QString> LDBrr0; // barrier positions, mm
    std::optional<QString> LDBrr1;
    std::optional<QString> LDD0; // dipper positions, mm
    std::optional<QString> LDD1;
    std::optional<QString> LDT0; // temperature, °C
    std::optional<QString> LDPh0;
    std::optional<QString> LDSpm0; // surface potential, V
    std::optional<QString> LDAd0;  // AD input, V
};

// The three enablers of the New-experiment menu items and buttons.
enum class NewExpEnabler { Isotherm, Dipping, AltDipping };

// Panels of the status bar that the engine writes.
enum StatusPanel : int {
    kPanelExperiment = 1,
    kPanelTrough1 = 3,
    kPanelTrough2 = 5,
    kPanelDipper1 = 7,
    kPanelDipper2 = 9,
};

class MainWindowView {
public:
    virtual ~MainWindowView() = default;

    virtual const Capabilities& capabilities() const = 0;
    virtual void showReadout(const ReadoutTexts& texts) = 0;
    virtual void setStatusText(int panel, const QString& text) = 0;
    virtual void setNewExpCondition(NewExpEnabler enabler, const QString& name, bool state) = 0;
};

} // namespace qdx::lbengine
