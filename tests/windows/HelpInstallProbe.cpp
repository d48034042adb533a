// SPDX-License-Identifier: GPL-3.0-or-later

// Loads the two help texts into the help window the way Instruções and
// Formato DAT do, and prints for each the file it read and the rows the
// window shows. prefix-install-test puts it beside an installed vorlen, so
// that it finds the texts from where that program stands.
#include <QApplication>
#include <QListWidget>
#include <iostream>

#include "Failure.h"
#include "FormAjuda.h"
#include "HelpFiles.h"
#include "TextLines.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    TFormAjuda FormAjuda;
    for (const char* name : {"help.txt", "dat.txt"}) {
        const std::string path = helpFilePath(name);
        try {
            FormAjuda.showLines(vorlen::readTextLines(path));
        } catch (const vorlen::Failure& failure) {
            std::cout << name << ": " << failure.what() << '\n';
            return 1;
        }
        std::cout << path << ' ' << FormAjuda.ListBox1->count() << '\n';
    }
    return 0;
}
