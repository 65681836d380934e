#pragma once
// The device server's main window: its caption, its picture, and the close that stops the
// server (asking first while ports are in use).

#include <QMainWindow>

class QCloseEvent;

namespace qdx::server {
class ServerCore;
} // namespace qdx::server

namespace qdx::serverui {

class TMainForm : public QMainWindow {
    Q_OBJECT
public:
    explicit TMainForm(server::ServerCore& core, QWidget* parent = nullptr);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    server::ServerCore& core_;
};

} // namespace qdx::serverui
