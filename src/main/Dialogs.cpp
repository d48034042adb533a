#include "Dialogs.h"

#include <QAbstractItemView>
#include <QAbstractProxyModel>
#include <QApplication>
#include <QCompleter>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QShowEvent>
#include <QTranslator>
#include <QWindow>
#include <tuple>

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

// Qt centres a box on its parent, if it has one, as it shows it. Ours has
// none, so it stands in the middle of the screen; as it shows, it becomes
// transient for the window it is to stay above. (Moving a box while it
// shows can leave it unpainted on X11.)
class MessageBox : public QMessageBox {
public:
    explicit MessageBox(QWidget* over) : over_(over) {}

protected:
    void showEvent(QShowEvent* event) override {
        QMessageBox::showEvent(event);
        if (event->spontaneous()) return;
        if (over_ && windowHandle()) windowHandle()->setTransientParent(over_->windowHandle());
        activateWindow();
    }

private:
    QPointer<QWidget> over_;
};

// The line's text for `path` as Qt's completer means it: relative to the
// dialog's folder for what lies inside it, the whole path elsewhere.
QString nameInFolder(const QString& folder, const QString& path) {
    const QString prefix = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    return path.startsWith(prefix) ? path.mid(prefix.size()) : path;
}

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

std::unique_ptr<QMessageBox> makeMessageBox(BoxKind kind, const QString& text, QWidget* over) {
    std::unique_ptr<QMessageBox> box = std::make_unique<MessageBox>(over);
    // A transient of a window kept on top shares its layer.
    if (over && keptOnTop(over)) box->setWindowFlag(Qt::WindowStaysOnTopHint);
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
    // The icon says the box's kind, which a screen reader says in words.
    static const char* const kIconNames[] = {"Aviso", "Informação", "Erro"};
    if (auto* icon = box->findChild<QLabel*>(QStringLiteral("qt_msgboxex_icon_label")))
        icon->setAccessibleName(QString::fromUtf8(kIconNames[static_cast<int>(kind)]));
    QPushButton* ok = box->addButton(QMessageBox::Ok);
    // The button's caption is the product's, whatever language Qt speaks.
    ok->setText(QStringLiteral("OK"));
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

void mendFileNameCompleter(QFileDialog& dialog) {
    auto* line = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    QCompleter* completer = line ? line->completer() : nullptr;
    if (!completer) return;

    // The list is a window of its own: accepted with Enter while it shows,
    // the dialog would leave it on screen, in the way of the next click.
    QObject::connect(&dialog, &QDialog::finished, completer->popup(), &QWidget::hide);

    // Qt's completer strips the dialog's folder from a suggestion as a text
    // prefix, so in ".../dados" the file ".../dados.old/leiame" reaches the
    // line as "old/leiame". Whenever the line is given that text, it gets
    // the text meant instead, until the user types again.
    struct Suggestion {
        QString given, meant;
    };
    auto pending = std::make_shared<Suggestion>();
    auto take = [&dialog, completer, pending](const QModelIndex& index) {
        const auto* proxy = qobject_cast<const QAbstractProxyModel*>(completer->completionModel());
        const QModelIndex source = proxy ? proxy->mapToSource(index) : QModelIndex();
        const QString path = index.data(QFileSystemModel::FilePathRole).toString();
        *pending = {};
        if (!source.isValid() || path.isEmpty()) return;
        const QString given = completer->pathFromIndex(source);
        const QString meant = nameInFolder(dialog.directory().absolutePath(), path);
        if (given != meant) *pending = {given, meant};
    };
    auto forget = [pending] { *pending = {}; };
    // Tied to the dialog, not the line, which cuts every tie from the
    // completer to itself when it loses the focus.
    QObject::connect(completer, qOverload<const QModelIndex&>(&QCompleter::highlighted), &dialog, take);
    QObject::connect(completer, qOverload<const QModelIndex&>(&QCompleter::activated), &dialog, take);
    QObject::connect(line, &QLineEdit::textEdited, &dialog, forget);
    QObject::connect(&dialog, &QDialog::finished, &dialog, forget);
    QObject::connect(line, &QLineEdit::textChanged, &dialog, [line, pending](const QString& text) {
        if (!pending->given.isEmpty() && text == pending->given) line->setText(pending->meant);
    });
}

namespace {

// Owned by its dialog, made after the dialog's model and so gone after it.
class LightIconProvider : public QObject, public QAbstractFileIconProvider {
public:
    explicit LightIconProvider(QObject* parent)
        : QObject(parent), file_(full_.icon(File)), folder_(full_.icon(Folder)) {}

    QIcon icon(IconType type) const override {
        return type == File ? file_ : type == Folder ? folder_ : full_.icon(type);
    }
    QIcon icon(const QFileInfo& info) const override {
        if (info.isRoot()) return full_.icon(Drive);
        return info.isDir() ? folder_ : file_;
    }
    QString type(const QFileInfo& info) const override {
        if (info.isRoot()) return QStringLiteral("Unidade");
        if (info.isDir()) return QStringLiteral("Pasta");
        const QString suffix = info.suffix();
        return suffix.isEmpty() ? QStringLiteral("Arquivo") : QStringLiteral("Arquivo ") + suffix.toUpper();
    }

private:
    QFileIconProvider full_;
    QIcon file_, folder_;
};

}  // namespace

void useLightFileIcons(QFileDialog& dialog) {
    dialog.setIconProvider(new LightIconProvider(&dialog));
    dialog.setOption(QFileDialog::DontUseCustomDirectoryIcons);
}

void keepQtSettingsIn(const QString& folder) {
    // On Linux the native format is the INI one; both are set all the same.
    for (const QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat})
        QSettings::setPath(format, QSettings::UserScope, folder);
}

std::unique_ptr<QTranslator> qtTranslation() {
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(QStringLiteral("qtbase_pt_BR"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return nullptr;
    return translator;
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
