#pragma once

// The product's name, version and maker's notice, shared by both fronts.
namespace vorlen::product {
inline constexpr const char* kName = "Vorlen";
inline constexpr const char* kVersion = "0.9";
inline constexpr const char* kVersionText = "Versão 0.9 - Março 1999";
inline constexpr const char* kMakerNotice = "© 2026 Vorlen Software";
// The main window's title.
inline constexpr const char* kMainTitle = "Vorlen - Versão 0.9 - © 2026 Vorlen Software";
}  // namespace vorlen::product
