/*
 * A small value that carries a message to the user together with its weight, and the fixed texts
 * such messages are made of. Commands build one through the named makers, and Outcome reads its
 * kind to tell a refusal from a success. The texts are plain constants, so code that reports by
 * pointer, as the manifest's reader does, can hand them on without copying.
 */
#pragma once

#include <string>
#include <utility>

namespace vorlen {

// What a command has to tell the user besides a failure: a warning box, an
// information box, or nothing.
struct Notice {
    // Outcome's constructor turns Warning into a refusal and the other two into done, so the
    // choice decides more than the box shown.
    enum class Kind { None, Warning, Information };

    // None by default, which is what makes an empty Notice{} the same as none().
    Kind kind = Kind::None;
    std::string text;

    static Notice none() { return {}; }
    static Notice warning(std::string text) { return {Kind::Warning, std::move(text)}; }
    static Notice information(std::string text) { return {Kind::Information, std::move(text)}; }

    // Goes by the kind, not the text: a warning with an empty text still counts as something to
    // show.
    explicit operator bool() const { return kind != Kind::None; }
    bool operator==(const Notice&) const = default;
};

// The program's own messages (the failures' texts are in Failure.cpp).
namespace msg {
// Given both when the header is not an archive's and when the table's layout does not hold.
inline constexpr const char* kInvalidArchive = "Erro! Arquivo Inválido!";
inline constexpr const char* kNoSelection = "Erro! Nenhuma seleção foi feita!";
inline constexpr const char* kNoNeedToExtract = "Este arquivo não precisa ser extraído!";
inline constexpr const char* kExtracted = "Arquivo extraído com sucesso!";
inline constexpr const char* kNoPcx = "Esta versão ainda não suporta PCX!";
inline constexpr const char* kUnknownType = "Erro! Arquivo desconhecido!";
inline constexpr const char* kFileTooLarge = "Erro! Arquivo muito grande!";
inline constexpr const char* kTooManyEntries = "Erro! O arquivo DAT comporta no máximo 65535 entradas!";
inline constexpr const char* kArchiveTooLarge = "Erro! O arquivo DAT ficaria maior que 2 GB!";
inline constexpr const char* kListingIsArchive = "Erro! O arquivo DAT não pode ter a extensão inc!";
inline constexpr const char* kDestinationIsArchive = "Erro! O destino é o próprio arquivo DAT!";
inline constexpr const char* kDestinationIsListing = "Erro! O destino é a listagem do arquivo DAT!";
inline constexpr const char* kArchiveChanged = "Erro! O arquivo DAT foi alterado por outro programa!";
// Outcome::busy() carries this text and Outcome::changed() the one above; neither means that a
// file operation failed.
inline constexpr const char* kArchiveBusy = "Erro! O arquivo DAT está em uso por outro programa!";
inline constexpr const char* kReplacementIsArchive = "Erro! O arquivo é o próprio arquivo DAT!";
inline constexpr const char* kReplacementIsListing = "Erro! O arquivo é a listagem do arquivo DAT!";
inline constexpr const char* kEmptyIdentifier = "Erro! O identificador não pode ser vazio!";
// Also the manifest's refusal of an identifier that would break the listing.
inline constexpr const char* kIdentifierNotStorable =
    "Erro! O identificador tem caracteres que a listagem não comporta!";
inline constexpr const char* kIdentifierTaken = "Erro! Já existe uma entrada com este identificador!";
inline constexpr const char* kInvalidPosition = "Erro! Posição inválida!";
inline constexpr const char* kListingTooLarge = "Erro! A listagem tem mais de 32 MB!";
inline constexpr const char* kListingWouldBeTooLarge = "Erro! A listagem ficaria maior que 32 MB!";
inline constexpr const char* kSizeNotReported = "Erro! O arquivo diz ter 0 bytes, mas tem conteúdo!";
// A function because the numbers vary: 3 lines against 5 entries reads "tem 3 linhas, mas o
// arquivo tem 5 entradas!".
inline std::string listingLineCount(long long lines, long long entries) {
    return "Erro! A listagem tem " + std::to_string(lines) + " linhas, mas o arquivo tem " +
           std::to_string(entries) + " entradas!";
}
}  // namespace msg

}  // namespace vorlen
