// A run that opens the file dialogs leaves nothing under HOME: Qt's dialog
// state stays in the run's scratch folder and goes with it. HOME is a
// temporary folder of the test's own, set before Qt reads it.
#include <QApplication>
#include <QDirIterator>
#include <QFile>
#include <QFileDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <memory>

#include "Dialogs.h"
#include "TForm1.h"
#include "TForm1TestPeer.h"

namespace {

// Runs each file dialog for real and cancels it once its loop runs.
class CancellingDialogs : public QtDialogs {
public:
    QStringList folders;  // where each dialog opened
    std::optional<QString> execFileDialog(QFileDialog& dialog) override {
        folders << dialog.directory().absolutePath();
        QTimer::singleShot(0, &dialog, &QDialog::reject);
        return QtDialogs::execFileDialog(dialog);
    }
    void showBox(BoxKind, const QString&) override {}
};

QStringList filesUnder(const QString& folder) {
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) files << it.next().mid(folder.size() + 1);
    files.sort();
    return files;
}

}  // namespace

class NoSettingsTest : public QObject {
    Q_OBJECT
public:
    explicit NoSettingsTest(QString home) : home_(std::move(home)) {}

private slots:
    void dialogsLeaveNothingUnderHome();

private:
    QString home_;
};

void NoSettingsTest::dialogsLeaveNothingUnderHome() {
    // What another Qt program left: a remembered folder that must not be
    // listed at start, nor changed.
    QTemporaryDir work, elsewhere;
    QVERIFY(QDir(home_).mkpath(".config"));
    const QString conf = home_ + "/.config/QtProject.conf";
    const QByteArray left = "[FileDialog]\nlastVisited=" + QUrl::fromLocalFile(elsewhere.path()).toEncoded() +
                            "\nhistory=" + QUrl::fromLocalFile(elsewhere.path()).toEncoded() + "\n";
    {
        QFile file(conf);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(left);
    }
    const QString startFolder = QDir::currentPath();
    QVERIFY(QDir::setCurrent(work.path()));

    auto dialogs = std::make_unique<CancellingDialogs>();
    CancellingDialogs* asked = dialogs.get();
    auto form = std::make_unique<TForm1>(std::move(dialogs));
    const TForm1TestPeer ui(*form);
    const QString scratch = QString::fromStdString(ui.scratch().path());
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    ui.BtnAdd->click();
    ui.MenuArquivoAbrir->trigger();
    ui.MenuArquivoSalvarComo->trigger();
    ui.BtnAdd->click();
    form->close();
    // The window owns the dialogs: what they were asked goes before it does.
    const QStringList folders = asked->folders;
    form.reset();
    QDir::setCurrent(startFolder);

    QCOMPARE(folders, QStringList(4, work.path()));
    QVERIFY(!QFileInfo::exists(scratch));
    // The sound server's cookie is written by its library, when there is one.
    QStringList files = filesUnder(home_);
    files.removeAll(".config/pulse/cookie");
    QCOMPARE(files, QStringList({".config/QtProject.conf"}));
    QFile file(conf);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), left);
}

int main(int argc, char** argv) {
    QTemporaryDir home;
    if (!home.isValid()) return 1;
    qputenv("HOME", home.path().toLocal8Bit());
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME"})
        qunsetenv(name);
    QApplication app(argc, argv);
    NoSettingsTest test(home.path());
    return QTest::qExec(&test, argc, argv);
}

#include "NoSettingsTest.moc"
