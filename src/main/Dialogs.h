#pragma once

#include <QString>
#include <memory>
#include <optional>

class QFileDialog;
class QMessageBox;
class QTranslator;
class QWidget;

enum class BoxKind { Warning, Information, Error };

// Every modal question the main window asks goes through here, so that tests
// can answer without entering a modal loop.
class Dialogs {
public:
    virtual ~Dialogs() = default;
    // Runs a file dialog; the chosen full path, or nothing when cancelled.
    virtual std::optional<QString> execFileDialog(QFileDialog& dialog) = 0;
    virtual void showBox(BoxKind kind, const QString& text) = 0;
};

// The real dialogs and message boxes. A box is shown over the program's
// window in front, whichever that is.
class QtDialogs : public Dialogs {
public:
    QtDialogs();
    std::optional<QString> execFileDialog(QFileDialog& dialog) override;
    void showBox(BoxKind kind, const QString& text) override;
};

// A box with one "OK" button, the default one, which Escape presses too. The
// text is always plain: it can hold file names. It is centred on the screen
// and kept above `over`, for which it is transient.
std::unique_ptr<QMessageBox> makeMessageBox(BoxKind kind, const QString& text, QWidget* over = nullptr);

// The program's window that stands in front of the others: windows kept on
// top stand above the rest, and among equals the one last activated. None
// when no window is shown.
QWidget* frontWindow();

// Mends the name line of a Qt file dialog: a suggestion of its completer
// reaches the line as the path it names, and the list of suggestions goes
// when the dialog does.
void mendFileNameCompleter(QFileDialog& dialog);

// Gives a Qt file dialog icons and types that cost nothing per file: one
// icon for files and one for folders, and a file's type from its suffix,
// where Qt would look up every file's kind and icon on the window's thread.
void useLightFileIcons(QFileDialog& dialog);

// Qt's file dialog keeps its history, last folder and column widths in the
// user's QtProject.conf, where every later run would read them back (and
// list the remembered folder at once). The program keeps nothing between
// runs: Qt's settings go to `folder`, the run's scratch folder, instead.
void keepQtSettingsIn(const QString& folder);

// Qt's own texts (the file dialogs' labels, buttons and columns, the
// overwrite question) in Brazilian Portuguese, from the system's Qt
// translations; nothing when they are not installed.
std::unique_ptr<QTranslator> qtTranslation();

// The error box's title: the executable's file name without its folder and
// without everything from its first ".", every letter after the first in
// lower case and the first as the name has it.
QString applicationTitle(const QString& executablePath);
// The same for the running program.
QString applicationTitle();
