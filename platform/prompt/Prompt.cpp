#include "platform/prompt/Prompt.h"

#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>

namespace qdx {

namespace {
Prompt* installed = nullptr;

QMessageBox::Icon qtIcon(PromptIcon icon) {
    switch (icon) {
    case PromptIcon::Information:
        return QMessageBox::Information;
    case PromptIcon::Warning:
        return QMessageBox::Warning;
    case PromptIcon::Error:
        return QMessageBox::Critical;
    case PromptIcon::Question:
        return QMessageBox::Question;
    case PromptIcon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

struct ButtonPair {
    PromptButton ours;
    QMessageBox::StandardButton qt;
};

constexpr ButtonPair kButtons[] = {
    {PromptButton::Ok, QMessageBox::Ok},           {PromptButton::Cancel, QMessageBox::Cancel},
    {PromptButton::Yes, QMessageBox::Yes},         {PromptButton::No, QMessageBox::No},
    {PromptButton::Abort, QMessageBox::Abort},     {PromptButton::Retry, QMessageBox::Retry},
    {PromptButton::Ignore, QMessageBox::Ignore},   {PromptButton::YesToAll, QMessageBox::YesToAll},
    {PromptButton::NoToAll, QMessageBox::NoToAll},
};

// The button that closing the box stands for.
PromptButton escapeButton(PromptButtons buttons) {
    for (PromptButton b : {PromptButton::Cancel, PromptButton::No, PromptButton::Abort,
                           PromptButton::Ignore, PromptButton::Ok})
        if (buttons.testFlag(b))
            return b;
    return PromptButton::Ok;
}
} // namespace

Prompt& Prompt::instance() {
    static DialogPrompt dialogs;
    return installed ? *installed : dialogs;
}

void Prompt::setInstance(Prompt* prompt) {
    installed = prompt;
}

void Prompt::error(const QString& caption, const QString& text, QWidget* parent) {
    instance().message(parent, caption, text, PromptIcon::Error, PromptButton::Ok,
                       PromptButton::Ok);
}

void Prompt::warning(const QString& caption, const QString& text, QWidget* parent) {
    instance().message(parent, caption, text, PromptIcon::Warning, PromptButton::Ok,
                       PromptButton::Ok);
}

void Prompt::information(const QString& caption, const QString& text, QWidget* parent) {
    instance().message(parent, caption, text, PromptIcon::Information, PromptButton::Ok,
                       PromptButton::Ok);
}

bool Prompt::confirm(const QString& caption, const QString& text, QWidget* parent) {
    return instance().message(parent, caption, text, PromptIcon::Question,
                              PromptButton::Yes | PromptButton::No,
                              PromptButton::Yes) == PromptButton::Yes;
}

QString qtFileFilter(const QString& windowsFilter) {
    const QStringList parts = windowsFilter.split('|');
    QStringList filters;
    for (int i = 0; i + 1 < parts.size(); i += 2)
        filters << parts[i] + " (" + QString(parts[i + 1]).replace(';', ' ') + ')';
    return filters.join(";;");
}

PromptButton DialogPrompt::message(QWidget* parent, const QString& caption, const QString& text,
                                   PromptIcon icon, PromptButtons buttons,
                                   PromptButton defaultButton) {
    QMessageBox box(qtIcon(icon), caption, text, QMessageBox::NoButton, parent);
    for (const auto& pair : kButtons)
        if (buttons.testFlag(pair.ours))
            box.addButton(pair.qt);
    for (const auto& pair : kButtons) {
        if (pair.ours == defaultButton)
            box.setDefaultButton(pair.qt);
        if (pair.ours == escapeButton(buttons))
            box.setEscapeButton(pair.qt);
    }
    const int result = box.exec();
    for (const auto& pair : kButtons)
        if (pair.qt == result)
            return pair.ours;
    return escapeButton(buttons);
}

QString DialogPrompt::openFileName(QWidget* parent, const QString& caption, const QString& dir,
                                   const QString& filter) {
    return QFileDialog::getOpenFileName(parent, caption, dir, qtFileFilter(filter));
}

QStringList DialogPrompt::openFileNames(QWidget* parent, const QString& caption, const QString& dir,
                                        const QString& filter) {
    return QFileDialog::getOpenFileNames(parent, caption, dir, qtFileFilter(filter));
}

QString DialogPrompt::saveFileName(QWidget* parent, const QString& caption, const QString& dir,
                                   const QString& filter) {
    return QFileDialog::getSaveFileName(parent, caption, dir, qtFileFilter(filter));
}

QString DialogPrompt::directory(QWidget* parent, const QString& caption, const QString& dir) {
    return QFileDialog::getExistingDirectory(parent, caption, dir);
}

std::optional<QString> DialogPrompt::text(QWidget* parent, const QString& caption,
                                          const QString& label, const QString& initial) {
    bool ok = false;
    const QString value =
        QInputDialog::getText(parent, caption, label, QLineEdit::Normal, initial, &ok);
    return ok ? std::optional<QString>(value) : std::nullopt;
}

ScriptedPrompt::ScriptedPrompt() : previous_(installed) {
    setInstance(this);
}

ScriptedPrompt::~ScriptedPrompt() {
    if (installed == this)
        setInstance(previous_);
}

QStringList ScriptedPrompt::messages() const {
    QStringList texts;
    for (const Shown& s : shown_)
        if (s.kind == "message")
            texts << s.text;
    return texts;
}

PromptButton ScriptedPrompt::message(QWidget*, const QString& caption, const QString& text,
                                     PromptIcon icon, PromptButtons buttons,
                                     PromptButton defaultButton) {
    shown_.push_back({"message", caption, text, icon, buttons});
    if (hook_)
        hook_(shown_.back());
    if (!buttons_.empty()) {
        const PromptButton b = buttons_.front();
        buttons_.pop_front();
        return b;
    }
    return defaultButton == PromptButton::None ? PromptButton::Ok : defaultButton;
}

QStringList ScriptedPrompt::nextFiles() {
    if (files_.empty())
        return {};
    QStringList paths = files_.front();
    files_.pop_front();
    return paths;
}

QString ScriptedPrompt::openFileName(QWidget*, const QString& caption, const QString&,
                                     const QString& filter) {
    shown_.push_back({"open", caption, filter, PromptIcon::None, {}});
    const QStringList paths = nextFiles();
    return paths.value(0);
}

QStringList ScriptedPrompt::openFileNames(QWidget*, const QString& caption, const QString&,
                                          const QString& filter) {
    shown_.push_back({"openMany", caption, filter, PromptIcon::None, {}});
    return nextFiles();
}

QString ScriptedPrompt::saveFileName(QWidget*, const QString& caption, const QString&,
                                     const QString& filter) {
    shown_.push_back({"save", caption, filter, PromptIcon::None, {}});
    return nextFiles().value(0);
}

QString ScriptedPrompt::directory(QWidget*, const QString& caption, const QString&) {
    shown_.push_back({"directory", caption, QString(), PromptIcon::None, {}});
    return nextFiles().value(0);
}

std::optional<QString> ScriptedPrompt::text(QWidget*, const QString& caption, const QString& label,
                                            const QString&) {
    shown_.push_back({"text", caption, label, PromptIcon::None, {}});
    if (texts_.empty())
        return std::nullopt;
    auto value = texts_.front();
    texts_.pop_front();
    return value;
}

} // namespace qdx
