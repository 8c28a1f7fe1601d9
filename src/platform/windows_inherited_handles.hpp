#pragma once
// What a new process inherits on Windows: exactly the handles named, however
// many others are inheritable in this process at that moment (another
// thread's pipes, sockets, which Windows makes inheritable by default). Pass
// attributes() as STARTUPINFOEXW::lpAttributeList, with
// EXTENDED_STARTUPINFO_PRESENT and bInheritHandles TRUE. Only on Windows.
#ifdef _WIN32
#include <windows.h>

#include <vector>

namespace vellora::platform {

class InheritedHandles {
public:
    // Throws vellora::Error with the system's message when the list cannot
    // be made. `handles` must be inheritable and not empty.
    explicit InheritedHandles(std::vector<HANDLE> handles);
    ~InheritedHandles();
    InheritedHandles(const InheritedHandles&) = delete;
    InheritedHandles& operator=(const InheritedHandles&) = delete;

    LPPROC_THREAD_ATTRIBUTE_LIST attributes() { return reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(buffer_.data()); }

private:
    std::vector<HANDLE> handles_;  // the list points into this
    std::vector<char> buffer_;
};

}  // namespace vellora::platform
#endif
