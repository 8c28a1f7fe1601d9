/*
 * Merges .env files into the process environment and answers lookups from it, with the compiled-in
 * table behind. load_env_files collects candidate paths and loads them in order; since a variable
 * is set only when absent, the earlier file wins. It has to run before the lookups, because
 * env_optional reads the environment afresh on each call and would otherwise miss the files'
 * values.
 */
#include "config/env.hpp"

#include <cstdlib>
#include <fstream>
#include <map>

#include "config/embedded.hpp"
#include "core/strings.hpp"
#include "platform/environment.hpp"
#include "platform/running_program.hpp"
#include "platform/utf8_path.hpp"

namespace vellora::config {
namespace fs = std::filesystem;

namespace {

// Parses one value: optional matching quotes; in double quotes \n, \t, \" and
// \\ are unescaped; an unquoted value ends at " #".
std::string parse_value(std::string_view raw) {
    std::string value = trim(raw);
    // The size check keeps a lone quote character from counting as both the opening and the
    // closing quote.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
        char quote = value.front();
        std::string inner = value.substr(1, value.size() - 2);
        if (quote == '\'') return inner;
        std::string out;
        for (std::size_t i = 0; i < inner.size(); ++i) {
            if (inner[i] == '\\' && i + 1 < inner.size()) {
                char n = inner[++i];
                out.push_back(n == 'n' ? '\n' : n == 't' ? '\t' : n == 'r' ? '\r' : n);
            } else {
                out.push_back(inner[i]);
            }
        }
        return out;
    }
    // The space is required, so "a#b" stays whole while "a #b" becomes "a".
    if (auto comment = value.find(" #"); comment != std::string::npos) value = trim(value.substr(0, comment));
    return value;
}

// Adds the folder itself and up to four parents, nearest first, without checking that the files
// exist: load_env_file just returns false for a missing one.
void add_chain(std::vector<fs::path>& out, fs::path dir) {
    for (int i = 0; i < 5; ++i) {
        out.push_back(dir / ".env");
        // A root folder is its own parent, so the climb ends there instead of repeating it.
        if (!dir.has_parent_path() || dir.parent_path() == dir) return;
        dir = dir.parent_path();
    }
}

std::optional<fs::path> executable_dir() {
    auto program = platform::running_program();
    if (!program) return std::nullopt;
    return program->parent_path();
}

}  // namespace

bool load_env_file(const fs::path& path) {
    std::ifstream in(path);
    if (!in) return false;
    std::string line;
    while (std::getline(in, line)) {
        std::string text = trim(line);
        if (text.empty() || text.front() == '#') continue;
        if (text.starts_with("export ")) text = trim(text.substr(7));
        // Splits at the first "=", so a value may hold more of them: "A=b=c" gives the key "A" and
        // the value "b=c".
        auto eq = text.find('=');
        if (eq == std::string::npos) continue;  // malformed lines are skipped
        std::string key = trim(text.substr(0, eq));
        if (key.empty()) continue;
        std::string value = parse_value(text.substr(eq + 1));
        // Within one file, too, the first definition of a key wins.
        platform::set_env_if_absent(key, value);
    }
    return true;
}

std::vector<fs::path> env_file_candidates(const fs::path& working_dir, const std::optional<fs::path>& exe_dir,
                                          const std::optional<fs::path>& project_dir) {
    std::vector<fs::path> out;
    // Step 1: the nearest .env from the working directory upwards.
    std::error_code ec;
    // Climbs all the way to the root, unlike add_chain. The file found may be listed again by the
    // chain below, which does no harm because its keys are already set.
    for (fs::path dir = working_dir;; dir = dir.parent_path()) {
        if (fs::is_regular_file(dir / ".env", ec)) {
            out.push_back(dir / ".env");
            break;
        }
        if (!dir.has_parent_path() || dir.parent_path() == dir) break;
    }
    add_chain(out, working_dir);
    if (exe_dir) add_chain(out, *exe_dir);
    if (project_dir) add_chain(out, *project_dir);
    return out;
}

void load_env_files() {
    std::error_code ec;
    fs::path cwd = fs::current_path(ec);
    std::optional<fs::path> project;
    // Read before any file is loaded, so a .env file cannot choose the project folder for this
    // run.
    if (auto p = platform::get_env("VELLORA_PROJECT_DIR"); p && !p->empty()) project = platform::utf8_path(*p);
    std::vector<fs::path> candidates;
    if (!ec) {
        candidates = env_file_candidates(cwd, executable_dir(), project);
    } else {
        // Without a working directory the executable's folder takes its place, and is not passed a
        // second time as exe_dir.
        if (auto exe = executable_dir()) candidates = env_file_candidates(*exe, std::nullopt, project);
    }
    for (const auto& file : candidates) load_env_file(file);
}

std::optional<std::string> embedded_env(const std::string& key) {
    for (const auto& [name, value] : embedded_values()) {
        if (name == key) {
            std::string v = trim(value);
            if (v.empty()) return std::nullopt;
            return v;
        }
    }
    return std::nullopt;
}

// A variable that is blank after trimming falls through to the table, so setting a key to spaces
// does not switch off its compiled-in value.
std::optional<std::string> env_optional(const std::string& key) {
    if (auto raw = platform::get_env(key)) {
        std::string value = *raw;
        // A value that is not valid UTF-8 counts as not set.
        if (utf8_lossy(value) == value) {
            value = trim(value);
            if (!value.empty()) return value;
        }
    }
    return embedded_env(key);
}

std::string env_string(const std::string& key, const std::string& fallback) {
    auto value = env_optional(key);
    return value ? *value : fallback;
}

}  // namespace vellora::config
