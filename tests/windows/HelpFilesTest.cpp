/*
 * Checks where help files are looked for and which copy wins. One slot gives helpFilePathIn() a
 * folder list of its own, one checks the list that helpFolders() builds, and the last runs the
 * real lookup with a file beside the test program. The lookup depends on the process's working
 * folder, so init() saves that folder and cleanup() restores it around each test.
 */
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "HelpFiles.h"

namespace {

// Creates an empty file, enough for a lookup that goes by existence.
void touch(const QString& path) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
}

// The lookup deals in std::string paths, so expected paths are encoded the way Qt encodes file
// names for the system.
std::string bytes(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

}  // namespace

class HelpFilesTest : public QObject {
    Q_OBJECT

    QTemporaryDir root_;
    QString previousFolder_;

private slots:
    void init() {
        previousFolder_ = QDir::currentPath();
        QVERIFY(root_.isValid());
    }
    void cleanup() { QDir::setCurrent(previousFolder_); }

    void firstFolderThatHasTheFileWins_data() {
        QTest::addColumn<bool>("inWorking");
        QTest::addColumn<bool>("inData");
        QTest::addColumn<bool>("inExe");
        QTest::addColumn<QString>("expected");  // "", "data" or "exe" folder; "name" as given
        QTest::newRow("working folder before the others") << true << true << true << "";
        QTest::newRow("data folder before the executable's") << false << true << true << "data";
        QTest::newRow("executable's folder last") << false << false << true << "exe";
        QTest::newRow("nowhere: the name as given") << false << false << false << "name";
    }

    void firstFolderThatHasTheFileWins() {
        QFETCH(bool, inWorking);
        QFETCH(bool, inData);
        QFETCH(bool, inExe);
        QFETCH(QString, expected);
        QTemporaryDir base;
        const QDir dir(base.path());
        for (const char* sub : {"work", "data", "exe"}) QVERIFY(dir.mkdir(sub));
        if (inWorking) touch(dir.filePath("work/help.txt"));
        if (inData) touch(dir.filePath("data/help.txt"));
        if (inExe) touch(dir.filePath("exe/help.txt"));
        // Another file in the working folder must not count.
        touch(dir.filePath("work/dat.txt"));
        QVERIFY(QDir::setCurrent(dir.filePath("work")));

        // The empty string stands for the working folder. A hit there gives the bare name, not an
        // absolute path.
        const std::vector<std::string> folders{"", bytes(dir.filePath("data")), bytes(dir.filePath("exe"))};
        const std::string found = helpFilePathIn("help.txt", folders);
        // Found in the working folder and found nowhere give the same result, so both rows expect
        // "help.txt" unchanged.
        if (expected.isEmpty() || expected == "name")
            QCOMPARE(found, std::string("help.txt"));
        else
            QCOMPARE(found, bytes(dir.filePath(expected + "/help.txt")));
    }

    // An installed tree is found wherever it was put, before the folder the
    // build was configured for; the build folder last.
    void foldersAreWorkingThenInstalledTreeThenConfiguredThenExecutable() {
        const std::vector<std::string> folders = helpFolders();
        const QString exeFolder = QCoreApplication::applicationDirPath();
        QCOMPARE(folders.size(), std::size_t(4));
        QCOMPARE(folders[0], std::string());
        // The path is relative to the program with the ".." folded away: a program in /opt/v/bin
        // would look in /opt/v/share/vorlen.
        QCOMPARE(folders[1], bytes(QDir::cleanPath(exeFolder + "/../share/vorlen")));
        QVERIFY(QDir::isAbsolutePath(QString::fromStdString(folders[2])));
        QVERIFY(QString::fromStdString(folders[2]).endsWith("/share/vorlen"));
        QCOMPARE(folders[3], bytes(exeFolder));
    }

    // The real lookup finds a file beside the test program when the working
    // folder has none, and prefers the working folder's copy.
    void besideTheExecutable() {
        // The process id keeps test programs running at the same time from using one another's
        // file.
        const QString name = QString("vorlen-help-%1.txt").arg(QCoreApplication::applicationPid());
        const QString beside = QDir(QCoreApplication::applicationDirPath()).filePath(name);
        touch(beside);
        QVERIFY(QDir::setCurrent(root_.path()));
        // Looked up before touch(name), while the only copy is the one beside the program.
        const std::string found = helpFilePath(name.toStdString());
        touch(name);
        const std::string preferred = helpFilePath(name.toStdString());
        // Removed before the comparisons, because a failing one returns at once and would leave
        // the file in the build folder.
        QFile::remove(beside);
        QCOMPARE(found, bytes(beside));
        QCOMPARE(preferred, name.toStdString());
    }
};

QTEST_MAIN(HelpFilesTest)
#include "HelpFilesTest.moc"
