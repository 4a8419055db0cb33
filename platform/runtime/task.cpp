#include "platform/runtime/task.h"

#include <cstdio>

namespace platform::runtime {

void detail::uncaughtInStartedTask(std::exception_ptr error) noexcept {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& exception) {
        std::fprintf(stderr, "orvek: exception escaped a main-thread task: %s\n", exception.what());
    } catch (...) {
        std::fprintf(stderr, "orvek: exception escaped a main-thread task\n");
    }
    std::terminate();
}

void startTask(Task<void> task) {
    const auto handle = std::exchange(task.handle_, {});
    auto loop = detail::mainCore();
    handle.promise().startedOn_ = loop;
    if (!loop->adoptTask(handle)) {
        handle.destroy();
        return;
    }
    // Should the loop close first, it drops this closure and destroys the frame it adopted.
    loop->post([handle] { handle.resume(); });
}

} // namespace platform::runtime
