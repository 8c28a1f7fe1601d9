/*
 * Maps a file through a file mapping object and a view of it. The constructor closes both handles
 * once the view exists, so the view is the one resource left for the destructor. A null mapped_
 * means there is no view, as for an empty file, whose data_ points at an empty literal instead.
 */
#include "platform/mapped_file.hpp"

#include <windows.h>

#include "core/error.hpp"
#include "core/strings.hpp"
#include "platform/utf8_path.hpp"
#include "platform/windows_text.hpp"

namespace vellora::platform {

MappedFile::MappedFile(const std::filesystem::path& path)
    : data_(reinterpret_cast<const unsigned char*>("")), mapped_(nullptr) {
    auto failure = [&](DWORD err) {
        return Error(fmt::format("failed to read {}", path_text(path)))
            .caused_by(windows_error_message(err));
    };
    HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) throw failure(::GetLastError());
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(file, &size)) {
        // The error code is read before CloseHandle, which may replace it.
        DWORD err = ::GetLastError();
        ::CloseHandle(file);
        throw failure(err);
    }
    size_ = static_cast<std::size_t>(size.QuadPart);
    // CreateFileMappingW fails for a file of length zero, so an empty file skips the mapping.
    if (size_ > 0) {
        HANDLE mapping = ::CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
        if (mapping) {
            mapped_ = ::MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
            ::CloseHandle(mapping);  // the view keeps the mapping alive
        }
        // Reached with null when either the mapping object or the view could not be made, so one
        // branch reports both failures.
        if (!mapped_) {
            DWORD err = ::GetLastError();
            ::CloseHandle(file);
            throw failure(err);
        }
        data_ = static_cast<const unsigned char*>(mapped_);
    }
    ::CloseHandle(file);
}

MappedFile::~MappedFile() {
    if (mapped_) ::UnmapViewOfFile(mapped_);
}

}  // namespace vellora::platform
