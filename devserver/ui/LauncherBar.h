#pragma once
// One of the launcher's two bars (measurement programs, extra programs): a row of sections
// 34 pixels wide, each showing its program's icon; a click on a section starts its program,
// and the hint over a section is the program's title.

#include <QIcon>
#include <QString>
#include <QWidget>

#include <vector>

namespace qdx::serverui {

class LauncherBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSectionWidth = 34;

    struct Section {
        QString file; // the section's text
        QString title;
        QIcon icon;
    };

    explicit LauncherBar(QWidget* parent = nullptr);

    void addSection(const Section& section);
    int sectionCount() const { return int(sections_.size()); }
    const Section& section(int index) const { return sections_.at(std::size_t(index)); }
    // The section under x, or -1.
    int sectionAt(int x) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

signals:
    void sectionClicked(int index);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::vector<Section> sections_;
};

} // namespace qdx::serverui
