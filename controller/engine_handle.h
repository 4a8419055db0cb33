// Shared ownership of one engine: held by std::shared_ptr, the last release destroys the engine.
#pragma once

#include "orvek.h"

class OrvekEngineHandle {
public:
    // Takes ownership of `pointer`, which may be null.
    explicit OrvekEngineHandle(OrvekEngine* pointer) noexcept : pointer(pointer) {}
    ~OrvekEngineHandle();

    OrvekEngineHandle(const OrvekEngineHandle&) = delete;
    OrvekEngineHandle& operator=(const OrvekEngineHandle&) = delete;

    OrvekEngine* const pointer;
};
