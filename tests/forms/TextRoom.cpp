/*
 * Checks that labels and buttons fit the places that fixed geometry gives them. surveyTexts walks
 * every widget of the application. measure works out, for each kind of widget, the pixels its
 * shown text needs and the pixels the style leaves for it. Only texts whose parent's layout does
 * not hold the widget are judged. Such a text is reported when it needs more room than it has;
 * otherwise it is reported when it leaves its parent's contents or overlaps a shown sibling.
 * Reports are sorted by form, then name, and describe formats each one.
 */
#include "tests/forms/TextRoom.h"

#include <QApplication>
#include <QCheckBox>
#include <QFontMetrics>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QToolButton>

#include <algorithm>
#include <optional>
#include <tuple>

namespace qdx::test {

namespace {

// Recurses into nested layouts, so a widget inside a sub-layout also counts as held.
bool holds(const QLayout& layout, const QWidget& widget) {
    for (int i = 0; i < layout.count(); ++i) {
        QLayoutItem* item = layout.itemAt(i);
        if (item->widget() == &widget || (item->layout() && holds(*item->layout(), widget)))
            return true;
    }
    return false;
}

// The text as drawn: "&x" shows "x", "&&" shows "&".
QString withoutMnemonics(const QString& text) {
    QString shown;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // An '&' is dropped and the character after it is kept, so "Sa&ve && Exit" becomes "Save &
        // Exit". A lone '&' at the very end is dropped.
        if (text[i] == u'&' && ++i == text.size())
            break;
        shown += text[i];
    }
    return shown;
}

int widthOf(const QWidget& widget, const QString& shown) {
    const QFontMetrics metrics(widget.font());
    int widest = 0;
    // Multi-line text is as wide as its widest line: "ab\nabcd" measures "abcd".
    for (const QString& line : shown.split(u'\n'))
        widest = std::max(widest, metrics.horizontalAdvance(line));
    return widest;
}

int pixels(const QWidget& widget, QStyle::PixelMetric metric) {
    // Passing the widget lets the style give values specific to that widget.
    return widget.style()->pixelMetric(metric, nullptr, &widget);
}

// The label's contents less its margin and the indent on the side it is aligned to.
int labelRoom(const QLabel& label) {
    const int margin = label.margin();
    int room = label.contentsRect().width() - 2 * margin;
    int indent = label.indent();
    // A negative indent lets the label choose one. With a frame, that is half an 'x' less the
    // margin: an 8 px 'x' and a margin of 1 give 3. Without a frame, no indent is taken.
    if (indent < 0 && label.frameWidth())
        indent = QFontMetrics(label.font()).horizontalAdvance(u'x') / 2 - margin;
    if (indent > 0) {
        // visualAlignment turns leading and trailing into left and right for right-to-left
        // layouts. A centred label has neither flag, so it keeps its whole room.
        const Qt::Alignment align =
            QStyle::visualAlignment(label.layoutDirection(), label.alignment());
        if (align & Qt::AlignLeft)
            room -= indent;
        if (align & Qt::AlignRight)
            room -= indent;
    }
    return room;
}

int iconRoom(const QAbstractButton& button) {
    // Icon width plus 4 px of spacing, or 0 when there is no icon.
    return button.icon().isNull() ? 0 : button.iconSize().width() + 4;
}

// The style draws a button's label inside its frame and margin, beside a menu arrow.
int buttonRoom(const QAbstractButton& button, bool hasMenuArrow) {
    // The margin is taken once, and the frame width from both sides.
    int room = button.width() - pixels(button, QStyle::PM_ButtonMargin) -
               2 * pixels(button, QStyle::PM_DefaultFrameWidth) - iconRoom(button);
    if (hasMenuArrow)
        room -= pixels(button, QStyle::PM_MenuButtonIndicator);
    return room;
}

// What a text must fit: its width, or for a word-wrapped label its height.
enum class Extent { Width, Height };

// needed_px and available_px are widths, or heights when extent is Height.
struct Measure {
    QString text;
    int needed_px;
    int available_px;
    Extent extent = Extent::Width;
};

// A word-wrapped label breaks its text into lines as wide as its room: they must fit its
// height, and no word may be wider than the room.
Measure wrappedLabel(const QLabel& label, const QString& shown) {
    const int room = labelRoom(label);
    const int margin = label.margin();
    // The height is unbounded, so only the width can limit the text. A result wider than room
    // means some word cannot be broken, and that is reported as a width cut before the height is
    // checked.
    const QRect wrapped = QFontMetrics(label.font())
                              .boundingRect(QRect(0, 0, room, QWIDGETSIZE_MAX),
                                            int(label.alignment()) | Qt::TextWordWrap, shown);
    if (wrapped.width() > room)
        return {label.text(), wrapped.width(), room};
    return {label.text(), wrapped.height(), label.contentsRect().height() - 2 * margin,
            Extent::Height};
}

std::optional<Measure> measure(const QWidget& widget) {
    if (const auto* label = qobject_cast<const QLabel*>(&widget)) {
        // Only a label with a buddy takes "&" for a mnemonic; others show it.
        const QString shown = label->buddy() ? withoutMnemonics(label->text()) : label->text();
        if (label->wordWrap())
            return wrappedLabel(*label, shown);
        return Measure{label->text(), widthOf(widget, shown), labelRoom(*label)};
    }
    // Any widget that is neither a label nor a button yields no measure and is not counted.
    const auto* button = qobject_cast<const QAbstractButton*>(&widget);
    if (!button)
        return std::nullopt;
    const int needed = widthOf(widget, withoutMnemonics(button->text()));
    // The check indicator and its spacing come off the width before the text.
    if (qobject_cast<const QCheckBox*>(button))
        return Measure{button->text(), needed,
                       button->width() - pixels(widget, QStyle::PM_IndicatorWidth) -
                           pixels(widget, QStyle::PM_CheckBoxLabelSpacing) - iconRoom(*button)};
    if (qobject_cast<const QRadioButton*>(button))
        return Measure{button->text(), needed,
                       button->width() - pixels(widget, QStyle::PM_ExclusiveIndicatorWidth) -
                           pixels(widget, QStyle::PM_RadioButtonLabelSpacing) - iconRoom(*button)};
    if (const auto* push = qobject_cast<const QPushButton*>(button)) {
        int room = buttonRoom(*push, push->menu() != nullptr);
        // A default button loses its indicator on both sides.
        if (push->isDefault())
            room -= 2 * pixels(widget, QStyle::PM_ButtonDefaultIndicator);
        return Measure{button->text(), needed, room};
    }
    if (const auto* tool = qobject_cast<const QToolButton*>(button)) {
        // An icon-only tool button draws no text, so it is skipped.
        if (tool->toolButtonStyle() == Qt::ToolButtonIconOnly && !tool->icon().isNull())
            return std::nullopt;
        return Measure{
            button->text(), needed,
            buttonRoom(*tool, tool->menu() && tool->popupMode() == QToolButton::MenuButtonPopup)};
    }
    return std::nullopt;
}

QString formOf(const QWidget& widget) {
    const QWidget& window = *widget.window();
    // Names the top-level window's class, adding its title in quotes when it has one.
    const QString form = QString::fromLatin1(window.metaObject()->className());
    return window.windowTitle().isEmpty()
               ? form
               : QStringLiteral("%1 \"%2\"").arg(form, window.windowTitle());
}

QString roomCut(const Measure& m) {
    // For example "needs 120 px of width, has 96".
    return QStringLiteral("needs %1 px of %2, has %3")
        .arg(m.needed_px)
        .arg(m.extent == Extent::Width ? QStringLiteral("width") : QStringLiteral("height"))
        .arg(m.available_px);
}

// A shown sibling over the widget, or its parent's edge across it.
QString coverCut(const QWidget& widget) {
    const QWidget& parent = *widget.parentWidget();
    // The widget's geometry must lie inside the parent's contents rect. Otherwise the first shown
    // sibling that intersects it, in child order, is named. Separate windows and hidden siblings
    // are ignored. An empty result means nothing cuts the text.
    if (!parent.contentsRect().contains(widget.geometry()))
        return QStringLiteral("reaches out of %1").arg(parent.objectName());
    for (const QObject* child : parent.children()) {
        const auto* sibling = qobject_cast<const QWidget*>(child);
        if (sibling && sibling != &widget && !sibling->isWindow() && !sibling->isHidden() &&
            sibling->geometry().intersects(widget.geometry()))
            return QStringLiteral("is covered by %1").arg(sibling->objectName());
    }
    return {};
}

} // namespace

