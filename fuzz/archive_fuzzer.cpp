// Unpacking of runtime archives and native jars from hostile bytes. The first
// byte picks the way in: 0 runtime ZIP, 1 runtime tar.gz as given, 2 runtime
// tar (the harness gzips it, so that mutations reach the tar reader), 3
// native jar. Whatever the bytes, nothing is written outside the destination
// folder, and no link left inside it leads outside.
#include <zlib.h>

#include <fstream>

#include "core/error.hpp"
#include "services/launcher_runtime/archive.hpp"
#include "support/fuzz_support.hpp"

namespace {

using namespace vellora;
namespace runtime = vellora::services::launcher_runtime;
namespace fs = std::filesystem;

std::string gzip(const std::uint8_t* data, std::size_t size) {
    z_stream stream{};
    // 15 window bits + 16: a gzip header and trailer.
    if (deflateInit2(&stream, 1, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) return {};
    std::string out(deflateBound(&stream, size) + 64, '\0');
    stream.next_in = const_cast<Bytef*>(data);
    stream.avail_in = static_cast<uInt>(size);
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

// Lexically resolves a link's target from the link's folder, following the
// links met on the way that lie inside `root` (at most a few hops).
bool link_stays_inside(const fs::path& root, const fs::path& link) {
    std::error_code ec;
    fs::path resolved = fs::weakly_canonical(link, ec);
    if (ec) return true;  // a loop or a dangling chain leads nowhere
    return fuzz::lexically_inside(fs::weakly_canonical(root), resolved);
}

void check_tree(const fs::path& sandbox, const fs::path& destination, const fs::path& archive) {
    std::error_code ec;
    for (fs::recursive_directory_iterator it(sandbox, fs::directory_options::none, ec), end; !ec && it != end;
         it.increment(ec)) {
        const fs::path& path = it->path();
        if (path == archive || path == destination) continue;
        fuzz::expect(fuzz::lexically_inside(destination, path), "an archive wrote outside its folder", path.string());
        if (it->is_symlink()) {
            fuzz::expect(link_stays_inside(destination, path), "an unpacked link leads outside its folder",
                         path.string() + " -> " + fs::read_symlink(path, ec).string());
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const unsigned way = data[0] % 4;
    ++data;
    --size;

    const fs::path sandbox = fuzz::fresh_folder("archive");
    const fs::path archive = sandbox / "input.bin";
    const fs::path destination = sandbox / "out";
    fs::create_directories(destination);
    {
        std::ofstream out(archive, std::ios::binary);
        if (way == 2) {
            std::string packed = gzip(data, size);
            out.write(packed.data(), static_cast<std::streamsize>(packed.size()));
        } else {
            out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        }
    }
    try {
        switch (way) {
            case 0: runtime::extract_zip_strip_root(archive, destination); break;
            case 1:
            case 2: runtime::extract_tar_gz_strip_root(archive, destination); break;
            default: runtime::extract_native_archive(archive, destination); break;
        }
    } catch (const Error&) {
    }
    check_tree(sandbox, destination, archive);
    return 0;
}
