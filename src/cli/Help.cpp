#include "Help.h"

namespace vorlen::cli {

namespace {

constexpr const char* kProgramHelp =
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

constexpr CommandHelp kHelps[] = {
    {"list", "list [--json] DAT",
     "Mostra uma linha por entrada, na ordem do arquivo: identificador, tipo e\n"
     "tamanho em bytes, separados por tabulações. Caracteres de controle de um\n"
     "identificador aparecem como \\xNN.\n"
     "\n"
     "  --json   um vetor JSON de objetos {id, type, size, offset}\n"},
    {"info", "info [--json] DAT",
     "Mostra os cinco números da janela de informações, um por linha: nome do\n"
     "arquivo, total de entradas, tamanho do cabeçalho, dos dados e total.\n"
     "\n"
     "  --json   um objeto JSON {name, entries, header, data, total}\n"},
    {"create", "create [--force] DAT ARQUIVO...",
     "Cria o arquivo DAT e sua listagem com os arquivos na ordem dada. O\n"
     "identificador é o nome do arquivo em maiúsculas com \".\" trocado por \"_\";\n"
     "o tipo vem da extensão (PCX, BMP, MID, WAV ou ---).\n"
     "\n"
     "  --force  substitui um arquivo DAT ou uma listagem que já exista\n"},
    {"add", "add DAT ARQUIVO...",
     "Acrescenta os arquivos ao fim do arquivo DAT e regrava o arquivo e a listagem.\n"},
    {"remove", "remove [--first] DAT ID...",
     "Remove as entradas com estes identificadores e regrava o arquivo e a\n"
     "listagem. Um identificador repetido no arquivo tem todas as suas entradas\n"
     "removidas. Se algum identificador não existir, nada é gravado.\n"
     "\n"
     "  --first  remove só a primeira entrada de cada identificador dado\n"},
    {"extract", "extract [--force] DAT ID [-o ARQUIVO]",
     "Grava os bytes da primeira entrada com este identificador. Sem -o, o nome\n"
     "vem do identificador como em extract-all, na pasta atual.\n"
     "\n"
     "  -o ARQUIVO  grava em ARQUIVO; \"-o -\" escreve na saída padrão\n"
     "  --force     substitui um arquivo que já exista\n"},
    {"extract-all", "extract-all [--force] DAT PASTA",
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
     "  --force  substitui arquivos que já existam (links nunca são seguidos)\n"},
    {"check", "check DAT",
     "Lê o arquivo e a listagem sem alterá-los e mostra cada problema: assinatura\n"
     "errada, cabeçalho ou tabela incompletos, deslocamentos fora de ordem ou\n"
     "fora do arquivo, tipos acima de 4, listagem ausente ou com outro número de\n"
     "linhas, identificadores repetidos. Entradas contadas a partir de 0. Saída 1\n"
     "se houver algum problema.\n"},
};

}  // namespace

const char* programHelp() { return kProgramHelp; }

const CommandHelp* helpFor(std::string_view command) {
    for (const auto& help : kHelps)
        if (command == help.command) return &help;
    return nullptr;
}

}  // namespace vorlen::cli
