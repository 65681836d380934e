#pragma once
// The tuning tool's main window "Signal Level Control": the meter's mixer levels (stored in the
// same settings), a test tone on both outputs, and both inputs handed to the oscilloscope.

#include "platform/audio/AudioStream.h"
#include "plim/tune/TOScopeThread.h"
#include "plim/ui/MixerPanel.h"

#include <QMainWindow>

#include <memory>
#include <vector>

namespace qdx::tune {

namespace Ui {
class TForm1;
}

class TFormScope;

class TForm1 : public QMainWindow {
    Q_OBJECT
public:
    // The sound card and the mixer of the process when none are given.
    TForm1(plim::TPersistentTable& settings, audio::AudioBackend* backend = nullptr,
           std::unique_ptr<audio::Mixer> mixer = {}, QWidget* parent = nullptr);
    ~TForm1() override;

    // The oscilloscope window, made after this one.
    void setScope(TFormScope* scope) { scope_ = scope; }

    plimui::MixerPanel& mixerPanel() { return *mixer_; }
    audio::AudioOut& audioOut() { return AudioOut1; }
    audio::AudioIn& audioIn() { return AudioIn1; }
    TOScopeThread* scopeThread() const { return scopeThread_.get(); }
    bool toneOn() const { return toneOn_; }
    // A block is being drawn on the oscilloscope.
    bool drawing() const { return drawing_; }

    void Button1Click();
    bool AudioOut1FillBuffer(std::int16_t* samples, int bytes);
    bool AudioIn1BufferFilled(const std::int16_t* samples, int bytes);

signals:
    // The window has closed: the program ends.
    void closed();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void FormShow();
    void drawBlock(const std::int16_t* left, const std::int16_t* right);

    std::unique_ptr<Ui::TForm1> ui_;
    plimui::MixerPanel* mixer_;
    plim::TPersistentTable& settings_;
    audio::AudioOut AudioOut1;
    audio::AudioIn AudioIn1;
    const std::vector<std::int16_t> silent_;
    const std::vector<std::int16_t> tone_;
    const std::vector<std::int16_t>* block_;
    bool toneOn_ = false;
    TFormScope* scope_ = nullptr;
    std::unique_ptr<TOScopeThread> scopeThread_;
    bool shown_ = false;
    bool drawing_ = false;
    bool closeAfterDrawing_ = false;
};

} // namespace qdx::tune
