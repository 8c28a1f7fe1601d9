// vellora-pack: the network operators' tool, on the launcher's own records,
// path rules, platform filter, hashing and signature code.
//
//   vellora-pack manifest DIR --base-url URL [--policy FILE] [--platform-rules auto|none] [-o FILE]
//   vellora-pack publish DIR --to OUT --base-url URL [--policy FILE] [--platform-rules auto|none] [-o FILE] [--json]
//   vellora-pack check MANIFEST [--dir DIR] [--online] [--kind assembly|game] [--build-url URL] [--json]
//   vellora-pack keygen [--out FILE] [--json]
//   vellora-pack sign PACKAGE --key FILE [--json]
//   vellora-pack update-json --version V --notes TEXT --url URL --package FILE --key FILE [...]
//
// Exit codes: 0 done, 1 the input is refused (or `check` found an error),
// 2 the command line is wrong.
#include <cstdio>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "core/version.hpp"
#include "pack/args.hpp"
#include "pack/manifest_builder.hpp"
#include "pack/manifest_check.hpp"
#include "pack/platforms.hpp"
#include "pack/publish.hpp"
#include "pack/release.hpp"
#include "services/http/client.hpp"
#include "services/updater/signing.hpp"
#include "storage/storage.hpp"

namespace {

using namespace vellora;
using namespace vellora::pack;
namespace fs = std::filesystem;

// These are the process's exit status: main returns whatever the run_ function gives it, so
// scripts depend on the numbers.
constexpr int kOk = 0;
constexpr int kRefused = 1;
constexpr int kUsage = 2;

// Shown on request and after every usage error. The option lists given to parse_args are separate
// from this text, so a changed option has to be changed in both places.
constexpr const char* kUsageText = R"(usage: vellora-pack COMMAND [OPTIONS]

Commands:
  manifest DIR --base-url URL [--policy FILE] [--platform-rules auto|none] [-o FILE]
      Writes the manifest of an assembly folder (to standard output, or
      atomically to FILE): "path", "url", "sha256" and "size" of every file,
      sorted by path, with the directory policy of FILE. "auto" (the default)
      marks files that only some platforms install with a "platforms" list.
      Paths the launcher would refuse are named and nothing is written.
  publish DIR --to OUT --base-url URL [--policy FILE] [--platform-rules auto|none]
          [-o FILE] [--json]
      Writes each distinct file of the folder once into the store OUT, at
      objects/<first two hex digits>/<sha256> (only the objects OUT does not
      hold yet), then the manifest (FILE, default OUT/manifest.json) whose
      entries point at URL/objects/...: URL is where OUT is served. Prints
      the files, the objects written and already there, the bytes written.
  check MANIFEST [--dir DIR] [--online] [--kind assembly|game] [--build-url URL] [--json]
      Reports what makes an install fail (errors) and likely mistakes
      (warnings); with --dir, compares sizes and checksums with the folder;
      with --online, asks every address for its status and length. The kind
      follows the name ("manifest.vlr" is a game-files manifest). URL is the
      assembly's buildUrl: paths that begin with its path lose it on install.
  keygen [--out FILE] [--json]
      Makes an Ed25519 signing key (PEM, default vellora-update.key) and
      prints its public key, the value of LAUNCHER_UPDATE_PUBKEY.
  sign PACKAGE --key FILE [--json]
      Prints the base64 signature the launcher checks before installing.
  update-json --version V --notes TEXT --url URL --package FILE --key FILE
              [--platform KEY] [--pub-date DATE] [--mandatory] [--add-to FILE]
      Prints the update endpoint's answer for PACKAGE published at URL.
      KEY is windows-x86_64 (default), linux-x86_64, ...; --add-to merges
      into an answer of the same version made for other platforms.

Exit codes: 0 done, 1 refused input or errors found, 2 bad usage.
)";

int usage_error(const std::string& problem) {
    // The problem text can contain the operator's own words, so it is passed as an argument and
    // never as the format, where a "%" would be interpreted.
    std::fprintf(stderr, "vellora-pack: %s\n\n%s", problem.c_str(), kUsageText);
    return kUsage;
}

// Ends a command from its catch block. The message goes to standard error, which keeps standard
// output for results that a script may capture.
int refused(const std::exception& e) {
    std::fprintf(stderr, "vellora-pack: %s\n", chain_text(e).c_str());
    return kRefused;
}

void print(const std::string& text) {
    std::fputs(text.c_str(), stdout);
    // Some texts bring their own line end, as findings.pretty() does, and others do not, as the
    // keygen text; either way the output ends with one newline.
    if (!text.ends_with('\n')) std::fputc('\n', stdout);
}

// The options `manifest` and `publish` share; a usage problem, or "".
std::string read_manifest_options(const Args& args, const char* command, ManifestOptions& options) {
    if (args.positional.size() != 1) return fmt::format("{} needs exactly one folder", command);
    auto base_url = args.value("--base-url");
    if (!base_url) return fmt::format("{} needs --base-url", command);
    std::string rules = args.value("--platform-rules").value_or("auto");
    if (rules != "auto" && rules != "none") return "--platform-rules is auto or none";
    // Replaces the whole struct, policy included, so the callers load the policy file only after
    // this call. Rules can only be "auto" or "none" here, so the comparison gives false for "none"
    // alone.
    options = {.folder = args.positional[0], .base_url = *base_url, .policy = {}, .platform_rules = rules == "auto"};
    return {};
}

