#pragma once

#include <QFont>
#include <QLabel>
#include <QStyledItemDelegate>

class QWidget;

// What the windows share of their fixed layouts.

// A font asked for by family with a size in pixels, not scaled to the
// screen's resolution; `hint` steers the fallback when the family is missing.
QFont layoutFont(const char* family, int pixelSize, bool bold = false,
                 QFont::StyleHint hint = QFont::AnyStyle);

// Every list of the program shows rows of this height, whatever the font.
inline constexpr int kListRowHeight = 16;
class FixedRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// A picture shown at its own size in logical pixels, top left. Where the
// screen has a scale factor each of its pixels is drawn as a block of device
// pixels, crisp: a smoothed bitmap would show colours the file never had.
class PictureLabel : public QLabel {
public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// Shows a window modelessly and brings it to the front. The first
// time (`placed` false) it is centred on the screen by its frame, which is
// only known once the window is shown; afterwards it opens where it was left.
void showAndRaise(QWidget* window, bool& placed);

// Escape closes (hides) the window, as its close box does, wherever the
// focus is inside it.
void closeOnEscape(QWidget* window);
