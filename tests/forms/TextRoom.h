#pragma once
// The room that a widget placed by its own geometry (no layout holds it) leaves for its text,
// against the width the text takes at the widget's own font: labels, check boxes, radio
// buttons, push buttons and tool buttons, as the style draws them. Such a widget must also lie
// within its parent and clear of its shown siblings, or its text is cut all the same.

#include <QString>

#include <string>
#include <vector>

class QWidget;

namespace qdx::test {

struct ClippedText {
    QString form; // the class and title of the window the widget is in
    QString name;
    QString text;
    QString cut; // how: the width needed and the room there, or what covers it
};

// No layout of its parent holds the widget, so its geometry is the form's to keep.
bool placedByGeometry(const QWidget& widget);

struct TextSurvey {
    int texts = 0;  // labels and buttons showing a text, wherever they are placed
    int placed = 0; // those placed by geometry, each measured
    std::vector<ClippedText> clipped;
};

// Every label and button of the process; those placed by geometry measured against their room.
TextSurvey surveyTexts();

std::string describe(const ClippedText& clipped);

} // namespace qdx::test
