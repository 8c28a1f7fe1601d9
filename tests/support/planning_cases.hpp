#pragma once
// Manifests that the install's planning and `vellora-pack check` must read
// alike: every entry with the verdict it gets and the path it lands at. The
// install tests hold planning to the verdicts; the pack tests hold the check
// to the same rows, against a folder laid out where planning puts the files.
#include <optional>
#include <string>
#include <vector>

#include "core/json.hpp"

namespace vellora::testing {

struct PlanningRow {
    json entry;
    // "planned", "case-twin" (planned, but an earlier planned path differs
    // only in letter case), "duplicate", "excluded", "empty", and the ones
    // that fail an install: "unsafe", "no-url", "no-path", "not-object".
    std::string verdict;
    std::string relative = {};  // where a planned file lands
};

struct PlanningCase {
    std::string name;
    bool game = false;  // a game-files manifest (its root is cut off)
    std::optional<std::string> build_url;
    json policy;  // the "directory_policy", or null
    std::vector<PlanningRow> rows;
};

inline json planning_entry(const std::string& path) {
    return {{"path", path}, {"url", "https://cdn.example/f"}};
}

inline bool fails_install(const std::string& verdict) {
    return verdict == "unsafe" || verdict == "no-url" || verdict == "no-path" || verdict == "not-object";
}

inline std::vector<PlanningCase> planning_cases() {
    auto e = planning_entry;
    return {
        {"BuildAddressPathIsCutOff",
         false,
         "https://files.example/builds/main/",
         nullptr,
         {{e("/builds/main/mods/a.jar"), "planned", "mods/a.jar"},
          {e("builds/mainmods/b.jar"), "planned", "builds/mainmods/b.jar"},
          {e("mods\\a.jar"), "duplicate", "mods/a.jar"},
          {e(" /builds/main/config/c.txt "), "planned", "config/c.txt"}}},
        {"LetterCaseInEveryScript",
         false,
         std::nullopt,
         nullptr,
         {{e("mods/Мод.jar"), "planned", "mods/Мод.jar"},
          {e("mods/мод.jar"), "case-twin", "mods/мод.jar"},
          {e("mods/Ölmod.jar"), "planned", "mods/Ölmod.jar"},
          {e("mods/ölmod.jar"), "case-twin", "mods/ölmod.jar"},
          {e("Mods/A.jar"), "planned", "Mods/A.jar"},
          {e("mods/a.jar"), "case-twin", "mods/a.jar"},
          {e("mods/Ёлка.jar"), "planned", "mods/Ёлка.jar"},
          {e("mods/Елка.jar"), "planned", "mods/Елка.jar"}}},
        {"RootBuildAddressAndPolicy",
         true,
         "https://files.example/builds/main",
         {{"root", "game"}, {"blacklist", {"**/*.bak"}}},
         {{e("game/mods/a.jar"), "planned", "mods/a.jar"},
          {e("game"), "empty"},
          {e("game/mods/old.bak"), "excluded"},
          {e("/builds/main/game/mods/b.jar"), "planned", "mods/b.jar"},
          {e("game/config/c.cfg"), "planned", "config/c.cfg"}}},
        {"EntriesThatFailTheInstall",
         false,
         std::nullopt,
         nullptr,
         {{e("mods/ok.jar"), "planned", "mods/ok.jar"},
          {e("mods/../../evil.dll"), "unsafe"},
          {e("C:/x.dll"), "unsafe"},
          {json{{"path", "mods/no-url.jar"}}, "no-url"},
          {json{{"url", "https://cdn.example/f"}}, "no-path"},
          {json(5), "not-object"}}},
    };
}

}  // namespace vellora::testing
