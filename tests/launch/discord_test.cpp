// Discord presence: the IPC client, the worker and the two commands against
// a fake Discord socket.
#include <gtest/gtest.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

#include <fstream>
#include <map>
#include <thread>

#include "commands/discord/discord.hpp"
#include "commands/settings/settings.hpp"
#include "fake_discord.hpp"
#include "lib/startup.hpp"
#include "services/discord/ipc.hpp"
#include "services/discord/worker.hpp"
#include "services/launcher_runtime/supervision.hpp"
#include "state/app_state.hpp"
#include "support/cli_driver.hpp"
#include "support/recording_shell.hpp"
#include "support/sandbox.hpp"

namespace fs = std::filesystem;
using namespace vellora;
using namespace vellora::services::discord;
using vellora::testing::activity_of;
using vellora::testing::EnvGuard;
using vellora::testing::FakeDiscord;
using vellora::testing::ReceivedFrame;
using vellora::testing::TempDir;

namespace {

// Fields not set here keep their defaults, so a worker running on this shows details "default
// details" and large_image "icon" as its first activity, with no state or time stamps.
config::DiscordConfig configured(std::string id = "1234") {
    config::DiscordConfig c;
    c.client_id = std::move(id);
    c.details = "default details";
    c.large_image_key = "icon";
    return c;
}

// Socket discovery pointed at one temporary folder. On Windows the client
// looks for pipes, whatever the environment, and TMP and TEMP stay.
struct IpcSandbox {
    // Declared first because members are initialised in this order and the guards below read its
    // path.
    TempDir dir;
#ifndef _WIN32
    EnvGuard xdg{"XDG_RUNTIME_DIR", dir.path().string()};
    EnvGuard tmpdir{"TMPDIR", dir.path().string()};
    // TMP and TEMP get no value, so the folder above is the only place these four variables point
    // to.
    EnvGuard tmp{"TMP", std::nullopt};
    EnvGuard temp{"TEMP", std::nullopt};
#endif
};

// The client under test runs inside the test process, so this is the pid its commands must carry.
std::int64_t our_pid() {
#ifdef _WIN32
    return static_cast<std::int64_t>(::GetCurrentProcessId());
#else
    return static_cast<std::int64_t>(::getpid());
#endif
}

// Each comparison adds 0 or 1. Only op 1 counts: a handshake, the default activity, one request
// and a goodbye give 2.
std::size_t count_commands(const std::vector<ReceivedFrame>& frames) {
    std::size_t n = 0;
    for (const auto& f : frames) n += f.op == 1;
    return n;
}

// Counts goodbyes over the whole recording, not per connection: after hiding it is 1, and after
// showing again and ending the worker it is 2.
std::size_t count_closes(const std::vector<ReceivedFrame>& frames) {
    std::size_t n = 0;
    for (const auto& f : frames) n += f.op == 2;
    return n;
}

// What Discord was shown over each connection: the frames split at the
// handshakes, each connection as the details of its commands in order ("-"
// for a cleared activity, "?" for one without details such as the defaults
// of an environment without DISCORD_DETAILS), then "closed" when the client
// said goodbye.
std::vector<std::vector<std::string>> connections(const std::vector<ReceivedFrame>& frames) {
    // For example, ops 0, 1, 1, 2, 0, 1 whose commands carry details A, no activity, then details
    // B give {{"A", "-", "closed"}, {"B"}}. A connection still open has no "closed" at its end.
    std::vector<std::vector<std::string>> out;
    for (const auto& f : frames) {
        if (f.op == 0) {
            out.emplace_back();
            continue;
        }
        if (out.empty()) out.emplace_back();  // frames before any handshake still show up
        if (f.op == 2) {
            out.back().push_back("closed");
        } else if (f.op == 1) {
            const json activity = activity_of(f.payload);
            // The null test comes first because value() throws on anything but an object.
            out.back().push_back(activity.is_null() ? "-" : activity.value("details", "?"));
        }
    }
    return out;
}

// Walks back to the newest command, stepping over handshakes and goodbyes, and lets that one
// decide. If it cleared the activity the answer is false, even when an earlier command had the
// wanted details; a recording without commands gives false too.
bool last_details_are(const std::vector<ReceivedFrame>& frames, const std::string& details) {
    for (auto f = frames.rbegin(); f != frames.rend(); ++f) {
        if (f->op != 1) continue;
        const json activity = activity_of(f->payload);
        return activity.is_object() && activity.value("details", "") == details;
    }
    return false;
}

// Only the details are set; build_activity takes what the payload leaves out from the
// configuration.
models::DiscordActivityPayload details(std::string text) {
    models::DiscordActivityPayload payload;
    payload.details = std::move(text);
    return payload;
}

}  // namespace

