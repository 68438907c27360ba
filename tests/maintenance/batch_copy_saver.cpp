// Saves or loads the batch copy lists through the real logic in its own process, for the tests of
// instances that save at the same time.
//
//   batch_copy_saver STORE save TAG ROUNDS GOFILE   saves the lists of TAG for rounds 0 .. ROUNDS-1
//   batch_copy_saver STORE load GOFILE STOPFILE     loads until STOPFILE appears; each load must be one
//                                                   whole save; prints the number of loads
//
// Both wait for GOFILE first, so that they start together. A save that did not end with "all
// saved", or a load that is not one whole save, prints what it met and ends with status 1.

#include "core/payload_store.h"
#include "maintenance/batch_copy.h"
#include "platform/posix/posix_platform.h"
#include "support/scripted_prompts.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

using namespace qhkj;

namespace {

// What TAG saves in a round: lists of different lengths from round to round, so that a mix of two
// saves or a half one shows.
maintenance::BatchCopyLists listsFor(const std::string& tag, int round) {
    maintenance::BatchCopyLists lists;
    const int salt = static_cast<unsigned char>(tag.front());
    const std::string stem = tag + "/" + std::to_string(round) + "/";
    for (int i = 0, n = 1 + (round * 7 + salt) % 9; i < n; ++i)
        lists.sources.push_back("/src/" + stem + std::to_string(i));
    for (int i = 0, n = 1 + (round * 5 + salt) % 6; i < n; ++i)
        lists.targets.push_back("/dst/" + stem + std::to_string(i) + "/");
    lists.clearFirst = (round + salt) % 2 == 0;
    return lists;
}

std::string describe(const maintenance::BatchCopyLists& lists) {
    std::string text = "sources:";
    for (const auto& s : lists.sources)
        text += " " + s;
    text += "\ntargets:";
    for (const auto& t : lists.targets)
        text += " " + t;
    return text + "\nclearFirst: " + (lists.clearFirst ? "1" : "0");
}

// Empty (nothing saved yet) or exactly the lists of one save.
bool isOneWholeSave(const maintenance::BatchCopyLists& lists) {
    if (lists.sources.empty()) return lists.targets.empty() && !lists.clearFirst;
    // "/src/TAG/ROUND/0"
    const std::string& first = lists.sources.front();
    const std::size_t tagEnd = first.find('/', 5);
    if (!first.starts_with("/src/") || tagEnd == std::string::npos) return false;
    const std::string tag = first.substr(5, tagEnd - 5);
    const int round = std::atoi(first.c_str() + tagEnd + 1);
    const maintenance::BatchCopyLists expected = listsFor(tag, round);
    return lists.sources == expected.sources && lists.targets == expected.targets &&
           lists.clearFirst == expected.clearFirst;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: batch_copy_saver STORE save TAG ROUNDS GOFILE | STORE load GOFILE STOPFILE\n");
        return 2;
    }
    const std::string mode = argv[2];
    const bool save = mode == "save";
    if ((save && argc != 6) || (!save && (mode != "load" || argc != 5))) return 2;
    const std::filesystem::path goFile = argv[save ? 5 : 3];

    platform::PosixSettings settings;
    settings.registryFile = argv[1];
    platform::PosixPlatform platform(settings);
    test::ScriptedPrompts prompts;
    maintenance::BatchCopy logic({platform, core::embeddedPayloads(), prompts}, [] {});

    for (int i = 0; i < 6000 && !std::filesystem::exists(goFile); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));

    if (save) {
        for (int round = 0, rounds = std::stoi(argv[4]); round < rounds; ++round) {
            prompts.clear();
            logic.saveState(listsFor(argv[3], round));
            if (prompts.messageTexts() != std::vector<std::string>{"当前所有列表及选项均已保存！"}) {
                for (const auto& text : prompts.messageTexts())
                    std::printf("round %d: %s\n", round, text.c_str());
                return 1;
            }
        }
        return 0;
    }

    const std::filesystem::path stopFile = argv[4];
    int loads = 0;
    do {
        prompts.clear();
        maintenance::BatchCopyLists lists;
        if (!logic.loadState(lists) || !prompts.messages().empty()) {
            std::printf("load %d failed: %s\n", loads,
                        prompts.messages().empty() ? "" : prompts.messages()[0].text.c_str());
            return 1;
        }
        if (!isOneWholeSave(lists)) {
            std::printf("load %d is not one whole save:\n%s\n", loads, describe(lists).c_str());
            return 1;
        }
        ++loads;
    } while (!std::filesystem::exists(stopFile));
    std::printf("%d\n", loads);
    return 0;
}
