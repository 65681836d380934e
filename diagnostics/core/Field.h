#pragma once
// One control of a calibration window as the calibration's logic sees it: the text it shows
// (a label) or the operator typed (an edit), and whether it takes input (a button). The window
// mirrors it both ways, so the logic runs and is tested without a window.

#include <QObject>
#include <QString>

namespace qdx::diag {

class Field : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    QString text() const { return text_; }
    // Emits changed() when the text differs.
    void setText(const QString& text);
    void clear() { setText({}); }

    bool isEnabled() const { return enabled_; }
    // Emits changed() when the state differs.
    void setEnabled(bool enabled);

signals:
    void changed();

private:
    QString text_;
    bool enabled_ = true;
};

} // namespace qdx::diag
