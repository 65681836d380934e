#include "devserver/ui/TMainForm.h"

#include "devserver/core/ServerCore.h"
#include "platform/prompt/Prompt.h"

#include <QCloseEvent>
#include <QDir>
#include <QIcon>
#include <QLabel>
#include <QMenuBar>
#include <QPixmap>

namespace qdx::serverui {

TMainForm::TMainForm(server::ServerCore& core, QWidget* parent) : QMainWindow(parent), core_(core) {
    setWindowTitle(QStringLiteral("Device Server"));
    // Both pictures are optional: a missing or bad file leaves the window without.
    const QIcon icon(QDir::current().filePath(QStringLiteral("HadrixIcon.ico")));
    if (!icon.isNull())
        setWindowIcon(icon);
    auto* picture = new QLabel(this);
    picture->setAlignment(Qt::AlignCenter);
    const QPixmap logo(QDir::current().filePath(QStringLiteral("logo.jpg")));
    if (!logo.isNull())
        picture->setPixmap(logo);
    else
        picture->setMinimumSize(320, 160);
    setCentralWidget(picture);
    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    file->addAction(QStringLiteral("E&xit"), this, &QWidget::close);
    setFixedSize(sizeHint());
}

void TMainForm::closeEvent(QCloseEvent* event) {
    if (core_.hasActivePorts() &&
        Prompt::instance().message(this, QStringLiteral("Really Close ?"),
                                   QStringLiteral("Server has active connection(s)"),
                                   PromptIcon::Question, PromptButton::Ok | PromptButton::Cancel,
                                   PromptButton::Cancel) != PromptButton::Ok) {
        event->ignore();
        return;
    }
    core_.stop();
    event->accept();
}

} // namespace qdx::serverui
