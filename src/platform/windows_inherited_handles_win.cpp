/*
 * Builds a Windows process attribute list that names the handles a new process may inherit, and
 * deletes it on destruction.
 */
#include "platform/windows_inherited_handles.hpp"

#include "core/error.hpp"
#include "platform/windows_text.hpp"

namespace vellora::platform {
namespace {

Error failure(DWORD error) {
    return Error("failed to prepare the handles a new process inherits").caused_by(windows_error_message(error));
}

}  // namespace

InheritedHandles::InheritedHandles(std::vector<HANDLE> handles) : handles_(std::move(handles)) {
    SIZE_T size = 0;
    ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    buffer_.resize(size);
    if (!::InitializeProcThreadAttributeList(attributes(), 1, 0, &size)) throw failure(::GetLastError());
    // The list keeps a pointer into handles_ rather than a copy, so the vector must stay unchanged
    // while the list lives.
    if (!::UpdateProcThreadAttribute(attributes(), 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles_.data(),
                                     handles_.size() * sizeof(HANDLE), nullptr, nullptr)) {
        // A constructor that throws gets no destructor call, so the list is deleted here, once the
        // error code is saved.
        DWORD error = ::GetLastError();
        ::DeleteProcThreadAttributeList(attributes());
        throw failure(error);
    }
}

InheritedHandles::~InheritedHandles() { ::DeleteProcThreadAttributeList(attributes()); }

}  // namespace vellora::platform
