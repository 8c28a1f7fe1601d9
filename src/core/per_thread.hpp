#pragma once
// A value each thread makes once and keeps until it ends (an HTTP handle, a
// read buffer), released when the thread exits.
//
// Not `thread_local` with a destructor: MinGW-w64's emulated TLS frees a
// thread's storage before the C++ thread-exit destructors run, so such a
// destructor reads freed memory. A pthread key hands its destructor the value
// itself, on Linux and on MinGW's winpthread alike.
#include <pthread.h>

#include <utility>

namespace vellora {

template <typename T, typename Release>
class PerThread {
public:
    PerThread() { pthread_key_create(&key_, [](void* value) { Release{}(static_cast<T*>(value)); }); }
    // Keys live as long as the process: threads may still end after this
    // object's owner is gone.
    PerThread(const PerThread&) = delete;
    PerThread& operator=(const PerThread&) = delete;

    // This thread's value, or null before the first set().
    T* get() const { return static_cast<T*>(pthread_getspecific(key_)); }

    // Takes ownership of `value` for this thread, releasing one set before.
    void set(T* value) {
        T* previous = get();
        pthread_setspecific(key_, value);
        if (previous) Release{}(previous);
    }

private:
    pthread_key_t key_{};
};

}  // namespace vellora
