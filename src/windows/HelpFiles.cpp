#include "HelpFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#ifndef VORLEN_DATA_DIR
#define VORLEN_DATA_DIR "/usr/share/vorlen"
#endif

std::vector<std::string> helpFolders() {
    std::vector<std::string> folders{"", VORLEN_DATA_DIR};
    // Without an application object there is no executable folder to ask for.
    if (QCoreApplication::instance())
        folders.push_back(QFile::encodeName(QCoreApplication::applicationDirPath()).toStdString());
    return folders;
}

std::string helpFilePathIn(const std::string& name, const std::vector<std::string>& folders) {
    const QString fileName = QFile::decodeName(QByteArray::fromStdString(name));
    for (const std::string& folder : folders) {
        if (folder.empty()) {
            if (QFileInfo(fileName).isFile()) return name;
            continue;
        }
        const QString candidate =
            QDir(QFile::decodeName(QByteArray::fromStdString(folder))).filePath(fileName);
        if (QFileInfo(candidate).isFile()) return QFile::encodeName(candidate).toStdString();
    }
    return name;
}

std::string helpFilePath(const std::string& name) {
    return helpFilePathIn(name, helpFolders());
}
