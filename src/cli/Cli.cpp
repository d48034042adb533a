#include "Cli.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "ArchiveCheck.h"
#include "ArchiveCommands.h"
#include "ByteFile.h"
#include "Cp1252.h"
#include "DatFormat.h"
#include "EntryFiles.h"
#include "Failure.h"
#include "OutputText.h"
#include "Product.h"
#include "ProgressBar.h"

namespace vorlen::cli {

namespace {

constexpr const char* kProgram = "vorlen-dat";
constexpr const char* kExists = "Erro! O arquivo já existe! Use --force para substituí-lo.";
constexpr const char* kIdNotFound = "Erro! Identificador não encontrado!";

// Ends the command with this status once its message is out.
struct Exit {
    int code;
};

enum Option : unsigned { kJson = 1, kForce = 2, kFirst = 4, kOutput = 8 };

struct Arguments {
    std::vector<std::string> operands;
    unsigned given = 0;
    std::string output;
    bool has(Option option) const { return (given & option) != 0; }
};

struct Command {
    const char* name;
    std::size_t minOperands;
    std::size_t maxOperands;  // 0: no limit
    unsigned options;
    const char* usage;
    const char* help;
    int (*run)(const Arguments&);
};

ProgressBar* activeBar = nullptr;

// The bar of the running command, cleared before any message is printed.
struct BarScope {
    ProgressBar bar;
    BarScope() { activeBar = &bar; }
    ~BarScope() { activeBar = nullptr; }
    BarScope(const BarScope&) = delete;
    BarScope& operator=(const BarScope&) = delete;
    Progress progress() {
        return [this](std::int64_t done, std::int64_t total) { bar.update(done, total); };
    }
};

void writeAll(int fd, std::string_view text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t put = ::write(fd, text.data() + done, text.size() - done);
        if (put < 0 && errno == EINTR) continue;
        if (put < 0) throw ioFailureFromErrno(errno);
        if (put == 0) throw ioFailure(io::kDiskFull);
        done += static_cast<std::size_t>(put);
    }
}

// One line on stderr, after the program's name.
void say(const std::string& text) {
    if (activeBar) activeBar->finish();
    try {
        writeAll(2, terminalText(std::string(kProgram) + ": " + text) + "\n");
    } catch (const Failure&) {
        // Nowhere left to report it.
    }
}

std::string about(const std::string& context, const std::string& text) {
    return context.empty() ? text : context + ": " + text;
}

[[noreturn]] void failed(const std::string& context, const Failure& failure) {
    say(about(context, errorBoxText(failure.message())));
    throw Exit{kFailure};
}

// Runs one step of the core; a failure is reported with the file it was about.
template <class Step>
auto step(const std::string& context, Step&& run) -> decltype(run()) {
    try {
        return run();
    } catch (const Failure& failure) {
        failed(context, failure);
    }
}

void stopOn(const std::string& context, const Notice& notice) {
    if (notice.kind != Notice::Kind::Warning) return;
    say(about(context, notice.text));
    throw Exit{kFailure};
}

bool somethingAt(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// Reading an archive reads its listing too: a missing file beside an
// archive that is there is the listing, and the message names it.
template <class Step>
auto reading(const std::string& archive, Step&& run) -> decltype(run()) {
    try {
        return run();
    } catch (const Failure& failure) {
        const bool listingMissing = failure.kind() == Failure::Kind::InOut &&
                                    failure.code() == io::kFileNotFound && fs::identify(archive);
        failed(listingMissing ? dat::listingPathFor(archive) : archive, failure);
    }
}

// The archive and its listing as read, without a table; a refusal ends the command.
ArchiveImage readImage(const std::string& archive) {
    auto result = reading(archive, [&] { return LeArquivo(archive); });
    if (auto* refusal = std::get_if<Notice>(&result)) stopOn(archive, *refusal);
    return std::move(std::get<ArchiveImage>(result));
}

void openTable(EntryTable& table, const std::string& archive) {
    stopOn(archive, reading(archive, [&] { return openArchive(table, archive); }));
}

// The archive lock for a read-modify-write, held until the command ends.
ArchiveLock lockArchive(const std::string& archive) {
    auto lock = step(archive, [&] { return ArchiveLock::acquire(archive); });
    if (!lock) stopOn(archive, Notice::warning(msg::kArchiveBusy));
    return std::move(*lock);
}

// Save through the window's code path, with the bar on a terminal.
void save(EntryTable& table, const std::string& source, const std::string& target, const ArchiveLock& lock) {
    BarScope scope;
    const Notice notice =
        step(std::string(), [&] { return SalvaArquivo(table, source, target, scope.progress(), &lock); });
    stopOn(target, notice);
}

// Added entries keep absolute paths, as the window's dialogs give them: a
// file named "*" must never read as an entry of the archive.
std::string absolutePath(const std::string& path) {
    if (path.starts_with('/')) return path;
    std::string folder(4096, '\0');
    while (!::getcwd(folder.data(), folder.size())) {
        if (errno != ERANGE) throw ioFailureFromErrno(errno, ".");
        folder.resize(folder.size() * 2);
    }
    folder.resize(std::char_traits<char>::length(folder.c_str()));
    return folder + (folder.ends_with('/') ? "" : "/") + path;
}

void addFiles(EntryTable& table, const std::vector<std::string>& files) {
    for (const auto& file : files)
        stopOn(file, step(file, [&] { return addFile(table, absolutePath(file)); }));
}

std::string displayed(const std::string& identifier) {
    return cp1252ToUtf8(identifier);
}

// The first entry of a typed identifier; one that Windows-1252 cannot hold
// exactly names no entry.
std::size_t firstEntryWith(const std::vector<std::string>& identifiers, const std::string& typedId) {
    if (const auto id = utf8ToCp1252Exactly(typedId)) {
        for (std::size_t k = 0; k < identifiers.size(); ++k)
            if (identifiers[k] == *id) return k;
    }
    say(about(typedId, kIdNotFound));
    throw Exit{kFailure};
}

// ---- the commands ----

int listCommand(const Arguments& args) {
    const std::string& archive = args.operands[0];
    const ArchiveImage image = readImage(archive);

    std::string out;
    const std::size_t n = image.codes.size();
    out.reserve(n * 32 + 4);
    if (args.has(kJson)) out += n ? "[\n" : "[";
    for (std::size_t k = 0; k < n; ++k) {
        const std::string type(dat::typeTextForCode(image.codes[k]));
        const std::string size = std::to_string(image.sizes[k]);
        if (args.has(kJson)) {
            out += "  {\"id\": " + jsonString(displayed(image.identifiers[k])) +
                   ", \"type\": " + jsonString(type) + ", \"size\": " + size +
                   ", \"offset\": " + std::to_string(image.offsets[k]) + (k + 1 < n ? "},\n" : "}\n");
        } else {
            out += terminalText(displayed(image.identifiers[k])) + '\t' + type + '\t' + size + '\n';
        }
    }
    if (args.has(kJson)) out += "]\n";
    step(std::string(), [&] { writeAll(1, out); });
    return kSuccess;
}

int infoCommand(const Arguments& args) {
    const std::string& archive = args.operands[0];
    ArchiveImage image = readImage(archive);
    // The figures read only the name, the identifiers and the sizes: a table
    // of just those costs a third of a full Open for 65,535 entries.
    EntryTable table;
    table.ArquivoAtual = archive;
    std::vector<std::string> sizes;
    sizes.reserve(image.sizes.size());
    for (const auto size : image.sizes) sizes.push_back(std::to_string(size));
    table.ListTamanho.assign(std::move(sizes));
    table.ListDAT.assign(std::move(image.identifiers));
    const ArchiveFigures f = step(archive, [&] { return archiveFigures(table); });
    std::string out;
    if (args.has(kJson)) {
        out = "{\"name\": " + jsonString(f.fileName) + ", \"entries\": " + std::to_string(f.entries) +
              ", \"header\": " + std::to_string(f.headerSize) + ", \"data\": " + std::to_string(f.dataSize) +
              ", \"total\": " + std::to_string(f.totalSize) + "}\n";
    } else {
        // The labels of the information window.
        out = "Nome do Arquivo: " + terminalText(f.fileName) +
              "\nTotal de Arquivos: " + std::to_string(f.entries) +
              "\nTamanho do Cabeçalho: " + std::to_string(f.headerSize) +
              "\nTamanho dos Arquivos: " + std::to_string(f.dataSize) +
              "\nTamanho Total: " + std::to_string(f.totalSize) + "\n";
    }
    step(std::string(), [&] { writeAll(1, out); });
    return kSuccess;
}

int createCommand(const Arguments& args) {
    const std::string& archive = args.operands[0];
    const ArchiveLock lock = lockArchive(archive);
    if (!args.has(kForce)) {
        for (const auto& path : {archive, dat::listingPathFor(archive)}) {
            if (somethingAt(path)) {
                say(about(path, kExists));
                return kFailure;
            }
        }
    }
    EntryTable table;
    addFiles(table, {args.operands.begin() + 1, args.operands.end()});
    save(table, std::string(), archive, lock);
    return kSuccess;
}

int addCommand(const Arguments& args) {
    const std::string& archive = args.operands[0];
    const ArchiveLock lock = lockArchive(archive);
    EntryTable table;
    openTable(table, archive);
    addFiles(table, {args.operands.begin() + 1, args.operands.end()});
    save(table, archive, archive, lock);
    return kSuccess;
}

int removeCommand(const Arguments& args) {
    const std::string& archive = args.operands[0];
    const ArchiveLock lock = lockArchive(archive);
    EntryTable table;
    openTable(table, archive);

    std::unordered_map<std::string, std::vector<int>> rowsOf;
    for (int i = 0; i < table.count(); ++i) rowsOf[table.ListDAT.at(i)].push_back(i);
    std::vector<bool> doomed(static_cast<std::size_t>(table.count()), false);
    for (std::size_t a = 1; a < args.operands.size(); ++a) {
        const std::string& typed = args.operands[a];
        const auto id = utf8ToCp1252Exactly(typed);
        const auto found = id ? rowsOf.find(*id) : rowsOf.end();
        bool matched = false;
        if (found != rowsOf.end()) {
            // With --first each argument takes the next entry of its identifier;
            // without it, an argument given twice names the same entries again.
            for (const int row : found->second) {
                if (args.has(kFirst) && doomed[static_cast<std::size_t>(row)]) continue;
                doomed[static_cast<std::size_t>(row)] = true;
                matched = true;
                if (args.has(kFirst)) break;
            }
            if (!args.has(kFirst)) matched = true;
        }
        if (!matched) {
            say(about(typed, kIdNotFound));
            return kFailure;
        }
    }
    for (int i = table.count() - 1; i >= 0; --i)
        if (doomed[static_cast<std::size_t>(i)])
            stopOn(archive, step(archive, [&] { return Remove(table, i); }));
    save(table, archive, archive, lock);
    return kSuccess;
}

// Writes entry k to standard output, which must be neither the archive nor
// its listing: a shell's "1<>X.DAT" would have the entry overwrite the header.
int streamEntry(ArchiveImage& image, std::size_t k, const std::string& archive) {
    ByteFile out = step(std::string(), [] { return ByteFile::duplicateOf(1, "-"); });
    const fs::FileStamp stdoutStamp = step(std::string(), [&] { return out.stamp(); });
    if (stdoutStamp.device == image.stamp.device && stdoutStamp.inode == image.stamp.inode) {
        say(about("-", msg::kDestinationIsArchive));
        return kFailure;
    }
    if (fs::isFile(stdoutStamp, fs::identify(image.listingPath))) {
        say(about("-", msg::kDestinationIsListing));
        return kFailure;
    }
    step(archive, [&] { copyRange(image.archive, image.offsets[k], image.sizes[k], out); });
    return kSuccess;
}

// An entry's file name, or its stand-in with a warning.
EntryName nameForEntry(const std::string& identifier, std::string_view type, std::int64_t row) {
    if (auto name = fileNameFor(identifier, type)) return *name;
    const EntryName standIn = entryNameForRow(row);
    say("entrada " + std::to_string(row) + ": o identificador \"" + displayed(identifier) +
        "\" não serve como nome de arquivo; gravada como " + standIn.full());
    return standIn;
}

// Tells why an entry was not written; false when it was not.
bool reportOutcome(EntryFolder::Outcome outcome, const std::string& shownPath) {
    switch (outcome) {
        case EntryFolder::Outcome::Written:
            return true;
        case EntryFolder::Outcome::Kept:
            say(about(shownPath, kExists));
            break;
        case EntryFolder::Outcome::NotRegular:
            say(about(shownPath, "não é um arquivo comum (é um link, uma pasta...); não foi alterado."));
            break;
        case EntryFolder::Outcome::IsArchive:
            say(about(shownPath, msg::kDestinationIsArchive));
            break;
        case EntryFolder::Outcome::IsListing:
            say(about(shownPath, msg::kDestinationIsListing));
            break;
    }
    return false;
}

int extractCommand(const Arguments& args) {
    const std::string& archive = args.operands[0];
    // One open of the archive for the table and the bytes alike.
    ArchiveImage image = readImage(archive);
    const std::size_t k = firstEntryWith(image.identifiers, args.operands[1]);

    if (args.has(kOutput) && args.output == "-") return streamEntry(image, k, archive);
    BarScope scope;
    const Progress progress = scope.progress();
    if (args.has(kOutput)) {
        const std::string& output = args.output;
        stopOn(output, destinationRefusal(archive, output));
        if (!args.has(kForce) && somethingAt(output)) {
            say(about(output, kExists));
            return kFailure;
        }
        step(output, [&] { Extrai(image.archive, output, image.offsets[k], image.sizes[k], progress); });
        return kSuccess;
    }
    // A name made from the identifier is outside input: written as
    // extract-all writes, in the working folder and never through a link.
    const auto row = static_cast<std::int64_t>(k);
    const EntryName name = nameForEntry(image.identifiers[k], dat::typeTextForCode(image.codes[k]), row);
    const bool written = step(name.full(), [&] {
        EntryFolder folder(".", image.stamp, image.listingPath);
        const auto outcome =
            folder.write(name.full(), image.archive, image.offsets[k], image.sizes[k], args.has(kForce), progress);
        folder.sync();
        return reportOutcome(outcome, name.full());
    });
    return written ? kSuccess : kFailure;
}

int extractAllCommand(const Arguments& args) {
    const std::string& archive = args.operands[0];
    const std::string& folderPath = args.operands[1];
    // One open of the archive for the table and every entry's bytes.
    ArchiveImage image = readImage(archive);

    std::int64_t total = 0;
    for (const auto size : image.sizes) total += size;
    EntryFolder folder =
        step(folderPath, [&] { return EntryFolder(folderPath, image.stamp, image.listingPath); });
    BarScope scope;
    NameBook names;
    std::int64_t before = 0;
    bool complete = true;
    for (std::size_t k = 0; k < image.codes.size(); ++k) {
        const auto row = static_cast<std::int64_t>(k);
        const std::string name =
            names.claim(nameForEntry(image.identifiers[k], dat::typeTextForCode(image.codes[k]), row));
        const std::string shown = folderPath + "/" + name;
        const auto outcome = step(shown, [&] {
            return folder.write(
                name, image.archive, image.offsets[k], image.sizes[k], args.has(kForce),
                [&](std::int64_t done, std::int64_t) { scope.bar.update(before + done, total); });
        });
        complete = reportOutcome(outcome, shown) && complete;
        before += image.sizes[k];
    }
    folder.sync();
    return complete ? kSuccess : kFailure;
}

int checkCommand(const Arguments& args) {
    const std::string& archive = args.operands[0];
    const CheckReport report = step(archive, [&] { return checkArchive(archive); });
    std::string out;
    for (const auto& problem : report.problems) out += terminalText(problemText(problem)) + "\n";
    step(std::string(), [&] { writeAll(1, out); });
    return report.problems.empty() ? kSuccess : kFailure;
}

// ---- the command line ----

const char* const kProgramHelp =
    "Uso: vorlen-dat COMANDO [OPÇÕES] ARGUMENTOS...\n"
    "\n"
    "Lê e altera arquivos DAT e suas listagens (.inc) sem abrir a janela do Vorlen,\n"
    "com as mesmas regras e os mesmos arquivos.\n"
    "\n"
    "Comandos:\n"
    "  list DAT                  as entradas: identificador, tipo e tamanho\n"
    "  info DAT                  os números do arquivo, como em Informações\n"
    "  create DAT ARQUIVO...     cria um arquivo DAT com estes arquivos\n"
    "  add DAT ARQUIVO...        acrescenta arquivos a um arquivo DAT\n"
    "  remove DAT ID...          remove as entradas com estes identificadores\n"
    "  extract DAT ID            extrai uma entrada para um arquivo\n"
    "  extract-all DAT PASTA     extrai todas as entradas para uma pasta\n"
    "  check DAT                 procura problemas no arquivo e na listagem\n"
    "\n"
    "\"vorlen-dat COMANDO --help\" explica cada comando. Use -- antes de um\n"
    "argumento que comece com \"-\".\n"
    "Identificadores são mostrados e digitados em UTF-8; na listagem eles ficam em\n"
    "Windows-1252. Toda gravação é atômica: o arquivo antigo só é substituído\n"
    "quando o novo está completo.\n"
    "\n"
    "Saída: 0 sucesso, 1 falha (a mensagem vai para a saída de erros), 2 uso\n"
    "incorreto.\n";

const Command kCommands[] = {
    {"list", 1, 1, kJson, "list [--json] DAT",
     "Mostra uma linha por entrada, na ordem do arquivo: identificador, tipo e\n"
     "tamanho em bytes, separados por tabulações. Caracteres de controle de um\n"
     "identificador aparecem como \\xNN.\n"
     "\n"
     "  --json   um vetor JSON de objetos {id, type, size, offset}\n",
     listCommand},
    {"info", 1, 1, kJson, "info [--json] DAT",
     "Mostra os cinco números da janela de informações, um por linha: nome do\n"
     "arquivo, total de entradas, tamanho do cabeçalho, dos dados e total.\n"
     "\n"
     "  --json   um objeto JSON {name, entries, header, data, total}\n",
     infoCommand},
    {"create", 2, 0, kForce, "create [--force] DAT ARQUIVO...",
     "Cria o arquivo DAT e sua listagem com os arquivos na ordem dada. O\n"
     "identificador é o nome do arquivo em maiúsculas com \".\" trocado por \"_\";\n"
     "o tipo vem da extensão (PCX, BMP, MID, WAV ou ---).\n"
     "\n"
     "  --force  substitui um arquivo DAT ou uma listagem que já exista\n",
     createCommand},
    {"add", 2, 0, 0, "add DAT ARQUIVO...",
     "Acrescenta os arquivos ao fim do arquivo DAT e regrava o arquivo e a listagem.\n", addCommand},
    {"remove", 2, 0, kFirst, "remove [--first] DAT ID...",
     "Remove as entradas com estes identificadores e regrava o arquivo e a\n"
     "listagem. Um identificador repetido no arquivo tem todas as suas entradas\n"
     "removidas. Se algum identificador não existir, nada é gravado.\n"
     "\n"
     "  --first  remove só a primeira entrada de cada identificador dado\n",
     removeCommand},
    {"extract", 2, 2, kOutput | kForce, "extract [--force] DAT ID [-o ARQUIVO]",
     "Grava os bytes da primeira entrada com este identificador. Sem -o, o nome\n"
     "vem do identificador como em extract-all, na pasta atual.\n"
     "\n"
     "  -o ARQUIVO  grava em ARQUIVO; \"-o -\" escreve na saída padrão\n"
     "  --force     substitui um arquivo que já exista\n",
     extractCommand},
    {"extract-all", 2, 2, kForce, "extract-all [--force] DAT PASTA",
     "Grava cada entrada em PASTA (criada se não existir). O nome vem do\n"
     "identificador, com um \"_\" + tipo no fim voltando a ser \".\" + tipo em\n"
     "minúsculas (LOGO_BMP vira LOGO.bmp); nomes repetidos ganham ~2, ~3\n"
     "(LOGO~2.bmp). Um identificador vazio, \".\", \"..\" ou com \"/\", \"\\\" ou\n"
     "caracteres de controle não é usado: a entrada vira entry-K, com K o número\n"
     "da entrada contado a partir de 0, e um aviso. PASTA pode ser um link para\n"
     "uma pasta, que é seguido como o caminho dado; dentro dela nada é gravado\n"
     "através de um link, e nada fora dela. Um arquivo que já existe é mantido;\n"
     "então a saída é 1, depois de gravadas as demais entradas. O arquivo DAT e\n"
     "sua listagem nunca são substituídos.\n"
     "\n"
     "  --force  substitui arquivos que já existam (links nunca são seguidos)\n",
     extractAllCommand},
    {"check", 1, 1, 0, "check DAT",
     "Lê o arquivo e a listagem sem alterá-los e mostra cada problema: assinatura\n"
     "errada, cabeçalho ou tabela incompletos, deslocamentos fora de ordem ou\n"
     "fora do arquivo, tipos acima de 4, listagem ausente ou com outro número de\n"
     "linhas, identificadores repetidos. Entradas contadas a partir de 0. Saída 1\n"
     "se houver algum problema.\n",
     checkCommand},
};

const Command* findCommand(const std::string& name) {
    for (const auto& command : kCommands)
        if (name == command.name) return &command;
    return nullptr;
}

int usageError(const std::string& text, const Command* command) {
    say(text);
    const std::string hint =
        command ? std::string(kProgram) + " " + command->name + " --help" : std::string(kProgram) + " --help";
    say("use \"" + hint + "\" para ajuda");
    return kUsage;
}

int printOut(const std::string& text) {
    step(std::string(), [&] { writeAll(1, text); });
    return kSuccess;
}

int commandHelp(const Command& command) {
    return printOut("Uso: " + std::string(kProgram) + " " + command.usage + "\n\n" + command.help);
}

int dispatch(int argc, char** argv) {
    if (argc < 2) return usageError("falta o comando", nullptr);
    const std::string first = argv[1];
    if (first == "--help" || first == "-h" || first == "help") {
        if (first == "help" && argc > 2) {
            if (const Command* command = findCommand(argv[2])) return commandHelp(*command);
            return usageError("comando desconhecido: " + std::string(argv[2]), nullptr);
        }
        return printOut(kProgramHelp);
    }
    if (first == "--version") return printOut(std::string(kProgram) + " " + product::kVersion + "\n");
    const Command* command = findCommand(first);
    if (!command) return usageError("comando desconhecido: " + first, nullptr);

    Arguments args;
    bool optionsEnded = false;
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        if (optionsEnded || arg.empty() || arg[0] != '-' || arg == "-") {
            args.operands.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
        } else if (arg == "--help" || arg == "-h") {
            return commandHelp(*command);
        } else if (arg == "--json") {
            args.given |= kJson;
        } else if (arg == "--force") {
            args.given |= kForce;
        } else if (arg == "--first") {
            args.given |= kFirst;
        } else if (arg == "-o" || arg == "--output") {
            if (i + 1 >= argc) return usageError("falta o arquivo depois de " + arg, command);
            args.given |= kOutput;
            args.output = argv[++i];
        } else if (arg.rfind("--output=", 0) == 0 || (arg.rfind("-o", 0) == 0 && arg.size() > 2)) {
            args.given |= kOutput;
            args.output = arg.substr(arg[1] == 'o' ? 2 : 9);
        } else {
            return usageError("opção desconhecida: " + arg, command);
        }
        const unsigned unexpected = args.given & ~command->options;
        if (unexpected)
            return usageError("opção que " + std::string(command->name) + " não aceita: " + arg, command);
    }
    if (args.has(kOutput) && args.output.empty()) return usageError("falta o arquivo depois de -o", command);
    const std::size_t n = args.operands.size();
    if (n < command->minOperands) return usageError("faltam argumentos", command);
    if (command->maxOperands && n > command->maxOperands) return usageError("argumentos demais", command);
    return command->run(args);
}

}  // namespace

int run(int argc, char** argv) {
    try {
        return dispatch(argc, argv);
    } catch (const Exit& exit) {
        return exit.code;
    } catch (const Failure& failure) {
        say(errorBoxText(failure.message()));
        return kFailure;
    } catch (const std::bad_alloc&) {
        say("Out of memory");
        return kFailure;
    }
}

}  // namespace vorlen::cli
