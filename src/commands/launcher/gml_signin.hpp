#pragma once
// The Gml sign-in that precedes every launch: which credentials to use, and
// the sign-in with its three attempts and progress records.
#include "core/json.hpp"
#include "models/account.hpp"
#include "models/launch.hpp"
#include "state/app_state.hpp"

namespace vellora::commands::launcher {

// In-memory credentials of the request when both are set, else the stored
// gml_auth.json; throws Error with the message for the player otherwise.
models::GmlCredentials resolve_gml_credentials(const models::LaunchRequest& request);

// Up to three attempts of the Gml sign-in; publishes "auth" progress records
// (8 on a failed attempt, 6 before a retry, 14 on success). Returns the answer.
json fetch_gml_session_with_retries(state::AppState& app, const models::GmlCredentials& credentials);

}  // namespace vellora::commands::launcher
