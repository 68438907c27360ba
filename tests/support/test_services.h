#pragma once

#include "core/payload_store.h"
#include "core/services.h"
#include "platform/posix/posix_platform.h"
#include "support/scripted_prompts.h"
#include "support/temp_dir.h"

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace qhkj::test {

// The system's printers as files a test (or a stand-in installer) writes: the names in
// printers.txt, one per line, and the default printer's "device" entry in device.txt.
class ListedPrinters final : public platform::Printers {
public:
    explicit ListedPrinters(std::filesystem::path dir) : m_dir(std::move(dir)) {}

    std::filesystem::path listFile() const { return m_dir / "printers.txt"; }
    std::filesystem::path deviceFile() const { return m_dir / "device.txt"; }
    void setPrinters(const std::vector<std::string>& names) {
        std::string text;
        for (const auto& n : names)
            text += n + "\n";
        writeFile(listFile(), text);
    }
    void setDevice(const std::string& device) { writeFile(deviceFile(), device); }
    const std::vector<std::string>& broadcasts() const { return m_broadcasts; }

    std::vector<std::string> printerNames() override {
        std::vector<std::string> names;
        if (!std::filesystem::exists(listFile())) return names;
        const std::string text = readFile(listFile());
        std::size_t start = 0;
        for (std::size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
            if (nl > start) names.push_back(text.substr(start, nl - start));
        return names;
    }
    std::string defaultPrinterDevice() override {
        return std::filesystem::exists(deviceFile()) ? readFile(deviceFile()) : std::string();
    }
    // A folder in place of device.txt makes the setting fail, as an unwritable profile would.
    void setDefaultPrinterDevice(const std::string& device) override {
        if (std::filesystem::is_directory(deviceFile()))
            throw std::system_error(std::make_error_code(std::errc::is_a_directory), deviceFile().string());
        setDevice(device);
    }
    void broadcastSettingChange(const std::string& section) override { m_broadcasts.push_back(section); }

private:
    std::filesystem::path m_dir;
    std::vector<std::string> m_broadcasts;
};

// The real store, except that deleting one key, or writing values under one key, is refused;
// with failEverything set, every read and write is refused, as by a store that cannot be opened.
class FaultyRegistry final : public platform::Registry {
public:
    using RegRoot = platform::RegRoot;
    explicit FaultyRegistry(platform::Registry& real) : m_real(real) {}
    std::string failDelete; // key whose deletion fails
    std::string failWrite;  // key whose values cannot be written
    bool failEverything = false;

    void transaction(const std::function<void()>& body) override { m_real.transaction(body); }
    void snapshot(const std::function<void()>& body) override { m_real.snapshot(body); }
    bool keyExists(RegRoot r, const std::string& k) override {
        refuseAny();
        return m_real.keyExists(r, k);
    }
    void createKey(RegRoot r, const std::string& k) override {
        refuseAny();
        m_real.createKey(r, k);
    }
    void deleteKey(RegRoot r, const std::string& k) override {
        refuseAny();
        if (k == failDelete) refuse();
        m_real.deleteKey(r, k);
    }
    std::vector<std::string> subKeyNames(RegRoot r, const std::string& k) override {
        refuseAny();
        return m_real.subKeyNames(r, k);
    }
    std::vector<std::string> valueNames(RegRoot r, const std::string& k) override {
        refuseAny();
        return m_real.valueNames(r, k);
    }
    std::size_t valueCount(RegRoot r, const std::string& k) override {
        refuseAny();
        return m_real.valueCount(r, k);
    }
    bool valueExists(RegRoot r, const std::string& k, const std::string& n) override {
        refuseAny();
        return m_real.valueExists(r, k, n);
    }
    std::optional<platform::RegValueType> valueType(RegRoot r, const std::string& k, const std::string& n) override {
        refuseAny();
        return m_real.valueType(r, k, n);
    }
    std::optional<std::string> readString(RegRoot r, const std::string& k, const std::string& n) override {
        refuseAny();
        return m_real.readString(r, k, n);
    }
    std::optional<std::int64_t> readInteger(RegRoot r, const std::string& k, const std::string& n) override {
        refuseAny();
        return m_real.readInteger(r, k, n);
    }
    void writeString(RegRoot r, const std::string& k, const std::string& n, const std::string& v) override {
        refuseWrite(k);
        m_real.writeString(r, k, n, v);
    }
    void writeInteger(RegRoot r, const std::string& k, const std::string& n, std::int64_t v) override {
        refuseWrite(k);
        m_real.writeInteger(r, k, n, v);
    }
    void deleteValue(RegRoot r, const std::string& k, const std::string& n) override {
        refuseWrite(k);
        m_real.deleteValue(r, k, n);
    }

private:
    [[noreturn]] static void refuse() { throw platform::RegistryError("拒绝访问。"); }
    void refuseAny() const {
        if (failEverything) refuse();
    }
    void refuseWrite(const std::string& k) const {
        if (failEverything || k == failWrite) refuse();
    }
    platform::Registry& m_real;
};

// The Linux platform with printers that the test decides and a registry that can be made to fail.
class TestPlatform final : public platform::PosixPlatform {
public:
    TestPlatform(platform::PosixSettings settings, const std::filesystem::path& printerDir)
        : PosixPlatform(std::move(settings)), m_printers(printerDir), m_faulty(PosixPlatform::registry()) {}
    ListedPrinters& printers() override { return m_printers; }
    platform::Registry& registry() override { return m_faultsOn ? m_faulty : PosixPlatform::registry(); }
    // From now on registry() answers the faulty store.
    FaultyRegistry& registryFaults() {
        m_faultsOn = true;
        return m_faulty;
    }

private:
    ListedPrinters m_printers;
    FaultyRegistry m_faulty;
    bool m_faultsOn = false;
};

// Payloads given by the test, so that stand-in programs can be written and started.
class StubPayloads final : public core::PayloadStore {
public:
    void put(const std::string& name, const std::string& type, std::string bytes) {
        m_items[{name, type}] = std::move(bytes);
    }
    std::optional<std::span<const std::byte>> find(std::string_view name, std::string_view type) const override {
        auto it = m_items.find({std::string(name), std::string(type)});
        if (it == m_items.end()) return std::nullopt;
        return std::span<const std::byte>(reinterpret_cast<const std::byte*>(it->second.data()), it->second.size());
    }

private:
    std::map<std::pair<std::string, std::string>, std::string> m_items;
};

// Keeps every request to start a program. Starts it through the real platform, or with
// startNothing set answers a program that has already ended, for tests that only look at
// what would have been started.
class RecordingPlatform final : public platform::PosixPlatform {
public:
    using PosixPlatform::PosixPlatform;
    std::unique_ptr<platform::ChildProcess> shellExecute(const platform::ShellRequest& request) override {
        starts.push_back(request);
        if (startNothing) return std::make_unique<Ended>();
        return PosixPlatform::shellExecute(request);
    }
    std::vector<platform::ShellRequest> starts;
    bool startNothing = false;

private:
    class Ended final : public platform::ChildProcess {
    public:
        int wait() override { return 0; }
        bool hasFinished() override { return true; }
    };
};

// A machine of its own for each test: program, Windows and program-files folders, a
// registry store file and a lock folder, all in a temp folder. Programs started by name are
// looked for only in bin(), which starts empty, so no test sees what the computer has installed.
struct AppMachine {
    TempDir dir;
    platform::PosixSettings settings;
    std::unique_ptr<TestPlatform> platform;
    ScriptedPrompts prompts;

    explicit AppMachine(bool win64 = true) {
        settings.registryFile = dir / "registry.db";
        settings.programDir = dir / "program";
        settings.windowsDir = dir / "windows";
        settings.programFilesDir = dir / "Program Files";
        settings.runtimeDir = dir / "run";
        settings.desktopDir = dir / "desktop";
        settings.trashDir = dir / "Trash";          // never the user's own trash
        settings.lpoptionsFile = dir / "lpoptions"; // nor the user's default printer
        settings.xdgDataHome = dir / "xdg-data";    // nor the user's file associations
        settings.xdgConfigHome = dir / "xdg-config";
        settings.win64 = win64;
        settings.searchPath.folders = bin().string();
        for (const auto& p : {settings.programDir, settings.windowsDir, settings.programFilesDir, settings.runtimeDir,
                              settings.desktopDir, bin()})
            std::filesystem::create_directories(p);
        platform = std::make_unique<TestPlatform>(settings, dir.path());
        std::filesystem::create_directories(platform->systemDir());
    }

    // The only folder where programs started by name are found.
    std::filesystem::path bin() const { return dir / "bin"; }
    core::Services services() { return {*platform, core::embeddedPayloads(), prompts}; }
    platform::Registry& registry() { return platform->registry(); }
    ListedPrinters& printers() { return platform->printers(); }
};

// writeFile and writeScript into folders that are made first.
inline void placeFile(const std::filesystem::path& path, const std::string& content) {
    std::filesystem::create_directories(path.parent_path());
    writeFile(path, content);
}
inline void placeScript(const std::filesystem::path& path, const std::string& body) {
    std::filesystem::create_directories(path.parent_path());
    writeScript(path, body);
}

// The bytes of an embedded payload, as a string.
inline std::string payloadBytes(std::string_view name, std::string_view type) {
    auto bytes = core::embeddedPayloads().find(name, type);
    if (!bytes) return {};
    return std::string(reinterpret_cast<const char*>(bytes->data()), bytes->size());
}

// Polls until the file holds at least `lines` lines or about ten seconds have passed;
// answers the lines found. For programs that are started without being waited for.
inline std::vector<std::string> waitForLines(const std::filesystem::path& file, std::size_t lines) {
    std::vector<std::string> found;
    for (int i = 0; i < 1000; ++i) {
        found.clear();
        std::error_code ec;
        if (std::filesystem::exists(file, ec)) {
            std::string text = readFile(file);
            std::size_t start = 0;
            for (std::size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
                found.push_back(text.substr(start, nl - start));
        }
        if (found.size() >= lines) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return found;
}

} // namespace qhkj::test
