// The export picture: the map view drawn offscreen at the export width times the
// oversampling factor, optionally with the colour-bar band and the label strip with the
// range's end values and the annotation, scaled down by the factor with a Lanczos filter;
// and the drag-out pictures of the map and the colour bar. Main thread only: every
// render waits for the compute device.
#pragma once

#include "data/Preference.h"
#include "gpu/Texture.h"

#include <QColor>
#include <QString>

#include <cstdint>
#include <optional>
#include <string>

namespace orbelle::render {
class ProjectedView;
class ColorbarView;
}  // namespace orbelle::render

namespace orbelle::app {

// The sizes of an export picture, in pixels of the full (oversampled) texture T.
struct ExportSizes {
    std::int64_t W = 0;      // width × oversampling
    double Hmap = 0;         // the map's height: (W × ymax) / xmax
    double b = 0;            // the bar unit, W / 30: the bar's thickness and the strip's height
    double H = 0;            // the picture's height: Hmap, + 2b with the bar, + 3b with the strip too
    double y0 = 0;           // the map's shift toward the last row: 0, b or 1.5 b
    std::uint64_t rows = 0;  // trunc(H), T's height
    std::uint64_t bi = 0;    // trunc(b), the strip's rows (the bar band has 2 bi)
    // The returned picture: T's sides divided by the factor (integer division) when it is
    // 2 or more, else T's.
    std::uint64_t outWidth = 0;
    std::uint64_t outHeight = 0;
};
// Nothing when the factor is below 1 or a size is negative, not finite or beyond 64 bits
// (the device then refuses the texture anyway: no picture). `datarange` counts only with
// the bar.
std::optional<ExportSizes> exportSizes(data::Projection projection, std::int64_t width, std::int64_t oversampling,
                                       bool colorbar, bool datarange);

// The strip's annotation: nothing when it is off; `annotation` itself under transform
// none, else `annotation` + " (" + the transform's title in lower case + " scale)".
std::optional<std::string> annotationText(bool withAnnotation, const std::string& annotation,
                                          data::DataTransform transform);

// The font of the label strip: "SF Compact" where it is installed, else the system's
// sans-serif family.
QString labelFontFamily();

// Draws the label strip into rows 0 ... a − 1 of an RGBA8Unorm texture: cleared, filled with
// `fill` when there is one, the minimum at the left and the maximum at the right (each
// formatted with the printf format in the C locale), the annotation centred, all in `family`
// at a / 1.2 points (one point per pixel) and `text` colour, placed by their tight glyph
// bounds. Row 0 is the bottom of the picture as written, so the text is upside down in
// memory. A texture of another format, or a strip that cannot be drawn, keeps its pixels.
void drawRangeLabels(gpu::Texture& texture, std::int64_t a, const char* format,
                     const std::optional<std::string>& annotation, double minimum, double maximum,
                     const QString& family, const QColor& text, const std::optional<QColor>& fill);

// Everything the export picture reads from the window, taken when the render starts.
struct ExportInputs {
    std::int64_t width = 1920;
    std::int64_t oversampling = 2;
    bool colorbar = false;
    bool withDatarange = true;
    bool withAnnotation = true;
    std::string annotation;
    data::Projection projection = data::Projection::mollweide;
    data::DataTransform transform = data::DataTransform::none;
    double rangemin = 0;
    double rangemax = 0;
    QColor bgcolor;  // an invalid colour: no fill behind the labels
    render::ProjectedView* mapview = nullptr;
    render::ColorbarView* barview = nullptr;
};

// The export picture (RGBA8Unorm, usage shader read and write), or null when it cannot be
// made: no map view, the bar asked for without a bar view, a texture the device refuses
// (a width of 0, a side above its limit, the bar with W below 30), or no command buffer.
gpu::TextureRef renderExportPicture(const ExportInputs& inputs);

// Drag-out picture sizes for an area `w` points wide (one pixel per point).
struct PictureSize {
    std::uint64_t width = 0;
    std::uint64_t height = 0;
};
// trunc(w) × trunc((w × ymax) / xmax); nothing for a negative or non-finite w.
std::optional<PictureSize> mapPictureSize(data::Projection projection, double w);
// trunc(w) × trunc(w / 30).
std::optional<PictureSize> colorbarPictureSize(double w);

// The drag-out pictures: the map view (centre anchor, no shift) or the colour bar drawn
// into a new texture of the size above; null when there is no view or no texture.
gpu::TextureRef renderMapPicture(render::ProjectedView* mapview, data::Projection projection, double w);
gpu::TextureRef renderColorbarPicture(render::ColorbarView* barview, double w);

}  // namespace orbelle::app