TEST(DiscordFrames, RoundTripAndRejectAbsurdLengths) {
    // Two frames back to back in one buffer, as a stream may deliver them.
    std::string buffer = encode_frame(Opcode::Frame, R"({"a":1})") + encode_frame(Opcode::Close, "{}");
    // The header is two little-endian 32-bit numbers: opcode 1, then 7, the byte count of {"a":1}.
    // The explicit size 8 is needed because the literal contains zero bytes, where a plain C
    // string would end.
    EXPECT_EQ(buffer.substr(0, 8), std::string("\x01\0\0\0\x07\0\0\0", 8));
    // Ten bytes are the whole header and only 2 of the 7 payload bytes: an unfinished frame is
    // reported as no frame, not as an error.
    std::string partial = buffer.substr(0, 10);
    EXPECT_FALSE(decode_frame(partial));
    // Decoding takes the frame out of the buffer, so the next call finds the Close frame and
    // leaves the buffer empty.
    auto first = decode_frame(buffer);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->payload, R"({"a":1})");
    EXPECT_EQ(decode_frame(buffer)->op, Opcode::Close);
    EXPECT_TRUE(buffer.empty());
    // The length bytes read as 0x7fffffff, 2147483647. Such a header must throw at once; treated
    // as an unfinished frame, it would keep a reader collecting bytes for a payload of 2 GiB.
    std::string hostile = std::string("\x01\0\0\0", 4) + std::string("\xff\xff\xff\x7f", 4);
    EXPECT_THROW(decode_frame(hostile), Error);
}

TEST(DiscordActivity, PayloadOverConfiguration) {
    // One merge of a payload over a configuration; the label is printed when the result differs.
    struct Case {
        const char* what;
        models::DiscordActivityPayload payload;
        config::DiscordConfig config;
        json expected;
    };
    config::DiscordConfig full = configured();
    // State and small image text exist only in the configuration, so the first case shows that
    // they survive a payload that sets nothing but details, while its "Playing" replaces "default
    // details".
    full.state = "default state";
    full.small_image_text = "small";
    models::DiscordActivityPayload details_only;
    details_only.details = "Playing";
    models::DiscordActivityPayload timed;
    // Paired with an empty configuration, this must give timestamps.start and assets.large_text
    // and nothing else: unset fields are left out, not sent as null or empty. With both sides
    // empty the result is an empty object.
    timed.start_timestamp = 1700000000;
    timed.large_image_text = "Minecraft";
    const std::vector<Case> cases = {
        {"only details", details_only, full,
         {{"details", "Playing"}, {"state", "default state"}, {"assets", {{"large_image", "icon"}, {"small_text", "small"}}}}},
        {"time stamp", timed, config::DiscordConfig{},
         {{"timestamps", {{"start", 1700000000}}}, {"assets", {{"large_text", "Minecraft"}}}}},
        {"nothing at all", {}, config::DiscordConfig{}, json::object()},
    };
    for (const auto& c : cases) EXPECT_EQ(build_activity(c.config, c.payload), c.expected) << c.what;
}

