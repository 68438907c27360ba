#pragma once

#include "support/app_fixture.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace qhkj::test {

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

// Starts through the real platform and keeps every request.
class RecordingPlatform final : public platform::PosixPlatform {
public:
    using PosixPlatform::PosixPlatform;
    std::unique_ptr<platform::ChildProcess> shellExecute(const platform::ShellRequest& request) override {
        starts.push_back(request);
        return PosixPlatform::shellExecute(request);
    }
    std::vector<platform::ShellRequest> starts;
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

} // namespace qhkj::test
