#pragma once
// Install orchestration: brings one assembly's files up to date, step by
// step, reporting each step as a progress record:
//   assembly manifest -> version files -> assembly files (data directory)
//   -> clean-up -> game-files manifest -> game files (game directory)
//   -> clean-up -> optional mods -> authentication agent -> "ready".
// Files the verified-file index vouches for are reused unread
// (verified_index.hpp); the index is written once the files are in place,
// and also after a failure, for what was verified before it.
#include <optional>
#include <stop_token>
#include <string>

#include "core/platform.hpp"
#include "models/account.hpp"
#include "models/catalogue.hpp"
#include "models/progress.hpp"
#include "services/http/client.hpp"
#include "services/launcher_install/download.hpp"
#include "services/launcher_manifest/fetch.hpp"

namespace vellora::state {
class AppState;
}

namespace vellora::services::launcher_install {

struct InstallOptions {
    launcher_manifest::FetchTimings fetch;
    DownloadTimings download;
    std::stop_token stop;
    // Repair: hash every present file whatever the index says, then write
    // the index anew ("verify": "full").
    bool verify_all = false;
};

// Returns the final "ready" record (already emitted).
models::DownloadProgress install_assembly(state::AppState& app, const http::Client& client,
                                          const models::ServerProfile& profile, const std::string& game_directory,
                                          const std::optional<models::UserProfile>& player,
                                          const InstallOptions& options = {});

}  // namespace vellora::services::launcher_install
