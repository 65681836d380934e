#pragma once
// Every message box and file dialog of the system goes through one injectable service, so a
// program shows them to the operator and a test answers them and reads what was shown.

#include <QFlags>
#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <optional>
#include <vector>

class QWidget;

namespace qdx {

enum class PromptIcon { None, Information, Warning, Error, Question };

enum class PromptButton {
    None = 0,
    Ok = 0x1,
    Cancel = 0x2,
    Yes = 0x4,
    No = 0x8,
    Abort = 0x10,
    Retry = 0x20,
    Ignore = 0x40,
    YesToAll = 0x80,
    NoToAll = 0x100,
};
Q_DECLARE_FLAGS(PromptButtons, PromptButton)
Q_DECLARE_OPERATORS_FOR_FLAGS(PromptButtons)

class Prompt {
public:
    virtual ~Prompt() = default;

    // A modal message; returns the button chosen (the escape button when closed).
    virtual PromptButton message(QWidget* parent, const QString& caption, const QString& text,
                                 PromptIcon icon, PromptButtons buttons,
                                 PromptButton defaultButton) = 0;
    // File and folder choosers; empty when cancelled. Filters use the "Text|*.ext|..." form.
    virtual QString openFileName(QWidget* parent, const QString& caption, const QString& dir,
                                 const QString& filter) = 0;
    virtual QStringList openFileNames(QWidget* parent, const QString& caption, const QString& dir,
                                      const QString& filter) = 0;
    virtual QString saveFileName(QWidget* parent, const QString& caption, const QString& dir,
                                 const QString& filter) = 0;
    virtual QString directory(QWidget* parent, const QString& caption, const QString& dir) = 0;
    // A line of text; empty when cancelled.
    virtual std::optional<QString> text(QWidget* parent, const QString& caption,
                                        const QString& label, const QString& initial) = 0;

    // The program's service: the dialog service unless a test installed another.
    static Prompt& instance();
    static void setInstance(Prompt* prompt); // not owned; nullptr restores the dialogs

    // Short forms of message() with one OK button.
    static void error(const QString& caption, const QString& text, QWidget* parent = nullptr);
    static void warning(const QString& caption, const QString& text, QWidget* parent = nullptr);
    static void information(const QString& caption, const QString& text, QWidget* parent = nullptr);
    // Yes/No; true for Yes.
    static bool confirm(const QString& caption, const QString& text, QWidget* parent = nullptr);
};

// Shows real Qt dialogs.
class DialogPrompt : public Prompt {
public:
    PromptButton message(QWidget* parent, const QString& caption, const QString& text,
                         PromptIcon icon, PromptButtons buttons,
                         PromptButton defaultButton) override;
    QString openFileName(QWidget* parent, const QString& caption, const QString& dir,
                         const QString& filter) override;
    QStringList openFileNames(QWidget* parent, const QString& caption, const QString& dir,
                              const QString& filter) override;
    QString saveFileName(QWidget* parent, const QString& caption, const QString& dir,
                         const QString& filter) override;
    QString directory(QWidget* parent, const QString& caption, const QString& dir) override;
    std::optional<QString> text(QWidget* parent, const QString& caption, const QString& label,
                                const QString& initial) override;
};

// Answers from a script and records everything it was asked; installs itself while it lives.
// Unscripted messages are answered with their default button (OK when none), unscripted
// choosers with "cancelled".
class ScriptedPrompt : public Prompt {
public:
    struct Shown {
        QString kind; // "message", "open", "openMany", "save", "directory", "text"
        QString caption;
        QString text;
        PromptIcon icon = PromptIcon::None;
        PromptButtons buttons;
    };

    ScriptedPrompt();
    ~ScriptedPrompt() override;

    void answer(PromptButton button) { buttons_.push_back(button); }
    void answerFile(const QString& path) { files_.push_back({path}); }
    void answerFiles(const QStringList& paths) { files_.push_back(paths); }
    void answerText(std::optional<QString> text) { texts_.push_back(std::move(text)); }
    // Runs while a message is shown (for instance to check what the window shows meanwhile).
    void onMessage(std::function<void(const Shown&)> hook) { hook_ = std::move(hook); }

    const std::vector<Shown>& shown() const { return shown_; }
    QStringList messages() const; // the texts of the messages, in order
    void clear() { shown_.clear(); }

    PromptButton message(QWidget* parent, const QString& caption, const QString& text,
                         PromptIcon icon, PromptButtons buttons,
                         PromptButton defaultButton) override;
    QString openFileName(QWidget* parent, const QString& caption, const QString& dir,
                         const QString& filter) override;
    QStringList openFileNames(QWidget* parent, const QString& caption, const QString& dir,
                              const QString& filter) override;
    QString saveFileName(QWidget* parent, const QString& caption, const QString& dir,
                         const QString& filter) override;
    QString directory(QWidget* parent, const QString& caption, const QString& dir) override;
    std::optional<QString> text(QWidget* parent, const QString& caption, const QString& label,
                                const QString& initial) override;

private:
    QStringList nextFiles();

    std::deque<PromptButton> buttons_;
    std::deque<QStringList> files_;
    std::deque<std::optional<QString>> texts_;
    std::vector<Shown> shown_;
    std::function<void(const Shown&)> hook_;
    Prompt* previous_;
};

// "LB ABS Format (LB*.abs)|LB*.ABS|All Files (*.*)|*.*" in the form Qt's dialogs take.
QString qtFileFilter(const QString& windowsFilter);

} // namespace qdx