// Command line problems are settled first and return 2; reading the policy and building the
// manifest happen inside the try and return 1 on failure. The complete text exists before any of
// it is written, so a refused folder leaves neither half a manifest on standard output nor a
// changed output file.
int run_manifest(const std::vector<std::string>& words) {
    Args args = parse_args(words, {"--base-url", "--policy", "--platform-rules", "-o", "--output"}, {});
    if (!args.problem.empty()) return usage_error(args.problem);
    ManifestOptions options;
    if (auto problem = read_manifest_options(args, "manifest", options); !problem.empty()) return usage_error(problem);
    // The two spellings are separate keys in Args, so both may be given, and then -o wins.
    auto output = args.value("-o") ? args.value("-o") : args.value("--output");

    // Declared outside the try so that lines added before build_manifest throws are still there in
    // the catch block, which prints them ahead of the exception's own message.
    std::vector<std::string> refusals;
    try {
        if (auto policy = args.value("--policy")) options.policy = read_policy_file(*policy);
        std::string text = to_pretty(build_manifest(options, refusals)) + "\n";
        if (output) {
            storage::write_file_atomically(*output, text);
        } else {
            std::fputs(text.c_str(), stdout);
        }
    } catch (const std::exception& e) {
        for (const auto& line : refusals) std::fprintf(stderr, "vellora-pack: %s\n", line.c_str());
        return refused(e);
    }
    return kOk;
}

// Follows the same course as run_manifest, but the manifest goes to a file here in every case,
// which leaves standard output to the summary.
int run_publish(const std::vector<std::string>& words) {
    Args args = parse_args(words, {"--to", "--base-url", "--policy", "--platform-rules", "-o", "--output"}, {"--json"});
    if (!args.problem.empty()) return usage_error(args.problem);
    PublishOptions options;
    if (auto problem = read_manifest_options(args, "publish", options.manifest); !problem.empty()) return usage_error(problem);
    auto store = args.value("--to");
    if (!store) return usage_error("publish needs --to");
    options.store = *store;
    auto output = args.value("-o") ? args.value("-o") : args.value("--output");
    // With "--to site" and no -o this is site/manifest.json. A path given with -o is taken as it
    // stands and not joined to the store.
    options.manifest_file = output ? fs::path(*output) : options.store / "manifest.json";

    std::vector<std::string> refusals;
    try {
        if (auto policy = args.value("--policy")) options.manifest.policy = read_policy_file(*policy);
        PublishSummary summary = publish(options, refusals);
        print(args.has("--json") ? to_pretty(summary.to_json()) : summary.text());
    } catch (const std::exception& e) {
        for (const auto& line : refusals) std::fprintf(stderr, "vellora-pack: %s\n", line.c_str());
        return refused(e);
    }
    return kOk;
}

// Gathers problems instead of stopping at the first: the folder and address checks work on the
// entries check_manifest returns and add to the same Findings, so one run reports everything
// together.
int run_check(const std::vector<std::string>& words) {
    Args args = parse_args(words, {"--dir", "--kind", "--build-url"}, {"--online", "--json"});
    if (!args.problem.empty()) return usage_error(args.problem);
    if (args.positional.size() != 1) return usage_error("check needs exactly one manifest");
    fs::path manifest_file = args.positional[0];
    // The file name only gives the starting value; --kind replaces it, which serves a manifest
    // saved under another name.
    ManifestKind kind = kind_from_file_name(manifest_file);
    if (auto k = args.value("--kind")) {
        if (*k != "assembly" && *k != "game") return usage_error("--kind is assembly or game");
        kind = *k == "game" ? ManifestKind::Game : ManifestKind::Assembly;
    }

    Findings findings;
    // If no manifest comes back, the checks are skipped, but the findings made while reading are
    // still printed and still decide the exit code.
    if (auto manifest = read_manifest_file(manifest_file, findings)) {
        auto entries = check_manifest(*manifest, kind, args.value("--build-url"), findings);
        if (auto dir = args.value("--dir")) check_against_folder(entries, *dir, findings);
        if (args.has("--online")) {
            // The client is created only for --online; the other checks do without it.
            services::http::Client client(kUserAgent);
            check_addresses(entries, client, findings);
        }
    }
    print(args.has("--json") ? to_pretty(findings.to_json()) : findings.pretty());
    // Warnings alone still return 0, so a script stops only on errors. The report has been printed
    // by then in both cases.
    return findings.count(Level::Error) > 0 ? kRefused : kOk;
}

