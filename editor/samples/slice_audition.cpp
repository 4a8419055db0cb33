/*
 * Previews one slice by rendering it to WAV bytes on a worker, starting audio output, then playing
 * the bytes while a poll publishes the position. play() clears the previous run through stop() and
 * hands a coroutine its own copy of the current ticket. That coroutine compares its copy with the
 * member after each wait, so a newer play() or stop() makes it end quietly. Failures of a current
 * preview go through fail(), which stops first and then sets the text.
 */
#include "editor/samples/slice_audition.h"

#include <utility>

#include "platform/audio/audio_player.h"
#include "storage/sample_asset_store.h"

using platform::runtime::Task;

namespace {

// The platform's player behind the audition's interface.
class DevicePlayer final : public OrvekSliceAudition::Player {
public:
    explicit DevicePlayer(const platform::Bytes& wav) : player(wav) {}
    bool prepareToPlay() override { return player.prepareToPlay(); }
    bool play() override { return player.play(); }
    void stop() override { player.stop(); }
    bool isPlaying() const override { return player.isPlaying(); }
    double currentTime() const override { return player.currentTime(); }

private:
    platform::audio::AudioPlayer player;
};

// Skips the write when the value is unchanged, so stop() on an idle audition sets none of its
// published properties.
template <class T>
void assign(platform::runtime::Published<T>& property, T value) {
    if (!(property.get() == value)) property = std::move(value);
}

} // namespace

OrvekSliceAudition::OrvekSliceAudition()
    : OrvekSliceAudition(&OrvekSampleAssetStore::renderSliceWAV,
                         [](platform::Bytes wav) -> std::unique_ptr<Player> { return std::make_unique<DevicePlayer>(wav); }) {}

OrvekSliceAudition::OrvekSliceAudition(Render render, MakePlayer makePlayer)
    : render(std::move(render)), makePlayer(std::move(makePlayer)) {}

void OrvekSliceAudition::stop() {
    // The new ticket comes first: it outdates a suspended preview, which cancelling the worker
    // alone would not do once the render has finished.
    ticket = platform::UUID::random();
    if (worker) {
        worker->cancel();
        worker.reset();
    }
    if (player) {
        player->stop();
        player.reset();
    }
    assign(position, std::optional<double>());
    assign(isBusy, false);
    assign(isPlaying, false);
}

void OrvekSliceAudition::fail(const char* text) {
    // stop() leaves the failure text alone, so setting it afterwards is enough for it to last
    // until the next play().
    stop();
    assign(failure, std::optional<std::string>(text));
}

void OrvekSliceAudition::play(std::filesystem::path url, std::int64_t first, std::int64_t end, EnableAudio enableAudio) {
    stop();
    assign(failure, std::optional<std::string>());
    assign(isBusy, true);
    // Must be read after stop(), which replaces the ticket; an earlier copy would be outdated at
    // once and the preview would never play.
    const platform::UUID current = ticket;
    auto started = platform::runtime::runInBackground(
        platform::runtime::Priority::userInitiated,
        [render = render, url = std::move(url), first, end] { return render(url, first, end); });
    worker = started;
    platform::runtime::startTask(preview(shared_from_this(), current, std::move(started), std::move(enableAudio)));
}

Task<void> OrvekSliceAudition::preview(std::shared_ptr<OrvekSliceAudition> self, platform::UUID ticket,
                                       platform::runtime::BackgroundTask<platform::Bytes> worker,
                                       EnableAudio enableAudio) {
    std::optional<platform::Bytes> wav;
    try {
        wav = co_await worker;
    } catch (...) {
        // The render failed or was cancelled: below, only a current ticket reports it.
    }
    if (!wav) {
        if (ticket == self->ticket) self->fail(previewFailed);
        co_return;
    }
    if (ticket != self->ticket) co_return;

    bool audioRuns = false;
    try {
        audioRuns = co_await enableAudio();
    } catch (...) {
        audioRuns = false; // an audio start that throws counts as one that failed
    }
    if (ticket != self->ticket) co_return;
    if (!audioRuns) {
        self->fail(audioUnavailable);
        co_return;
    }

    std::unique_ptr<Player> started;
    try {
        started = self->makePlayer(std::move(*wav));
    } catch (...) {
        started.reset();
    }
    if (!started || !started->prepareToPlay() || !started->play()) {
        if (ticket == self->ticket) self->fail(previewFailed);
        co_return;
    }
    // The render is done, so its handle is dropped, and the player moves into the member where
    // stop() can reach it.
    self->worker.reset();
    self->player = std::move(started);
    assign(self->position, std::optional<double>(0));
    assign(self->isBusy, false);
    assign(self->isPlaying, true);

    // The ticket is tested first because stop() resets the player; after a stop during the sleep,
    // self->player may be null.
    while (ticket == self->ticket && self->player->isPlaying()) {
        assign(self->position, std::optional<double>(self->player->currentTime()));
        co_await platform::runtime::sleepFor(pollPeriod);
    }
    if (ticket == self->ticket) self->stop(); // the player finished by itself
}
