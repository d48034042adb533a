#include "Dialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QShowEvent>
#include <QWindow>
#include <tuple>

#include "WindowLayout.h"

namespace {

// The program's windows in the order they were activated, the last one last.
QList<QPointer<QWidget>>& activationOrder() {
    static QList<QPointer<QWidget>> order;
    return order;
}

void followActivation() {
    static const bool following = [] {
        QObject::connect(qApp, &QGuiApplication::focusWindowChanged, qApp, [](QWindow* window) {
            QList<QPointer<QWidget>>& order = activationOrder();
            order.removeIf([window](const QPointer<QWidget>& widget) {
                return !widget || widget->windowHandle() == window;
            });
            for (QWidget* widget : QApplication::topLevelWidgets())
                if (window && widget->windowHandle() == window) order.append(widget);
        });
        return true;
    }();
    (void)following;
}

bool keptOnTop(const QWidget* window) {
    return window->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
}

// Qt centres a box on its parent; ours stand in the middle of the screen.
class MessageBox : public QMessageBox {
public:
    using QMessageBox::QMessageBox;

protected:
    void showEvent(QShowEvent* event) override {
        QMessageBox::showEvent(event);  // sizes the box to its text
        if (event->spontaneous()) return;
        centreOnScreen(this);
        activateWindow();
    }
};

}  // namespace

QtDialogs::QtDialogs() {
    followActivation();
}

std::optional<QString> QtDialogs::execFileDialog(QFileDialog& dialog) {
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    const QStringList files = dialog.selectedFiles();
    if (files.isEmpty()) return std::nullopt;
    return files.first();
}

void QtDialogs::showBox(BoxKind kind, const QString& text) {
    makeMessageBox(kind, text, frontWindow())->exec();
}

std::unique_ptr<QMessageBox> makeMessageBox(BoxKind kind, const QString& text, QWidget* parent) {
    std::unique_ptr<QMessageBox> box = std::make_unique<MessageBox>(parent);
    // A transient of a window kept on top shares its layer.
    if (parent && keptOnTop(parent)) box->setWindowFlag(Qt::WindowStaysOnTopHint);
    switch (kind) {
        case BoxKind::Warning:
            box->setIcon(QMessageBox::Warning);
            box->setWindowTitle(QStringLiteral("Warning"));
            break;
        case BoxKind::Information:
            box->setIcon(QMessageBox::Information);
            box->setWindowTitle(QStringLiteral("Information"));
            break;
        case BoxKind::Error:
            box->setIcon(QMessageBox::Critical);
            box->setWindowTitle(applicationTitle());
            break;
    }
    box->setTextFormat(Qt::PlainText);
    box->setText(text);
    QPushButton* ok = box->addButton(QMessageBox::Ok);
    box->setDefaultButton(ok);
    box->setEscapeButton(static_cast<QAbstractButton*>(ok));
    return box;
}

QWidget* frontWindow() {
    const QList<QPointer<QWidget>>& order = activationOrder();
    QWidget* front = nullptr;
    std::tuple<bool, bool, qsizetype> frontRank{};
    for (QWidget* window : QApplication::topLevelWidgets()) {
        const Qt::WindowType type = window->windowType();
        if (!window->isVisible() || (type != Qt::Window && type != Qt::Dialog)) continue;
        const std::tuple<bool, bool, qsizetype> rank{keptOnTop(window), window->isActiveWindow(),
                                                     order.indexOf(window)};
        if (!front || rank > frontRank) {
            front = window;
            frontRank = rank;
        }
    }
    return front;
}

QString applicationTitle(const QString& executablePath) {
    QString name = QFileInfo(executablePath).fileName();
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    if (dot >= 0) name.truncate(dot);
    return name.left(1) + name.mid(1).toLower();
}

QString applicationTitle() {
    const QStringList arguments = QCoreApplication::arguments();
    return applicationTitle(arguments.isEmpty() ? QCoreApplication::applicationFilePath()
                                                : arguments.first());
}
