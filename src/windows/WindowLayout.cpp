/*
 * Holds the helpers that give the windows fixed pixel layouts: fonts, row heights, unsmoothed
 * pictures, placement and the Escape key.
 */
#include "WindowLayout.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QShortcut>
#include <QWidget>

QFont layoutFont(const char* family, int pixelSize, bool bold, QFont::StyleHint hint) {
    QFont font(QString::fromUtf8(family));
    font.setStyleHint(hint);
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

QSize FixedRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    // Only the height is overridden; the width still follows the row's text.
    return {QStyledItemDelegate::sizeHint(option, index).width(), kListRowHeight};
}

void PictureLabel::paintEvent(QPaintEvent* event) {
    const QPixmap shown = pixmap();
    // Without a pixmap QLabel paints as usual, so text still works.
    if (shown.isNull()) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    drawFrame(&painter);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    // Drawn from the top left of the contents area whatever the label's alignment says, and never
    // stretched to its size.
    painter.drawPixmap(contentsRect().topLeft(), shown);
}

void showAndRaise(QWidget* window, bool& placed) {
    window->show();
    if (!placed) {
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            QRect frame = window->frameGeometry();
            frame.moveCenter(screen->availableGeometry().center());
            window->move(frame.topLeft());
        }
        // Set even when there was no screen to centre on, so centring is tried once.
        placed = true;
    }
    window->raise();
    window->activateWindow();
}

void closeOnEscape(QWidget* window) {
    // The window is the shortcut's parent and deletes it.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), window);
    QObject::connect(escape, &QShortcut::activated, window, &QWidget::close);
}
