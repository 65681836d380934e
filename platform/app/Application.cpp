#include "platform/app/Application.h"

#include "platform/prompt/Prompt.h"

#include <QLocale>

#include <clocale>

namespace qdx {

void setNumericLocale() {
    std::setlocale(LC_NUMERIC, "C");
}

Application::Application(int& argc, char** argv, const QString& title) : QApplication(argc, argv) {
    setNumericLocale();
    setApplicationName(title);
    setApplicationDisplayName(title);
}

bool Application::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        showCurrentException();
    }
    return false;
}

void Application::showCurrentException() {
    QString text;
    try {
        throw;
    } catch (const std::exception& e) {
        text = QString::fromLocal8Bit(e.what());
    } catch (...) {
        text = QStringLiteral("Unknown exception");
    }
    Prompt::error(QApplication::applicationDisplayName(), text);
}

} // namespace qdx
