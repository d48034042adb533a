/*
 * Holds the Portuguese help of vorlen-dat and finds the part asked for. programHelp gives the
 * general page, and helpFor gives one command's record, or null when the name is unknown. Both
 * hand out pointers to constant data that lasts as long as the program, so callers neither free
 * nor copy it, and no call has to come before another. The text is written by hand and nothing
 * derives it from the commands, so a change in an option, a limit or an exit code must be carried
 * over here.
 */
#include "Help.h"

namespace vorlen::cli {

namespace {

// The general page, with one line for each command that kHelps explains, in the same order; a new
// command needs a line here and a record there, since nothing checks one against the other.
// Adjacent literals join with nothing between them, so a line without its \n runs into the next.
// Descriptions are aligned by characters, not bytes: the last word of move's arguments has two
// letters that take two bytes each in UTF-8, and an editor that counts bytes would misplace that
// line. The exit codes at the end, with diff's exception, are repeated in diff's own text.
constexpr const char* kProgramHelp =
    "Uso: vorlen-dat COMANDO [OPÇÕES] ARGUMENTOS...\n"
    "\n"
    "Lê e altera arquivos DAT e suas listagens (.inc) sem abrir a janela do Vorlen,\n"
    "com as mesmas regras e os mesmos arquivos.\n"
    "\n"
    "Comandos:\n"
    "  list DAT                       as entradas: identificador, tipo e tamanho\n"
    "  info DAT                       os números do arquivo, como em Informações\n"
    "  create DAT ARQUIVO...          cria um arquivo DAT com estes arquivos\n"
    "  add DAT ARQUIVO...             acrescenta arquivos a um arquivo DAT\n"
    "  remove DAT ID...               remove as entradas com estes identificadores\n"
    "  replace DAT ID ARQUIVO         troca os bytes de uma entrada pelos de um arquivo\n"
    "  rename DAT ID NOVO             muda o identificador de uma entrada\n"
    "  move DAT ID POSIÇÃO            leva uma entrada para outra posição\n"
    "  extract DAT ID                 extrai uma entrada para um arquivo\n"
    "  extract-all DAT PASTA [ID...]  extrai entradas para uma pasta\n"
    "  check DAT                      procura problemas no arquivo e na listagem\n"
    "  relist DAT                     refaz uma listagem perdida\n"
    "  diff A.DAT B.DAT               compara dois arquivos DAT, entrada por entrada\n"
    "  textconv DAT                   uma linha por entrada, para o git diff\n"
    "  unpack DAT PASTA               extrai tudo para uma pasta, com um manifesto\n"
    "  pack PASTA DAT                 refaz o arquivo DAT a partir do manifesto\n"
    "  mount DAT PASTA                mostra o arquivo DAT como uma pasta\n"
    "\n"
    "\"vorlen-dat COMANDO --help\" explica cada comando. Use -- antes de um\n"
    "argumento que comece com \"-\".\n"
    "Identificadores são mostrados e digitados em UTF-8; na listagem eles ficam em\n"
    "Windows-1252. Toda gravação é atômica: o arquivo antigo só é substituído\n"
    "quando o novo está completo.\n"
    "\n"
    "Saída: 0 sucesso, 1 falha (a mensagem vai para a saída de erros), 2 uso\n"
    "incorreto. O diff, como o diff do sistema: 0 iguais, 1 diferentes, 2 falha\n"
    "ou uso incorreto.\n";

// Each record holds the name helpFor compares, the synopsis without the program's name, and the
// text. Texts end in a newline and synopses don't, so whoever prints a synopsis must end its line.
// Several rules stand in more than one place: type codes 0 to 4 lie behind the wording of check,
// textconv and unpack, and the naming under extract-all follows fileNameFor and NameBook, as in
// LOGO_BMP, LOGO.bmp and LOGO~2.bmp. The bar between --first and --at in replace, rename and move
// matches editEntry, which refuses both together. Backslashes are doubled for C++: four in the
// source show as two.
constexpr CommandHelp kHelps[] = {
    {"list", "list [--json] DAT",
     "Mostra uma linha por entrada, na ordem do arquivo: identificador, tipo e\n"
     "tamanho em bytes, separados por tabulações. Caracteres de controle de um\n"
     "identificador aparecem como \\xNN.\n"
     "\n"
     "  --json   um vetor JSON de objetos {id, type, size, offset}; uma imagem\n"
     "           BMP ou PCX e um som WAV têm também a sua variante (variant)\n"},
    {"info", "info [--json] DAT [ID]",
     "Mostra os cinco números da janela de informações, um por linha: nome do\n"
     "arquivo, total de entradas, tamanho do cabeçalho, dos dados e total.\n"
     "Com ID, mostra a primeira entrada com este identificador: tipo, tamanho,\n"
     "posição e, numa imagem ou num som, a variante em que está gravada\n"
     "(tamanho, bits por pixel, paleta, compressão e ordem das linhas; taxa de\n"
     "amostragem, canais e formato das amostras).\n"
     "\n"
     "  --json   um objeto JSON {name, entries, header, data, total}; com ID,\n"
     "           {id, type, size, offset, variant}\n"},
    {"create", "create [--force] [--null] DAT [ARQUIVO...] [-T LISTA]...",
     "Cria o arquivo DAT e sua listagem com os arquivos na ordem dada. O\n"
     "identificador é o nome do arquivo em maiúsculas com \".\" trocado por \"_\";\n"
     "o tipo vem da extensão (PCX, BMP, MID, WAV ou ---). Só listas vazias, sem\n"
     "outros arquivos, dão um arquivo DAT sem entradas.\n"
     "\n"
     "  -T LISTA  lê nomes de arquivos de LISTA (\"-\": a entrada padrão), um por\n"
     "            linha; eles entram onde -T está entre os arquivos. Um CR no fim\n"
     "            da linha é ignorado, linhas vazias também. Até 65535 nomes\n"
     "            (os vazios também contam), de até 4096 bytes. O mesmo que\n"
     "            --files-from LISTA.\n"
     "  --null    nomes separados por NUL nas listas, como \"find -print0\" dá\n"
     "  --force   substitui um arquivo DAT ou uma listagem que já exista\n"},
    {"add",
     "add [--null] [--convert [--like ID] [--dither] [--background COR]] DAT [ARQUIVO...] [-T LISTA]...",
     "Acrescenta os arquivos ao fim do arquivo DAT e regrava o arquivo e a listagem.\n"
     "Com uma lista vazia e nenhum arquivo, nada é gravado.\n"
     "\n"
     "  -T LISTA      lê nomes de arquivos de LISTA, como em create\n"
     "  --null        nomes separados por NUL nas listas\n"
     "  --convert     converte cada imagem (PNG, JPEG, GIF, BMP, PCX) ou som (WAV,\n"
     "                FLAC, Ogg, MP3...) para a variante da entrada de --like, ou\n"
     "                para a que a maioria das entradas BMP ou WAV do arquivo tem;\n"
     "                num arquivo sem nenhuma, uma imagem vira BMP de 24 bits e um\n"
     "                som WAV PCM de 16 bits. O identificador segue o formato\n"
     "                gravado: logo.png vira LOGO_BMP (LOGO_PCX com --like de uma\n"
     "                entrada PCX). Um arquivo que nenhum decodificador lê é recusado\n"
     "  --like ID     com --convert, a variante da entrada ID\n"
     "  --dither      com --convert, cores fora da paleta por difusão de erro, em\n"
     "                vez da cor mais próxima\n"
     "  --background COR  com --convert, a cor dos pixels transparentes (#RRGGBB,\n"
     "                white, black, magenta); sem ela, uma imagem com\n"
     "                transparência é recusada\n"},
    {"remove", "remove [--first] DAT ID...",
     "Remove as entradas com estes identificadores e regrava o arquivo e a\n"
     "listagem. Um identificador repetido no arquivo tem todas as suas entradas\n"
     "removidas. Se algum identificador não existir, nada é gravado.\n"
     "\n"
     "  --first  remove só a primeira entrada de cada identificador dado\n"},
    {"replace", "replace [--first | --at K] [--convert [--dither] [--background COR]] DAT ID ARQUIVO",
     "Troca os bytes da entrada ID pelos de ARQUIVO e regrava o arquivo e a\n"
     "listagem. A entrada fica na sua posição e com o seu identificador; o tipo\n"
     "segue a extensão de ARQUIVO quando ela é PCX, BMP, MID ou WAV, e fica o\n"
     "mesmo nos outros casos. ARQUIVO não pode ser o próprio arquivo DAT nem a\n"
     "sua listagem.\n"
     "\n"
     "  --first  se várias entradas têm o identificador ID, a primeira delas\n"
     "  --at K   a entrada na posição K (a partir de 0), que deve ter o\n"
     "           identificador ID\n"
     "  --convert  converte ARQUIVO para a variante da entrada, de qualquer\n"
     "           tamanho: uma imagem com as cores da paleta da entrada (índices\n"
     "           exatos quando todas as cores estão nela; senão a cor mais\n"
     "           próxima), com os bits, a compressão e a ordem das linhas dela; um\n"
     "           som na taxa, nos canais e no formato de amostra dela, com as\n"
     "           marcas de loop e outros blocos do WAV mantidos. O tipo fica\n"
     "  --dither  com --convert, difusão de erro em vez da cor mais próxima\n"
     "  --background COR  com --convert, a cor dos pixels transparentes\n"
     "           (#RRGGBB, white, black, magenta)\n"},
    {"rename", "rename [--force] [--first | --at K] DAT ID NOVO",
     "Muda o identificador da entrada ID para NOVO, como foi digitado (sem\n"
     "passar para maiúsculas), e regrava só a listagem: as entradas ficam onde\n"
     "estão, e o arquivo DAT fica como está, mesmo que seja só de leitura. (O\n"
     "arquivo DAT só é regravado junto quando as entradas mudam: add, remove,\n"
     "replace, move.) NOVO não pode ser vazio, nem ter CR, LF, Ctrl-Z ou\n"
     "caracteres que não existem em Windows-1252, e a listagem não pode passar\n"
     "de 32 MB.\n"
     "\n"
     "  --force  aceita NOVO mesmo que outra entrada já tenha esse identificador\n"
     "  --first  se várias entradas têm o identificador ID, a primeira delas\n"
     "  --at K   a entrada na posição K (a partir de 0), que deve ter o\n"
     "           identificador ID\n"},
    {"move", "move [--first | --at K] DAT ID POSIÇÃO",
     "Leva a entrada ID para POSIÇÃO (a partir de 0, como check e relist contam)\n"
     "e regrava o arquivo e a listagem; as outras entradas ficam na mesma ordem.\n"
     "\n"
     "  --first  se várias entradas têm o identificador ID, a primeira delas\n"
     "  --at K   a entrada na posição K (a partir de 0), que deve ter o\n"
     "           identificador ID\n"},
    {"extract", "extract [--force] [--convert [--soundfont SF2]] DAT ID [-o ARQUIVO]",
     "Grava os bytes da primeira entrada com este identificador. Sem -o, o nome\n"
     "vem do identificador como em extract-all, na pasta atual.\n"
     "\n"
     "  -o ARQUIVO  grava em ARQUIVO; \"-o -\" escreve na saída padrão\n"
     "  --force     substitui um arquivo que já exista\n"
     "  --convert   grava BMP e PCX como PNG (uma imagem de paleta dá um PNG de\n"
     "              paleta com os mesmos índices), WAV como FLAC quando o FLAC o\n"
     "              guarda (PCM de 8, 16 ou 24 bits; os outros ficam WAV) e MID\n"
     "              tocado pelo FluidSynth como FLAC (WAV se -o termina em .wav);\n"
     "              as outras entradas como estão. O nome ganha a extensão nova\n"
     "  --soundfont SF2  o SoundFont para tocar o MID (senão, o General MIDI\n"
     "              instalado)\n"},
    {"extract-all", "extract-all [--force] [--convert [--soundfont SF2]] DAT PASTA [ID...]",
     "Grava cada entrada em PASTA (criada se não existir), ou só as entradas\n"
     "destes identificadores. Um ID com *, ? ou [...] é um padrão, como os de\n"
     "nomes de arquivos no shell ('*_BMP'; \\* é um * mesmo); os outros são\n"
     "comparados exatamente. Se algum ID não achar entrada, nada é gravado.\n"
     "\n"
     "O nome vem do identificador, com um \"_\" + tipo no fim voltando a ser\n"
     "\".\" + tipo em minúsculas (LOGO_BMP vira LOGO.bmp); nomes repetidos\n"
     "ganham ~2, ~3 (LOGO~2.bmp), contando todas as entradas. Um identificador\n"
     "vazio, \".\", \"..\" ou com \"/\", \"\\\" ou caracteres de controle não é usado:\n"
     "a entrada vira entry-K, com K o número da entrada contado a partir de 0, e\n"
     "um aviso. PASTA pode ser um link para uma pasta, que é seguido como o\n"
     "caminho dado; dentro dela nada é gravado através de um link, e nada fora\n"
     "dela. Um arquivo que já existe é mantido; então a saída é 1, depois de\n"
     "gravadas as demais entradas. O arquivo DAT e sua listagem nunca são\n"
     "substituídos.\n"
     "\n"
     "  --force  substitui arquivos que já existam (links nunca são seguidos)\n"
     "  --convert  converte como extract --convert: LOGO_BMP vira LOGO.png. Uma\n"
     "           entrada que não se converte é dita e não é gravada (saída 1)\n"
     "  --soundfont SF2  o SoundFont para tocar os MID\n"},
    {"check", "check [--strict] DAT",
     "Lê o arquivo e a listagem sem alterá-los e mostra cada problema: assinatura\n"
     "errada, cabeçalho ou tabela incompletos, deslocamentos fora de ordem ou\n"
     "fora do arquivo, tipos acima de 4, listagem ausente ou com outro número de\n"
     "linhas (e por quê, se as linhas terminam só em LF), identificadores\n"
     "repetidos. Entradas contadas a partir de 0. Saída 1 se houver algum\n"
     "problema. Avisa também de cada imagem ou som gravado numa variante\n"
     "diferente da que a maioria das entradas do seu tipo tem (bits por pixel,\n"
     "paleta, compressão; taxa, canais, formato das amostras): um aviso não muda\n"
     "a saída, a não ser com --strict.\n"
     "\n"
     "  --strict  também mostra identificadores que não servem como nomes em C\n"
     "            (vazios, com espaços, \"-\", acentos ou um dígito no início),\n"
     "            palavras-chave de C e nomes dos cabeçalhos padrão (NULL, EOF,\n"
     "            EINVAL...), e sai com 1 se houver avisos de variante\n"},
    {"relist", "relist [--force] DAT",
     "Escreve uma listagem para um arquivo DAT que perdeu a sua, depois de\n"
     "conferir o arquivo como o Abrir confere. A entrada K se chama ENTRADA_K, com\n"
     "K em cinco dígitos contado a partir de 0, mais _ e o tipo\n"
     "(ENTRADA_00001_BMP); uma entrada do tipo --- fica sem o tipo.\n"
     "\n"
     "  --force  substitui uma listagem que já exista (também em outras\n"
     "           maiúsculas e minúsculas)\n"},
    {"diff", "diff [--json] A.DAT B.DAT",
     "Compara dois arquivos DAT entrada por entrada e mostra uma linha por entrada\n"
     "que mudou de A para B: removida, acrescentada ou alterada (movida, outro\n"
     "tipo, outro tamanho ou bytes diferentes), primeiro na ordem de A, depois as\n"
     "acrescentadas na ordem de B. As entradas se correspondem pelo\n"
     "identificador; um identificador repetido, pela ordem: a 2ª entrada X de A\n"
     "com a 2ª entrada X de B. Uma entrada só empurrada por outra que entrou ou\n"
     "saiu não conta como movida. Os bytes só são comparados quando os tamanhos\n"
     "são iguais. Entradas contadas a partir de 0.\n"
     "\n"
     "Saída como a do diff do sistema, e não a dos outros comandos: 0 iguais,\n"
     "1 diferentes, 2 falha ou uso incorreto.\n"
     "\n"
     "  --json   um objeto JSON {same, entries}; cada entrada com change (added,\n"
     "           removed ou changed), id, occurrence, a e b ({position, type,\n"
     "           code, size} ou null) e, se alterada, moved, type e bytes\n"},
    {"textconv", "textconv [--ids] DAT",
     "Mostra uma linha por entrada, na ordem do arquivo, para o git comparar\n"
     "arquivos DAT como texto: posição (a partir de 0), tipo, tamanho em bytes e\n"
     "o hash XXH3-64 dos bytes em 16 dígitos hexadecimais, separados por\n"
     "tabulações. Um tipo desconhecido aparece como o seu código (5 a 255). Só o\n"
     "arquivo DAT é lido: o git passa uma cópia sem a listagem. Um arquivo que\n"
     "não é um arquivo DAT, ou um danificado, é uma linha só, com o tamanho e o\n"
     "hash de todos os bytes, e a saída é 0: o diff segue para os outros\n"
     "arquivos. A configuração do git está em vorlen-dat(1).\n"
     "\n"
     "  --ids    põe o identificador no fim da linha, se a listagem estiver ao\n"
     "           lado do arquivo (não serve para o git, que às vezes passa a\n"
     "           cópia e às vezes o próprio arquivo)\n"},
    {"unpack", "unpack [--force] [--convert] DAT PASTA",
     "Grava cada entrada em PASTA (criada se não existir), com o nome que\n"
     "extract-all lhe daria, e o manifesto PASTA/manifesto.txt: uma linha por\n"
     "entrada, na ordem do arquivo, com o identificador, o tipo (o código, de 0 a\n"
     "255: 0 ---, 1 PCX, 2 BMP, 3 MID, 4 WAV) e o nome do arquivo, separados por\n"
     "tabulações. No manifesto, \\\\ é uma barra invertida e \\xNN o byte NN (no\n"
     "identificador, o byte em Windows-1252): assim aparecem caracteres de\n"
     "controle e espaços no início ou no fim. Linhas que começam com # são\n"
     "comentários. \"pack PASTA DAT\" refaz o arquivo DAT e a listagem byte a\n"
     "byte. Se algum desses arquivos já existir, nada é gravado; se a gravação\n"
     "falhar, os arquivos novos são apagados e o manifesto não é gravado. Um\n"
     "pack da mesma pasta espera o unpack terminar, e vice-versa.\n"
     "\n"
     "  --force    substitui arquivos que já existam (links nunca são seguidos)\n"
     "  --convert  grava BMP e PCX como PNG e WAV como FLAC, como extract\n"
     "             --convert (MID fica como está: um som tocado não volta a ser\n"
     "             MID). Os bytes originais de cada entrada convertida ficam num\n"
     "             arquivo oculto ao lado (.LOGO.bmp), e o manifesto guarda a\n"
     "             marca do arquivo convertido e a variante original. Uma entrada\n"
     "             que não se converte (uma imagem danificada) fica como está\n"},
    {"pack", "pack [--force] [--convert [--dither] [--background COR]] PASTA DAT",
     "Monta o arquivo DAT e a sua listagem a partir de PASTA/manifesto.txt (veja\n"
     "unpack), na ordem das linhas do manifesto: a ordem e as datas dos arquivos\n"
     "na pasta não contam. O manifesto pode ser editado à mão; trocar linhas de\n"
     "lugar troca as entradas de lugar. Um arquivo fora de PASTA (um caminho\n"
     "absoluto, um \"..\") ou alcançado através de um link é recusado, com a\n"
     "linha do manifesto, e também um identificador que rename recusaria. DAT\n"
     "deve ficar fora de PASTA.\n"
     "\n"
     "  --force    substitui um arquivo DAT ou uma listagem que já exista\n"
     "  --convert  para uma pasta de unpack --convert (sem ele, ela é recusada):\n"
     "             um arquivo convertido que não foi editado volta byte a byte\n"
     "             como era; um editado volta na variante da sua entrada, como\n"
     "             replace --convert, com os outros bytes dela mantidos\n"
     "  --dither   com --convert, difusão de erro para as cores fora da paleta\n"
     "  --background COR  com --convert, a cor dos pixels transparentes\n"},
    {"mount", "mount [-f] [-o ro] DAT PASTA",
     "Mostra o arquivo DAT como uma pasta (FUSE), para qualquer programa ler e\n"
     "gravar as entradas. Cada entrada é um arquivo com o nome que extract-all\n"
     "lhe daria, na ordem do arquivo; foo.bmp também acha a entrada FOO_BMP.\n"
     "As entradas são lidas direto do arquivo DAT, sem cópia.\n"
     "\n"
     "O que se grava fica pendente e entra no arquivo DAT de uma vez, numa\n"
     "regravação atômica do arquivo e da listagem: um segundo depois da última\n"
     "alteração, num fsync ou ao desmontar. Um nome que continua na pasta mantém\n"
     "a posição da entrada (e recebe os bytes novos, se o arquivo foi gravado);\n"
     "um nome que sumiu remove a entrada, ou a renomeia se o arquivo dela agora\n"
     "tem um nome que nenhuma entrada tem; um nome novo é acrescentado no fim.\n"
     "Nomes temporários (começando com \".\", terminando com ~, .swp ou .swx,\n"
     "#...# e 4913) nunca viram entradas. Se outro programa alterou o arquivo\n"
     "DAT, nada é gravado: o fsync ou o close seguinte dá EIO e a mensagem vai\n"
     "para a saída de erros (ou para o log do sistema, em segundo plano).\n"
     "Pastas e links não são aceitos (EPERM); permissões, dono e datas são os do\n"
     "arquivo DAT e pedidos para mudá-los são aceitos sem mudar nada.\n"
     "\n"
     "\"fusermount3 -u PASTA\" (ou umount) desmonta, gravando o que estiver\n"
     "pendente antes de o processo terminar; com -u -z, SIGTERM e SIGINT, também\n"
     "os arquivos ainda abertos. A saída é 1 se uma alteração foi recusada.\n"
     "\n"
     "  -f      fica em primeiro plano até desmontar\n"
     "  -o ro   só leitura (EROFS para toda gravação)\n"},
};

}  // namespace

// Returns the whole page as one UTF-8 string that already ends in a newline, so printing it needs
// no other line end. It names no single command's options; those are reached through helpFor.
const char* programHelp() {
    return kProgramHelp;
}

// Compares the whole name, byte for byte: "extract" doesn't stop at extract-all, and "LIST" or
// "ext" finds nothing, as there are no abbreviations. Names in the table must stay distinct,
// because the first match wins and a second record of the same name would never be reached. A
// plain walk is enough for a table this small, and it leaves the records free to follow the order
// of the general page instead of the alphabet. The argument is only read during the call, so it
// may view a temporary string.
const CommandHelp* helpFor(std::string_view command) {
    // The reference matters: with a copy, &help would point to a loop variable that is gone once
    // the function returns, instead of to the record in the table.
    for (const auto& help : kHelps)
        if (command == help.command) return &help;
    // An empty name ends here as well, since no record has one. Callers must test for null before
    // reading a field.
    return nullptr;
}

}  // namespace vorlen::cli
