// Dark, light and system palettes for the Fusion style.
#include "app/application/Appearance.h"

#include <QApplication>
#include <QStyle>
#include <QStyleFactory>

#include <memory>
#include <optional>

namespace orbelle::app {

namespace {

// Empty until systemPalette() fills it. Returned by reference, so that the value stored there
// lasts for the rest of the run.
std::optional<QPalette>& platformPalette() {
    static std::optional<QPalette> palette;
    return palette;
}

}  // namespace

QPalette systemPalette() {
    // Captures only once: later calls return the kept copy, even after a dark or light palette has
    // been set on the application.
    if (!platformPalette())
        platformPalette() = QApplication::palette();
    return *platformPalette();
}

QPalette lightPalette() {
    // The style is made only to be asked for its palette, which is returned by value, so the style
    // can be deleted on return. The factory gives null for a style it cannot make; the palette is
    // then derived from one light grey button colour.
    const std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    return fusion ? fusion->standardPalette() : QPalette(QColor(239, 239, 239));
}

QPalette darkPalette() {
    QPalette p;
    const QColor window(53, 53, 53), base(35, 35, 35), text(230, 230, 230), disabled(127, 127, 127);
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, window);
    p.setColor(QPalette::ToolTipBase, base);
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::PlaceholderText, disabled);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, window);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::BrightText, Qt::red);
    p.setColor(QPalette::Light, QColor(80, 80, 80));
    p.setColor(QPalette::Midlight, QColor(66, 66, 66));
    p.setColor(QPalette::Mid, QColor(44, 44, 44));
    p.setColor(QPalette::Dark, QColor(25, 25, 25));
    p.setColor(QPalette::Shadow, QColor(20, 20, 20));
    p.setColor(QPalette::Link, QColor(42, 130, 218));
    p.setColor(QPalette::Highlight, QColor(42, 130, 218));
    p.setColor(QPalette::HighlightedText, Qt::white);
    // Must follow the calls above: setColor without a group writes the active, inactive and
    // disabled groups alike, and would overwrite these greyed entries.
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, disabled);
    p.setColor(QPalette::Disabled, QPalette::Highlight, QColor(80, 80, 80));
    return p;
}

void setApplicationAppearance(data::Appearance appearance) {
    // Needed for dark and light too, although their cases do not use it: otherwise a later change
    // to System Mode would capture the palette set here as the platform's.
    const QPalette system = systemPalette();  // taken before the first change
    switch (appearance) {
    case data::Appearance::dark: QApplication::setPalette(darkPalette()); break;
    case data::Appearance::light: QApplication::setPalette(lightPalette()); break;
    case data::Appearance::system: QApplication::setPalette(system); break;
    }
}

}  // namespace orbelle::app
