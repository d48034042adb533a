#include "Dialogs.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>

std::optional<QString> QtDialogs::execFileDialog(QFileDialog& dialog) {
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    const QStringList files = dialog.selectedFiles();
    if (files.isEmpty()) return std::nullopt;
    return files.first();
}

void QtDialogs::showBox(BoxKind kind, const QString& text) {
    makeMessageBox(kind, text, boxParent_)->exec();
}

std::unique_ptr<QMessageBox> makeMessageBox(BoxKind kind, const QString& text, QWidget* parent) {
    auto box = std::make_unique<QMessageBox>(parent);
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
