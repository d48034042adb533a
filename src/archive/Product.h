#pragma once

#include "Version.h"

// The product's name, version and maker's notice, shared by both fronts.
namespace vorlen::product {
inline constexpr const char* kName = "Vorlen";
inline constexpr const char* kVersion = VORLEN_VERSION;
inline constexpr const char* kVersionText = "Versão " VORLEN_VERSION " - Março 1999";
#define VORLEN_MAKER_NOTICE "© 2026 Vorlen Software"
inline constexpr const char* kMakerNotice = VORLEN_MAKER_NOTICE;
// The main window's title.
inline constexpr const char* kMainTitle = "Vorlen - Versão " VORLEN_VERSION " - " VORLEN_MAKER_NOTICE;
#undef VORLEN_MAKER_NOTICE
}  // namespace vorlen::product
