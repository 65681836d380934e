#pragma once
// The prompt service of a windowed program: real Qt message boxes, file dialogs and input
// boxes. The program's Application installs one for its whole life.

#include "platform/prompt/Prompt.h"

namespace qdx {

class DialogPrompt : public InstalledPrompt {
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

// "LB ABS Format (LB*.abs)|LB*.ABS|All Files (*.*)|*.*" in the form Qt's dialogs take.
QString qtFileFilter(const QString& windowsFilter);

} // namespace qdx