// On Windows there are no package folders: the one case is the named pipe.
TEST(DiscordIpc, FindsSandboxedClients) {
#ifdef _WIN32
    const std::vector<const char*> subs = {""};
#else
    // Folders below XDG_RUNTIME_DIR where the socket may be; the empty one stands for the runtime
    // folder itself.
    const std::vector<const char*> subs = {"", "app/com.discordapp.Discord", "snap.discord",
                                           ".flatpak/com.discordapp.Discord/xdg-run"};
#endif
    for (const char* sub : subs) {
        SCOPED_TRACE(sub);
        // A new folder for each round, so that only the socket of the current case can be found.
        IpcSandbox sandbox;
        // Joining an empty name would add a trailing separator to the path, so the plain case uses
        // the folder as it is.
        FakeDiscord discord(*sub ? sandbox.dir.path() / sub : sandbox.dir.path());
        DiscordIpcClient client("42", discord_ipc_candidates());
        client.connect();
        client.set_activity(json{{"details", "x"}});
        client.close();
        // The fake records on its own thread, so close() can return before the goodbye is read.
        // The three frames are handshake, command and goodbye, and the assertion also guards the
        // indexing below.
        ASSERT_TRUE(discord.wait_for([](const auto& frames) { return frames.size() >= 3; }));
        const auto frames = discord.frames();
        EXPECT_EQ(frames[0].op, 0u);
        // The whole handshake is compared, so an extra key would fail as well.
        EXPECT_EQ(frames[0].payload, (json{{"v", 1}, {"client_id", "42"}}));
        EXPECT_EQ(frames[1].payload["cmd"], "SET_ACTIVITY");
        EXPECT_EQ(frames[1].payload["args"]["pid"], our_pid());
        EXPECT_TRUE(frames[1].payload["nonce"].is_string());
        EXPECT_EQ(frames[2].op, 2u);
    }
}

TEST(DiscordWorker, AppliesQueuedCommandsInOrder) {
    IpcSandbox sandbox;
    FakeDiscord discord(sandbox.dir.path());
    // Set before the worker starts, so the refusal is in place when the first command arrives.
    discord.refuse_details("refused");
    PresenceQueue queue;
    // The candidates are worked out on the test thread, as the lambda is made; only the queue and
    // the call itself are used on the worker thread. The queue is captured by reference and has to
    // outlive the worker.
    std::thread worker([&, candidates = discord_ipc_candidates()] { run_presence_worker(queue, configured(), candidates); });

    models::DiscordActivityPayload refused;
    refused.details = "refused";
    models::DiscordActivityPayload playing;
    playing.details = "Playing";
    queue.push(SetActivity{refused});  // answered with an error; the next one still goes through
    queue.push(SetActivity{playing});
    queue.push(ClearActivity{});
    // Four commands: the configured defaults, which the worker sends on connecting, and the three
    // requests.
    ASSERT_TRUE(discord.wait_for([](const auto& frames) { return count_commands(frames) >= 4; }));
    queue.close();
    worker.join();
    ASSERT_TRUE(discord.wait_for([](const auto& frames) { return frames.back().op == 2; }));

    const auto commands = discord.commands();
    ASSERT_EQ(commands.size(), 4u);
    // The defaults come first although requests may already be waiting in the queue.
    EXPECT_EQ(activity_of(commands[0]), (json{{"details", "default details"}, {"assets", {{"large_image", "icon"}}}}));
    EXPECT_EQ(activity_of(commands[1])["details"], "refused");
    EXPECT_EQ(activity_of(commands[2])["details"], "Playing");
    EXPECT_TRUE(activity_of(commands[3]).is_null());
    // Clearing leaves the key out altogether. activity_of gives null both for a missing key and
    // for a null one, so the line above cannot tell them apart.
    EXPECT_FALSE(commands[3]["args"].contains("activity"));
}