bool placedByGeometry(const QWidget& widget) {
    const QWidget* parent = widget.parentWidget();
    // Top-level windows and parentless widgets are never judged. A parent with no layout places
    // all its children by geometry.
    if (!parent || widget.isWindow())
        return false;
    const QLayout* layout = parent->layout();
    return !layout || !holds(*layout, widget);
}

TextSurvey surveyTexts() {
    TextSurvey survey;
    for (const QWidget* widget : QApplication::allWidgets()) {
        const std::optional<Measure> m = measure(*widget);
        // Widgets with no text are neither counted nor judged.
        if (!m || m->text.isEmpty())
            continue;
        ++survey.texts;
        if (!placedByGeometry(*widget))
            continue;
        ++survey.placed;
        // Overlap is checked only when the text already fits its room, so each widget gets at most
        // one report.
        const QString cut = m->needed_px > m->available_px ? roomCut(*m) : coverCut(*widget);
        if (!cut.isEmpty())
            survey.clipped.push_back({formOf(*widget), widget->objectName(), m->text, cut});
    }
    std::sort(survey.clipped.begin(), survey.clipped.end(),
              [](const ClippedText& a, const ClippedText& b) {
                  // Orders reports by form, then by object name.
                  return std::tie(a.form, a.name) < std::tie(b.form, b.name);
              });
    return survey;
}

std::string describe(const ClippedText& clipped) {
    // Renders one report as: form, name, quoted text, then the cut.
    return QStringLiteral("%1 %2 \"%3\": %4")
        .arg(clipped.form, clipped.name, clipped.text, clipped.cut)
        .toStdString();
}

} // namespace qdx::test
