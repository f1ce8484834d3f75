// The export request and flow (save panel first, then the render, the PNG encoding and
// the write) and the drag-out items of the map and the colour bar.
#include "app/window/ContentView.h"

#include "app/export/ExportPicture.h"
#include "app/files/FileServices.h"
#include "app/export/PngEncoding.h"
#include "app/export/ReplacingWrite.h"
#include "app/controls/WindowMessage.h"
#include "gpu/Types.h"
#include "platform/WorkQueue.h"
#include "render/ColorbarView.h"
#include "render/ProjectedView.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QMimeData>
#include <QUrl>
#include <QUuid>

#include <functional>

namespace orbelle::app {

namespace {

// Writes the picture to a fresh temporary PNG, lists it for removal at quit and gives the
// drag items for it (its URL and its image), or no items.
std::unique_ptr<QMimeData> dragItems(bool haveView, const std::function<gpu::TextureRef()>& render) {
    auto items = std::make_unique<QMimeData>();
    // A fresh UUID names the file, so a new drag does not overwrite the PNG of an earlier one that
    // a drop target may still be reading.
    const auto location = temporaryURL(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toStdString(),
                                       FileType::png);
    // The result is an empty object here, not null. DragSources::startDrag gives up on null but
    // still runs the drag with empty items. Leaving before `render` also means the callback is not
    // run without a view.
    if (!location || !haveView)
        return items;
    const gpu::TextureRef texture = render();
    std::optional<QByteArray> bytes;
    if (texture)
        bytes = pngData(*texture);
    // The `&&` keeps `*bytes` from being read when the render or the encoding gave nothing;
    // `written` is then false as well.
    const bool written = bytes && writeFileReplacing(location->string(), *bytes);
    // The path is listed before the outcome is checked, so whatever a failed write may have left
    // behind is covered by the removal too.
    temporaryFiles().push_back(*location);
    if (!written)
        return items;
    items->setUrls({QUrl::fromLocalFile(QFile::decodeName(QByteArray::fromStdString(location->string())))});
    QImage image;
    // The image is decoded from the bytes just written, so both forms of the drag show the same
    // picture. If decoding fails, the items still carry the URL.
    if (image.loadFromData(*bytes, "png"))
        items->setImageData(image);
    return items;
}

// Why the export picture of this state could not be made, as the user can act on it.
QString pictureProblem(const WindowState& s) {
    // Works out the reason after the fact: renderExportPicture returns a bare null, so its
    // conditions are tested again here on the same state, and the first that applies gives the
    // text. A new reason for a null there needs a matching test here, or it ends up in the last
    // message.
    if (!s.mapview)
        return QStringLiteral("There is no map view to draw.");
    const std::optional<ExportSizes> sizes =
        exportSizes(s.projection, s.width, s.oversampling, s.colorbar, s.withDatarange);
    // A width of 0 arrives here with sizes present but outWidth 0. A negative width or a factor
    // below 1 gives no sizes at all.
    if (!sizes || sizes->outWidth == 0 || sizes->outHeight == 0)
        return QStringLiteral("The picture would have no pixels at a width of %1.").arg(s.width);
    const std::uint64_t largest = gpu::maxTextureSide;
    // The limit applies to the oversampled texture, not to the finished file: a width of 6000 at
    // 3x is drawn 18000 pixels wide. The rows are tested separately because the bar and the label
    // strip add up to 3 W / 30 to the height. W is not negative here, so the cast keeps its value.
    if (std::uint64_t(sizes->W) > largest || sizes->rows > largest) {
        const QString drawn = QStringLiteral("%1 × %2").arg(sizes->W).arg(sizes->rows);
        return s.oversampling > 1
                   ? QStringLiteral("At %1x oversampling the picture is drawn %2 pixels large before it is "
                                    "scaled down, more than the %3 pixels a side that can be drawn. Choose a "
                                    "smaller width or less oversampling.")
                         .arg(s.oversampling)
                         .arg(drawn)
                         .arg(largest)
                   : QStringLiteral("The picture would be %1 pixels large, more than the %2 pixels a side "
                                    "that can be drawn. Choose a smaller width.")
                         .arg(drawn)
                         .arg(largest);
    }
    // bi is trunc(W / 30), so a W of 29 leaves the bar band without rows while 30 gives it two.
    // Oversampling counts: a width of 20 at 2x has W = 40 and passes.
    if (s.colorbar && (sizes->bi == 0 || !s.barview))
        return QStringLiteral("The colorbar cannot be drawn at a width of %1.").arg(s.width);
    return QStringLiteral("The picture could not be drawn: there is not enough memory for it.");
}

}  // namespace

// Turns a save request into an open export sheet: it raises `saving`, which ExportView::sync reads
// to present the sheet.
void ContentView::onAskToSave(bool value) {
    if (!window())
        return;
    // A window that is not key returns without clearing the request, so it does not use up one
    // meant for another window. A call with false, such as one caused by the reset below, stops
    // here too.
    if (!isKeyWindow() || !value)
        return;
    askToSave().set(false);
    write().saving = true;
}

void ContentView::cancelExport() { write().saving = false; }

// Lowers `saving` so that the sheet goes away, then hands the export to the main thread's queue.
void ContentView::confirmExport() {
    write().saving = false;
    // The block captures a handle instead of `this`, because the window may be gone by the time it
    // runs. resolve() then gives null and the export is dropped.
    const WindowHandle handle = alive_;
    platform::runOnMain([handle] {
        if (ContentView* view = resolve(handle))
            view->runWithNoURL(&ContentView::exportPNG);
    });
}

// A given path skips the save panel; without one the panel asks, and cancelling it ends the export
// silently. The file is touched in the last step, after rendering and encoding have both
// succeeded.
void ContentView::exportPNG(std::optional<std::string> url) {
    if (!url)
        url = showSavePanel(this);
    if (!url)
        return;
    // Nothing is written on a failure, and the old file stays; the user is told why.
    const auto fail = [&](const QString& reason) {
        const QString file = QDir::toNativeSeparators(QFile::decodeName(QByteArray::fromStdString(*url)));
        showWindowMessage(this, QStringLiteral("The map could not be exported to “%1”.").arg(file), reason);
    };
    // The state is read after the panel has returned, so the picture shows the window as it is
    // then, not as it was when Export was pressed.
    const gpu::TextureRef texture = renderExportTexture();
    if (!texture)
        return fail(pictureProblem(state_));
    const std::optional<QByteArray> bytes = pngData(*texture);
    if (!bytes)
        return fail(QStringLiteral("The picture could not be encoded as PNG."));
    const WriteResult written = writeFileReplacing(*url, *bytes);
    if (!written)
        fail(written.reason);
}

// Gathers the window's state into one set of inputs for the render. The two views go in as plain
// pointers and may be null, which renderExportPicture checks.
gpu::TextureRef ContentView::renderExportTexture() const {
    const WindowState& s = state_;
    ExportInputs inputs;
    inputs.width = s.width;
    inputs.oversampling = s.oversampling;
    inputs.colorbar = s.colorbar;
    inputs.withDatarange = s.withDatarange;
    inputs.withAnnotation = s.withAnnotation;
    inputs.annotation = s.annotation;
    inputs.projection = s.projection;
    inputs.transform = s.transform;
    inputs.rangemin = s.rangemin;
    inputs.rangemax = s.rangemax;
    inputs.bgcolor = s.bgcolor;
    inputs.mapview = s.mapview;
    inputs.barview = s.barview;
    return renderExportPicture(inputs);
}

// Only the width of the area counts; the picture's height follows from the projection's extent.
// The callback may capture locals by reference because dragItems runs it before returning.
std::unique_ptr<QMimeData> ContentView::mapDragProvider(QSizeF geometry) {
    const double w = geometry.width();
    const data::Projection projection = state_.projection;
    render::ProjectedView* view = state_.mapview;
    return dragItems(view != nullptr, [&] { return renderMapPicture(view, projection, w); });
}

// The height is trunc(w / 30): an area 600 points wide gives a 600 × 20 picture, and one narrower
// than 30 has no rows, so the drag carries no items.
std::unique_ptr<QMimeData> ContentView::colorbarDragProvider(QSizeF geometry) {
    const double w = geometry.width();
    render::ColorbarView* view = state_.barview;
    return dragItems(view != nullptr, [&] { return renderColorbarPicture(view, w); });
}

}  // namespace orbelle::app
