// The file flows of the main view: the bytes of a project save and of a take export, built in
// the background and handed to the exporters, and the completions of the exporters and importers.
#include <exception>
#include <memory>
#include <optional>
#include <utility>

#include "controller/failure_text.h"
#include "editor/shell/orvek_view.h"
#include "platform/runtime/background.h"
#include "platform/runtime/task.h"
#include "storage/sample_package.h"
#include "storage/take_midi.h"

using namespace orvek::ui;
using platform::runtime::Task;

namespace {

using ExportBuild = std::function<platform::Bytes()>;
using ExportApply = std::function<void(OrvekView::ViewState&, OrvekTakeFile)>;

// Builds the bytes at utility priority, then applies them to the view state on the main thread;
// a failure becomes audioError and presents nothing. The last export to finish wins.
Task<void> runExport(std::weak_ptr<OrvekControls> controls, std::weak_ptr<OrvekView::ViewState> state, ExportBuild build,
                     ExportApply apply) {
    // The build runs off the main thread, so it must own what it reads; both callers capture
    // values.
    auto worker = platform::runtime::runInBackground(platform::runtime::Priority::utility, std::move(build));
    std::optional<platform::Bytes> bytes;
    std::exception_ptr failure;
    try {
        bytes = co_await worker;
    } catch (...) {
        failure = std::current_exception();
    }
    // The weak pointers are locked only after the wait, so a running build does not keep the
    // controller or view state alive through them. If either is gone, the result is dropped, a
    // failure included.
    auto c = controls.lock();
    auto s = state.lock();
    if (!c || !s) co_return;
    if (failure) {
        c->audioError = failureText(failure, "The file could not be prepared.");
        co_return;
    }
    apply(*s, OrvekTakeFile{std::move(*bytes)});
}

} // namespace

void OrvekView::saveProject() const {
    // The document, its references and the store are copied here, before the build starts, so the
    // worker does not read them through the controller.
    const OrvekDocument document = controls->document.get();
    const std::vector<OrvekSampleAssetRef> references = document.sampleAssetRefs();
    const bool withAudio = !references.empty();
    const OrvekSampleAssetStore store = controls->sampleStore;
    ExportBuild build = [document, references, store] {
        const platform::Bytes json = document.encode();
        // The same emptiness test sets withAudio, so the bytes and the file type agree: no
        // references gives plain JSON, one or more gives a package with the JSON inside.
        if (references.empty()) return json;
        return OrvekSamplePackage::encodePackage(OrvekSamplePackage::projectKind, json, references, store);
    };
    // The type and document are set before the exporting flag, so both are in place when the
    // exporter is asked for.
    ExportApply apply = [withAudio](ViewState& s, OrvekTakeFile file) {
        s.projectFileType = withAudio ? OrvekFileTypes::orvekProject() : FileType::json();
        s.presentedDocument = std::move(file);
        s.exporting = true;
    };
    platform::runtime::startTask(runExport(controls, state, std::move(build), std::move(apply)));
}

void OrvekView::exportTake(bool withAudio) const {
    // Without an active take nothing is built or presented, and no error is set.
    if (!controls->activeTake.get()) return;
    const OrvekLiveTake take = *controls->activeTake.get();
    const OrvekSampleAssetStore store = controls->sampleStore;
    ExportBuild build = [take, withAudio, store] {
        const platform::Bytes midi = OrvekTakeMIDI::encode(take);
        // The MIDI bytes are either the whole file or the payload of the package; only the package
        // needs the take's frozen samples.
        if (!withAudio) return midi;
        return OrvekSamplePackage::encodePackage(OrvekSamplePackage::takeKind, midi, take.frozenSampleRefs(), store);
    };
    // The name comes from the copied take, so it still matches the bytes if another take becomes
    // active during the build.
    ExportApply apply = [name = take.name, withAudio](ViewState& s, OrvekTakeFile file) {
        s.takeName = name;
        s.takeFileType = withAudio ? OrvekFileTypes::orvekTake() : FileType::midi();
        s.takeFile = std::move(file);
        s.exportingTake = true;
    };
    platform::runtime::startTask(runExport(controls, state, std::move(build), std::move(apply)));
}

void OrvekView::exportCompleted(const FileResult& result) const {
    // A successful export changes nothing here, and an earlier audioError stays.
    if (!result.ok()) controls->audioError = *result.error;
}

void OrvekView::importCompleted(const FileResult& result,
                                const std::function<void(OrvekControls&, std::filesystem::path)>& open) const {
    if (!result.ok()) {
        controls->audioError = *result.error;
        return;
    }
    // Only the first path is opened, and a successful result without paths does nothing.
    if (!result.paths.empty()) open(*controls, result.paths.front());
}