int run_keygen(const std::vector<std::string>& words) {
    Args args = parse_args(words, {"--out"}, {"--json"});
    if (!args.problem.empty()) return usage_error(args.problem);
    // Refused rather than ignored: "keygen my.key" would otherwise write the key to
    // vellora-update.key, not to the file the operator named.
    if (!args.positional.empty()) return usage_error("keygen takes no folder or file; use --out FILE");
    fs::path key_file = args.value("--out").value_or("vellora-update.key");
    try {
        // Only the public key comes back to this function; for the private key, the output below
        // gives just the path of its file.
        std::string public_key = write_new_signing_key(key_file);
        if (args.has("--json")) {
            ordered_json out = {{"keyFile", key_file.string()}, {"publicKey", public_key}};
            print(to_pretty(out));
        } else {
            print(fmt::format("private key: {} (keep it offline)\npublic key (LAUNCHER_UPDATE_PUBKEY): {}",
                              key_file.string(), public_key));
        }
    } catch (const std::exception& e) {
        return refused(e);
    }
    return kOk;
}

int run_sign(const std::vector<std::string>& words) {
    Args args = parse_args(words, {"--key"}, {"--json"});
    if (!args.problem.empty()) return usage_error(args.problem);
    if (args.positional.size() != 1) return usage_error("sign needs exactly one package");
    auto key_file = args.value("--key");
    if (!key_file) return usage_error("sign needs --key");
    try {
        // The key is read while the arguments are evaluated, so an unreadable key is reported
        // before sign_file starts on the package.
        std::string signature = services::updater::sign_file(args.positional[0], read_signing_key(*key_file));
        if (args.has("--json")) {
            print(to_pretty(ordered_json{{"package", args.positional[0]}, {"signature", signature}}));
        } else {
            // Without --json the signature stands alone on its line, with no label a script would
            // have to strip.
            print(signature);
        }
    } catch (const std::exception& e) {
        return refused(e);
    }
    return kOk;
}

// Checks the options and the platform key before the try, where a problem returns 2. Reading the
// earlier answer and building the new one come after that, and a failure there returns 1.
int run_update_json(const std::vector<std::string>& words) {
    Args args = parse_args(words,
                           {"--version", "--notes", "--url", "--package", "--key", "--platform", "--pub-date", "--add-to"},
                           {"--mandatory"});
    if (!args.problem.empty()) return usage_error(args.problem);
    if (!args.positional.empty()) return usage_error("update-json takes options only");
    // The dereferences in the initialiser below rely on this loop. An option dropped from this
    // list while still read with * would dereference an empty optional, which is undefined
    // behaviour.
    for (const char* required : {"--version", "--url", "--package", "--key"}) {
        if (!args.value(required)) return usage_error(fmt::format("update-json needs {}", required));
    }
    // The default goes through the same lookup as a typed key, so it has to be a key
    // platform_from_key knows.
    std::string key = args.value("--platform").value_or("windows-x86_64");
    auto platform = platform_from_key(key);
    if (!platform) return usage_error(fmt::format("unknown platform {}", key));
    UpdateRelease release{.version = *args.value("--version"),
                          .notes = args.value("--notes"),
                          .pub_date = args.value("--pub-date"),
                          .mandatory = args.has("--mandatory"),
                          .platform = *platform,
                          .url = *args.value("--url"),
                          .package = *args.value("--package"),
                          .key_file = *args.value("--key"),
                          .add_to = {}};
    try {
        // Filled in here and not in the initialiser above, so that an exception from reading the
        // file ends in refused().
        if (auto add_to = args.value("--add-to")) release.add_to = read_update_answer(*add_to);
        // The merged answer goes to standard output; this function does not write it back to the
        // --add-to file.
        print(to_pretty(build_update_answer(release)));
    } catch (const std::exception& e) {
        return refused(e);
    }
    return kOk;
}

}  // namespace

// Splits the words into a command and its arguments, answers help and version itself and leaves
// the rest to one run_ function, whose result becomes the exit status.
int main(int argc, char** argv) {
    // Skips argv[0], the program's name: "vellora-pack sign a.zip --key k" gives the command
    // "sign" and the rest "a.zip", "--key", "k".
    std::vector<std::string> words(argv + 1, argv + argc);
    if (words.empty()) return usage_error("a command is needed");
    std::string command = words.front();
    std::vector<std::string> rest(words.begin() + 1, words.end());
    // A help word anywhere after the command replaces the command before its options are parsed,
    // so "publish --help" shows the help and not "unknown option --help". This holds for a word in
    // an option's value position too.
    for (const auto& word : rest) {
        if (word == "--help" || word == "-h") command = "--help";
    }
    if (command == "--help" || command == "-h" || command == "help") {
        // Help that was asked for goes to standard output with status 0; the same text after a
        // usage error goes to standard error with status 2.
        std::fputs(kUsageText, stdout);
        return kOk;
    }
    if (command == "--version") {
        std::puts(kVersion);
        return kOk;
    }
    if (command == "manifest") return run_manifest(rest);
    if (command == "publish") return run_publish(rest);
    if (command == "check") return run_check(rest);
    if (command == "keygen") return run_keygen(rest);
    if (command == "sign") return run_sign(rest);
    if (command == "update-json") return run_update_json(rest);
    // Reached only when no name above matched; a new command needs its line before this one.
    return usage_error("unknown command " + command);
}
