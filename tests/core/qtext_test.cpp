// The crossing between Qt text and Shift_JIS: the checked form names the characters that have
// no code page 932 form.

#include "core/qtext.h"

#include <gtest/gtest.h>

#include <QString>
#include <string>
#include <vector>

namespace {

TEST(CheckedS, NamesEachLostCharacterOnce) {
    struct Case {
        QString text;
        std::string sjis;
        QString lost;
    };
    const std::vector<Case> cases = {
        {QStringLiteral("abc"), "abc", {}},
        {QStringLiteral("表示"), "\x95\x5C\x8E\xA6", {}},
        // A "?" of its own is no loss.
        {QStringLiteral("why?"), "why?", {}},
        {QStringLiteral("①"), "\x87\x40", {}},
        // Beyond the BMP: one "?" for the pair, named whole.
        {QStringLiteral("a🎉b"), "a?b", QStringLiteral("🎉")},
        // Each once, in the order met, beside a "?" of its own.
        {QStringLiteral("🎉?€🎉€"),
         "????"
         "?",
         QStringLiteral("🎉€")},
        {QStringLiteral("한국"), "??", QStringLiteral("한국")},
        // A lone surrogate half has no form either.
        {QString(QChar(0xD800)) + QStringLiteral("x"), "?x", QString(QChar(0xD800))},
        {{}, "", {}},
    };
    for (const Case& c : cases) {
        const zel::CheckedSjis checked = zel::CheckedS(c.text);
        EXPECT_EQ(checked.text, c.sjis) << c.text.toStdString();
        EXPECT_EQ(checked.lost, c.lost) << c.text.toStdString();
        EXPECT_EQ(checked.text, zel::S(c.text));
    }
}

}  // namespace
