// The preview of a slice in the slice picker: renders frames [first, end) of the source file into
// an in-memory WAV file on a background worker, makes sure audio output runs and plays the bytes
// on a player of their own, publishing whether it is busy or playing, how far it has played and
// why it failed.
//
//   auto audition = std::make_shared<OrvekSliceAudition>();
//   audition->play(url, slice.first, slice.end, enableAudio);   // returns at once
//   audition->stop();
//
// Every stop and every new preview takes a fresh ticket; work that finishes under an older ticket
// ends without effect, so no lock is needed: everything but the render runs on the main thread.
// Hold it in a std::shared_ptr: a preview keeps it alive until the preview ends. Its owner stops
// it before letting it go.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/bytes.h"
#include "platform/foundation/uuid.h"
#include "platform/runtime/background.h"
#include "platform/runtime/observable.h"
#include "platform/runtime/task.h"

class OrvekSliceAudition final : public platform::runtime::ObservableObject,
                                 public std::enable_shared_from_this<OrvekSliceAudition> {
public:
    template <class T>
    using Published = platform::runtime::Published<T>;

    // Starts audio output: true when it runs.
    using EnableAudio = std::function<platform::runtime::Task<bool>()>;

    // What a preview needs of a player: the platform's in-memory player, or a test's stand-in.
    class Player {
    public:
        virtual ~Player() = default;
        virtual bool prepareToPlay() = 0;
        virtual bool play() = 0;
        virtual void stop() = 0;
        virtual bool isPlaying() const = 0;
        virtual double currentTime() const = 0; // seconds from the start
    };
    // Frames [first, end) of the file as WAV bytes; runs on the worker's thread.
    using Render = std::function<platform::Bytes(const std::filesystem::path& file, std::int64_t first, std::int64_t end)>;
    // A player of the WAV bytes; throws when the bytes cannot be played.
    using MakePlayer = std::function<std::unique_ptr<Player>(platform::Bytes wav)>;

    static constexpr std::chrono::milliseconds pollPeriod{50};
    static constexpr const char* previewFailed = "The selected audio couldn’t be previewed.";
    static constexpr const char* audioUnavailable = "Audio output is unavailable.";

    // Renders with OrvekSampleAssetStore::renderSliceWAV and plays on platform::audio::AudioPlayer.
    OrvekSliceAudition();
    OrvekSliceAudition(Render render, MakePlayer makePlayer);

    Published<bool> isBusy{*this, false};                             // rendering or starting
    Published<bool> isPlaying{*this, false};                          // the player plays
    Published<std::optional<double>> position{*this, std::nullopt};   // seconds played
    Published<std::optional<std::string>> failure{*this, std::nullopt}; // of the last failed preview

    // Stops what runs, then previews frames [first, end) of the file. Main thread.
    void play(std::filesystem::path url, std::int64_t first, std::int64_t end, EnableAudio enableAudio);
    // Ends the current preview, whatever it is doing; the failure text stays. Main thread.
    void stop();

private:
    static platform::runtime::Task<void> preview(std::shared_ptr<OrvekSliceAudition> self, platform::UUID ticket,
                                                 platform::runtime::BackgroundTask<platform::Bytes> worker,
                                                 EnableAudio enableAudio);
    // stop(), then the failure text.
    void fail(const char* text);

    platform::UUID ticket = platform::UUID::random();
    std::optional<platform::runtime::BackgroundTask<platform::Bytes>> worker;
    std::unique_ptr<Player> player;
    Render render;
    MakePlayer makePlayer;
};
