// The defaults store on a settings file of the test's own: round trips, absent
// keys, wrong types, removal, and observers (synchronous, old and new value,
// added or removed from inside a callback).
#include "platform/DefaultsStore.h"
#include "tests/support/ScratchSettings.h"

#include <QStringList>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orbelle::platform {
namespace {

// Exercises the process-wide store that standard() returns, while each test gets its own fixture
// and therefore its own scratch settings member. Tests write through the typed setters, read back
// from the session, and often call reload() and read again to check what reached the file.
// Observers are registered through observe(), which notes each token so that TearDown can remove
// it. That removal matters because the store outlives the test, and the callbacks hold references
// to locals of a test body that has already ended.
class DefaultsStoreTest : public testing::Test {
protected:
    // A fatal failure here makes googletest skip the test body, so no test writes to the store
    // without valid scratch settings.
    void SetUp() override { ASSERT_TRUE(settings_.isValid()); }
    void TearDown() override {
        // Some tests remove an observer themselves, so its token comes through here a second time;
        // removeObserver must accept one that is already gone.
        for (DefaultsStore::Token t : tokens_)
            store().removeObserver(t);
    }
    static DefaultsStore& store() { return DefaultsStore::standard(); }
    DefaultsStore::Token observe(const std::string& key, DefaultsStore::Observer observer) {
        tokens_.push_back(store().addObserver(key, std::move(observer)));
        // Returned by value, so a token a test keeps stays good when tokens_ grows, even from
        // inside a callback.
        return tokens_.back();
    }
    test::ScratchSettings settings_;
    std::vector<DefaultsStore::Token> tokens_;
};

// Absence looks different per getter: nullopt for text, an invalid QVariant for objects, and plain
// false for Booleans, which cannot be told from a stored false.
TEST_F(DefaultsStoreTest, NothingIsRegistered) {
    EXPECT_EQ(store().stringForKey("projection"), std::nullopt);
    EXPECT_FALSE(store().boolForKey("showColorBar"));
    EXPECT_FALSE(store().objectForKey("cursor").isValid());
}

// The first literal is split before its final e because a hex escape swallows every hex digit that
// follows, and e is one.
TEST_F(DefaultsStoreTest, StringsRoundTripThroughTheFile) {
    // Texts an INI file could mangle: non-ASCII, commas, blanks at the ends,
    // Qt's own markers, "true" as text.
    const std::vector<std::string> texts = {"Plate Carr\xC3\xA9" "e", "asinh[(x-\xCE\xBC)/\xCF\x83]", "a, b", " padded ",
                                            "@Variant(x)", "true", "semi;colon", "back\\slash", "", "x=y"};
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        store().setString("key", text);
        EXPECT_EQ(store().stringForKey("key"), text);
        store().reload();
        EXPECT_EQ(store().stringForKey("key"), text);
    }
}

TEST_F(DefaultsStoreTest, BooleansRoundTripThroughTheFile) {
    // False is also the answer for an absent key, so the return to true shows that the key still
    // takes writes after it.
    for (const bool value : {true, false, true}) {
        store().setBool("lighting", value);
        EXPECT_EQ(store().boolForKey("lighting"), value);
        store().reload();
        EXPECT_EQ(store().boolForKey("lighting"), value);
    }
}

TEST_F(DefaultsStoreTest, KeysAreSeparateAndCaseSensitive) {
    store().setString("colorScheme", "Hot");
    EXPECT_EQ(store().stringForKey("colorscheme"), std::nullopt);
    EXPECT_EQ(store().stringForKey("colorScheme "), std::nullopt);
    store().setBool("cursor", true);
    // The stored value is true, so false here can only mean that "Cursor" is a different, absent
    // key.
    EXPECT_FALSE(store().boolForKey("Cursor"));
    store().reload();
    EXPECT_EQ(store().stringForKey("colorScheme"), "Hot");
    EXPECT_TRUE(store().boolForKey("cursor"));
}

TEST_F(DefaultsStoreTest, WrongTypes) {
    // A list is no text and no Boolean.
    store().setObject("projection", QVariant(QStringList{"Hammer", "Lambert"}));
    EXPECT_EQ(store().stringForKey("projection"), std::nullopt);
    EXPECT_FALSE(store().boolForKey("projection"));
    // A Boolean is no text while this session holds it.
    store().setBool("dataSource", true);
    EXPECT_EQ(store().stringForKey("dataSource"), std::nullopt);
    // Text read as a Boolean: only "true" or a nonzero number is true.
    struct Case {
        const char* text;
        bool expected;
    };
    // QVariant's own toBool would call "Hammer" true, since it rejects only empty text, "0" and
    // "false"; these cases pin the stricter rule, which also is case-sensitive.
    for (const Case c : {Case{"Hammer", false}, Case{"true", true}, Case{"false", false}, Case{"1", true},
                         Case{"0", false}, Case{"TRUE", false}, Case{"", false}}) {
        SCOPED_TRACE(c.text);
        store().setString("showColorBar", c.text);
        EXPECT_EQ(store().boolForKey("showColorBar"), c.expected);
    }
}

