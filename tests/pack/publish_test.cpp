// `vellora-pack publish`: a folder becomes a content-addressed store that
// nginx serves as it stands, the launcher installs from it with the real
// `vellora-cli`, and the next version writes only the objects that changed.
#include <gtest/gtest.h>

#include "pack/nginx_host.hpp"
#include "pack/pack_driver.hpp"
#include "support/cli_driver.hpp"
#include "support/fake_file_host.hpp"
#include "support/sandbox.hpp"

namespace vellora::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string object_of(const std::string& content) {
    std::string sha = FakeFileHost::sha256(content);
    return "objects/" + sha.substr(0, 2) + "/" + sha;
}

class PackPublish : public ::testing::Test {
protected:
    PackPublish() {
        folder.write("versions/1.20.1/1.20.1.json", R"({"id":"1.20.1","mainClass":"demo.Game"})");
        folder.write("config/options.txt", "lang:en_us\n");
        folder.write("mods/Cool Mod+1.jar", std::string(40000, 'm'));
        // The same bytes twice: one object serves both.
        folder.write("mods/cool-copy.jar", std::string(40000, 'm'));
        folder.write("resourcepacks/deep/a/b/pack.zip", std::string(250000, 'p'));
        folder.write("empty.txt", "");
        agent.add("/agent.jar", "agent jar");
    }

    // The manifest in a folder of the store that the first run creates, as
    // for one of several assemblies sharing the store.
    json publish() {
        PackRun run = run_pack({"publish", folder.path().string(), "--to", store.string(), "--base-url",
                                nginx.url("/store"), "-o", (store / "main/assembly.json").string(), "--json"});
        EXPECT_EQ(run.exit_code, 0) << run.err;
        return run.exit_code == 0 ? run.out_json() : json();
    }

    // Installs the published manifest and compares every file with the folder.
    void install_and_compare() {
        Env env = {{"HOME", home.path().string()},
                   {"DISCORD_CLIENT_ID", ""},
                   {"OPTIONAL_MODS_URL", agent.url("/no-optional-mods")},
                   {"AUTHLIB_INJECTOR_URL", agent.url("/agent.jar")},
                   {"AUTHLIB_INJECTOR_SHA256", ""}};
        json profile = {{"name", "Main"}, {"loader", ""}, {"minecraftVersion", "1.20.1"},
                        {"manifestUrl", nginx.url("/store/main/assembly.json")}};
        ServeSession s(env, home.path().string());
        auto installed = s.call(1, "install_assembly", {{"profile", profile}, {"gameDirectory", games.path().string()}}, 120s);
        ASSERT_TRUE(installed.contains("ok")) << installed.dump() << s.stderr_text();
        EXPECT_EQ(installed["ok"]["stage"], "ready");
        EXPECT_EQ(s.finish(), 0);
        fs::path data = games / "game_data/assembly/Main";
        for (const auto& entry : fs::recursive_directory_iterator(folder.path())) {
            if (!entry.is_regular_file()) continue;
            fs::path relative = entry.path().lexically_relative(folder.path());
            EXPECT_EQ(read_file(data / relative), read_file(entry.path())) << relative;
        }
    }

    TempDir served;  // nginx's root; the store is its folder "store"
    fs::path store = served / "store";
    NginxHost nginx{served.path()};
    TempDir folder;
    TempDir home;
    TempDir games;
    FakeFileHost agent;
};

TEST_F(PackPublish, StoreServedByNginxInstallsAndTheNextVersionWritesOnlyWhatChanged) {
    json first = publish();
    const std::uint64_t distinct = 11 + 40000 + 250000 + 39 + 0;  // options, both jars once, pack, version, empty
    EXPECT_EQ(first, json({{"files", 6}, {"objectsWritten", 5}, {"objectsPresent", 0}, {"bytesWritten", distinct}}));

    json manifest = json::parse(read_file(store / "main/assembly.json"));
    for (const auto& f : manifest["payload"]["files"]) {
        std::string relative = f["path"].get<std::string>().substr(1);
        std::string object = object_of(read_file(folder / relative));
        EXPECT_EQ(f["url"], nginx.url("/store/" + object)) << relative;
        EXPECT_EQ(read_file(store / object), read_file(folder / relative)) << relative;
        EXPECT_EQ(fs::status(store / object).permissions() & fs::perms::others_read, fs::perms::others_read) << object;
    }
    install_and_compare();

    // The next version: one file changed. Only its new object is written;
    // the old one stays for players still on the previous manifest.
    folder.write("config/options.txt", "lang:de_de\nfov:90\n");
    json second = publish();
    EXPECT_EQ(second, json({{"files", 6}, {"objectsWritten", 1}, {"objectsPresent", 4}, {"bytesWritten", 18}}));
    EXPECT_TRUE(fs::exists(store / object_of("lang:en_us\n")));
    install_and_compare();

    // A damaged object (same size, other bytes) is written anew, not trusted.
    fs::path pack = store / object_of(std::string(250000, 'p'));
    TempDir scratch;
    fs::copy_file(scratch.write("bad", std::string(250000, 'q')), pack, fs::copy_options::overwrite_existing);
    json third = publish();
    EXPECT_EQ(third, json({{"files", 6}, {"objectsWritten", 1}, {"objectsPresent", 4}, {"bytesWritten", 250000}}));
    EXPECT_EQ(read_file(pack), std::string(250000, 'p'));
}

struct PublishRefusal {
    std::string name;
    std::vector<std::string> files;  // written below the folder
    std::string store;               // "{folder}/..." for a store inside it
    std::string base_url;
    std::string expected;  // in the message
};

void PrintTo(const PublishRefusal& c, std::ostream* os) { *os << c.name; }

class PackPublishRefusal : public ::testing::TestWithParam<PublishRefusal> {};

// Refused before anything is written: no object, and the previous manifest as it was.
TEST_P(PackPublishRefusal, WritesNothing) {
    const auto& c = GetParam();
    TempDir folder;
    TempDir out;
    folder.write("config/good.txt", "fine");
    for (const auto& file : c.files) folder.write(file, "x");
    fs::path store = c.store.starts_with("{folder}") ? folder / c.store.substr(9) : out / "store";
    fs::path manifest = out / "manifest.json";
    out.write("manifest.json", "the previous manifest");

    PackRun run = run_pack({"publish", folder.path().string(), "--to", store.string(), "--base-url", c.base_url, "-o",
                            manifest.string()});
    EXPECT_EQ(run.exit_code, 1) << run.err;
    EXPECT_NE(run.err.find(c.expected), std::string::npos) << run.err;
    EXPECT_EQ(read_file(manifest), "the previous manifest");
    EXPECT_FALSE(fs::exists(store)) << "the store was created";
    EXPECT_EQ(run.out, "");
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, PackPublishRefusal,
    ::testing::Values(
        PublishRefusal{"RefusedPath", {"mods\\evil.jar"}, "", "https://cdn.example/store",
                       "mods\\evil.jar: the launcher would read this path as \"mods/evil.jar\""},
        PublishRefusal{"BaseUrlNotHttp", {}, "", "ftp://cdn.example/store", "the base URL must be an http:// or https:// address"},
        PublishRefusal{"StoreInsideTheFolder", {}, "{folder}/public", "https://cdn.example/store",
                       "public is inside the folder"}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace vellora::testing
