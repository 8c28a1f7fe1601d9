#include "services/launcher_runtime/command_line.hpp"

#include <algorithm>
#include <sstream>

#include "core/strings.hpp"
#include "core/version.hpp"
#include "platform/utf8_path.hpp"
#include "services/launcher_runtime/version.hpp"

namespace vellora::services::launcher_runtime {

namespace {

using platform::path_text;

std::span<const json> array_member(const json& object, const char* key) {
    const json* value = member(object, key);
    if (!value || !value->is_array()) return {};
    const auto& array = value->get_ref<const json::array_t&>();
    return {array.data(), array.size()};
}

bool guards_quick_play_join(const json& argument) {
    if (!argument.is_object()) return false;
    for (const json& rule : rules_of(argument)) {
        const json* features = member(rule, "features");
        const json* flag = features && features->is_object() ? member(*features, "is_quick_play_multiplayer") : nullptr;
        if (flag && *flag == true) return true;
    }
    return false;
}

}  // namespace

Variables launch_variables(const GameAuth& auth, const std::string& version_name, const LaunchPaths& paths,
                           const std::string& assets_index_name, const std::vector<std::string>& classpath,
                           const Platform& platform) {
    std::string joined;
    for (const auto& entry : classpath) {
        if (!joined.empty()) joined += platform.classpath_separator();
        joined += entry;
    }
    return {
        {"auth_player_name", auth.username},
        {"version_name", version_name},
        {"game_directory", path_text(paths.game_directory)},
        {"assets_root", path_text(paths.data_directory / "assets")},
        {"assets_index_name", assets_index_name},
        {"auth_uuid", auth.uuid},
        {"auth_access_token", auth.access_token},
        {"clientid", auth.client_id},
        {"auth_xuid", auth.xuid},
        {"version_type", auth.version_type},
        {"user_type", auth.user_type},
        {"natives_directory", path_text(paths.data_directory / "natives")},
        {"launcher_name", kProductName},
        {"launcher_version", kVersion},
        {"classpath", joined},
        {"quickPlayPath", path_text(paths.game_directory / "quickPlay")},
        {"quickPlaySingleplayer", ""},
        {"quickPlayMultiplayer", ""},
        {"quickPlayRealms", ""},
        {"resolution_width", "1280"},
        {"resolution_height", "720"},
    };
}

json launch_features() {
    return json{{"is_demo_user", false},
                {"has_custom_resolution", false},
                {"has_quick_plays_support", false},
                {"is_quick_play_singleplayer", false},
                {"is_quick_play_multiplayer", false},
                {"is_quick_play_realms", false}};
}

bool offers_quick_play_join(const json& merged) {
    const json* arguments = member(merged, "arguments");
    if (!arguments || !arguments->is_object()) return false;
    const auto game = array_member(*arguments, "game");
    return std::any_of(game.begin(), game.end(), guards_quick_play_join);
}

HeapSizes heap_sizes(std::uint32_t ram_mb) {
    const std::uint32_t maximum = std::max<std::uint32_t>(ram_mb, 1024);
    return {std::min<std::uint32_t>(maximum, 2048), maximum};
}

std::string assets_index_name(const json& merged, const std::string& version_name) {
    if (const json* index = member(merged, "assetIndex")) {
        if (auto id = trimmed_string(*index, "id")) return *id;
    }
    if (auto assets = trimmed_string(merged, "assets")) return *assets;
    return version_name;
}

std::vector<std::string> assemble_command_line(const json& merged, const std::string& main_class,
                                               const Variables& variables, const json& features,
                                               std::uint32_t ram_mb, const std::string& agent_arg,
                                               const GameAuth& auth, const Platform& platform,
                                               const JoinTarget* join) {
    const bool quick_play = join && offers_quick_play_join(merged);
    json active_features = features;
    Variables active_variables = variables;
    if (quick_play) {
        active_features["has_quick_plays_support"] = true;
        active_features["is_quick_play_multiplayer"] = true;
        active_variables["quickPlayMultiplayer"] = join->address();
    }

    const json* arguments = member(merged, "arguments");
    const json empty = json::object();
    const json& templates = arguments && arguments->is_object() ? *arguments : empty;

    const auto evaluate = [&](const char* key) {
        return evaluate_argument_spec(array_member(templates, key), active_variables, &active_features, platform);
    };
    std::vector<std::string> jvm = evaluate("default-user-jvm");
    auto jvm_templates = evaluate("jvm");
    jvm.insert(jvm.end(), jvm_templates.begin(), jvm_templates.end());
    jvm = filtered_jvm_args(jvm);

    const HeapSizes heap = heap_sizes(ram_mb);
    std::vector<std::string> args{agent_arg, "-Xms" + std::to_string(heap.initial_mb) + "M",
                                  "-Xmx" + std::to_string(heap.maximum_mb) + "M"};
    args.insert(args.end(), jvm.begin(), jvm.end());

    std::vector<std::string> game = evaluate("game");
    if (game.empty()) {
        if (auto legacy = trimmed_string(merged, "minecraftArguments")) {
            std::istringstream pieces(substitute_vars(*legacy, active_variables));
            for (std::string piece; pieces >> piece;) game.push_back(piece);
        }
    }
    ensure_arg_pair(game, "--username", auth.username);
    ensure_arg_pair(game, "--uuid", auth.uuid);
    ensure_arg_pair(game, "--accessToken", auth.access_token);
    ensure_arg_pair(game, "--userType", auth.user_type);
    ensure_arg_pair(game, "--clientId", auth.client_id);
    ensure_arg_pair(game, "--xuid", auth.xuid);
    if (join && !quick_play) {
        ensure_arg_pair(game, "--server", join->host);
        ensure_arg_pair(game, "--port", join->port_text());
    }

    args.push_back(main_class);
    args.insert(args.end(), game.begin(), game.end());
    return args;
}

}  // namespace vellora::services::launcher_runtime
