#pragma once

#include <QPointer>
#include <QString>
#include <functional>

class QFileDialog;

// A file dialog made the first time it is used. Qt's dialog starts reading
// its folder as it is made; in an asset folder of tens of thousands of files
// that costs seconds of processor and hundreds of megabytes, which a window
// that never opens the dialog should not pay.
class LazyFileDialog {
public:
    using Maker = std::function<QFileDialog*()>;

    LazyFileDialog() = default;
    explicit LazyFileDialog(Maker make) : make_(std::move(make)) {}

    // The dialog, made now if it has not been yet.
    QFileDialog* get();
    QFileDialog* operator->() { return get(); }
    // The dialog if it has been made, otherwise nothing.
    QFileDialog* made() const;
    // Deletes the dialog if it has been made; the next use makes it again.
    void discard();

    // The file last chosen in the dialog, offered again the next time.
    QString lastName;

private:
    Maker make_;
    QPointer<QFileDialog> dialog_;
};
