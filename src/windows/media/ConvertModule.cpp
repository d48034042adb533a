#include "ConvertModule.h"

#include <QCoreApplication>
#include <QFile>

#include "MediaModule.h"

namespace vorlen::media {

const ConvertTable& convertTableFromModuleIn(const std::vector<std::string>& folders) {
    using Table = const ConvertTable* (*)();
    const auto table = reinterpret_cast<Table>(
        moduleFunction(folders, kConvertModuleName, kConvertModuleEntry, "The converters"));
    return *table();
}

const ConvertTable& converters() {
    // Once: a module that failed to load is tried again on the next call.
    static const ConvertTable* loaded = nullptr;
    if (!loaded) {
        const std::string programFolder =
            QFile::encodeName(QCoreApplication::applicationDirPath()).toStdString();
        loaded = &convertTableFromModuleIn(mediaModuleFolders(programFolder));
    }
    return *loaded;
}

}  // namespace vorlen::media
