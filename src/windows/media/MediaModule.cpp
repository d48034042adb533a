/*
 * Loads the sound module at run time and hides that behind an ordinary MediaDevice. ModuleDevice
 * forwards its calls to a device made by the module, which it creates on the first open and then
 * keeps for later files. The lookup in moduleFunction knows nothing of sound: folders, module
 * name, entry and the wording of the error all come from its caller.
 */
#include "MediaModule.h"

#include <dlfcn.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFile>

#include "Failure.h"

namespace vorlen::media {

namespace {

std::string programFolder() {
    return QFile::encodeName(QCoreApplication::applicationDirPath()).toStdString();
}

class ModuleDevice final : public MediaDevice {
public:
    void open(const std::string& path) override {
        if (!real_) {
            // When this throws, real_ stays empty, so the next open tries to load again.
            real_ = makeDeviceFromModuleIn(mediaModuleFolders(programFolder()));
            // The player bar sets its listener on this wrapper, so the inner device's changes are
            // passed on to it. Capturing this is sound because real_ is owned by the same object.
            real_->setModeListener([this] { modeChangedByItself(); });
        }
        real_->open(path);
    }
    void play() override {
        if (real_) real_->play();
    }
    void pause() override {
        if (real_) real_->pause();
    }
    void stop() override {
        if (real_) real_->stop();
    }
    void seek(std::int64_t ms) override {
        if (real_) real_->seek(ms);
    }
    std::int64_t position() const override { return real_ ? real_->position() : 0; }
    std::int64_t length() const override { return real_ ? real_->length() : 0; }
    DeviceMode mode() const override { return real_ ? real_->mode() : DeviceMode::NotOpen; }
    void close() override {
        if (real_) real_->close();
    }
    const std::string& fileName() const override { return real_ ? real_->fileName() : none_; }

private:
    std::unique_ptr<MediaDevice> real_;
    // fileName returns a reference, so the empty name needs an object that lives as long as the
    // device.
    const std::string none_;
};

}  // namespace

std::vector<std::string> mediaModuleFolders(const std::string& programFolder) {
    return {programFolder, programFolder + "/" + VORLEN_MEDIA_MODULE_FROM_PROGRAM, VORLEN_MEDIA_BUILD_DIR};
}

void* moduleFunction(const std::vector<std::string>& folders, const std::string& name, const char* entry,
                     const std::string& what) {
    std::string why = name + " is in none of the program's folders";
    for (const std::string& folder : folders) {
        const std::string path = folder + "/" + name;
        // Only an absent file moves the search on. A module that exists but fails to load, or
        // lacks the entry, ends the loop, so the error names that cause and not a later folder's.
        if (::access(path.c_str(), F_OK) != 0) continue;
        // Never closed: its threads and the libraries it brought live until the end.
        void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!module) {
            // Read at once, because dlerror reports the latest failure and a further dl call could
            // replace it.
            why = ::dlerror();
            break;
        }
        if (void* function = ::dlsym(module, entry)) return function;
        why = path + " has no " + entry;
        break;
    }
    throw deviceFailure(what + " cannot be loaded: " + why);
}

std::unique_ptr<MediaDevice> makeDeviceFromModuleIn(const std::vector<std::string>& folders) {
    using MakeDevice = MediaDevice* (*)();
    // dlsym yields an untyped pointer, so nothing checks this signature; it has to match the
    // function the module exports.
    const auto make = reinterpret_cast<MakeDevice>(
        moduleFunction(folders, kMediaModuleName, kMediaModuleEntry, "The media player"));
    return std::unique_ptr<MediaDevice>(make());
}

std::unique_ptr<MediaDevice> makeModuleDevice() {
    return std::make_unique<ModuleDevice>();
}

}  // namespace vorlen::media
