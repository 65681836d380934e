#pragma once
// The sound card's mixer held at the meter's levels: four bars bound to the playback line and
// its wave-out connection and to the recording line and its line-in connection, set from the
// settings MixerMaster, MixerSignal and MixerInput, every move stored back into them; the line
// input selected as recording source, the wave output unmuted, and any change made elsewhere
// undone at once. The meter's mixer window and the tuning tool's main window share it; the
// tuning tool touches only the line input on the recording line.

#include "platform/audio/Mixer.h"
#include "plim/Persistenttable.h"

#include <QObject>

#include <array>
#include <memory>

class QWidget;

namespace qdx::plim {

// The texts of a mixer window.
enum class MixerText { MixerName, LabelOut, LabelIn, OutConnection, InConnection };

// What a mixer window shows; bars are moved here without running their change handler.
class MixerView {
public:
    virtual ~MixerView() = default;
    virtual void showBar(int tag, int position) = 0;
    virtual void enableBar(int tag, bool enabled) = 0;
    virtual void showText(MixerText which, const QString& text) = 0;
};

class MixerBinding : public QObject {
    Q_OBJECT
public:
    // The bars by their Tag.
    enum Tag { OutMain = 0, Out = 1, InMain = 2, In = 3 };
    static constexpr int kBars = 4;
    // Settings hold volumes on the 0..65535 scale, bars show percent.
    static constexpr double kEntryPerPercent = 655.35;

    enum class Mode {
        Meter,      // selects the microphone, then the line input, unmuting where no selector
        TuningTool, // selects only the line input, and never unmutes in place of selecting
    };

    struct Slot {
        int line = audio::Mixer::kNone;
        int connection = audio::Mixer::kNone;
        int volumeControl = audio::Mixer::kNone;
        bool enabled = false;
        int muteControl = audio::Mixer::kNone;
        int position = 0;
    };

    MixerBinding(TPersistentTable& settings, MixerView& view, Mode mode, QObject* parent = nullptr);
    ~MixerBinding() override;

    // Where message boxes appear.
    void setPromptParent(QWidget* parent) { promptParent_ = parent; }

    // Takes the mixer and, when the system has one, binds the bars to its first mixer.
    void FormCreate(std::unique_ptr<audio::Mixer> mixer);
    void selectMixer(int index);
    // A bar moved by the operator.
    void c_voumeBar_change(int tag, int position);
    // A control changed: its bar's volume is written again, or the line input reselected.
    void refresh(int controlId);
    // "Set as Default": the settings go to the registry.
    void BSetClick();

    const Slot& slot(int tag) const { return slots_[std::size_t(tag)]; }
    audio::Mixer* mixer() const { return mixer_.get(); }
    int lineIn() const { return lineIn_; }

protected:
    bool event(QEvent* event) override;

private:
    void bind(int tag, int line, bool main, int connection);
    void recordingConnectionChange();
    void playbackConnectionChange();
    void unmute(int line, int connection, const QString& failed, const QString& stillMuted);
    // Moves a bar; as on a real bar, the change handler runs only when the position changes.
    void moveBar(int tag, int position);
    TRegistryDefinition* entryOf(int tag) const;
    void message(const QString& text);

    TPersistentTable& settings_;
    MixerView& view_;
    const Mode mode_;
    QWidget* promptParent_ = nullptr;
    std::array<TRegistryDefinition*, kBars> entries_{};
    std::array<Slot, kBars> slots_{};
    std::array<int, kBars> shown_{};
    std::unique_ptr<audio::Mixer> mixer_;
    int recordingLine_ = audio::Mixer::kNone;
    int playbackLine_ = audio::Mixer::kNone;
    int microphone_ = audio::Mixer::kNone;
    int lineIn_ = audio::Mixer::kNone;
    int waveOut_ = audio::Mixer::kNone;
};

} // namespace qdx::plim
