// One window's state: the 48 state properties of a window in declaration order,
// the read-out and lighting records, and the two view enumerations.
#pragma once

#include "data/CpuMap.h"
#include "data/GpuMap.h"
#include "data/HpxFile.h"
#include "data/MapData.h"
#include "data/Preference.h"
#include "data/Uuid.h"

#include <QColor>
#include <QString>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace orbelle::render {
class ProjectedView;
class ColorbarView;
}  // namespace orbelle::render

namespace orbelle::app {

class Observers;

enum class ShowToolbar { none, projection, orientation, color, transform, lighting };
enum class ShowOverlay { none, statview, infoview };

// The pointer read-out (degrees; pix -1 without a map).
struct Cursor {
    bool hover = false;
    double lat = 0;
    double lon = 0;
    std::int64_t pix = 0;
    double val = 0;
    friend bool operator==(const Cursor&, const Cursor&) = default;
};

// Light direction (degrees) and amount (percent).
struct Lighting {
    bool enabled = false;
    double lat = 45;
    double lon = 45;
    double amt = 30;
    friend bool operator==(const Lighting&, const Lighting&) = default;
};

struct WindowState {
    std::string title = "Orbelle";  // the application's name until a map is selected
    ShowToolbar toolbar = ShowToolbar::none;
    ShowOverlay overlay = ShowOverlay::none;
    bool colorbar = false;
    bool loading = false;
    std::vector<data::HpxFile> file;
    std::vector<data::MapData> loaded;
    std::optional<data::Uuid> selected;
    bool saving = false;
    std::int64_t width = 1920;
    std::int64_t oversampling = 2;
    bool withDatarange = true;
    bool withAnnotation = true;
    bool targeted = false;
    data::MapRef map;                         // null when absent
    data::SamplesRef cdf;                     // null when absent
    std::optional<std::string> info;
    std::string annotation = "TEMPERATURE [μK]";
    std::unordered_map<data::Uuid, data::CpuMapRef> ranked;
    std::unordered_map<data::Uuid, data::GpuMapRef> transformed;
    std::int64_t scheduled = 0;
    std::int64_t completed = 0;
    data::Projection projection = data::Preference<data::Projection>::defaultValue;
    data::Orientation orientation = data::Preference<data::Orientation>::defaultValue;
    bool spin = false;
    double magnification = 0;
    double latitude = 0;
    double longitude = 0;
    double azimuth = 0;
    data::ColorScheme colorscheme = data::Preference<data::ColorScheme>::defaultValue;
    QColor mincolor = QColor(0, 122, 255);   // the toolkit's standard blue
    QColor maxcolor = QColor(255, 59, 48);   // standard red
    QColor nancolor = QColor(142, 142, 147); // standard gray
    QColor bgcolor = QColor(0, 0, 0, 0);     // clear
    double datamin = 0;
    double datamax = 0;
    double rangemin = 0;
    double rangemax = 0;
    data::BoundsModifier modifier = data::Preference<data::BoundsModifier>::defaultValue;
    data::DataTransform transform = data::Preference<data::DataTransform>::defaultValue;
    double mu = 0;
    double sigma = 0;
    double mumin = 0;
    double mumax = 0;
    Lighting lighting;
    Cursor cursor;
    // The view objects on screen, published by their bridges; owned by the widget tree.
    render::ProjectedView* mapview = nullptr;
    render::ColorbarView* barview = nullptr;
    // (transformer, mapper, askToOpen, askToSave live in ContentView)
    std::shared_ptr<Observers> observers;
};

}  // namespace orbelle::app
