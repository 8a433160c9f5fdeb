/*
 * These tests pin the string, encoding and formatting helpers to exact results, errors included.
 * String positions and lengths are counted in UTF-16 code units although the strings themselves
 * hold UTF-8, so the inputs mix one-unit and two-unit characters. Encodings are checked against
 * literal bytes in both directions, and damaged input must decode to replacement characters
 * instead of raising. Each test stands alone: they share constants and a byte-building helper, but
 * no changing state.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "util/GameHelpUtil.h"
#include "util/TextEncoding.h"
#include "util/Util.h"

namespace velora {
namespace {

// "a", U+1F600 (two UTF-16 code units), "中", "b"
const std::string kMixed = "a\xF0\x9F\x98\x80\xE4\xB8\xAD" "b";
const std::string kReplacementChar = "\xEF\xBF\xBD";

// Takes ints so that a list can mix character literals with values above 0x7F; as a list of bytes,
// `{'a', 0xFF}` would run into narrowing rules. Each value is cut to its low eight bits.
Bytes B(std::initializer_list<int> v) {
    Bytes b;
    for (int x : v) b.push_back(static_cast<std::uint8_t>(x));
    return b;
}

TEST(UtilStrings, LengthAndSubStringCountUtf16CodeUnits) {
    EXPECT_EQ(Util::GetStringLength(""), 0);
    EXPECT_EQ(Util::GetStringLength("中文"), 2);
    EXPECT_EQ(Util::GetStringLength(kMixed), 5);

    // In kMixed "a" is unit 0, the emoji units 1 and 2, "中" unit 3 and "b" unit 4. Start 1 with
    // length 2 therefore takes exactly the emoji, and start 5 with length 0 is the empty string at
    // the very end.
    EXPECT_EQ(Util::SubString(kMixed, 1, 2), "\xF0\x9F\x98\x80");
    EXPECT_EQ(Util::SubString(kMixed, 3, 2), "中b");
    EXPECT_EQ(Util::SubString(kMixed, 5, 0), "");
    EXPECT_EQ(Util::SubString(kMixed, 0, 5), kMixed);
    // Half of a surrogate pair cannot be written as UTF-8.
    EXPECT_EQ(Util::SubString(kMixed, 1, 1), kReplacementChar);
}

TEST(UtilStrings, OutOfRangeIndicesRaise) {
    // The sum matters as well as each number: {4, 2} starts inside the five units but ends at 6.
    // {6, 0} raises even though it asks for nothing, because the start is already past the end.
    for (const auto& [start, length] : {std::pair{-1, 1}, {0, 6}, {6, 0}, {2, -1}, {4, 2}})
        EXPECT_THROW(Util::SubString(kMixed, start, length), std::out_of_range) << start << "," << length;
    EXPECT_THROW(Util::ReplaceStringBuilder(kMixed, "a", "b", 3, 3), std::out_of_range);
    EXPECT_THROW(Util::ReplaceStringBuilder(kMixed, "a", "b", -1, 1), std::out_of_range);
}

TEST(UtilStrings, ReplaceStringReplacesEveryOccurrence) {
    EXPECT_EQ(Util::ReplaceString("a.b.c", ".", "::"), "a::b::c");
    // Matching runs left to right without overlap: the first two letters become "b" and the last
    // "a" has no partner.
    EXPECT_EQ(Util::ReplaceString("aaa", "aa", "b"), "ba");
    EXPECT_EQ(Util::ReplaceString("😀x😀", "😀", ""), "x");
    EXPECT_THROW(Util::ReplaceString("abc", "", "x"), std::invalid_argument);
}

TEST(UtilStrings, ReplaceStringBuilderOnlyTouchesOccurrencesInsideTheRange) {
    const std::string s = "\xF0\x9F\x98\x80" "a\xF0\x9F\x98\x80" "a";  // 😀a😀a: 'a' at units 2 and 5
    // Range 2,2 covers units 2 and 3, which is the first "a" and half of the second emoji. That
    // emoji must come out whole, although the range ends inside it.
    EXPECT_EQ(Util::ReplaceStringBuilder(s, "a", "b", 2, 2), "\xF0\x9F\x98\x80" "b\xF0\x9F\x98\x80" "a");
    EXPECT_EQ(Util::ReplaceStringBuilder(s, "a", "b", 3, 3), "\xF0\x9F\x98\x80" "a\xF0\x9F\x98\x80" "b");
    // An occurrence reaching past the range is left alone.
    EXPECT_EQ(Util::ReplaceStringBuilder("aaaa", "aa", "x", 1, 2), "axa");
    // Units 1 to 3 hold one full "aa" at 1 and 2; the "a" at unit 3 would need a partner outside
    // the range, so it stays.
    EXPECT_EQ(Util::ReplaceStringBuilder("aaaa", "aa", "x", 1, 3), "axa");
    EXPECT_EQ(Util::ReplaceStringBuilder("aaaa", "aa", "x", 0, 4), "xx");
    EXPECT_THROW(Util::ReplaceStringBuilder("abc", "", "x", 0, 1), std::invalid_argument);
}

struct EncodingCase {
    const char* name;
    Bytes bytes;  // of "Aé😀"
    // False when the target cannot hold each character of the text. The '?' bytes cannot be turned
    // back, so decoding is compared with the text only for lossless rows.
    bool lossless;
};

TEST(UtilEncodings, NamedEncodingsEncodeAndDecode) {
    const std::string text = "A\xC3\xA9\xF0\x9F\x98\x80";
    // Names differ in case, hyphens and aliases on purpose: rows with equal bytes show that the
    // spellings reach the same encoding. No row expects a byte order mark in front of the output.
    const EncodingCase cases[] = {
        {"utf-8", B({0x41, 0xC3, 0xA9, 0xF0, 0x9F, 0x98, 0x80}), true},
        {"UTF8", B({0x41, 0xC3, 0xA9, 0xF0, 0x9F, 0x98, 0x80}), true},
        {"ascii", B({0x41, '?', '?'}), false},
        {"US-ASCII", B({0x41, '?', '?'}), false},
        {"utf-16", B({0x41, 0, 0xE9, 0, 0x3D, 0xD8, 0x00, 0xDE}), true},
        {"Unicode", B({0x41, 0, 0xE9, 0, 0x3D, 0xD8, 0x00, 0xDE}), true},
        {"utf-16BE", B({0, 0x41, 0, 0xE9, 0xD8, 0x3D, 0xDE, 0x00}), true},
        {"BigEndianUnicode", B({0, 0x41, 0, 0xE9, 0xD8, 0x3D, 0xDE, 0x00}), true},
        {"utf-32", B({0x41, 0, 0, 0, 0xE9, 0, 0, 0, 0x00, 0xF6, 0x01, 0}), true},
        {"utf-32be", B({0, 0, 0, 0x41, 0, 0, 0, 0xE9, 0, 0x01, 0xF6, 0x00}), true},
        {"iso-8859-1", B({0x41, 0xE9, '?'}), false},
        {"latin1", B({0x41, 0xE9, '?'}), false},
    };
    for (const EncodingCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Util::StringToBytes(text, c.name), c.bytes);
        if (c.lossless) {
            EXPECT_EQ(Util::BytesToString(c.bytes, c.name), text);
        }
    }
    EXPECT_EQ(Util::BytesToString(B({0x41, 0xE9}), "latin1"), "A\xC3\xA9");
}

TEST(UtilEncodings, OtherNamesGoThroughTheSystemConverter) {
    // "GBK" here and "gbk" in the next check: names handled by the converter ignore case too.
    EXPECT_EQ(Util::StringToBytes("中a", "GBK"), B({0xD6, 0xD0, 'a'}));
    EXPECT_EQ(Util::BytesToString(B({0xD6, 0xD0, 'a'}), "gbk"), "中a");
    // A character the target lacks becomes the target's '?'.
    EXPECT_EQ(Util::StringToBytes("\xF0\x9F\x98\x80x", "gbk"), B({'?', 'x'}));
    EXPECT_THROW(Util::StringToBytes("x", "no-such-encoding"), std::invalid_argument);
    EXPECT_THROW(Util::BytesToString(B({'x'}), "no-such-encoding"), std::invalid_argument);
}

TEST(UtilEncodings, InvalidInputDecodesToReplacementCharacters) {
    EXPECT_EQ(Util::BytesToString(B({'a', 0xFF, 'b'}), "utf-8"), "a" + kReplacementChar + "b");
    // A sequence cut off by the end of input costs one replacement character, not one per byte.
    EXPECT_EQ(Util::BytesToString(B({'a', 0xE2, 0x82}), "utf-8"), "a" + kReplacementChar);
    // These bytes would spell the surrogate U+D800, which UTF-8 forbids, so each of the three is
    // replaced separately.
    EXPECT_EQ(Util::BytesToString(B({0xED, 0xA0, 0x80}), "utf-8"), kReplacementChar + kReplacementChar + kReplacementChar);
    EXPECT_EQ(Util::BytesToString(B({0xC3, 'x'}), "ascii"), "?x");
    // 0xD83D is a high surrogate with no low one after it; it is replaced and the following "a"
    // survives. In the next check a single byte is left over, half a unit, and it is replaced as
    // well.
    EXPECT_EQ(Util::BytesToString(B({0x3D, 0xD8, 'a', 0}), "utf-16"), kReplacementChar + "a");
    EXPECT_EQ(Util::BytesToString(B({'a', 0, 'b'}), "utf-16"), "a" + kReplacementChar);
    // Read little-endian this is 0x11FFFF, above the last code point 0x10FFFF.
    EXPECT_EQ(Util::BytesToString(B({0xFF, 0xFF, 0x11, 0}), "utf-32"), kReplacementChar);
    // Lua strings with stray bytes still encode: the stray byte is one replacement character.
    EXPECT_EQ(Util::StringToBytes("a\xFF", "utf-16"), B({'a', 0, 0xFD, 0xFF}));
}

TEST(UtilEncodings, BundleBytesDropALeadingByteOrderMarkOnly) {
    const auto text = [](std::string_view s) {
        return GameHelpUtil::BundleBytes2String(std::span(reinterpret_cast<const std::uint8_t*>(s.data()), s.size()));
    };
    EXPECT_EQ(text("\xEF\xBB\xBFreturn 1"), "return 1");
    EXPECT_EQ(text("a\xEF\xBB\xBF"), "a\xEF\xBB\xBF");
    // Two of the mark's three bytes are not a mark, so they are decoded as a truncated sequence.
    EXPECT_EQ(text("\xEF\xBB"), kReplacementChar);
    EXPECT_EQ(text("ok\x80"), "ok" + kReplacementChar);
    EXPECT_EQ(text(""), "");
}

struct FormatCase {
    const char* format;
    std::vector<Value> args;
    const char* text;
};

TEST(UtilFormat, CompositeFormattingFillsItemsFromTheArguments) {
    // Doubled braces give literal ones. A positive width pads on the left, a negative one on the
    // right, and "中文" counts as two, so width 3 adds one space. D3 pads the digits and leaves the
    // sign out of the count, -1 in hex prints as 32 bits, and null prints as nothing.
    const FormatCase cases[] = {
        {"{0} and {1}", {1, "x"}, "1 and x"},
        {"{1}{0}{1}", {"a", "b"}, "bab"},
        {"{{{0}}} {{}}", {5}, "{5} {}"},
        {"[{0,5}|{0,-5}]", {"ab"}, "[   ab|ab   ]"},
        {"[{0,3}]", {"中文"}, "[ 中文]"},
        {"{0:D3}/{1:D3}", {7, -7}, "007/-007"},
        {"{0:X}/{0:x4}/{1:X}", {255, -1}, "FF/00ff/FFFFFFFF"},
        {"{0:F2}|{0:F0}|{1:F}", {3.14159, 2}, "3.14|3|2.00"},
        {"{0:N0}|{1:N1}", {1234567, -9876.54}, "1,234,567|-9,876.5"},
        {"{0} {1} {2}", {2.5, 3.0, 0.1}, "2.5 3 0.1"},
        {"{0}|{1}|{2}", {true, false, nullptr}, "True|False|"},
        {"no items", {}, "no items"},
    };
    for (const FormatCase& c : cases) EXPECT_EQ(Util::StringFormat(c.format, c.args), c.text) << c.format;
}

TEST(UtilFormat, MalformedItemsAndMissingArgumentsRaise) {
    const std::vector<Value> two = {1, 2};
    EXPECT_THROW(Util::StringFormat("{2}", two), std::out_of_range);
    // A broken format is invalid_argument, while a well-formed item without an argument is
    // out_of_range; callers can tell the two apart.
    for (const char* bad : {"{0", "}", "{a}", "{}", "{0,}", "{0:Q}", "x {0:D2.5}"})
        EXPECT_THROW(Util::StringFormat(bad, two), std::invalid_argument) << bad;
    try {
        Util::StringFormat("{0} {1} {2}", two);
    } catch (const std::out_of_range& e) {
        // The message has to name the item that failed, here the third one with only two arguments
        // given.
        EXPECT_NE(std::string(e.what()).find("{2}"), std::string::npos) << e.what();
    }
}

}  // namespace
}  // namespace velora
