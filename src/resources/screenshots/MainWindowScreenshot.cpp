// Takes main-window.png, the picture software centres show: the main window
// with a small game archive open and its first entry selected. Built on
// demand, never by default:
//   cmake --build build --target vorlen_screenshot
//   QT_QPA_PLATFORM=offscreen build/src/resources/vorlen_screenshot src/resources/screenshots/main-window.png

#include <QApplication>
#include <QFont>
#include <QListView>
#include <QPixmap>
#include <QTest>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "AboutBox.h"
#include "ArchiveCommands.h"
#include "FormAjuda.h"
#include "FormFigura.h"
#include "FormInfo.h"
#include "ScratchFolder.h"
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

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: vorlen_screenshot OUTPUT.png\n");
        return 2;
    }
    // As the program itself does, for the font the window was laid out with.
    QFont::insertSubstitutions("MS Sans Serif", {"Microsoft Sans Serif", "Liberation Sans", "Arial"});
    vorlen::ScratchFolder folder;
    const std::string archive = folder.file("JOGO.DAT");
    makeArchive(folder.path(), archive);

    Form1 = new TForm1;
    AboutBox = new TAboutBox;
    FormFigura = new TFormFigura;
    FormInfo = new TFormInfo;
    FormAjuda = new TFormAjuda;
    vorlen::openArchive(Form1->table(), archive);
    Form1->show();
    selectRow(Form1->ListDAT, 0);
    QTest::qWait(100);  // the timer brings the other columns' selection along
    const bool saved = Form1->grab().save(QString::fromLocal8Bit(argv[1]), "PNG");
    delete FormAjuda;
    delete FormInfo;
    delete FormFigura;
    delete AboutBox;
    delete Form1;
    return saved ? 0 : 1;
}
