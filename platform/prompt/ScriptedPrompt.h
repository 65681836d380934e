#pragma once
// Answers the prompts from a script and records everything it was asked; the installed
// service while it lives. Unscripted messages are answered with their default button (OK when
// none), unscripted choosers with "cancelled".

#include "platform/prompt/Prompt.h"

#include <deque>
#include <functional>
#include <vector>

namespace qdx {

class ScriptedPrompt : public InstalledPrompt {
public:
    struct Shown {
        QString kind; // "message", "open", "openMany", "save", "directory", "text"
        QString caption;
        QString text; // a message's text, a chooser's filter, a text prompt's label
        PromptIcon icon = PromptIcon::None;
        PromptButtons buttons;
        QString dir;     // the folder a chooser starts in
        QString filter;  // a chooser's filter
        QString initial; // the text a text prompt starts with
    };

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
};

} // namespace qdx