// Hiding says goodbye to Discord after clearing what it showed; showing
// again connects anew and shows the latest request, made while hidden or not.
TEST(DiscordWorker, HidingClearsAndDisconnectsShowingRestoresTheLatestRequest) {
    // after_showing is the complete second connection, so a stray command or resent defaults would
    // fail the comparison.
    struct Case {
        const char* what;
        std::vector<PresenceCommand> while_hidden;
        std::vector<std::string> after_showing;
    };
    // In the third case "Playing" is cleared again before showing, so nothing is restored and the
    // new connection opens with "Back". In the last case the repeated switches, including the
    // SetShown{true} pushed for every case, must add neither frames nor connections.
    const std::vector<Case> cases = {
        {"nothing asked while hidden", {}, {"Browsing", "Back", "closed"}},
        {"a request while hidden", {SetActivity{details("Playing")}}, {"Playing", "Back", "closed"}},
        {"cleared while hidden", {SetActivity{details("Playing")}, ClearActivity{}}, {"Back", "closed"}},
        {"hidden twice, shown twice", {SetShown{false}, SetShown{true}, SetShown{true}}, {"Browsing", "Back", "closed"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        IpcSandbox sandbox;
        FakeDiscord discord(sandbox.dir.path());
        PresenceQueue queue;
        std::thread worker([&, candidates = discord_ipc_candidates()] { run_presence_worker(queue, configured(), candidates); });
        queue.push(SetActivity{details("Browsing")});
        queue.push(SetShown{false});
        // The goodbye proves that the worker has acted on SetShown{false}, so the commands pushed
        // next really meet a hidden worker.
        ASSERT_TRUE(discord.wait_for([](const auto& frames) { return count_closes(frames) == 1; }));
        for (const auto& command : c.while_hidden) queue.push(command);
        queue.push(SetShown{true});
        // A marker that ends every case alike: once "Back" is the newest command, all that was
        // queued before it has been dealt with, however many frames that made.
        queue.push(SetActivity{details("Back")});
        ASSERT_TRUE(discord.wait_for([](const auto& frames) { return last_details_are(frames, "Back"); }));
        queue.close();
        worker.join();
        // One goodbye came from hiding, the second from closing the queue.
        ASSERT_TRUE(discord.wait_for([](const auto& frames) { return count_closes(frames) == 2; }));

        const auto seen = connections(discord.frames());
        // More than two connections would mean that a repeated switch had connected again.
        ASSERT_EQ(seen.size(), 2u);
        EXPECT_EQ(seen[0], (std::vector<std::string>{"default details", "Browsing", "-", "closed"}));
        EXPECT_EQ(seen[1], c.after_showing);
    }
}

// Started hidden, the worker does not go near Discord until it is shown,
// and then shows what was asked for meanwhile instead of the defaults.
TEST(DiscordWorker, StartedHiddenConnectsOnlyWhenShown) {
    for (bool shown_later : {false, true}) {
        SCOPED_TRACE(shown_later ? "shown later" : "never shown");
        IpcSandbox sandbox;
        FakeDiscord discord(sandbox.dir.path());
        PresenceQueue queue;
        std::thread worker([&, candidates = discord_ipc_candidates()] {
            run_presence_worker(queue, configured(), candidates, /*shown=*/false);
        });
        queue.push(SetActivity{details("Playing")});
        // Of the three requests made while hidden only the newest, "Choosing", may appear later;
        // the clear between them leaves no trace.
        queue.push(ClearActivity{});
        queue.push(SetActivity{details("Choosing")});
        if (shown_later) queue.push(SetShown{true});
        // Closing does not discard what is already queued: the worker still handles the earlier
        // pushes, SetShown{true} among them, and then ends.
        queue.close();
        worker.join();
        if (!shown_later) {
            EXPECT_TRUE(discord.frames().empty()) << "a hidden worker must not even say hello";
            continue;
        }
        ASSERT_TRUE(discord.wait_for([](const auto& frames) { return count_closes(frames) == 1; }));
        // Exactly one connection with one command, so the configured defaults were not sent before
        // "Choosing".
        EXPECT_EQ(connections(discord.frames()), (std::vector<std::vector<std::string>>{{"Choosing", "closed"}}));
    }
}

// The worker runs on the test thread here, so a worker that kept waiting for Discord would hang
// the test.
TEST(DiscordWorker, WithoutDiscordTheQueueClosesAndDropsRequests) {
    IpcSandbox sandbox;
    PresenceQueue queue;
    run_presence_worker(queue, configured(), discord_ipc_candidates());  // returns at once: nobody listens
    queue.push(ClearActivity{});
    queue.push(SetActivity{});
    // An open empty queue would have to wait for a request; the closed one gives nothing at once.
    EXPECT_FALSE(queue.pop()) << "requests after the worker ended must be dropped";
}

// The two commands through a real application state.
class PresenceCommands : public ::testing::Test {
protected:
    PresenceCommands() : discord(sandbox.dir.path()) {}

    // Calls the handler directly by its command name; at() throws for a name missing from the
    // table. The result goes through text to turn ordered_json into plain json, where the order of
    // keys does not matter in comparisons.
    json call(const std::string& name, const json& args) {
        const std::map<std::string, ordered_json (*)(commands::Call&)> handlers = {
            {"update_discord_activity", commands::discord::update_discord_activity},
            {"clear_discord_activity", commands::discord::clear_discord_activity},
            {"save_settings", commands::settings::save_settings},
            {"load_settings", commands::settings::load_settings},
        };
        commands::Call call(*state, name, "main", args);
        return json::parse(handlers.at(name)(call).dump());
    }

    // The full default settings with only the switch changed, so saving them alters nothing else.
    static json settings_with_presence(bool shown) {
        json settings = json::parse(models::LauncherSettings::defaults().to_json().dump());
        settings["discordPresence"] = shown;
        return settings;
    }

    // The order of these members matters: the socket listens and the environment is set before the
    // state, declared last, starts its worker. Destruction runs the other way, so the state goes
    // while the fake still answers.
    IpcSandbox sandbox;
    FakeDiscord discord;
    vellora::testing::HomeSandbox home;
    EnvGuard id{"DISCORD_CLIENT_ID", "777"};
    std::unique_ptr<state::AppState> state =
        lib::make_state(models::LauncherSettings::defaults(), std::make_shared<vellora::testing::RecordingShell>());
};

TEST_F(PresenceCommands, DroppedWhileTheGameRuns) {
    // Waits for the default activity, so that the second command counted below can only come from
    // a request.
    ASSERT_TRUE(discord.wait_for([](const auto& frames) { return count_commands(frames) >= 1; }));
    state->minecraft_running = true;
    // A dropped request still succeeds with null: the caller is not told that nothing was shown.
    EXPECT_TRUE(call("update_discord_activity", {{"payload", {{"details", "ignored"}}}}).is_null());
    EXPECT_TRUE(call("clear_discord_activity", json::object()).is_null());
    state->minecraft_running = false;
    // Doubles as a barrier. Requests are applied in order, so an update or clear that slipped
    // through while the game ran would come before "Browsing" and break the exact count of 2
    // below.
    EXPECT_TRUE(call("update_discord_activity", {{"payload", {{"details", "Browsing"}}}}).is_null());
    ASSERT_TRUE(discord.wait_for([](const auto& frames) { return count_commands(frames) >= 2; }));

    state.reset();  // releasing the state closes the queue; the worker says goodbye
    ASSERT_TRUE(discord.wait_for([](const auto& frames) { return frames.back().op == 2; }));
    const auto commands = discord.commands();
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_EQ(activity_of(commands[1])["details"], "Browsing");
}

// The switch in the settings works at once: off clears what Discord shows
// and disconnects; on shows the latest activity, even one asked for by the
// game launch while hidden.
TEST_F(PresenceCommands, SettingsSwitchHidesAndRestoresAtOnce) {
    call("update_discord_activity", {{"payload", {{"details", "Browsing"}}}});
    ASSERT_TRUE(discord.wait_for([](const auto& frames) { return last_details_are(frames, "Browsing"); }));

    call("save_settings", {{"settings", settings_with_presence(false)}});
    ASSERT_TRUE(discord.wait_for([](const auto& frames) { return count_closes(frames) == 1; }))
        << "turning the switch off must leave Discord showing nothing";
    // The "?" is the default activity, which has no details in this environment. The "-" before
    // "closed" shows that the activity was cleared before the connection ended.
    EXPECT_EQ(connections(discord.frames()).back(), (std::vector<std::string>{"?", "Browsing", "-", "closed"}));
    EXPECT_EQ(call("load_settings", json::object())["discordPresence"], false);

    call("update_discord_activity", {{"payload", {{"details", "Settings"}}}});
    // The launch code asks after the command did, so its request replaces "Settings". Its details
    // are a Russian phrase ending in the player's name, here "Steve".
    services::launcher_runtime::update_discord_game_activity(*state, "Steve", "Magic", 1700000000);
    call("save_settings", {{"settings", settings_with_presence(true)}});
    ASSERT_TRUE(discord.wait_for([](const auto& frames) { return last_details_are(frames, "Играет за Steve"); }));

    state.reset();
    ASSERT_TRUE(discord.wait_for([](const auto& frames) { return count_closes(frames) == 2; }));
    const auto seen = connections(discord.frames());
    ASSERT_EQ(seen.size(), 2u);
    // Neither the defaults nor "Settings" may appear in the second connection.
    EXPECT_EQ(seen[1], (std::vector<std::string>{"Играет за Steve", "closed"}));
}

// At start the presence follows the stored switch; a file written before
// the switch existed shows it.
TEST(PresenceAtStart, FollowsTheStoredSwitch) {
    struct Case {
        const char* file;
        bool shown;
    };
    // The first file has no discordPresence key, and that must read as shown.
    const std::vector<Case> cases = {
        {R"({"language":"en","hideLauncherOnGameStart":true})", true},
        {R"({"discordPresence":true})", true},
        {R"({"language":"en","discordPresence":false})", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        IpcSandbox sandbox;
        FakeDiscord discord(sandbox.dir.path());
        vellora::testing::HomeSandbox home;
        EnvGuard id{"DISCORD_CLIENT_ID", "777"};
        fs::create_directories(home.app_dir());
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before the settings are loaded from it.
        std::ofstream(home.app_dir() / "settings.json") << c.file;
        auto app = lib::make_state(state::load_startup_settings(), std::make_shared<vellora::testing::RecordingShell>());
        EXPECT_EQ(app->settings.get().to_json()["discordPresence"], c.shown);
        if (c.shown) {
            ASSERT_TRUE(discord.wait_for([](const auto& frames) { return count_commands(frames) >= 1; }));
        }
        app.reset();  // joins the worker: a hidden one has sent nothing
        if (c.shown) {
            ASSERT_TRUE(discord.wait_for([](const auto& frames) { return count_closes(frames) == 1; }));
            EXPECT_EQ(connections(discord.frames()), (std::vector<std::vector<std::string>>{{"?", "closed"}}));
        } else {
            // Even a handshake would count as a frame and fail this.
            EXPECT_TRUE(discord.frames().empty()) << "hidden at start: Discord never hears from the launcher";
        }
    }
}

// `invoke` ends while the presence worker is connecting, answering or
// logging: the process ends with its answer's status, never by a signal.
TEST(DiscordWorker, InvokeEndsWithItsAnswerWhilePresenceRuns) {
    IpcSandbox sandbox;
    FakeDiscord discord(sandbox.dir.path());
    TempDir home;
    const vellora::testing::Env env{{"HOME", home.path().string()}, {"DISCORD_CLIENT_ID", "1234"},
                                    {"VELLORA_PROJECT_DIR", ""}};
    const std::vector<std::vector<std::string>> runs = {
        {"invoke", "get_app_version"},
        {"invoke", "update_discord_activity", R"({"payload":{"details":"Browsing"}})"},
        {"invoke", "clear_discord_activity"},
        {"invoke", "load_settings"},
    };
    // Forty runs over four commands give each one ten turns; run 5, for instance, takes entry 1,
    // the activity update. Repeating them lets the process end at different points of the worker's
    // progress.
    for (int i = 0; i < 40; ++i) {
        const auto& args = runs[i % runs.size()];
        auto r = vellora::testing::run_cli(args, env);
        ASSERT_EQ(r.exit_code, 0) << "run " << i << " " << args[1] << "\n" << r.err;
    }
    // Without this the loop would also pass if presence never started. One command over all runs
    // is enough, since a short run may end before its worker has connected.
    EXPECT_TRUE(discord.wait_for([](const auto& frames) { return count_commands(frames) >= 1; }))
        << "presence was on: the runs talked to Discord";
}
