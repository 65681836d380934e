#pragma once
// The windows of the diagnostics program that only show texts: the small wait message
// (TMiniMsg, on top), the note of a self-calibrating balance (TFormCalRunning), the about box
// (TAboutBox) and the device's detailed info (TInfo).

#include <QDialog>

#include <memory>
#include <string>
#include <vector>

namespace qdx::diagforms {

namespace Ui {
class TAboutBox;
class TFormCalRunning;
class TInfo;
class TMiniMsg;
} // namespace Ui

class TMiniMsg : public QDialog {
    Q_OBJECT
public:
    explicit TMiniMsg(QWidget* parent = nullptr);
    ~TMiniMsg() override;

    // Shown (or hidden) with the pending events processed, so that it is painted before the
    // work it announces blocks the window.
    void showMessage(const QString& text);
    void hideMessage();
    QString message() const;

private:
    std::unique_ptr<Ui::TMiniMsg> ui_;
};

class TFormCalRunning : public QDialog {
    Q_OBJECT
public:
    explicit TFormCalRunning(QWidget* parent = nullptr);
    ~TFormCalRunning() override;

private:
    std::unique_ptr<Ui::TFormCalRunning> ui_;
};

class TAboutBox : public QDialog {
    Q_OBJECT
public:
    explicit TAboutBox(QWidget* parent = nullptr);
    ~TAboutBox() override;

private:
    std::unique_ptr<Ui::TAboutBox> ui_;
};

class TInfo : public QDialog {
    Q_OBJECT
public:
    explicit TInfo(QWidget* parent = nullptr);
    ~TInfo() override;

    // The memo cleared and filled with the lines, then the window shown (not modally).
    void showLines(const std::vector<std::string>& lines);
    QString text() const;

private:
    std::unique_ptr<Ui::TInfo> ui_;
};

} // namespace qdx::diagforms