TEST_F(DefaultsStoreTest, RemovalMakesTheKeyAbsent) {
    store().setString("orientation", "North Pole");
    store().removeObject("orientation");
    EXPECT_EQ(store().stringForKey("orientation"), std::nullopt);
    // The second look after reload() shows that the removal reached the file and did not just hide
    // the key for this session.
    store().reload();
    EXPECT_EQ(store().stringForKey("orientation"), std::nullopt);
    store().removeObject("never-written");  // harmless
    EXPECT_FALSE(store().objectForKey("never-written").isValid());
}

TEST_F(DefaultsStoreTest, ObserversSeeOldAndNewValueBeforeTheWriteReturns) {
    std::vector<std::pair<QVariant, QVariant>> seen;
    std::vector<std::optional<std::string>> storedDuringCallback;
    observe("projection", [&](const QVariant& oldValue, const QVariant& newValue) {
        seen.emplace_back(oldValue, newValue);
        storedDuringCallback.push_back(store().stringForKey("projection"));
    });
    int otherKey = 0;
    observe("orientation", [&](const QVariant&, const QVariant&) { ++otherKey; });

    store().setString("projection", "Hammer");
    ASSERT_EQ(seen.size(), 1u);  // synchronously
    // The first write has no predecessor, so the old value arrives as an invalid QVariant; a
    // removal mirrors this with an invalid new value.
    EXPECT_FALSE(seen[0].first.isValid());
    EXPECT_EQ(seen[0].second.toString(), "Hammer");
    EXPECT_EQ(storedDuringCallback[0], "Hammer");  // the value is stored before observers run

    store().setString("projection", "Lambert");
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].first.toString(), "Hammer");
    EXPECT_EQ(seen[1].second.toString(), "Lambert");

    store().removeObject("projection");
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[2].first.toString(), "Lambert");
    EXPECT_FALSE(seen[2].second.isValid());
    // Three changes to "projection" went by without a call here: observers hear of their own key
    // only.
    EXPECT_EQ(otherKey, 0);
}

TEST_F(DefaultsStoreTest, ObserversRunInOrderAndCanBeRemoved) {
    std::vector<int> calls;
    const auto first = observe("cursor", [&](const QVariant&, const QVariant&) { calls.push_back(1); });
    observe("cursor", [&](const QVariant&, const QVariant&) { calls.push_back(2); });
    store().setBool("cursor", true);
    EXPECT_EQ(calls, (std::vector<int>{1, 2}));
    store().removeObserver(first);
    calls.clear();
    // The value flips from true to false, so the check does not depend on whether writing an equal
    // value notifies.
    store().setBool("cursor", false);
    EXPECT_EQ(calls, (std::vector<int>{2}));
}

TEST_F(DefaultsStoreTest, ObserversAddedOrRemovedInsideACallback) {
    std::vector<std::string> calls;
    // Declared ahead of the first observer, which captures it by reference; the real token is
    // assigned below, before any write can run the callback.
    DefaultsStore::Token later = 0;
    bool added = false;
    // The first observer removes the third and adds a fourth; the third is skipped
    // this round, the fourth starts with the next write.
    observe("lighting", [&](const QVariant&, const QVariant&) {
        calls.push_back("first");
        // Without this guard each write would add one more observer, and the second round would no
        // longer list "fourth" exactly once.
        if (!added) {
            added = true;
            store().removeObserver(later);
            observe("lighting", [&](const QVariant&, const QVariant&) { calls.push_back("fourth"); });
        }
    });
    observe("lighting", [&](const QVariant&, const QVariant&) { calls.push_back("second"); });
    later = observe("lighting", [&](const QVariant&, const QVariant&) { calls.push_back("third"); });

    store().setBool("lighting", true);
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "second"}));
    calls.clear();
    store().setBool("lighting", false);
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "second", "fourth"}));

    // An observer that removes itself, and one that writes another key from its callback.
    calls.clear();
    DefaultsStore::Token self = 0;
    self = observe("appearance", [&](const QVariant&, const QVariant&) {
        calls.push_back("once");
        // The callback goes on after removing itself, so the store must keep a running observer
        // usable until it returns.
        store().removeObserver(self);
        store().setString("colorScheme", "Hot");
    });
    observe("colorScheme", [&](const QVariant&, const QVariant& v) { calls.push_back(v.toString().toStdString()); });
    store().setString("appearance", "Dark Mode");
    store().setString("appearance", "Light Mode");
    // The first write gives "once", and the nested write reports "Hot" before it returns. The
    // second write adds nothing; had the observer survived, "once" would appear twice.
    EXPECT_EQ(calls, (std::vector<std::string>{"once", "Hot"}));
}

}  // namespace
}  // namespace orbelle::platform
