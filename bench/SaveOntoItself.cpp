// Opens an archive and saves it onto itself through the core, the functions
// the window's Open and Save handlers call: bench/run times it beside a copy
// of the archive and a sync of the copy.

#include <cstdio>

#include "ArchiveRead.h"
#include "ArchiveSave.h"
#include "Failure.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: save_onto_itself ARCHIVE\n");
        return 2;
    }
    try {
        vorlen::EntryTable table;
        vorlen::Notice notice = vorlen::openArchive(table, argv[1]);
        if (!notice) notice = vorlen::SalvaArquivo(table, table.ArquivoAtual(), table.ArquivoAtual());
        if (notice) {
            std::fprintf(stderr, "%s\n", notice.text.c_str());
            return 1;
        }
    } catch (const vorlen::Failure& failure) {
        std::fprintf(stderr, "%s\n", failure.message().c_str());
        return 1;
    }
    return 0;
}
