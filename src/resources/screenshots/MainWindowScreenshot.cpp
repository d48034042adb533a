// Takes main-window.png, the picture software centres show: the main window
// with a small game archive open and its first entry selected. Built on
// demand, never by default:
//   cmake --build build --target vorlen_screenshot
//   QT_QPA_PLATFORM=offscreen build/src/resources/vorlen_screenshot src/resources/screenshots/main-window.png

#include <QApplication>
#include <QFile>
#include <QFont>
#include <QListView>
#include <QPixmap>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include "AboutBox.h"
#include "ArchiveSave.h"
#include "Dialogs.h"
#include "EntryEdits.h"
#include "FormAjuda.h"
#include "FormFigura.h"
#include "FormInfo.h"
#include "TForm1.h"

namespace {

// A few resources of a small game, with sizes such games have.
void makeArchive(const std::string& folder, const std::string& archive) {
    const struct {
        const char* name;
        std::size_t size;
    } files[] = {
        {"abertura.bmp", 31078}, {"fundo.pcx", 64128},    {"tema.mid", 8412},  {"fase1.mid", 12967},
        {"tiro.wav", 11250},     {"explosao.wav", 22068}, {"fase1.map", 4096}, {"fonte.pcx", 3200},
    };
    vorlen::EntryTable table;
    for (const auto& file : files) {
        const std::string path = folder + "/" + file.name;
        std::ofstream(path, std::ios::binary) << std::string(file.size, '\0');
        vorlen::addFile(table, path);
    }
    vorlen::SalvaArquivo(table, {}, archive);
}

// A box would stand in the picture: it is printed instead, and the run fails.
class NoBoxes : public Dialogs {
public:
    std::optional<QString> execFileDialog(QFileDialog&) override { return std::nullopt; }
    void showBox(BoxKind, const QString& text) override {
        std::fprintf(stderr, "vorlen_screenshot: %s\n", qPrintable(text));
        shown = true;
    }
    bool shown = false;
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: vorlen_screenshot OUTPUT.png\n");
        return 2;
    }
    // As the program itself does, for the font the window was laid out with.
    QFont::insertSubstitutions("MS Sans Serif", {"Microsoft Sans Serif", "Liberation Sans", "Arial"});
    // Not in a scratch folder of the program's: the lock the program holds on
    // its own folder would keep the archive from being written there.
    const QTemporaryDir folder;
    const std::string path = QFile::encodeName(folder.path()).toStdString();
    const std::string archive = path + "/JOGO.DAT";
    makeArchive(path, archive);

    auto dialogs = std::make_unique<NoBoxes>();
    const NoBoxes* boxes = dialogs.get();
    auto* Form1 = new TForm1(std::move(dialogs));
    auto* AboutBox = new TAboutBox;
    auto* FormFigura = new TFormFigura;
    auto* FormInfo = new TFormInfo;
    auto* FormAjuda = new TFormAjuda;
    Form1->useWindows({AboutBox, FormFigura, FormInfo, FormAjuda});
    Form1->openFromCommandLine({archive});
    Form1->show();
    selectRow(Form1->findChild<QListView*>(QStringLiteral("ListDAT")), 0);
    QTest::qWait(100);  // the window settles before it is taken
    const bool saved = !boxes->shown && Form1->grab().save(QString::fromLocal8Bit(argv[1]), "PNG");
    delete FormAjuda;
    delete FormInfo;
    delete FormFigura;
    delete AboutBox;
    delete Form1;
    return saved ? 0 : 1;
}
