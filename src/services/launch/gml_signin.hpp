#pragma once
// The Gml sign-in that precedes every launch: which credentials to use, and
// the sign-in with its three attempts and progress records.
#include <chrono>
#include <functional>

#include "core/json.hpp"
#include "models/account.hpp"
#include "models/launch.hpp"
#include "state/app_state.hpp"

namespace vellora::services::launch {

inline constexpr int kGmlSigninAttempts = 3;

// The wait before attempt N is `retry_step` × N (1800 ms before the second
// attempt, 2700 ms before the third).
struct GmlRetryTimings {
    std::chrono::milliseconds retry_step{900};
    // How a wait is spent; empty: a plain sleep.
    std::function<void(std::chrono::milliseconds)> wait;
};

// In-memory credentials of the request when both are set, else the stored
// gml_auth.json; throws Error with the message for the player otherwise.
models::GmlCredentials resolve_gml_credentials(const models::LaunchRequest& request);

// Up to three attempts of the Gml sign-in; publishes "auth" progress records
// (8 on a failed attempt, 6 before a retry, 14 on success). Returns the answer.
json fetch_gml_session_with_retries(state::AppState& app, const models::GmlCredentials& credentials);
json fetch_gml_session_with_retries(state::AppState& app, const models::GmlCredentials& credentials,
                                    const GmlRetryTimings& timings);

}  // namespace vellora::services::launch
