/*
 * Runs a piece of work on a POSIX thread whose stack size is set through thread attributes, and
 * waits for that thread to end.
 */
#include <pthread.h>

#include "app/app.hpp"

namespace corvane {
namespace {

void* run_work(void* work) {
    try {
        (*static_cast<const std::function<void()>*>(work))();
    } catch (...) {
        // The work reports its own failures; nothing may leave a thread body.
    }
    return nullptr;
}

}  // namespace

bool run_on_thread_with_stack(const std::function<void()>& work, std::size_t stack_bytes) {
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0) return false;
    pthread_t thread;
    const bool created = pthread_attr_setstacksize(&attributes, stack_bytes) == 0 &&
                         pthread_create(&thread, &attributes, run_work,
                                        const_cast<std::function<void()>*>(&work)) == 0;
    // Destroyed whether or not creation succeeded, since the thread keeps no reference to the
    // attributes.
    pthread_attr_destroy(&attributes);
    if (!created) return false;
    pthread_join(thread, nullptr);
    return true;
}

}  // namespace corvane
