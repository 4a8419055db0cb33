// Between the document and the engine's records: OrvekSound::mix and fromMix,
// OrvekDocument::restoreEngine and fromWorkspace (declared with their types), and the
// sample-pad rows of one slot.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "orvek.h"

// Sends one slot's sample-pad rows with orvek_sample_pattern: the given words (32 in a valid
// grid; missing words are sent as 0 and extra ones dropped), or 32 zero words when absent.
// A null engine or a slot outside 0 to 3 makes no call.
void pushSampleRows(OrvekEngine* engine, std::int64_t slot,
                    const std::optional<std::vector<std::uint32_t>>& sampleRows);
