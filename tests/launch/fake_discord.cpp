/*
 * Answers the frames that the server thread hands over and keeps them for the test thread to
 * inspect. Each frame is recorded under the mutex and waiters are woken before its reply is built,
 * so a test can see a frame whose answer is not yet sent. Readers get copies of the record, or
 * block until a condition on it holds.
 */
#include "fake_discord.hpp"

// What both fakes share: the answers and the record of frames. The socket
// or pipe server is fake_discord_posix.cpp or fake_discord_win.cpp.
#include "services/discord/ipc.hpp"

namespace vellora::testing {

using services::discord::encode_frame;
using services::discord::Opcode;

bool FakeDiscord::respond(std::uint32_t op, const std::string& text, std::string& reply) {
    json payload = json::parse(text, nullptr, false);
    std::string refused;
    {
        std::lock_guard lock(mutex_);
        frames_.push_back({op, payload});
        // Copied under the lock, so the reply can be built without holding it.
        refused = refused_;
    }
    changed_.notify_all();
    if (op == static_cast<std::uint32_t>(Opcode::Handshake)) {
        reply = encode_frame(Opcode::Frame, json{{"cmd", "DISPATCH"}, {"evt", "READY"}, {"data", {{"v", 1}}}}.dump());
    } else if (op == static_cast<std::uint32_t>(Opcode::Frame)) {
        json answer{{"cmd", payload.value("cmd", "")}, {"nonce", payload.value("nonce", "")}, {"evt", nullptr}};
        const json activity = activity_of(payload);
        // The empty check matters: an activity without details reads as "" here and would
        // otherwise match when no refusal is set.
        if (!refused.empty() && activity.is_object() && activity.value("details", "") == refused) {
            answer["evt"] = "ERROR";
            answer["data"] = {{"code", 4000}, {"message", "activity refused"}};
        }
        reply = encode_frame(Opcode::Frame, answer.dump());
    } else if (op == static_cast<std::uint32_t>(Opcode::Close)) {
        return false;
    }
    return true;
}

std::vector<json> FakeDiscord::commands() const {
    std::lock_guard lock(mutex_);
    std::vector<json> out;
    for (const auto& f : frames_) {
        if (f.op == 1) out.push_back(f.payload);
    }
    return out;
}

std::vector<ReceivedFrame> FakeDiscord::frames() const {
    std::lock_guard lock(mutex_);
    return frames_;
}

bool FakeDiscord::wait_for(const std::function<bool(const std::vector<ReceivedFrame>&)>& pred,
                           std::chrono::seconds timeout) const {
    std::unique_lock lock(mutex_);
    // The condition runs with the mutex held, so it must not call frames() or commands(), which
    // lock it again. On timeout its last result is returned.
    return changed_.wait_for(lock, timeout, [&] { return pred(frames_); });
}

void FakeDiscord::refuse_details(std::string details) {
    std::lock_guard lock(mutex_);
    refused_ = std::move(details);
}

json activity_of(const json& command) {
    const json* args = member(command, "args");
    if (!args) return nullptr;
    const json* activity = member(*args, "activity");
    return activity ? *activity : json(nullptr);
}

}  // namespace vellora::testing
