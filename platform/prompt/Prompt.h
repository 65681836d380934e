#pragma once
// Every message box and file dialog of the system goes through one injectable service, so a
// program shows them to the operator and a test answers them and reads what was shown. This
// library is the service's interface and its scripted form, free of widgets; a windowed
// program's Application installs the dialogs (platform/app's DialogPrompt).

#include <QFlags>
#include <QString>
#include <QStringList>

#include <optional>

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

    // The installed service; std::logic_error when none is, for a question that nobody can
    // answer must not pass unnoticed.
    static Prompt& instance();
    static void setInstance(Prompt* prompt); // not owned; nullptr leaves none

    // Short forms of message() with one OK button.
    static void error(const QString& caption, const QString& text, QWidget* parent = nullptr);
    static void warning(const QString& caption, const QString& text, QWidget* parent = nullptr);
    static void information(const QString& caption, const QString& text, QWidget* parent = nullptr);
    // Yes/No; true for Yes.
    static bool confirm(const QString& caption, const QString& text, QWidget* parent = nullptr);
};

// A service that is the installed one while it lives: made, it takes the place; ended, it
// gives the place back to the one it took it from.
class InstalledPrompt : public Prompt {
public:
    InstalledPrompt(const InstalledPrompt&) = delete;
    InstalledPrompt& operator=(const InstalledPrompt&) = delete;

protected:
    InstalledPrompt();
    ~InstalledPrompt() override;

private:
    Prompt* previous_;
};

} // namespace qdx
