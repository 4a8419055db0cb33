// Opening a project file: document JSON, or a "project" package that also carries the pads' audio.
#include "controller/controls.h"
#include "controller/failure_text.h"

#include <exception>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "platform/foundation/error.h"
#include "platform/foundation/file_error.h"
#include "platform/foundation/uuid.h"
#include "platform/runtime/background.h"
#include "platform/runtime/task.h"
#include "storage/sample_package.h"

using platform::runtime::Task;

namespace {

constexpr const char* takeInProgress = "Finish the take before opening a different project.";
constexpr const char* samplesMissing =
    "Some samples are missing. Drums and Acid are still available. Replace missing samples from the Samples bank.";

constexpr std::string_view openFailure = "The project could not be opened.";

// JSON never starts like a property list (binary "bplist", or XML's "<"), so a file that does is
// taken for a package, and a package that fails its checks reports its own error.
bool startsLikePackage(std::span<const std::uint8_t> bytes) {
    std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (text.starts_with("bplist")) {
        return true;
    }
    if (text.starts_with("\xEF\xBB\xBF")) {
        text.remove_prefix(3);
    }
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    return first != std::string_view::npos && text[first] == '<';
}

// Applies a read project under the open's token; a stale result changes nothing.
void applyOpenedProject(OrvekControls& controls, OrvekControls::OpenedProject opened) {
    // A document without pads is treated as eight empty ones, so the bank of the previous project
    // is still replaced.
    auto pads = opened.document.samplePads.value_or(std::vector<std::optional<OrvekSampleSetting>>(8));
    try {
        // The engine's bank comes first because this step can throw. On failure the current
        // document and sample assets are still in place, and only audioError changes.
        controls.syncSampleBank(pads, opened.samples);
    } catch (const std::exception&) {
        controls.audioError = failureText(std::current_exception(), openFailure);
        return;
    }
    bool missing = false;
    // Has to run before the moves below, which take both the samples and the document out of
    // `opened`. A missing sample does not stop the project from opening; it only leads to a
    // message at the end.
    for (const OrvekSampleAssetRef& reference : opened.document.sampleAssetRefs()) {
        missing = missing || !opened.samples.contains(reference);
    }
    controls.sampleAssets = std::move(opened.samples);
    controls.loadDocument(std::move(opened.document));
    if (missing) {
        controls.audioError = std::string(samplesMissing);
    }
}

Task<void> runProjectOpen(std::shared_ptr<OrvekControls> self, std::filesystem::path url,
                          std::array<std::uint8_t, 16> token) {
    const OrvekSampleAssetStore store = self->sampleStore;
    auto worker = platform::runtime::runInBackground(platform::runtime::Priority::userInitiated,
                                                     [url, store] { return OrvekControls::readProjectFile(url, store); });
    std::optional<OrvekControls::OpenedProject> opened;
    std::exception_ptr failure;
    try {
        opened = co_await worker;
    } catch (const std::exception&) {
        failure = std::current_exception();
    }
    if (self->sampleLoad != token) {
        co_return; // a later open or import took over
    }
    if (failure) {
        self->audioError = failureText(failure, openFailure);
        co_return;
    }
    if (self->takeUnderWay()) {
        co_return;
    }
    applyOpenedProject(*self, std::move(*opened));
}

} // namespace

void OrvekControls::openProject(std::filesystem::path url) {
    if (hosted || takeUnderWay()) {
        audioError = std::string(takeInProgress);
        return;
    }
    sampleLoad = platform::UUID::random().bytes;
    // A running import is abandoned: its result is stale from here on.
    if (importingSample->has_value()) {
        importingSample = std::nullopt;
    }
    if (sampleSlice->has_value()) {
        sampleSlice = std::nullopt;
    }
    platform::runtime::startTask(runProjectOpen(shared_from_this(), std::move(url), sampleLoad));
}

OrvekControls::OpenedProject OrvekControls::readProjectFile(const std::filesystem::path& url,
                                                            const OrvekSampleAssetStore& store) {
    // Files chosen in the open dialog need no further grant of access on this platform.
    const platform::Bytes bytes = OrvekSamplePackage::readFile(url);
    std::optional<OrvekSamplePackage> package;
    if (startsLikePackage(bytes)) {
        package = OrvekSamplePackage::decodePackage(bytes, OrvekSamplePackage::projectKind);
    }
    OpenedProject opened;
    opened.document = OrvekDocument::fromDecoder(package ? std::span<const std::uint8_t>(package->body)
                                                         : std::span<const std::uint8_t>(bytes));
    if (!opened.document.isValid()) {
        throw platform::FileError::fileReadCorruptFile();
    }
    opened.samples = OrvekSamplePackage::loadNativeSamples(opened.document.sampleAssetRefs(), store,
                                                           package ? &*package : nullptr);
    return opened;
}
