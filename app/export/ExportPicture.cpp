// The export and drag-out pictures on the compute device; the label strip is the only
// pixel work on the CPU, drawn with QPainter over the strip's rows alone.
#include "app/export/ExportPicture.h"

#include "app/controls/CFormat.h"
#include "gpu/CommandBuffer.h"
#include "gpu/Device.h"
#include "gpu/LanczosScale.h"
#include "render/ColorbarView.h"
#include "render/ProjectedView.h"
#include "render/ProjectionGeometry.h"


#include <QFontDatabase>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>

#include <cctype>
#include <cmath>
#include <limits>

namespace orbelle::app {

namespace {

// A double that is a valid unsigned texture side (or more than any device allows).
std::optional<std::uint64_t> truncatedSide(double value) {
    if (!std::isfinite(value) || value < 0 || value >= 9.0e18)
        return std::nullopt;
    return static_cast<std::uint64_t>(std::trunc(value));
}

gpu::TextureRef newPictureTexture(std::uint64_t width, std::uint64_t height) {
    const gpu::DeviceRef device = gpu::Device::systemDefault();
    if (!device)
        return nullptr;
    gpu::TextureDescriptor descriptor =
        gpu::TextureDescriptor::texture2D(gpu::PixelFormat::rgba8Unorm, width, height, false);
    descriptor.usage = gpu::textureUsageShaderRead | gpu::textureUsageShaderWrite;
    return device->newTextureWithDescriptor(descriptor);
}

}  // namespace

std::optional<ExportSizes> exportSizes(data::Projection projection, std::int64_t width, std::int64_t oversampling,
                                       bool colorbar, bool datarange) {
    if (width < 0 || oversampling < 1 || width > std::numeric_limits<std::int64_t>::max() / oversampling)
        return std::nullopt;
    const render::Extent e = render::extent(projection);
    ExportSizes s;
    s.W = width * oversampling;
    const double Wd = static_cast<double>(s.W);
    s.Hmap = (Wd * e.ymax) / e.xmax;  // multiplied first, divided second
    s.b = Wd / 30;
    if (!colorbar) {
        s.H = s.Hmap;
        s.y0 = 0;
    } else if (!datarange) {
        s.H = s.Hmap + 2 * s.b;
        s.y0 = s.b;
    } else {
        s.H = s.Hmap + 3 * s.b;
        s.y0 = 1.5 * s.b;
    }
    const auto rows = truncatedSide(s.H);
    const auto bi = truncatedSide(s.b);
    if (!rows || !bi)
        return std::nullopt;
    s.rows = *rows;
    s.bi = *bi;
    const auto factor = static_cast<std::uint64_t>(oversampling);
    s.outWidth = factor >= 2 ? static_cast<std::uint64_t>(s.W) / factor : static_cast<std::uint64_t>(s.W);
    s.outHeight = factor >= 2 ? s.rows / factor : s.rows;
    return s;
}

std::optional<std::string> annotationText(bool withAnnotation, const std::string& annotation,
                                          data::DataTransform transform) {
    if (!withAnnotation)
        return std::nullopt;
    if (transform == data::DataTransform::none)
        return annotation;
    std::string name(data::title(transform));
    for (char& c : name)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return annotation + " (" + name + " scale)";
}

QString labelFontFamily() {
    const QString compact = QStringLiteral("SF Compact");
    if (QFontDatabase::hasFamily(compact))
        return compact;
    return QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
}

void drawRangeLabels(gpu::Texture& texture, std::int64_t a, const char* format,
                     const std::optional<std::string>& annotation, double minimum, double maximum,
                     const QString& family, const QColor& text, const std::optional<QColor>& fill) {
    if (a <= 0 || texture.pixelFormat() != gpu::PixelFormat::rgba8Unorm ||
        texture.textureType() != gpu::TextureType::type2D)
        return;
    const std::uint64_t rows = std::min<std::uint64_t>(static_cast<std::uint64_t>(a), texture.height());
    const std::uint64_t width = texture.width();
    if (rows == 0 || width == 0 || width > static_cast<std::uint64_t>(std::numeric_limits<int>::max() / 4))
        return;
    // The strip in a buffer of its own; without one the strip keeps the map's pixels.
    QImage strip(static_cast<int>(width), static_cast<int>(rows), QImage::Format_RGBA8888_Premultiplied);
    if (strip.isNull())
        return;
    // 72 dots per inch: one point is one pixel, as in a bitmap context.
    strip.setDotsPerMeterX(2835);
    strip.setDotsPerMeterY(2835);
    strip.fill(Qt::transparent);
    {
        QPainter painter(&strip);
        if (!painter.isActive())
            return;
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        if (fill && fill->isValid())
            painter.fillRect(QRectF(0, 0, double(width), double(a)), *fill);

        QFont font(family);
        font.setPointSizeF(static_cast<double>(a) / 1.2);
        painter.setFont(font);
        painter.setPen(text);
        const QFontMetricsF metrics(font, &strip);

        const QString low = QString::fromStdString(formatC(format, minimum));
        const QString high = QString::fromStdString(formatC(format, maximum));
        const QRectF lowBounds = metrics.tightBoundingRect(low);
        const QRectF highBounds = metrics.tightBoundingRect(high);
        // Heights above the baseline (Qt's y grows downward: the top is −rect.top()).
        const double lowTop = -lowBounds.top();
        const double highTop = -highBounds.top();
        // The baseline's height over the strip's row 0, the picture's bottom edge.
        const double y = static_cast<double>(a) / 2 - (lowTop + highTop) / 4;

        // Memory row r is the height r over the picture's bottom edge (row 0 is written
        // last). Each line is drawn mirrored about its baseline row, so that its glyphs
        // grow toward higher rows: upside down in memory, upright as written.
        const auto drawAt = [&](double x, const QString& line) {
            painter.save();
            painter.translate(x, y);
            painter.scale(1, -1);
            painter.drawText(QPointF(0, 0), line);
            painter.restore();
        };
        drawAt(y, low);
        drawAt(static_cast<double>(width) - highBounds.width() - y, high);
        if (annotation) {
            const QString line = QString::fromStdString(*annotation);
            const QRectF bounds = metrics.tightBoundingRect(line);
            drawAt((static_cast<double>(width) - bounds.width()) / 2, line);
        }
    }
    // The texture holds straight alpha, as the PNG encoding reads it.
    const QImage straight = strip.convertToFormat(QImage::Format_RGBA8888);
    texture.replaceRegion(gpu::Region::make2D(0, 0, width, rows), 0, straight.constBits(),
                          static_cast<std::size_t>(straight.bytesPerLine()));
}

gpu::TextureRef renderExportPicture(const ExportInputs& in) {
    // 1. The sizes.
    const std::optional<ExportSizes> sizes =
        exportSizes(in.projection, in.width, in.oversampling, in.colorbar, in.withDatarange);
    if (!sizes)
        return nullptr;
    const ExportSizes& s = *sizes;
    // 2. A map view to draw.
    if (!in.mapview)
        return nullptr;
    // 3. The full picture T.
    const gpu::TextureRef full = newPictureTexture(static_cast<std::uint64_t>(s.W), s.rows);
    if (!full)
        return nullptr;
    // 4. The map, centred, moved y0 rows toward the last row.
    in.mapview->render(full, 4, 0, s.y0);
    // 5. The output S.
    const auto factor = static_cast<std::uint64_t>(in.oversampling);
    gpu::TextureRef out = full;
    if (factor > 1) {
        out = newPictureTexture(s.outWidth, s.outHeight);
        if (!out)
            return nullptr;
    }
    const bool strip = in.colorbar && in.withDatarange;
    // 6. The label strip in T's first bi rows.
    if (strip) {
        const std::optional<QColor> fill = in.bgcolor.isValid() ? std::optional(in.bgcolor) : std::nullopt;
        drawRangeLabels(*full, static_cast<std::int64_t>(s.bi), "%+.6g",
                        annotationText(in.withAnnotation, in.annotation, in.transform), in.rangemin, in.rangemax,
                        labelFontFamily(), QColor(Qt::black), fill);
    }
    // 7. Nothing more to do.
    if (!in.colorbar && factor < 2)
        return full;
    // 8. The command buffer of the bar's blit and the scale.
    const gpu::DeviceRef device = gpu::Device::systemDefault();
    const gpu::CommandQueueRef queue = device ? device->newCommandQueue() : nullptr;
    const gpu::CommandBufferRef commandBuffer = queue ? queue->commandBuffer() : nullptr;
    if (!commandBuffer)
        return nullptr;
    // 9. The bar band, 2 bi rows, over the strip (or at row 0 without it).
    if (in.colorbar) {
        if (!in.barview)
            return nullptr;
        const gpu::TextureRef band = newPictureTexture(static_cast<std::uint64_t>(s.W), 2 * s.bi);
        if (!band)
            return nullptr;
        in.barview->render(band);
        const auto blit = commandBuffer->blitCommandEncoder();
        if (!blit)
            return nullptr;
        blit->copyFromTexture(band, 0, 0, gpu::Origin{0, 0, 0}, gpu::Size{band->width(), band->height(), 1}, full, 0,
                              0, gpu::Origin{0, strip ? s.bi : 0, 0});
        blit->endEncoding();
    }
    // 10. The scale: the whole of T fitted into the whole of S.
    if (factor >= 2) {
        const gpu::LanczosScale scaler(device);
        if (!scaler.encode(commandBuffer, full, out))
            return nullptr;  // the blit, if any, is dropped with the command buffer
    }
    // 11. Done.
    commandBuffer->commit();
    commandBuffer->waitUntilCompleted();
    return out;
}

std::optional<PictureSize> mapPictureSize(data::Projection projection, double w) {
    const render::Extent e = render::extent(projection);
    const auto width = truncatedSide(w);
    const auto height = truncatedSide((w * e.ymax) / e.xmax);
    if (!width || !height)
        return std::nullopt;
    return PictureSize{*width, *height};
}

std::optional<PictureSize> colorbarPictureSize(double w) {
    const auto width = truncatedSide(w);
    const auto height = truncatedSide(w / 30);
    if (!width || !height)
        return std::nullopt;
    return PictureSize{*width, *height};
}

gpu::TextureRef renderMapPicture(render::ProjectedView* mapview, data::Projection projection, double w) {
    const auto size = mapPictureSize(projection, w);
    if (!mapview || !size)
        return nullptr;
    const gpu::TextureRef texture = newPictureTexture(size->width, size->height);
    if (!texture)
        return nullptr;
    mapview->render(texture, 4, 0, 0);
    return texture;
}

gpu::TextureRef renderColorbarPicture(render::ColorbarView* barview, double w) {
    const auto size = colorbarPictureSize(w);
    if (!barview || !size)
        return nullptr;
    const gpu::TextureRef texture = newPictureTexture(size->width, size->height);
    if (!texture)
        return nullptr;
    barview->render(texture);
    return texture;
}

}  // namespace orbelle::app
