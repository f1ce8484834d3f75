// The map view: the spring and the frames that drive it, the bridge's push of the window
// state, the parameters of a pass, every input handler, the read-out against the picture,
// the offscreen render and drawing only when something changed.
#include "render/MapView.h"
#include "render/ProjectedView.h"

#include "TestMap.h"
#include "ViewTestSupport.h"
#include "render/Colormap.h"
#include "render/kernels/healpix.h"

#include <QImage>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QWheelEvent>

#include <chealpix.h>

#include <cmath>
#include <cstring>

namespace orbelle::render {
namespace {

// Initialising this constant registers the environment before main runs, so its set-up precedes
// the tests. GoogleTest takes ownership of the pointer, and nothing here may delete it.
const auto* const environment = ::testing::AddGlobalTestEnvironment(new test::ViewTestEnvironment);

constexpr double pi = 3.141592653589793;

// Exact comparison without tolerance: the tests use it to demand an untouched or identically
// computed value. A NaN component makes two vectors differ, while -0 equals 0.
bool same(Vector3 a, Vector3 b) { return a.x == b.x && a.y == b.y && a.z == b.z; }
// Compares bytes, so unlike the vector overload it tells -0 from 0, and any padding counts too.
bool same(const Matrix3& a, const Matrix3& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// A map of nside 16 whose value is its pixel number and whose colour texture encodes that
// number in red (low byte) and green (high byte), opaque: the picture names its pixels.
std::shared_ptr<test::TestMap> pixelNumberMap(std::int64_t nside = 16) {
    // At nside 16 this is 3072 pixels, the last being 3071 = 255 + 256 * 11. Two colour bytes can
    // name numbers up to 65535, so nside 64 (49152 pixels) is the largest power of two this map
    // can encode.
    const std::int64_t npix = 12 * nside * nside;
    std::vector<float> values(static_cast<std::size_t>(npix));
    for (std::int64_t p = 0; p < npix; ++p)
        values[static_cast<std::size_t>(p)] = static_cast<float>(p);
    auto map = std::make_shared<test::TestMap>(nside, std::move(values), 0, double(npix - 1));
    const gpu::TextureRef texture = map->texture();
    std::vector<kernels::float4> slice(static_cast<std::size_t>(nside * nside));
    // One array slice per HEALPix base face; the same buffer is refilled for each face, which
    // relies on replaceRegion being done with it on return.
    for (std::uint64_t f = 0; f < 12; ++f) {
        for (kernels::uint y = 0; y < nside; ++y)
            for (kernels::uint x = 0; x < nside; ++x) {
                // Nested numbering gives each face nside * nside consecutive numbers. Face 2 at
                // nside 16 starts at 2 * 256 = 512, stored as red 0 and green 2.
                const std::uint64_t p = f * nside * nside + kernels::xy2nest_in_face(x, y);
                slice[y * nside + x] = {static_cast<float>(p & 255) / 255.0f, static_cast<float>(p >> 8) / 255.0f, 0, 1};
            }
        // A float4 texel takes 16 bytes, hence nside * 16 bytes per row and nside times that per
        // slice.
        texture->replaceRegion(gpu::Region::make2D(0, 0, nside, nside), 0, f, slice.data(), nside * 16,
                               nside * nside * 16);
    }
    return map;
}

// Alpha, not colour, separates sky from background: pixel 0 is opaque black and must decode to 0.
// A result of -1 therefore needs a transparent background behind the figure.
std::int64_t decodePixel(test::Rgba8 c) { return c.a == 0 ? -1 : c.r + 256 * c.g; }

class ProjectedViewTest : public ::testing::Test {
protected:
    // Settings live in a store outside the fixture, so what an earlier test wrote must be cleared
    // before the view is built.
    void SetUp() override {
        test::removeStored("lighting");
        test::removeStored("cursor");
        // Stored as false rather than removed, because a missing value reads as seen from inside
        // and would flip the signs the tests expect.
        test::setStoredBool("viewFromInside", false);
        view = std::make_unique<ProjectedView>();
        // The odd size puts the middle of the view at (100.5, 50.5), the centre of pixel (100,
        // 50), so a click there hits the view centre without a half-pixel offset.
        view->resize(201, 101);
        view->awakeFromNib();
    }
    void TearDown() override {
        // Frames still in flight are waited for while the view they belong to exists.
        if (view)
            test::settleFrames(*view);
        test::removeStored("viewFromInside");
    }

    // The bridge over `window`, published at once.
    MapView& bridge() {
        // Created on first use, so a test can fill the window state first or build its own bridge
        // instead. Later calls return the same bridge and do not publish again.
        if (!bridge_) {
            bridge_ = std::make_unique<MapView>(window.bindings(), view.get());
            // Publishing counts as one write to the window, which tests that look at window.writes
            // have to allow for.
            bridge_->publishView();
        }
        return *bridge_;
    }
    void update() { bridge().updateView(); }

    // Frames one display interval apart until the spring rests; the number of frames.
    int framesToRest(int limit = 2000) {
        // Expects spin to be on or the view to be at rest already, since frames do not move the
        // view otherwise. A spring that never rests yields the limit, so callers check that the
        // result is below it.
        for (int i = 0; i < limit; ++i) {
            // Exact equality works as the end condition because the view lands on its target
            // exactly; a spring that merely decayed towards it could run to the limit.
            if (same(view->w(), view->target()) && same(view->omega(), {0, 0, 0}))
                return i;
            // Backdating the last frame makes the coming one see about 1/60 s, however fast or
            // slow the test machine loops.
            view->setLastframe(ProjectedView::mediaTime() - 1.0 / 60);
            view->drawFrame();
            test::settleFrames(*view);
        }
        return limit;
    }

    // Runs the pass that draws the screen, but into a texture the test can read back. Waiting for
    // completion is what makes the texels valid when the function returns.
    gpu::TextureRef drawScreen() {
        const QSize size = view->drawableSize();
        gpu::TextureRef target = test::makeTarget(size.width(), size.height());
        auto commandBuffer = view->queue()->commandBuffer();
        view->encode(commandBuffer, target);
        commandBuffer->commit();
        commandBuffer->waitUntilCompleted();
        return target;
    }

    // Members are destroyed in reverse order, so the bridge goes first, while the view and the
    // window state it points to still exist. Keep this order.
    test::FakeWindow window;
    std::unique_ptr<ProjectedView> view;
    std::unique_ptr<MapView> bridge_;
};

// ---- the spring ------------------------------------------------------------------

TEST_F(ProjectedViewTest, OneSpringStepIsDriftKickDrift) {
    // Worked through with the target at 0 and no initial speed: the first half drift leaves w at
    // 1, the kick gives omega = -16 * 1 * 0.1 = -1.6, and the second half drift gives w = 1 - 1.6
    // * 0.05 = 0.92.
    view->setW({1, 0, 0});
    view->step(0.1);
    EXPECT_FLOAT_EQ(view->w().x, 0.92f);
    EXPECT_FLOAT_EQ(view->omega().x, -1.6f);
    EXPECT_EQ(view->w().y, 0);
    EXPECT_EQ(view->target().x, 0);
}

TEST_F(ProjectedViewTest, FramesFollowTheDampedSpring) {
    // One second of frames at the display rate, against the same composition of steps in
    // double precision (0.0699908820, -0.2046101239) and the exact critically damped motion
    // x(t) = (x0 + (v0 + 4 x0) t) e^(-4t), which the explicit damping kick follows loosely.
    const float x0 = 0.8f, v0 = -0.5f;
    // The target is not zero, so a force computed from w instead of from w - target would show.
    // The y component starts on its target and must stay there to the bit.
    view->setTarget({0.25f, -0.125f, 0});
    view->setW({0.25f + x0, -0.125f, 0});
    view->setOmega({v0, 0, 0});
    // Each frame divides its 1/60 s among three steps, so the loop makes 180 steps of 1/180 s.
    for (int frame = 0; frame < 60; ++frame)
        view->advance(3, 1.0 / 60);
    EXPECT_NEAR(view->w().x - 0.25, 0.0699908820, 2e-6);
    EXPECT_NEAR(view->omega().x, -0.2046101239, 2e-6);
    EXPECT_EQ(view->w().y, -0.125f);
    // b is 2.7 here. The exact motion ends at 3.5 * e^-4 = 0.0641 with speed -11.3 * e^-4 =
    // -0.2070, about 0.006 and 0.002 from the stepped values, hence the wide tolerance of 0.01.
    const double b = v0 + 4 * x0;
    EXPECT_NEAR(view->w().x - 0.25, (x0 + b) * std::exp(-4.0), 0.01);
    EXPECT_NEAR(view->omega().x, (v0 - 4 * b) * std::exp(-4.0), 0.01);
}

TEST_F(ProjectedViewTest, AdvanceWithoutStepsOrTimeAndAtRestChangesNothing) {
    view->setW({0.3f, 0.2f, 0.1f});
    view->setOmega({1, 2, 3});
    // The view is away from its target and moving, so one real step would change it. Zero steps, a
    // negative count and zero time must each be a no-op, including the division of the time by the
    // step count.
    view->advance(0, 1.0);
    view->advance(-2, 1.0);
    view->advance(3, 0.0);
    EXPECT_TRUE(same(view->w(), {0.3f, 0.2f, 0.1f}));
    EXPECT_TRUE(same(view->omega(), {1, 2, 3}));

    // On the target with no speed both the force and the drift vanish, so rounding must not creep
    // in either.
    view->setTarget({0.3f, 0.2f, 0.1f});
    view->setOmega({0, 0, 0});
    view->advance(3, 1.0 / 60);
    EXPECT_TRUE(same(view->w(), {0.3f, 0.2f, 0.1f}));
    EXPECT_TRUE(same(view->omega(), {0, 0, 0}));
}

TEST_F(ProjectedViewTest, TheFirstAnimatedFrameStepsFiveFrameIntervals) {
    // The reference is never drawn; it is advanced by hand from the same state, so the bitwise
    // comparison shows exactly which step the first frame took.
    ProjectedView reference;
    for (ProjectedView* v : {view.get(), &reference}) {
        v->setSpin(true);
        v->setTarget({0, 0, 0.7f});
    }
    view->drawFrame();
    // No earlier frame exists to measure from, so the first frame takes a fixed 5/60 s, split into
    // three steps of 1/36 s.
    reference.advance(3, 5.0 / 60);
    EXPECT_TRUE(same(view->w(), reference.w()));
    EXPECT_TRUE(same(view->omega(), reference.omega()));
    EXPECT_TRUE(same(view->rotation(), rotationMatrix(view->w())));
    EXPECT_GT(view->lastframe(), 0);
}

TEST_F(ProjectedViewTest, FramesLeaveTheViewAloneWithoutSpin) {
    view->setW({0.1f, 0, 0});
    // w and target differ on purpose: with spin on, this frame would start a glide. The frame time
    // must stay unset as well.
    view->setTarget({0.5f, 0, 0});
    const Matrix3 before = view->rotation();
    view->drawFrame();
    EXPECT_TRUE(same(view->rotation(), before));
    EXPECT_TRUE(same(view->w(), {0.1f, 0, 0}));
    EXPECT_EQ(view->lastframe(), 0);
}

TEST_F(ProjectedViewTest, TheSpringComesToRestExactlyOnItsTarget) {
    view->setSpin(true);
    // Passing the orientation through its matrix gives a rotation vector of at most half a turn,
    // the same form the bridge hands to the view.
    const Vector3 target = rotationVector(rotationMatrix(0.5, 2.0, -0.3));
    view->setTarget(target);
    const int frames = framesToRest();
    EXPECT_LT(frames, 300);  // under five seconds of frames
    EXPECT_GT(frames, 30);   // a glide, not a jump
    EXPECT_TRUE(same(view->rotation(), rotationMatrix(target)));
}

// ---- the bridge ------------------------------------------------------------------

TEST_F(ProjectedViewTest, UpdateWithoutSpinJumpsToTheViewpoint) {
    window.latitude = 30;
    window.longitude = 40;
    window.azimuth = 20;
    window.projection = data::Projection::hammer;
    window.magnification = 1.5;
    // A leftover speed from a glide must be cleared by the jump, or the view would drift off as
    // soon as spin was switched on.
    view->setOmega({1, 1, 1});
    update();
    // The azimuth enters negated. As the comparison below is bitwise, the bridge has to evaluate
    // these same expressions; an equal formula with other rounding would fail.
    const Matrix3 r = rotationMatrix(30 * degreesToRadians, 40 * degreesToRadians, 20 * -degreesToRadians);
    EXPECT_TRUE(same(view->rotation(), r));
    EXPECT_TRUE(same(view->w(), rotationVector(r)));
    EXPECT_TRUE(same(view->omega(), {0, 0, 0}));
    EXPECT_EQ(view->projection(), data::Projection::hammer);
    EXPECT_EQ(view->magnification(), 1.5);
    view->drawFrame();
    EXPECT_TRUE(same(view->rotation(), r));
}

TEST_F(ProjectedViewTest, UpdateWithSpinMovesOnlyTheTarget) {
    window.spin = true;
    window.latitude = -60;
    window.longitude = 170;
    window.azimuth = -45;
    const Vector3 w0{0, 0, -6.0f};  // a whole turn away from the target's neighbourhood
    view->setW(w0);
    update();
    const Vector3 r = rotationVector(rotationMatrix(-60 * degreesToRadians, 170 * degreesToRadians, 45 * degreesToRadians));
    EXPECT_TRUE(same(view->target(), r));
    // Turns of -6 and -6 + 2 pi = 0.283 about z are the same rotation. The target's z component is
    // about 2.11, so w is rewritten to 0.283 and the glide goes the short way without a jump in
    // the picture.
    EXPECT_TRUE(same(view->w(), unwrapRotation(w0, r)));
    EXPECT_TRUE(same(view->rotation(), identityMatrix()));  // until the next frame
    EXPECT_TRUE(view->spin());
}

TEST_F(ProjectedViewTest, UpdatePushesLightAndBackground) {
    struct Case {
        double lat, lon, amt;
        float x, y, z;
    };
    // The direction is a unit vector from latitude and longitude, so at a pole the longitude must
    // not matter. The amount is a percentage stored in w: 30 becomes 0.3.
    for (const Case c : {Case{90, 0, 30, 0, 0, 1}, Case{0, 90, 100, 0, 1, 0}, Case{0, 0, 0, 1, 0, 0},
                         Case{-90, 45, 50, 0, 0, -1}}) {
        window.lighting = {false, c.lat, c.lon, c.amt};
        update();
        const Float4 l = view->lightsource();
        EXPECT_NEAR(l.x, c.x, 1e-7) << c.lat << " " << c.lon;
        EXPECT_NEAR(l.y, c.y, 1e-7) << c.lat << " " << c.lon;
        EXPECT_NEAR(l.z, c.z, 1e-7) << c.lat << " " << c.lon;
        EXPECT_FLOAT_EQ(l.w, static_cast<float>(c.amt / 100));
    }
    window.background = QColor(255, 0, 0, 128);
    update();
    const auto rgba = rgbaComponents(window.background);
    EXPECT_EQ(view->background().x, rgba[0]);
    EXPECT_EQ(view->background().w, rgba[3]);
}

TEST_F(ProjectedViewTest, MakePublishesTheViewAfterTheCurrentTurn) {
    // A bridge of the test's own is needed, because bridge() publishes at once and would hide the
    // delay.
    MapView bridge(window.bindings(), view.get());
    EXPECT_EQ(bridge.makeView(), view.get());
    EXPECT_EQ(window.mapview, nullptr);
    EXPECT_FALSE(view->mapview().has_value());
    // makeView only queues the publication; running the event loop delivers it. The bridge must
    // still be alive at this point.
    QApplication::processEvents();
    EXPECT_EQ(window.mapview, view.get());
    ASSERT_TRUE(view->mapview().has_value());
}

// ---- one pass --------------------------------------------------------------------

TEST_F(ProjectedViewTest, EncodeWritesTheParametersWithTheLightOnlyWhenLightingIsOn) {
    // A latitude other than 0 keeps the rotation away from the identity, so the check of the
    // rotation buffer cannot pass by accident.
    window.latitude = 10;
    window.lighting = {false, 20, 30, 40};
    update();
    // Reads buffer 3 afresh on each call, so it shows what the latest pass wrote. Buffer 0 holds
    // the view transform and buffer 1 the rotation.
    auto light = [&] {
        Float4 l;
        std::memcpy(&l, view->buffers()[3]->contents(), sizeof l);
        return l;
    };
    // The light was already pushed by update(); with the lighting setting absent, the pass must
    // write zeros in its place.
    drawScreen();
    EXPECT_EQ(light().x, 0);
    EXPECT_EQ(light().w, 0);
    test::setStoredBool("lighting", true);
    drawScreen();
    EXPECT_EQ(light().x, view->lightsource().x);
    EXPECT_EQ(light().w, view->lightsource().w);

    ViewTransform t;
    std::memcpy(&t, view->buffers()[0]->contents(), sizeof t);
    // Anchor 4 centres the figure. The screen pass is not mirrored here, as viewFromInside is
    // stored as false, and its rows grow downward.
    const ViewTransform screen = view->transform(std::nullopt, std::nullopt, std::nullopt, 0, 0, std::nullopt, 4, false, true);
    EXPECT_EQ(std::memcmp(&t, &screen, sizeof t), 0);
    Matrix3 r;
    std::memcpy(&r, view->buffers()[1]->contents(), sizeof r);
    EXPECT_TRUE(same(r, view->rotation()));
}

TEST_F(ProjectedViewTest, TheGridIsDrawnWithoutAMapAndTheMapWithOne) {
    // Opaque green can't be mistaken for the grid, whose greys have equal red and green.
    view->setBackground({0, 1, 0, 1});
    gpu::TextureRef grid = drawScreen();
    const test::Rgba8 corner = test::texel(*grid, 0, 0);
    EXPECT_EQ(corner.g, 255);
    EXPECT_EQ(corner.r, 0);
    const test::Rgba8 centre = test::texel(*grid, 110, 45);
    EXPECT_EQ(centre.r, centre.g);  // a grey of the grid
    EXPECT_EQ(centre.a, 255);

    view->setMap(pixelNumberMap());
    gpu::TextureRef picture = drawScreen();
    EXPECT_EQ(test::texel(*picture, 0, 0).g, 255);
    EXPECT_NE(decodePixel(test::texel(*picture, 100, 50)), -1);
}

TEST_F(ProjectedViewTest, RenderIntoATexturePutsTheSouthEndInTheFirstRow) {
    view->setMap(pixelNumberMap());
    // Transparent, so that decodePixel can report -1 outside the figure.
    view->setBackground({0, 0, 0, 0});
    gpu::TextureRef target = test::makeTarget(200, 100);
    view->render(target);
    // Goes from colour to pixel number to colatitude with the chealpix library, which keeps the
    // check independent of the renderer's own geometry. Theta runs from the north pole, hence 90
    // minus theta in degrees.
    auto latitudeAt = [&](std::uint64_t x, std::uint64_t y) {
        const std::int64_t p = decodePixel(test::texel(*target, x, y));
        EXPECT_GE(p, 0) << x << "," << y;
        double theta = 0, phi = 0;
        pix2ang_nest(16, static_cast<long>(p), &theta, &phi);
        return 90 - theta * 180 / pi;
    };
    EXPECT_LT(latitudeAt(100, 0), -80);
    EXPECT_GT(latitudeAt(100, 99), 80);
    // No padding: the figure reaches the left and right edges on the equator.
    EXPECT_NE(decodePixel(test::texel(*target, 0, 50)), -1);
    EXPECT_NE(decodePixel(test::texel(*target, 199, 50)), -1);
    EXPECT_EQ(decodePixel(test::texel(*target, 0, 0)), -1);
}

TEST_F(ProjectedViewTest, AMapLeavingTheViewGivesItsColourTextureBack) {
    const auto first = pixelNumberMap();
    const auto second = pixelNumberMap();
    view->setMap(first);
    // Only a weak reference is kept, so the test does not hold the texture alive itself. The map
    // in `first` lives on, which means that expiry shows the texture was released, not the map
    // destroyed.
    const std::weak_ptr<gpu::Texture> firstTexture = first->texture();
    drawScreen();
    view->setMap(first);  // the same map again keeps its colours
    EXPECT_FALSE(firstTexture.expired());
    view->setMap(second);
    // Submitted GPU work may still hold the texture, so expiry can be judged only once the device
    // is idle.
    gpu::Device::systemDefault()->waitUntilIdle();
    EXPECT_TRUE(firstTexture.expired());
    EXPECT_NE(decodePixel(test::texel(*drawScreen(), 100, 50)), -1);  // the shown map keeps its own
}

TEST_F(ProjectedViewTest, RenderWithoutAQueueLeavesTheTextureAlone) {
    // This view skips awakeFromNib, unlike the fixture's. Rendering must then return without
    // touching the target, whose alpha stays 0.
    ProjectedView bare;
    gpu::TextureRef target = test::makeTarget(4, 4);
    bare.render(target);
    EXPECT_EQ(test::texel(*target, 1, 1).a, 0);
}

// ---- the read-out against the picture ----------------------------------------------

TEST_F(ProjectedViewTest, TheReadoutNamesThePixelThePictureShows) {
    test::setStoredBool("cursor", true);
    window.map = pixelNumberMap();
    // A tilted, turned viewpoint brings the rotation into the comparison; at the identity, a wrong
    // order of axes or angles could go unnoticed.
    window.latitude = 35;
    window.longitude = -120;
    window.azimuth = 25;
    for (const data::Projection projection : data::Preference<data::Projection>::allCases()) {
        window.projection = projection;
        window.magnification = projection == data::Projection::gnomonic ? 1 : 0.3;
        update();
        const gpu::TextureRef picture = drawScreen();
        int onMap = 0;
        // Samples 25 rows by 40 columns, 1000 points per projection. The count of points on the
        // map guards against a loop that passes because it only ever met background.
        for (std::uint64_t y = 1; y < 101; y += 4)
            for (std::uint64_t x = 2; x < 201; x += 5) {
                // Reset for each sample, or a hover left by the previous point would hide a
                // missing or a wrong update.
                window.cursor = {};
                // The pointer is deliberately off the pixel's centre. The picture is shaded at
                // pixel centres, so close to a map pixel's edge the two agree only if the read-out
                // uses the centre too.
                view->mouseMoved(QPointF(x + 0.3, y + 0.8));
                const std::int64_t shown = decodePixel(test::texel(*picture, x, y));
                if (shown < 0) {
                    EXPECT_FALSE(window.cursor.hover);
                    continue;
                }
                ++onMap;
                ASSERT_TRUE(window.cursor.hover) << data::caseName(projection) << " " << x << "," << y;
                EXPECT_EQ(window.cursor.pix, shown) << data::caseName(projection) << " " << x << "," << y;
                // The map's values are its pixel numbers, so this checks the value lookup
                // separately from the number.
                EXPECT_EQ(window.cursor.val, static_cast<double>(shown));
            }
        EXPECT_GT(onMap, 200) << data::caseName(projection);
    }
}

// ---- input -------------------------------------------------------------------------

TEST_F(ProjectedViewTest, HandlersDoNothingBeforeThePublication) {
    // Scrolling acts only while the view animates, so spin has to be on for the last part.
    window.spin = true;
    // Built directly because bridge() would publish. updateView works before publication, but the
    // handlers have no window state to write to yet.
    bridge_ = std::make_unique<MapView>(window.bindings(), view.get());
    bridge_->updateView();
    test::setStoredBool("cursor", true);
    view->magnify(1);
    view->rotate(30);
    view->rightMouseUp(QPointF(100, 50), Qt::NoModifier);
    view->mouseMoved(QPointF(100, 50));
    EXPECT_EQ(window.writes, 0);
    view->scrollWheel(0, 3);  // the nudge alone still works
    EXPECT_FALSE(same(view->omega(), {0, 0, 0}));
    EXPECT_EQ(window.writes, 0);
}

TEST_F(ProjectedViewTest, PinchAddsAndClamps) {
    bridge();
    struct Case {
        double start, amount, expected;
    };
    // The range is 0 to 10: 9.9 + 0.5 stops at 10 and 0.1 - 0.3 at 0. The last case changes
    // nothing, yet the hover must still be cleared.
    for (const Case c : {Case{9.9, 0.5, 10}, Case{0.1, -0.3, 0}, Case{3, 0.25, 3.25}, Case{10, 0, 10}}) {
        window.magnification = c.start;
        window.cursor.hover = true;
        view->magnify(c.amount);
        EXPECT_EQ(window.magnification, c.expected) << c.start << " + " << c.amount;
        EXPECT_FALSE(window.cursor.hover);
    }
}

TEST_F(ProjectedViewTest, RotationTurnsTheAzimuthWithinHalfATurn) {
    bridge();
    struct Case {
        bool inside;
        double start, degrees, expected;
    };
    // 170 + 20 = 190 wraps to -170, while exactly 180 and -180 are both kept as they are. Seen
    // from inside, the turn is subtracted: -170 - 20 = -190 wraps to 170.
    for (const Case c : {Case{false, 170, 20, -170}, Case{false, -170, -20, 170}, Case{false, 180, 0, 180},
                         Case{false, -180, 0, -180}, Case{false, 10, 5.5, 15.5}, Case{true, 10, 20, -10},
                         Case{true, -170, 20, 170}}) {
        test::setStoredBool("viewFromInside", c.inside);
        window.azimuth = c.start;
        window.orientation = data::Orientation::north;
        view->rotate(c.degrees);
        EXPECT_DOUBLE_EQ(window.azimuth, c.expected) << c.inside << " " << c.start << " + " << c.degrees;
        // The orientation becomes free even for a turn of 0 degrees.
        EXPECT_EQ(window.orientation, data::Orientation::free);
    }
    // Never written: seen from inside.
    test::removeStored("viewFromInside");
    window.azimuth = 0;
    view->rotate(20);
    EXPECT_DOUBLE_EQ(window.azimuth, -20);
}

TEST_F(ProjectedViewTest, AStoredViewFromInsideThatIsNoBooleanReadsAsTheMenusDefault) {
    // The View menu shows such a value as its default, checked; the view turns as from inside.
    bridge();
    for (const char* stored : {"maybe", "TRUE", "", "1.5.2"}) {
        platform::DefaultsStore::standard().setString("viewFromInside", stored);
        window.azimuth = 0;
        view->rotate(20);
        // A value read as false would turn the other way and give +20.
        EXPECT_DOUBLE_EQ(window.azimuth, -20) << '"' << stored << '"';
    }
    test::removeStored("viewFromInside");
}

TEST_F(ProjectedViewTest, RightClickAtTheCentreRewritesTheViewpoint) {
    window.latitude = 30;
    window.longitude = 40;
    window.azimuth = 20;
    window.cursor.hover = true;
    update();
    view->rightMouseUp(QPointF(100.5, 50.5), Qt::NoModifier);  // the centre pixel's centre
    // The viewpoint is recomputed from the clicked direction and the rotation, so it comes back
    // only to within rounding, not bit for bit.
    EXPECT_NEAR(window.latitude, 30, 1e-4);
    EXPECT_NEAR(window.longitude, 40, 1e-4);
    EXPECT_NEAR(window.azimuth, 20, 1e-3);
    EXPECT_EQ(window.orientation, data::Orientation::free);
    EXPECT_FALSE(window.cursor.hover);
}

TEST_F(ProjectedViewTest, RightClickRecentresOnTheClickedPoint) {
    struct Case {
        double lat, lon, az;
        QPointF click;
        Qt::KeyboardModifiers modifiers;
    };
    for (const Case c : {Case{0, 0, 0, {150.5, 50.5}, Qt::NoModifier}, Case{0, 0, 0, {100.5, 20.5}, Qt::NoModifier},
                         Case{-20, 100, 60, {40.5, 70.5}, Qt::NoModifier},
                         Case{-20, 100, 60, {40.5, 70.5}, Qt::AltModifier}}) {
        window.latitude = c.lat;
        window.longitude = c.lon;
        window.azimuth = c.az;
        update();
        // Taken before the click is handled and applied, because the same pixel shows another
        // direction once the view has moved.
        const auto clicked = view->direction(c.click);
        ASSERT_TRUE(clicked.has_value());
        const int writes = window.writes;
        view->rightMouseUp(c.click, c.modifiers);
        // Holding Alt leaves the azimuth alone, so there is one write fewer.
        EXPECT_EQ(window.writes - writes, c.modifiers & Qt::AltModifier ? 3 : 4);
        if (c.modifiers & Qt::AltModifier) {
            EXPECT_EQ(window.azimuth, c.az);
        }
        // The handler writes only the window state; update() carries it to the view, and without
        // it the centre would still be the old one.
        update();
        const auto centre = view->direction(100.5, 50.5);
        ASSERT_TRUE(centre.has_value());
        EXPECT_NEAR(centre->theta, clicked->theta, 1e-4);
        // Longitudes on either side of 0 can differ by nearly 2 pi though the points coincide; the
        // remainder folds that difference to about 0.
        EXPECT_NEAR(std::remainder(centre->phi - clicked->phi, 2 * pi), 0, 1e-4);
    }
    // Moving along the equator or a meridian from an upright view keeps north up.
    for (const QPointF click : {QPointF(150.5, 50.5), QPointF(100.5, 20.5)}) {
        window.latitude = window.longitude = window.azimuth = 0;
        update();
        view->rightMouseUp(click, Qt::NoModifier);
        EXPECT_NEAR(window.azimuth, 0, 1e-3) << click.x() << "," << click.y();
    }
}

TEST_F(ProjectedViewTest, RightClickOffTheFigureChangesNothing) {
    window.cursor.hover = true;
    update();
    view->rightMouseUp(QPointF(1, 1), Qt::NoModifier);
    // No direction exists at this point, so the handler leaves even the hover as it was, whereas
    // pointer movement there clears it.
    EXPECT_EQ(window.writes, 1);  // the publication only
    EXPECT_TRUE(window.cursor.hover);
}

TEST_F(ProjectedViewTest, PointerMovementFillsTheReadoutOnlyWhileItIsOn) {
    update();
    // Recognisable values, so that any write at all would show.
    window.cursor = {false, 1, 2, 3, 4};
    test::setStoredBool("cursor", false);
    view->mouseMoved(QPointF(120, 40));
    EXPECT_EQ(window.cursor, (CursorReadout{false, 1, 2, 3, 4}));

    test::setStoredBool("cursor", true);
    view->mouseMoved(QPointF(120, 40));
    const auto d = view->direction(QPointF(120, 40));
    ASSERT_TRUE(d.has_value());
    EXPECT_TRUE(window.cursor.hover);
    EXPECT_DOUBLE_EQ(window.cursor.lat, (pi / 2 - d->theta) * radiansToDegrees);
    EXPECT_DOUBLE_EQ(window.cursor.lon, d->phi * radiansToDegrees);
    // Latitude and longitude come from the geometry alone and are filled without a map; only the
    // pixel and its value need one.
    EXPECT_EQ(window.cursor.pix, -1);  // no map
    EXPECT_EQ(window.cursor.val, 0);

    // Onto the background: hover goes, the rest stays.
    const CursorReadout before = window.cursor;
    view->mouseMoved(QPointF(0.5, 0.5));
    EXPECT_FALSE(window.cursor.hover);
    EXPECT_EQ(window.cursor.lat, before.lat);
    EXPECT_EQ(window.cursor.pix, before.pix);
}

TEST_F(ProjectedViewTest, TheReadoutNeverReadsOutsideTheMap) {
    test::setStoredBool("cursor", true);
    // A map that claims more pixels than it holds values for.
    window.map = std::make_shared<test::TestMap>(16, std::vector<float>(10, 1.0f), 0, 1);
    update();
    view->mouseMoved(QPointF(100.5, 50.5));
    EXPECT_TRUE(window.cursor.hover);
    // The pixel number comes from nside, which promises 3072 pixels, so it can lie beyond the 10
    // values. The read-out keeps the number and gives 0 for the value instead of reading past the
    // end.
    EXPECT_GE(window.cursor.pix, 10);
    EXPECT_EQ(window.cursor.val, 0);
    // A rotation that is not a number gives no direction at all.
    window.cursor.hover = true;
    // Set directly on the view after update(), which would otherwise replace it with a rotation
    // made from the window state.
    view->setRotation([] {
        Matrix3 m = identityMatrix();
        m.columns[0].x = NAN;
        return m;
    }());
    view->mouseMoved(QPointF(100.5, 50.5));
    EXPECT_FALSE(window.cursor.hover);
}

TEST_F(ProjectedViewTest, ScrollNudgesOnlyWhileAnimating) {
    update();
    window.cursor.hover = true;
    view->scrollWheel(2, 3);
    EXPECT_TRUE(same(view->omega(), {0, 0, 0}));
    EXPECT_TRUE(window.cursor.hover);

    window.spin = true;
    window.latitude = 20;
    update();
    // Starts from complete rest, so that any speed seen afterwards comes from the scroll alone.
    framesToRest();
    const Vector3 target = view->target();
    const Vector3 w = view->w();
    view->scrollWheel(2, 3);
    EXPECT_FALSE(same(view->omega(), {0, 0, 0}));
    // The nudge changes only the speed. As the target stays put, the spring can bring the view
    // back to the same place.
    EXPECT_TRUE(same(view->target(), target));
    EXPECT_TRUE(same(view->w(), w));
    EXPECT_FALSE(window.cursor.hover);
    // The first frame swings away from the target, the spring brings it back.
    view->setLastframe(ProjectedView::mediaTime() - 1.0 / 60);
    view->drawFrame();
    EXPECT_FALSE(same(view->w(), target));
    // 2000 is the limit of framesToRest, so a smaller number means the spring did come to rest.
    EXPECT_LT(framesToRest(), 2000);
    EXPECT_TRUE(same(view->w(), target));
}

TEST_F(ProjectedViewTest, ScrollTurnsAboutTheViewsOwnAxes) {
    window.spin = true;
    update();
    // A vertical scroll turns about the plane's horizontal axis (sky +y at rest), a
    // horizontal one about its vertical axis (+z), mirrored unless seen from inside.
    view->scrollWheel(0, 1);
    EXPECT_NEAR(view->omega().y, -0.03f, 1e-6);
    EXPECT_NEAR(view->omega().z, 0, 1e-7);
    // Cleared between scrolls so that each one is measured from a standstill.
    view->setOmega({0, 0, 0});
    view->scrollWheel(1, 0);
    EXPECT_NEAR(view->omega().z, -0.03f, 1e-6);
    view->setOmega({0, 0, 0});
    test::setStoredBool("viewFromInside", true);
    view->scrollWheel(1, 0);
    EXPECT_NEAR(view->omega().z, 0.03f, 1e-6);
    // Zoomed in by 2 steps the nudge halves.
    view->setOmega({0, 0, 0});
    view->setMagnification(2);
    view->scrollWheel(0, 1);
    // Magnification 2 enlarges the picture four times, as each step doubles it, yet the nudge
    // drops only from 0.03 to 0.015.
    EXPECT_NEAR(view->omega().y, -0.015f, 1e-6);
}

// ---- Qt events ---------------------------------------------------------------------

TEST_F(ProjectedViewTest, QtEventsReachTheHandlers) {
    window.latitude = -20;
    window.longitude = 100;
    window.azimuth = 60;
    update();
    const QPointF at(40.5, 70.5);
    QMouseEvent release(QEvent::MouseButtonRelease, at, view->mapToGlobal(at), Qt::RightButton, Qt::NoButton,
                        Qt::AltModifier);
    QApplication::sendEvent(view.get(), &release);
    // The view still has its old rotation because update() has not run since the click, so this
    // gives the point that was clicked.
    const auto clicked = view->direction(at);
    ASSERT_TRUE(clicked.has_value());
    EXPECT_DOUBLE_EQ(window.latitude, (pi / 2 - clicked->theta) * radiansToDegrees);
    EXPECT_EQ(window.azimuth, 60);  // Alt held

    QMouseEvent left(QEvent::MouseButtonRelease, at, view->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                     Qt::NoModifier);
    const int writes = window.writes;
    QApplication::sendEvent(view.get(), &left);
    EXPECT_EQ(window.writes, writes);

    window.magnification = 1;
    // An angle delta of 120 is one notch of a usual wheel. With Control held it zooms by a quarter
    // step instead of nudging the view.
    QWheelEvent zoom(at, view->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::ControlModifier,
                     Qt::NoScrollPhase, false);
    QApplication::sendEvent(view.get(), &zoom);
    EXPECT_DOUBLE_EQ(window.magnification, 1.25);

    // The pinch value is added to the magnification, not multiplied: 1.25 + 0.5 = 1.75.
    QNativeGestureEvent pinch(Qt::ZoomNativeGesture, QPointingDevice::primaryPointingDevice(), 2, at, at,
                              view->mapToGlobal(at), 0.5, QPointF());
    QApplication::sendEvent(view.get(), &pinch);
    EXPECT_DOUBLE_EQ(window.magnification, 1.75);

    window.azimuth = 0;
    QNativeGestureEvent turn(Qt::RotateNativeGesture, QPointingDevice::primaryPointingDevice(), 2, at, at,
                             view->mapToGlobal(at), -15, QPointF());  // clockwise in Qt: counter-clockwise 15
    QApplication::sendEvent(view.get(), &turn);
    EXPECT_DOUBLE_EQ(window.azimuth, 15);

    // Without a modifier the wheel nudges the view, and that needs the animation to be on.
    window.spin = true;
    update();
    QWheelEvent scroll(at, view->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                       Qt::NoScrollPhase, false);
    QApplication::sendEvent(view.get(), &scroll);
    EXPECT_FALSE(same(view->omega(), {0, 0, 0}));
}

TEST_F(ProjectedViewTest, TheCrosshairFollowsTheCursorSetting) {
    test::setStoredBool("cursor", true);
    // Called by hand after each change, so the test does not depend on when the setting's change
    // is noticed.
    view->cursorUpdate();
    EXPECT_EQ(view->cursor().shape(), Qt::CrossCursor);
    test::setStoredBool("cursor", false);
    view->cursorUpdate();
    EXPECT_EQ(view->cursor().shape(), Qt::ArrowCursor);
}

// ---- drawing on demand -------------------------------------------------------------

TEST_F(ProjectedViewTest, FramesAreDrawnOnlyWhenSomethingChanged) {
    window.map = pixelNumberMap();
    update();
    view->show();
    QApplication::processEvents();
    view->tick();
    const auto frames = [&] { return view->framesDrawn(); };
    // Showing the window may cause more than one frame, so later counts are taken relative to this
    // one.
    const auto first = frames();
    EXPECT_GE(first, 1u);
    view->tick();
    view->tick();
    EXPECT_EQ(frames(), first);

    window.cursor.hover = true;  // state the view does not draw
    // Pushes the same values again. The view must recognise them as unchanged, or every update of
    // the window would cost a frame.
    update();
    view->tick();
    EXPECT_EQ(frames(), first);

    window.azimuth = 10;
    update();
    view->tick();
    EXPECT_EQ(frames(), first + 1);
    view->tick();
    EXPECT_EQ(frames(), first + 1);

    test::setStoredBool("lighting", true);  // read by the pass, so it asks for a frame
    // Lets the notice of the changed setting reach the view before the tick looks for work.
    QApplication::processEvents();
    view->tick();
    EXPECT_EQ(frames(), first + 2);

    // A glide draws frames until the spring rests, then stops. (Frames still on their
    // way to the screen hold drawables; let them arrive first.)
    test::settleFrames(*view);
    window.spin = true;
    window.latitude = 45;
    update();
    int ticks = 0;
    while (ticks < 2000) {
        const auto before = frames();
        view->setLastframe(ProjectedView::mediaTime() - 1.0 / 60);
        view->tick();
        ++ticks;
        // A tick that draws nothing marks the end of the glide. Reaching 2000 ticks would mean
        // that the view never stopped drawing.
        if (frames() == before)
            break;
        test::settleFrames(*view);
    }
    EXPECT_LT(ticks, 2000);
    EXPECT_GT(ticks, 30);
    EXPECT_TRUE(same(view->w(), view->target()));
    const auto rested = frames();
    view->tick();
    EXPECT_EQ(frames(), rested);
}

TEST_F(ProjectedViewTest, APresentedFrameIsShownTopRowFirst) {
    window.map = pixelNumberMap();
    update();
    view->show();
    QApplication::processEvents();
    view->drawFrame();
    test::settleFrames(*view);
    const gpu::TextureRef shown = view->presentedDrawable();
    ASSERT_TRUE(shown);
    // A fixed channel order makes the colours comparable with the texels whatever format the grab
    // returns.
    const QImage image = view->grab().toImage().convertToFormat(QImage::Format_RGBA8888);
    // Also confirms one image pixel per view unit, which the lookups below rely on when they use
    // the same coordinates in both pictures.
    ASSERT_EQ(image.width(), 201);
    // Points near the top and the bottom are both included, since a vertical flip would leave the
    // middle row unchanged.
    for (const QPoint p : {QPoint(100, 5), QPoint(100, 95), QPoint(30, 50), QPoint(100, 50)}) {
        const test::Rgba8 t = test::texel(*shown, p.x(), p.y());
        const QColor c = image.pixelColor(p);
        EXPECT_EQ(c.red(), t.r) << p.x() << "," << p.y();
        EXPECT_EQ(c.green(), t.g) << p.x() << "," << p.y();
    }
    // North is up on screen: the top row of the figure shows a northern pixel.
    double theta = 0, phi = 0;
    // Theta is measured from the north pole, so less than pi / 4 means a latitude above 45
    // degrees.
    pix2ang_nest(16, static_cast<long>(decodePixel(test::texel(*shown, 100, 8))), &theta, &phi);
    EXPECT_LT(theta, pi / 4);
}

}  // namespace
}  // namespace orbelle::render
