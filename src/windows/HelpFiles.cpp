/*
 * Finds a help file by trying a list of folders in order and returning the first path that is a
 * regular file. helpFilePath joins the two steps, helpFolders for the list and helpFilePathIn for
 * the search, which can also run on a list of the caller's own.
 */
#include "HelpFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#ifndef VORLEN_DATA_DIR
#define VORLEN_DATA_DIR "/usr/share/vorlen"
#endif
#ifndef VORLEN_DATA_DIR_FROM_BIN
#define VORLEN_DATA_DIR_FROM_BIN "../share/vorlen"
#endif

std::vector<std::string> helpFolders() {
    const auto bytes = [](const QString& path) { return QFile::encodeName(path).toStdString(); };
    // Without an application object there is no executable folder to ask for.
    if (!QCoreApplication::instance()) return {"", VORLEN_DATA_DIR};
    const QString exeFolder = QCoreApplication::applicationDirPath();
    const std::string installed =
        bytes(QDir::cleanPath(QDir(exeFolder).filePath(QStringLiteral(VORLEN_DATA_DIR_FROM_BIN))));
    std::vector<std::string> folders{"", installed};
    // Avoids searching one folder twice: a program in /usr/bin gives /usr/bin/../share/vorlen,
    // which cleanPath reduces to /usr/share/vorlen, the default above.
    if (installed != VORLEN_DATA_DIR) folders.push_back(VORLEN_DATA_DIR);
    // The build folder keeps the texts beside the program.
    folders.push_back(bytes(exeFolder));
    return folders;
}

std::string helpFilePathIn(const std::string& name, const std::vector<std::string>& folders) {
    const QString fileName = QFile::decodeName(QByteArray::fromStdString(name));
    for (const std::string& folder : folders) {
        if (folder.empty()) {
            // A relative name is resolved against the working folder, and a directory of that name
            // does not count.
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
