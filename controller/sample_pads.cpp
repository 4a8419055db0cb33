// Sample pad operations: edit, clear, import (with the slice request), trigger, gate and stop.
#include <algorithm>
#include <exception>

#include "controller/controls.h"
#include "controller/failure_text.h"
#include "platform/foundation/graphemes.h"
#include "platform/runtime/background.h"
#include "platform/runtime/task.h"
#include "storage/sample_pcm.h"

using platform::runtime::Priority;
using platform::runtime::runInBackground;
using platform::runtime::Task;

namespace {

// Pads run from 0 to 7, and adding firstSampleLane gives a pad's lane in the grid, so pad 2 is
// lane 19.
constexpr std::int64_t padCount = 8;
constexpr std::size_t maximumNameCharacters = 60;
// A byte limit is needed beside the character limit because one grapheme cluster can hold many
// bytes.
constexpr std::size_t maximumNameBytes = 400;
constexpr std::int64_t firstSampleLane = 17;

using Pads = std::vector<std::optional<OrvekSampleSetting>>;

constexpr std::string_view sampleFailure = "The sample operation failed.";

bool isPad(std::int64_t pad) {
    return pad >= 0 && pad < padCount;
}

// The table narrowed to the audio that some pad uses.
OrvekControls::SampleAssets narrowed(const OrvekControls::SampleAssets& assets, const Pads& pads) {
    // Pads that share an asset yield one entry, and a pad whose asset is not in the table is
    // passed over without an error.
    OrvekControls::SampleAssets result;
    for (const auto& pad : pads) {
        if (!pad) {
            continue;
        }
        const auto found = assets.find(pad->asset);
        if (found != assets.end()) {
            result.insert(*found);
        }
    }
    return result;
}

// importSample stores a fresh token in sampleLoad and hands a copy to the coroutine, which
// compares the two after each wait to learn whether its import is still the current one.
std::array<std::uint8_t, 16> newLoadToken() {
    return platform::UUID::random().bytes;
}

// The reference goes into the pad's setting and is the key in the asset table; the native sample
// is the value stored under it.
struct ImportedSample {
    OrvekSampleAssetRef reference;
    std::shared_ptr<OrvekNativeSample> native;
};

// The background part of an import: decode, store, read back and build the engine asset.
ImportedSample importInBackground(const OrvekSampleAssetStore& store, const std::filesystem::path& url,
                                  const std::optional<OrvekAudioSlice>& slice,
                                  const std::vector<OrvekSampleAssetRef>& others) {
    const OrvekSampleAssetRef reference = store.importSample(url, slice, others);
    const platform::Bytes bytes = store.load(reference);
    // The right channel stays empty unless the stored audio has exactly two channels.
    OrvekSamplePCM pcm{reference, OrvekSamplePCM::channel(bytes, reference.frameCount, 0), std::nullopt};
    if (reference.channelCount == 2) {
        pcm.right = OrvekSamplePCM::channel(bytes, reference.frameCount, 1);
    }
    return ImportedSample{reference, std::make_shared<OrvekNativeSample>(pcm)};
}

// Puts the imported audio on the pad: a pad that already plays this audio keeps its setting.
void applyImport(OrvekControls& controls, std::int64_t pad, const std::filesystem::path& url,
                 const ImportedSample& imported) {
    // A document without pads starts from eight empty entries, and the resize below makes the
    // index valid when the stored list is shorter.
    Pads pads = controls.document->samplePads.value_or(Pads(padCount));
    pads.resize(padCount);
    auto& entry = pads[static_cast<std::size_t>(pad)];
    // Importing the same audio again therefore keeps the pad's name, trim, tune, gain and the
    // rest; different audio starts from a default setting.
    if (!entry || !(entry->asset == imported.reference)) {
        OrvekSampleSetting setting;
        setting.asset = imported.reference;
        setting.name = OrvekControls::samplePadName(url);
        entry = setting;
    }
    OrvekControls::SampleAssets assets = controls.sampleAssets.get();
    assets.try_emplace(imported.reference, imported.native); // an already loaded sample is kept
    // Narrowing has to follow the change of the entry: it then drops the audio the pad used
    // before, unless another pad still plays it.
    assets = narrowed(assets, pads);
    // The bank is synchronised before anything is published. If this throws, the asset table and
    // the document stay as they were and runImport reports the error.
    controls.syncSampleBank(pads, assets);
    controls.sampleAssets = std::move(assets);
    OrvekDocument document = controls.document.get();
    document.samplePads = std::move(pads);
    controls.document = std::move(document);
}

// Opens the slice picker for a whole file that was too long.
Task<void> requestSlice(std::shared_ptr<OrvekControls> self, std::int64_t pad, std::filesystem::path url,
                        std::array<std::uint8_t, 16> token) {
    std::exception_ptr failure;
    try {
        auto inspection = runInBackground(Priority::userInitiated, [url] { return OrvekSampleSource::fromFile(url); });
        OrvekSampleSource source = co_await inspection;
        // The token is checked again because the file was read during the wait; if sampleLoad has
        // changed since, the source is dropped and no picker is requested.
        if (self->sampleLoad == token) {
            self->sampleSlice = OrvekControls::SliceRequest{platform::UUID::random(), pad, url, std::move(source)};
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure && self->sampleLoad == token) {
        self->audioError = failureText(failure, sampleFailure);
    }
}

Task<void> runImport(std::shared_ptr<OrvekControls> self, std::int64_t pad, std::filesystem::path url,
                     std::optional<OrvekAudioSlice> slice, std::vector<OrvekSampleAssetRef> others,
                     std::array<std::uint8_t, 16> token) {
    std::exception_ptr failure;
    // The flag carries this case out of the handler, since co_await is not allowed inside a catch
    // block.
    bool tooLong = false;
    try {
        const OrvekSampleAssetStore store = self->sampleStore;
        auto worker = runInBackground(Priority::userInitiated,
                                      [store, url, slice, others] { return importInBackground(store, url, slice, others); });
        ImportedSample imported = co_await worker;
        // A result whose token no longer matches is discarded, leaving the pads untouched.
        if (self->sampleLoad == token) {
            applyImport(*self, pad, url, imported);
        }
    } catch (const OrvekSampleAssetError& error) {
        // Only a whole-file import leads to the slice picker. With a slice already chosen, the
        // same error is reported as an ordinary failure, so the picker is not requested again.
        tooLong = error.errorCase() == OrvekSampleAssetError::Case::sampleTooLong && !slice;
        if (!tooLong) {
            failure = std::current_exception();
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (tooLong) {
        // importingSample stays set during this wait, so importSample and clearSamplePad keep
        // refusing until the file has been inspected.
        co_await requestSlice(self, pad, url, token);
    } else if (failure && self->sampleLoad == token) {
        self->audioError = failureText(failure, sampleFailure);
    }
    // Success, failure and the slice request all end here. A run with an outdated token leaves the
    // marker alone, because it may belong to a newer import.
    if (self->sampleLoad == token) {
        self->importingSample = std::nullopt;
    }
}

// Sends a trigger once the audio runs, unless the pad's ticket moved on or a take plays back.
// A gate released meanwhile gets a trigger with automatic release.
Task<void> triggerOnceAudioRuns(std::shared_ptr<OrvekControls> self, std::int64_t pad, std::int64_t ticket, bool gate) {
    auto audio = self->enableAudio();
    const bool started = co_await audio;
    // State is read after the wait because it can change meanwhile. If two presses take tickets 5
    // and 6 before audio runs, the first finds 6 and returns, so one trigger is sent.
    if (!started || self->playingTake.get() || self->samplePadTickets[static_cast<std::size_t>(pad)] != ticket) {
        co_return;
    }
    std::uint32_t flags = ORVEK_PAD_TRIGGER;
    // Letting go of a gate does not advance the ticket, so this trigger still goes out. Its
    // release was sent before the trigger, hence the release flag here; without it the pad would
    // get no release after starting.
    if (gate && !self->samplePadHeld.contains(pad)) {
        flags |= ORVEK_PAD_RELEASE;
    }
    orvek_sample_pad(self->engine->pointer, static_cast<std::uint32_t>(pad), flags);
}

} // namespace

std::string OrvekControls::samplePadName(const std::filesystem::path& url) {
    // Only the last extension is removed, so "kick.01.wav" gives "kick.01".
    const std::string base = url.filename().stem().string();
    std::string name;
    std::size_t characters = 0;
    for (const std::string_view cluster : platform::graphemeClusters(base)) {
        if (characters == maximumNameCharacters) {
            break;
        }
        // A byte that is not UTF-8 becomes U+FFFD, so that the name stays valid text.
        const bool invalid = cluster.size() == 1 && static_cast<unsigned char>(cluster[0]) >= 0x80;
        // A lone byte of 0x80 or more cannot be a whole UTF-8 character. Its replacement takes
        // three bytes, and the size check below counts those three.
        const std::string_view text = invalid ? std::string_view("\xEF\xBF\xBD") : cluster;
        // The check comes before the append, so a cluster is never cut in half: at 398 bytes, a
        // three-byte cluster would make 401 and ends the name.
        if (name.size() + text.size() > maximumNameBytes) {
            break;
        }
        name += text;
        ++characters;
    }
    // The name is empty for an empty stem, and also when the first cluster alone exceeds the byte
    // limit.
    return name.empty() ? "Sample" : name;
}

// Changes one field on a copy of the pad's setting, then validates it, updates the engine's bank
// and publishes the document, in that order. An empty or nonexistent pad is ignored.
void OrvekControls::editSamplePad(std::int64_t pad, const OrvekSamplePadEdit& edit) {
    const auto& pads = document->samplePads;
    if (!pads || pad < 0 || static_cast<std::size_t>(pad) >= pads->size() || !(*pads)[static_cast<std::size_t>(pad)]) {
        return;
    }
    const OrvekSampleSetting& old = *(*pads)[static_cast<std::size_t>(pad)];
    OrvekSampleSetting setting = old;
    // The tag constants also serve as indexes for std::get, so they must keep the same order as
    // the alternatives of edit.value.
    switch (edit.tag()) {
    case OrvekSamplePadEdit::trimStart:
        setting.start = std::get<OrvekSamplePadEdit::trimStart>(edit.value);
        break;
    case OrvekSamplePadEdit::trimEnd:
        setting.end = std::get<OrvekSamplePadEdit::trimEnd>(edit.value);
        break;
    case OrvekSamplePadEdit::reverse:
        setting.reverse = std::get<OrvekSamplePadEdit::reverse>(edit.value);
        break;
    case OrvekSamplePadEdit::tune:
        setting.tune = std::get<OrvekSamplePadEdit::tune>(edit.value);
        break;
    case OrvekSamplePadEdit::gainDB:
        setting.gain = std::get<OrvekSamplePadEdit::gainDB>(edit.value);
        break;
    case OrvekSamplePadEdit::pan:
        setting.pan = std::get<OrvekSamplePadEdit::pan>(edit.value);
        break;
    case OrvekSamplePadEdit::mode:
        setting.gated = std::get<OrvekSamplePadEdit::mode>(edit.value) == OrvekSamplePadState::Mode::gated;
        break;
    }
    // An invalid result is dropped without an error message, and an edit that changes nothing
    // causes neither a bank update nor a new document.
    if (!setting.isValid() || setting == old) {
        return;
    }
    Pads next = *pads;
    next[static_cast<std::size_t>(pad)] = std::move(setting);
    try {
        // The asset table is passed unchanged, as an edit never alters which audio a pad uses. A
        // failure here leaves the document as it was.
        syncSampleBank(next, sampleAssets.get());
    } catch (...) {
        audioError = failureText(std::current_exception(), sampleFailure);
        return;
    }
    OrvekDocument changed = document.get();
    changed.samplePads = std::move(next);
    document = std::move(changed);
}

void OrvekControls::clearSamplePad(std::int64_t pad) {
    const auto& pads = document->samplePads;
    // Clearing is refused while an import is under way, even one for a different pad.
    if (!pads || pad < 0 || static_cast<std::size_t>(pad) >= pads->size() || importingSample->has_value() ||
        !(*pads)[static_cast<std::size_t>(pad)]) {
        return;
    }
    Pads next = *pads;
    next[static_cast<std::size_t>(pad)] = std::nullopt;
    // Narrowing against the new list keeps audio that another pad still shares and drops it
    // otherwise.
    SampleAssets assets = narrowed(sampleAssets.get(), next);
    try {
        syncSampleBank(next, assets);
    } catch (...) {
        audioError = failureText(std::current_exception(), sampleFailure);
        return;
    }
    sampleAssets = std::move(assets);
    OrvekDocument changed = document.get();
    // This has to be worked out before next is moved from on the following line.
    const bool anyLeft = std::any_of(next.begin(), next.end(), [](const auto& entry) { return entry.has_value(); });
    // When the last pad is cleared the document holds no list at all, rather than a list of empty
    // entries.
    changed.samplePads = anyLeft ? std::optional<Pads>(std::move(next)) : std::nullopt;
    document = std::move(changed);
}

// Starts one import at a time; a request made during another import, in hosted mode or for a pad
// outside 0 to 7 is ignored.
void OrvekControls::importSample(std::int64_t pad, std::filesystem::path url, std::optional<OrvekAudioSlice> slice) {
    if (!isPad(pad) || hosted || importingSample->has_value()) {
        return;
    }
    importingSample = pad;
    sampleLoad = newLoadToken();
    std::vector<OrvekSampleAssetRef> others;
    if (document->samplePads) {
        for (std::size_t i = 0; i < document->samplePads->size(); ++i) {
            const auto& entry = (*document->samplePads)[i];
            // The target pad's own audio is left out, since the import is about to replace it.
            if (entry && static_cast<std::int64_t>(i) != pad) {
                others.push_back(entry->asset);
            }
        }
    }
    // shared_from_this keeps the controller alive until the coroutine ends, and the token is
    // passed by value so that a later change of sampleLoad can be noticed.
    platform::runtime::startTask(runImport(shared_from_this(), pad, std::move(url), slice, std::move(others), sampleLoad));
}

void OrvekControls::importSlice(const SliceRequest& request, OrvekAudioSlice slice) {
    // Only the request now open is accepted. Confirming it twice imports once, because the first
    // call clears sampleSlice.
    if (!sampleSlice->has_value() || !((*sampleSlice)->id == request.id)) {
        return;
    }
    sampleSlice = std::nullopt;
    importSample(request.pad, request.url, slice);
}

void OrvekControls::triggerSamplePad(std::int64_t pad) {
    if (!isPad(pad) || playingTake.get()) {
        return;
    }
    const std::int64_t step = playhead.get();
    if (recording.get() && step >= 0 && step < currentGrid().length) {
        // The grid is copied before the step is written, so that the undo entry can hold the state
        // from before the hit.
        const OrvekGrid before = currentGrid();
        const std::int64_t slot = document->slot;
        writeSteps(step, step, 1, pad + firstSampleLane);
        recordGridEdit(before, slot);
    }
    // Advancing the ticket makes an earlier trigger of this pad that still waits for audio give
    // up.
    const std::int64_t ticket = ++samplePadTickets[static_cast<std::size_t>(pad)];
    platform::runtime::startTask(triggerOnceAudioRuns(shared_from_this(), pad, ticket, false));
}

void OrvekControls::stopSamplePad(std::int64_t pad) {
    if (!isPad(pad)) {
        return;
    }
    // Without a new ticket, a trigger still waiting for audio would sound after the stop.
    ++samplePadTickets[static_cast<std::size_t>(pad)];
    samplePadHeld.erase(pad);
    orvek_sample_pad(engine->pointer, static_cast<std::uint32_t>(pad), ORVEK_PAD_STOP);
}

void OrvekControls::gateSamplePad(std::int64_t pad, bool down) {
    if (!isPad(pad)) {
        return;
    }
    // Release is handled before the playback check, so a pad held down when a take starts playing
    // can still be let go.
    if (!down) {
        samplePadHeld.erase(pad);
        orvek_sample_pad(engine->pointer, static_cast<std::uint32_t>(pad), ORVEK_PAD_RELEASE);
        return;
    }
    if (playingTake.get()) {
        return;
    }
    // The pad is marked as held before the task starts, because the task reads this mark to choose
    // its flags.
    samplePadHeld.insert(pad);
    const std::int64_t ticket = ++samplePadTickets[static_cast<std::size_t>(pad)];
    platform::runtime::startTask(triggerOnceAudioRuns(shared_from_this(), pad, ticket, true));
}
