// Sample assets, banks of prepared pads, their hand-over to the render thread and the pad operations.
#include <cmath>
#include <memory>
#include <new>

#include "engine.h"

namespace {

constexpr float padRequestVelocity = 0.91f;

// Both channels hold 4-byte floats, and a mono recording adds nothing for its empty right side.
// 48000 stereo frames give 384000 bytes.
uint64_t pcmBytes(const OrvekSampleAsset::PCM& pcm) {
    return 4 * (static_cast<uint64_t>(pcm.left.size()) + static_cast<uint64_t>(pcm.right.size()));
}

} // namespace

// --- Assets (any thread, no engine). ---

extern "C" OrvekSampleAsset* orvek_sample_asset_create(const float* left, const float* right, uint32_t frames,
                                                       double sampleRate) {
    // The finite test must come first, because a NaN rate would make the length comparison false
    // and let the clip through. The limit is 30 seconds, so 1440000 frames at 48000 Hz still pass
    // and one more is refused.
    if (!std::isfinite(sampleRate) || static_cast<double>(frames) > 30.0 * sampleRate) {
        return nullptr;
    }
    if (!orvek::validateSamplePCM({left, right, frames, sampleRate})) {
        return nullptr;
    }
    // Running out of memory has to end in a null result, since no exception may leave a C
    // function. The unique_ptr also frees the asset when a vector below throws.
    std::unique_ptr<OrvekSampleAsset> asset(new (std::nothrow) OrvekSampleAsset);
    if (!asset) {
        return nullptr;
    }
    try {
        auto pcm = std::make_shared<OrvekSampleAsset::PCM>();
        pcm->left.assign(left, left + frames);
        // An empty right vector is the mark for mono; OrvekBankPad::prepare turns it back into a
        // null pointer.
        if (right != nullptr) {
            pcm->right.assign(right, right + frames);
        }
        pcm->sampleRate = sampleRate;
        asset->pcm = std::move(pcm);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    return asset.release();
}

// This drops only the asset's own reference to the samples. Banks prepared from it hold theirs, so
// their pads keep playing.
extern "C" void orvek_sample_asset_destroy(OrvekSampleAsset* asset) { delete asset; }

// --- Banks (calling threads, under the mutex). ---

void OrvekBankPad::prepare(const OrvekSamplePad& pad) {
    token = 0;
    gated = false;
    pcm.reset();
    prepared = {};
    if (pad.asset == nullptr || pad.token == 0 || !pad.asset->pcm) {
        return;
    }
    token = pad.token;
    gated = pad.gated != 0;
    // The prepared pad is built from raw pointers into these samples, so the pad keeps this
    // reference for as long as the bank lives.
    pcm = pad.asset->pcm;
    const orvek::SamplePCM audio{pcm->left.data(), pcm->right.empty() ? nullptr : pcm->right.data(),
                                 static_cast<uint32_t>(pcm->left.size()), pcm->sampleRate};
    const orvek::SamplePadSettings settings{pad.start, pad.end,           pad.tune,  pad.gain,
                                            pad.pan,   pad.reverse != 0, pad.gated != 0};
    prepared = orvek::prepareSamplePad(audio, settings);
}

void OrvekEngine::freeBank(OrvekSampleBank* bank) { delete bank; }

// The caller holds the mutex, which guards the two live totals. One exchange takes the whole list,
// so the render thread can keep pushing onto a new one meanwhile, and each link is read before its
// bank is deleted.
void OrvekEngine::drainFreeList() {
    OrvekSampleBank* bank = freeList.exchange(nullptr, std::memory_order_acquire);
    while (bank != nullptr) {
        OrvekSampleBank* next = bank->next;
        liveBytes -= bank->bytes;
        liveBankCount -= 1;
        freeBank(bank);
        bank = next;
    }
}

extern "C" bool orvek_sample_bank(OrvekEngine* e, const OrvekSamplePad pads[8]) {
    if (e == nullptr) {
        return false;
    }
    std::lock_guard<std::mutex> lock(e->mutex);
    // Draining first takes banks the render thread has finished with out of the totals, before
    // they are held against the limits.
    e->drainFreeList();
    if (e->liveBankCount >= OrvekEngine::maxLiveBanks) {
        return false;
    }
    OrvekSampleBank* bank = new (std::nothrow) OrvekSampleBank;
    if (bank == nullptr) {
        return false;
    }
    if (pads != nullptr) {
        for (uint32_t p = 0; p < 8; ++p) {
            OrvekBankPad& pad = bank->pads[p];
            pad.prepare(pads[p]);
            // One unusable pad refuses the whole bank. Nothing has been published or counted yet,
            // so the engine keeps the bank it had.
            if (pads[p].asset != nullptr && !pad.prepared.valid) {
                e->freeBank(bank);
                return false;
            }
            if (!pad.pcm) {
                continue;
            }
            bool seen = false;
            // Pads cut from the same asset share one buffer, which is counted once per bank: two
            // pads on a 384000-byte recording add 384000, not 768000.
            for (uint32_t q = 0; q < p; ++q) {
                seen = seen || bank->pads[q].pcm == pad.pcm;
            }
            if (!seen) {
                bank->bytes += pcmBytes(*pad.pcm);
            }
        }
    }
    if (e->liveBytes + bank->bytes > OrvekEngine::maxLiveBytes) {
        e->freeBank(bank);
        return false;
    }
    e->liveBytes += bank->bytes;
    e->liveBankCount += 1;
    // Release: the render thread sees the fully built bank.
    OrvekSampleBank* stale = e->pendingBank.exchange(bank, std::memory_order_acq_rel);
    if (stale != nullptr) {
        // Never taken by the render thread: nothing can be reading it.
        e->liveBytes -= stale->bytes;
        e->liveBankCount -= 1;
        e->freeBank(stale);
    }
    return true;
}

extern "C" void orvek_sample_pattern(OrvekEngine* e, uint32_t slot, const uint32_t rows[32]) {
    if (e == nullptr || slot >= 4 || rows == nullptr) {
        return;
    }
    std::lock_guard<std::mutex> lock(e->mutex);
    for (uint32_t i = 0; i < 32; ++i) {
        e->sampleRows[slot][i] = rows[i];
    }
    // Rows for another slot are only stored; the render thread needs a new snapshot just for the
    // slot in the workspace.
    if (slot == e->workspace.slot) {
        e->publishSnapshot();
    }
}

// --- Mailboxes (any calling thread, no lock). ---

extern "C" void orvek_sample_pad(OrvekEngine* e, uint32_t pad, uint32_t flags) {
    if (e == nullptr || pad > 7) {
        return;
    }
    // Flags pile up until the next render call, so a trigger and a release posted between two
    // calls both arrive.
    e->padRequests[pad].fetch_or(flags, std::memory_order_relaxed);
}

extern "C" void orvek_sample_stop(OrvekEngine* e) {
    if (e != nullptr) {
        e->stopAll.store(1, std::memory_order_relaxed);
    }
}

extern "C" uint32_t orvek_sample_playing_pads(OrvekEngine* e) {
    return e != nullptr ? e->soundingPads.load(std::memory_order_relaxed) : 0;
}

// --- Render thread. Nothing below allocates, frees or copies a shared reference. ---

void OrvekEngine::swapSampleBank() {
    // This runs before the pad requests are served, so a request in the same render call already
    // plays from the new bank.
    OrvekSampleBank* arrived = pendingBank.exchange(nullptr, std::memory_order_acq_rel);
    if (arrived != nullptr) {
        if (currentBank != nullptr) {
            currentBank->next = retireList;
            retireList = currentBank;
        }
        currentBank = arrived;
    }

    // The walk holds the address of the link rather than the bank, so unlinking works the same at
    // the head and further in.
    OrvekSampleBank** link = &retireList;
    while (*link != nullptr) {
        OrvekSampleBank* bank = *link;
        bool inUse = false;
        for (const OrvekBankPad& pad : bank->pads) {
            const OrvekSampleAsset::PCM* audio = pad.pcm.get();
            if (audio == nullptr || !livePlayer.referencesPCM(audio->left.data())) {
                continue;
            }
            // A voice still reading this audio does not hold the old bank back if the current bank
            // shares the buffer, since that reference keeps the samples alive.
            bool heldByCurrent = false;
            if (currentBank != nullptr) {
                for (const OrvekBankPad& current : currentBank->pads) {
                    heldByCurrent = heldByCurrent || current.pcm.get() == audio;
                }
            }
            if (!heldByCurrent) {
                inUse = true;
                break;
            }
        }
        if (inUse) {
            link = &bank->next;
            continue;
        }
        *link = bank->next;
        // Deleting would free memory on the render thread, so the bank is handed back for
        // drainFreeList. A failed exchange reloads head, and the link is then written again.
        OrvekSampleBank* head = freeList.load(std::memory_order_relaxed);
        do {
            bank->next = head;
        } while (!freeList.compare_exchange_weak(head, bank, std::memory_order_release, std::memory_order_relaxed));
    }
}

bool OrvekEngine::triggerPad(uint32_t pad, uint32_t autoReleaseFrames, float velocity) {
    if (currentBank == nullptr || pad > 7) {
        return false;
    }
    const OrvekBankPad& bankPad = currentBank->pads[pad];
    if (!bankPad.prepared.valid) {
        return false;
    }
    // Under solo a valid pad reports success but neither sounds nor enters the take.
    if (snapshot.mix.solo != 0) {
        return true;
    }
    livePlayer.trigger(pad, bankPad.prepared, velocity);
    gateHeld[pad] = bankPad.gated;
    // Zero means no release is pending. Only gated pads get one.
    autoRelease[pad] = autoReleaseFrames != 0 && bankPad.gated ? padClock + autoReleaseFrames : 0;
    logTakeEvent(ORVEK_TAKE_PAD_START, static_cast<uint8_t>(pad), bankPad.gated ? 1 : 0, bankPad.token, velocity);
    return true;
}

void OrvekEngine::releasePad(uint32_t pad) {
    if (pad > 7) {
        return;
    }
    // Only a held gate is released and logged, so ungated pads play on and a second release does
    // nothing.
    if (gateHeld[pad]) {
        livePlayer.noteOff(pad);
        logTakeEvent(ORVEK_TAKE_PAD_END, static_cast<uint8_t>(pad), 0, 0, 0);
    }
    gateHeld[pad] = false;
    autoRelease[pad] = 0;
}

void OrvekEngine::stopPad(uint32_t pad) {
    if (pad > 7) {
        return;
    }
    // Unlike a release, this ends ungated pads too, and logs 1 where releasePad logs 0.
    if ((livePlayer.activePads() >> pad) & 1u) {
        livePlayer.stopPad(pad);
        logTakeEvent(ORVEK_TAKE_PAD_END, static_cast<uint8_t>(pad), 1, 0, 0);
    }
    gateHeld[pad] = false;
    autoRelease[pad] = 0;
}

void OrvekEngine::releaseAllPads() {
    const uint32_t sounding = livePlayer.activePads();
    for (uint32_t p = 0; p < 8; ++p) {
        if ((sounding >> p) & 1u) {
            stopPad(p);
        } else {
            // A silent pad may still have a held gate or a pending release, which this clears.
            releasePad(p);
        }
    }
}

void OrvekEngine::serveAutoReleases() {
    if (currentBank == nullptr) {
        return;
    }
    for (uint32_t p = 0; p < 8; ++p) {
        if (autoRelease[p] != 0 && padClock >= autoRelease[p]) {
            releasePad(p);
        }
    }
}

void OrvekEngine::servePadRequests(bool takePlaying, bool stopAllFired) {
    // Without a bank the requests stay posted until a call that has one.
    if (currentBank == nullptr) {
        return;
    }
    // The fraction is cut off: 661 frames at 44100 Hz.
    const uint32_t autoFrames = static_cast<uint32_t>(0.015 * sampleRate);
    for (uint32_t p = 0; p < 8; ++p) {
        // Requests are taken even when they are then dropped, so they cannot fire late once the
        // take ends.
        const uint32_t request = padRequests[p].exchange(0, std::memory_order_relaxed);
        if (request == 0 || takePlaying || stopAllFired) {
            continue;
        }
        // Stop outranks trigger. Trigger with release becomes a short note, because releasing at
        // once would leave a gated pad no time to sound.
        if (request & ORVEK_PAD_STOP) {
            stopPad(p);
        } else if (request & ORVEK_PAD_TRIGGER) {
            triggerPad(p, (request & ORVEK_PAD_RELEASE) ? autoFrames : 0, padRequestVelocity);
        } else if (request & ORVEK_PAD_RELEASE) {
            releasePad(p);
        }
    }
}
