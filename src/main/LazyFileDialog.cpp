/*
 * The QPointer clears itself when the dialog is deleted, so get() after discard() makes another.
 */
#include "LazyFileDialog.h"

#include <QFileDialog>

QFileDialog* LazyFileDialog::get() {
    if (!dialog_) dialog_ = make_();
    return dialog_;
}

QFileDialog* LazyFileDialog::made() const {
    return dialog_;
}

void LazyFileDialog::discard() {
    delete dialog_.data();
}
