// Helpers shared by the live take tests: small valid takes and their parts.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fixtures.h"
#include "platform/foundation/file_error.h"
#include "storage/live_take.h"

// Runs the call and returns the code of the FileError it throws; nothing when it throws none.
template <class Call>
std::optional<platform::FileError::Code> fileErrorOf(Call&& call) {
    try {
        call();
    } catch (const platform::FileError& error) {
        return error.code();
    }
    return std::nullopt;
}

struct EngineDeleter {
    void operator()(OrvekEngine* engine) const { orvek_destroy(engine); }
};
using EnginePtr = std::unique_ptr<OrvekEngine, EngineDeleter>;

inline platform::UUID takeId() { return *platform::UUID::parse("0f1e2d3c-4b5a-4968-8776-a5b4c3d2e1f0"); }

inline OrvekLiveTake::Note takeEvent(std::uint32_t frame, OrvekTakeNoteKind kind, std::uint8_t note,
                                     float velocity = 0.8f, std::uint32_t gate = 0, std::uint8_t slide = 0) {
    return {frame, gate, velocity, static_cast<std::uint8_t>(kind), note, slide};
}

inline OrvekLiveTake::Settings segment(std::uint32_t frame, double tempo = 120, std::uint32_t kit = 0) {
    return {frame, kit, tempo, OrvekSound::defaultSound()};
}

// One drum hit of lane 0 at frame 0 in one second at 48000 Hz, 120 BPM.
inline OrvekLiveTake simpleTake() {
    OrvekLiveTake take;
    take.id = takeId();
    take.name = "Take";
    take.version = 1;
    take.rate = 48000;
    take.frames = 48000;
    take.notes = {takeEvent(0, OrvekTakeNoteKind::drum, 0)};
    take.settings = {segment(0)};
    return take;
}

inline OrvekFrozenSample frozenSample(std::uint32_t token, char digit = 'a', bool gated = false) {
    OrvekFrozenSample frozen;
    frozen.token = token;
    frozen.setting.asset = reference(48000, 4800, 1, digit);
    frozen.setting.name = std::string("Pad ") + digit;
    frozen.setting.gated = gated;
    return frozen;
}

// simpleTake with a pad start of pad 2 (token 7) at frame 100 and its frozen sample.
inline OrvekLiveTake padTake() {
    OrvekLiveTake take = simpleTake();
    take.version = 2;
    take.notes.push_back(takeEvent(100, OrvekTakeNoteKind::padStart, 2, 1.0f, 7));
    take.frozenSamples = std::vector<OrvekFrozenSample>{frozenSample(7)};
    return take;
}

// XDG_DATA_HOME pointed at a fresh folder for one test, restored afterwards.
class ScopedDataHome {
public:
    ScopedDataHome() {
        if (const char* old = std::getenv("XDG_DATA_HOME")) {
            old_ = old;
        }
        ::setenv("XDG_DATA_HOME", folder_.path().c_str(), 1);
    }
    ~ScopedDataHome() {
        if (old_) {
            ::setenv("XDG_DATA_HOME", old_->c_str(), 1);
        } else {
            ::unsetenv("XDG_DATA_HOME");
        }
    }
    ScopedDataHome(const ScopedDataHome&) = delete;
    ScopedDataHome& operator=(const ScopedDataHome&) = delete;

    const std::filesystem::path& path() const { return folder_.path(); }
    std::filesystem::path library() const { return folder_.path() / "Orvek" / "Live Takes"; }

private:
    TempFolder folder_;
    std::optional<std::string> old_;
};
