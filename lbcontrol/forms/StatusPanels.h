#pragma once
// The label panels of a main window's status bar: numbered from 0, odd ones (the values) wide.

#include <QString>

#include <vector>

class QLabel;
class QStatusBar;
class QWidget;

namespace qdx::lbforms {

class StatusPanels {
public:
    // Adds `count` sunken panels "Panel0", "Panel1", ... owned by `owner`; panel 0 reads
    // "Status :".
    StatusPanels(QWidget* owner, QStatusBar* bar, int count);

    // A panel out of range is ignored.
    void setText(int panel, const QString& text);
    QString text(int panel) const;

private:
    std::vector<QLabel*> labels_;
};

} // namespace qdx::lbforms
