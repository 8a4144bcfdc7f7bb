// The container classes: word splitting, uniqueness, chunk and block
// bookkeeping, joins, sorts and the owned string.
#include "runtime/containers.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

// A blank separates words as the tab does, and a run of separators yields no empty words, so the
// two leading blanks and the doubled one leave just cp, -r, a and b.
TEST(StringList, SplitsWordsAtEveryNonPrintableByte)
{
    Generic_String_List words("  cp  -r\ta b ");
    ASSERT_EQ(words.count(), 4);
    const char *expect[] = {"cp", "-r", "a", "b"};
    for (int i = 0; i < 4; ++i) EXPECT_STREQ(words.get(i), expect[i]);
    EXPECT_EQ(words.get(4), nullptr);
    EXPECT_EQ(Generic_String_List(nullptr).count(), 0);
    EXPECT_EQ(Generic_String_List("").count(), 0);
    // Bytes 0x7F and 0xFF both end a word, giving a, b and c. The literals are written in pieces
    // because b and c are hex digits and would otherwise be read as part of the escape before
    // them.
    EXPECT_EQ(Generic_String_List("a\x7f" "b\xff" "c").count(), 3);
}

TEST(StringList, EditsKeepOrderAndOwnership)
{
    Generic_String_List list;
    char text[] = "mid";
    ASSERT_EQ(list.add(text), 1);
    text[0] = 'X';  // the list holds its own copy
    list.add("last");
    list.addFront("first");
    EXPECT_STREQ(list.join(","), "first,mid,last");
    EXPECT_EQ(list.find("last"), 2);
    EXPECT_EQ(list.find("none"), -1);
    EXPECT_EQ(list.set(1, "MID"), 1);
    // Index 3 is one past the last of three words: set replaces a word that is there and does not
    // extend the list.
    EXPECT_EQ(list.set(3, "x"), 0);
    EXPECT_EQ(list.removeLast(), 1);
    EXPECT_EQ(list.removeFirst(), 1);
    EXPECT_EQ(list.count(), 1);
    EXPECT_STREQ(list.get(0), "MID");
    list.clear();
    EXPECT_EQ(list.removeFirst(), 0);
    EXPECT_EQ(list.removeLast(), 0);
    // An emptied list joins to null, not to an empty string, so a caller must check before using
    // the result as text.
    EXPECT_EQ(list.join(","), nullptr);
}

TEST(StringList, ReleaseHandsTheNodesOver)
{
    Generic_String_List list;
    list.add("a");
    list.add("b");
    // The first node must be fetched before release, because afterwards the list no longer leads
    // to the nodes.
    Generic_String_Node *nodes = list.first();
    EXPECT_EQ(list.release(), 0);
    EXPECT_EQ(list.count(), 0);
    EXPECT_EQ(list.get(0), nullptr);
    // The nodes still live and now belong to the caller.
    ASSERT_NE(nodes, nullptr);
    EXPECT_STREQ(nodes->str, "a");
    EXPECT_STREQ(nodes->next->str, "b");
    while (nodes) {
        // The link is read before the node that holds it is freed. The text is an allocation of
        // its own and goes first.
        Generic_String_Node *next = nodes->next;
        std::free(nodes->str);
        std::free(nodes);
        nodes = next;
    }
}

TEST(StringList, JoinsQuoteAsAsked)
{
    Generic_String_List list;
    list.add("plain");
    list.add("has space");
    list.add(nullptr);
    list.add("x");
    // The null node adds no text here and no second separator either, unlike in joinQuotingSpaces
    // below.
    EXPECT_STREQ(list.join(" "), "plain has space x");
    EXPECT_STREQ(list.join(nullptr), "plainhas spacex");
    EXPECT_STREQ(list.joinQuoted(","), "\"plain\",\"has space\",\"x\"");
    // The separator goes before every node but the first, null ones included.
    EXPECT_STREQ(list.joinQuotingSpaces(","), "plain,\"has space\",,x");
}

TEST(StringList, JoinResultLivesUntilTheNextCallOfTheSameJoin)
{
    Generic_String_List one("a b");
    Generic_String_List two("c d");
    // The joined texts are not freed by the caller. The pointer from join has to survive the
    // joinQuoted call on another list, which shows that the two kinds do not share one result
    // buffer.
    char *first = one.join("-");
    char *quoted = two.joinQuoted("-");
    EXPECT_STREQ(first, "a-b");  // another join kind does not free it
    EXPECT_STREQ(quoted, "\"c\"-\"d\"");
}

TEST(StringList, SortsInBothDirections)
{
    // The flag means opposite things in the two sorts: 1 is ascending for sort but descending for
    // sortNumeric. The numeric rows compare by value, so 9 comes before 10, where a text
    // comparison would put it last.
    struct Case {
        const char *words;
        bool numeric;
        int flag;
        const char *expect;
    } cases[] = {
        {"b a c", false, 0, "c b a"},
        {"b a c", false, 1, "a b c"},
        {"B a A", false, 1, "A B a"},
        {"10 9 100", true, 0, "9 10 100"},
        {"10 9 100", true, 1, "100 10 9"},
    };
    for (const Case &c : cases) {
        Generic_String_List list(c.words);
        if (c.numeric) list.sortNumeric(c.flag);
        else list.sort(c.flag);
        EXPECT_STREQ(list.join(" "), c.expect) << c.words << " flag " << c.flag;
    }
    // Bytes compare unsigned: a byte above 127 sorts after the letters.
    Generic_String_List list;
    // The first byte is 0xE9, 233 unsigned, and z is 122, so zz comes first. Compared as signed
    // characters it would be -23 and the order would turn round.
    list.add("\xe9t\xe9");
    list.add("zz");
    list.sort(1);
    EXPECT_STREQ(list.get(0), "zz");
}

TEST(CharList, RefusesDuplicatesAndReusesFreedSlots)
{
    Generic_Char_List list;
    EXPECT_EQ(list.addTo("name"), 1);
    EXPECT_EQ(list.addTo("name"), 0);
    EXPECT_EQ(list.addTo(nullptr), 0);
    EXPECT_EQ(list.count(), 1);
    // With name in slot 0, the words s1 to s24 take slots 1 to 24, so the number in a word is also
    // its slot.
    for (int i = 1; i < 25; ++i) list.addTo(std::string("s").append(std::to_string(i)).c_str());
    EXPECT_EQ(list.count(), 25);
    EXPECT_EQ(list.indexOf("s24"), 24);  // second chunk exists
    // Removal leaves a hole at slot 2 and moves nothing. That is why indexOf and get disagree
    // about s3 until the next addTo fills the hole and both count alike again.
    EXPECT_EQ(list.remove("s2"), 1);
    EXPECT_EQ(list.remove("s2"), 0);
    EXPECT_EQ(list.indexOf("s3"), 3);     // slot positions count free slots
    EXPECT_STREQ(list.get(2), "s3");      // get counts occupied slots only
    EXPECT_EQ(list.addTo("new"), 1);
    EXPECT_EQ(list.indexOf("new"), 2);
    EXPECT_STREQ(list.get(2), "new");
    // Null answers 0 while an absent name answers -1, so a result of 0 does not by itself prove
    // that the name was found.
    EXPECT_EQ(list.indexOf(nullptr), 0);
    EXPECT_EQ(list.indexOf("absent"), -1);
    EXPECT_EQ(list.contains("s24"), 1);
    EXPECT_EQ(list.get(25), nullptr);
    // The result tells whether there was anything to clear, and the list can be filled again
    // afterwards.
    EXPECT_EQ(list.clear(), 1);
    EXPECT_EQ(list.clear(), 0);
    EXPECT_EQ(list.addTo("again"), 1);
}

TEST(UIntList, BoundsSkipTheScanOnlyAboveTwoValues)
{
    Generic_UInt_List list;
    EXPECT_EQ(list.blocks(), 1);
    // An empty list holds the largest unsigned value as its minimum, so that the first value added
    // can lower it.
    EXPECT_EQ(list.min(), 0xFFFFFFFFu);
    list.addTo(5);
    list.addTo(9);
    EXPECT_EQ(list.contains(9), 1);
    // The same question is asked with two values and again with three, on both sides of the limit
    // named in the title. 100 lies above the maximum of 9, and the answer must be 0 either way.
    EXPECT_EQ(list.contains(100), 0);
    list.addTo(7);
    EXPECT_EQ(list.addTo(7), 0);
    EXPECT_EQ(list.min(), 5u);
    EXPECT_EQ(list.max(), 9u);
    EXPECT_EQ(list.contains(100), 0);
    EXPECT_EQ(list.indexOf(7), 2);
    // Reading past the end gives 0, which can also be a stored value, so callers need count to
    // tell the two apart.
    EXPECT_EQ(list.get(3), 0u);
    EXPECT_EQ(list.remove(5), 1);
    EXPECT_EQ(list.remove(5), 0);
    // Taking out the smallest value has to raise the bound to the next one, 7. The remaining
    // values keep their order, 9 before 7.
    EXPECT_EQ(list.min(), 7u);
    EXPECT_EQ(list.count(), 2);
    EXPECT_EQ(list.get(0), 9u);
}

TEST(UIntList, RemovalFromAFullBlockMovesItsValuesToTheEnd)
{
    Generic_UInt_List list;
    // A block holds 1000 values: 0 to 999 fill the first and 1000 to 1499 half fill the second.
    for (unsigned v = 0; v < 1500; ++v) list.addTo(v);
    EXPECT_EQ(list.blocks(), 2);
    ASSERT_EQ(list.remove(10), 1);
    EXPECT_EQ(list.count(), 1499);
    EXPECT_EQ(list.get(0), 1000u);      // first value of the former second block
    EXPECT_EQ(list.get(500), 0u);       // the moved values follow
    EXPECT_EQ(list.get(1498), 999u);
    EXPECT_EQ(list.blocks(), 2);
    EXPECT_EQ(list.contains(10), 0);
    // The second block now fills positions 0 to 499 and the moved values begin at 500. With 10
    // gone, the values 0 to 9 take 500 to 509 and 11 lands on 510.
    EXPECT_EQ(list.indexOf(11), 510);
    EXPECT_EQ(list.addTo(10), 1);
    EXPECT_EQ(list.get(1499), 10u);
}

TEST(BigBuffer, BlocksComeAndGoByThousands)
{
    struct Case {
        int fill;
        int after_remove_last_block;
    } cases[] = {{2500, 2000}, {2000, 1000}, {1, 0}};
    for (const Case &c : cases) {
        Generic_Char_Big_Buffer buffer;
        for (int i = 0; i < c.fill; ++i) ASSERT_EQ(buffer.add(std::to_string(i).c_str()), 1);
        // The count drops to the block boundary below the last string: 2500 to 2000, but 2000 to
        // 1000, since a full last block goes as a whole.
        buffer.removeLastBlock();
        EXPECT_EQ(buffer.count(), c.after_remove_last_block) << c.fill;
        if (buffer.count() > 0) {
            EXPECT_STREQ(buffer.get(buffer.count() - 1), std::to_string(buffer.count() - 1).c_str());
        }
    }
    Generic_Char_Big_Buffer buffer;
    for (int i = 0; i < 1001; ++i) buffer.add("x");
    EXPECT_EQ(buffer.removeLast(), 1);  // frees the second block
    EXPECT_EQ(buffer.count(), 1000);
    // The second block was freed with its only string, so this add has to create it anew.
    EXPECT_EQ(buffer.add("y"), 1);
    EXPECT_STREQ(buffer.get(1000), "y");
    EXPECT_EQ(buffer.add(nullptr), 0);
    EXPECT_EQ(buffer.set(1000, "z"), 1);
    EXPECT_STREQ(buffer.get(1000), "z");
    EXPECT_EQ(buffer.set(1001, "z"), 0);
    // Starting from -1 makes an untouched pair sum to -2 rather than 0. Index 2345 splits into
    // block 2 and slot 345.
    int block = -1, slot = -1;
    Generic_Char_Big_Buffer::locateIndex(0, &block, &slot);
    EXPECT_EQ(block + slot, 0);
    Generic_Char_Big_Buffer::locateIndex(2345, &block, &slot);
    EXPECT_EQ(block, 2);
    EXPECT_EQ(slot, 345);
    buffer.clear();
    EXPECT_EQ(buffer.removeLast(), 0);
}

TEST(BigBuffer, SortByPrefix)
{
    Generic_Char_Big_Buffer buffer;
    buffer.add("b2");
    buffer.add("a9");
    buffer.add("c1");
    // The second argument is the direction, 1 ascending and 0 descending, as in the list's text
    // sort.
    buffer.sortByPrefix(1, 1);
    EXPECT_STREQ(buffer.get(0), "a9");
    EXPECT_STREQ(buffer.get(2), "c1");
    buffer.sortByPrefix(1, 0);
    EXPECT_STREQ(buffer.get(0), "c1");
}

TEST(GenericString, SizesTruncationAndAppends)
{
    Generic_String s("abcde");
    EXPECT_EQ(s.length(), 5);
    // Asking for more than the length is refused with -1, while the exact length is accepted and
    // changes nothing.
    EXPECT_EQ(s.truncate(6), -1);
    EXPECT_EQ(s.truncate(5), 0);
    EXPECT_STREQ(s.text(), "abcde");
    EXPECT_EQ(s.truncate(2), 0);
    EXPECT_STREQ(s.text(), "ab");

    Generic_String empty;
    EXPECT_EQ(empty.isEmpty(), 1);
    EXPECT_EQ(empty.length(), 0);
    empty.append("xyz");
    EXPECT_EQ(empty.length(), 3);
    empty.append(-42);
    EXPECT_STREQ(empty.text(), "xyz-42");
    // Appending null leaves the text alone, whereas assigning null, further down, empties the
    // string.
    empty.append(nullptr);
    EXPECT_STREQ(empty.text(), "xyz-42");

    Generic_String copy;
    copy = empty;
    EXPECT_EQ(copy.compare(empty), 0);
    copy.toLower();
    copy.assign("XY");
    copy.toLower();
    EXPECT_STREQ(copy.text(), "xy");
    // The result is no ordering: xy is a prefix of xyz-42 and would sort before it, yet the answer
    // is 1. Equal texts give 0, and comparing with a string that has no text gives -1.
    EXPECT_EQ(copy.compare(empty), 1);
    EXPECT_EQ(copy.compare(Generic_String()), -1);
    copy.assign(nullptr);
    EXPECT_EQ(copy.isEmpty(), 1);
}

TEST(GenericString, FormatsAnyLength)
{
    std::string long_text(100000, 'q');
    Generic_String s;
    EXPECT_EQ(s.format("%s-%d", long_text.c_str(), 7), 0);
    // 100000 letters, the dash and the digit make 100002, so position 99998 begins at the last two
    // letters.
    EXPECT_EQ(s.length(), 100002);
    EXPECT_EQ(std::string(s.text()).substr(99998), "qq-7");
    // A null format drops the old text and leaves a null pointer, not an empty string.
    s.format(nullptr);
    EXPECT_EQ(s.text(), nullptr);
}

TEST(HeapStrings, AppendReplaceDuplicateAndBackslashes)
{
    char *s = str_dup_extra("ab", 10);
    ASSERT_NE(s, nullptr);
    std::strcat(s, "0123456789");  // the extra room is there
    // The ten extra bytes are used up by now, so the text may have to move. The pointer is passed
    // by address so that it can be updated.
    EXPECT_EQ(str_append_alloc(&s, "!"), 1);
    EXPECT_STREQ(s, "ab0123456789!");
    EXPECT_EQ(str_append_alloc(&s, ""), 0);
    str_replace_char(s, '1', '_');
    EXPECT_STREQ(s, "ab0_23456789!");
    std::free(s);
    EXPECT_EQ(str_dup_extra(nullptr, 3), nullptr);

    // A slash becomes one backslash and a single backslash becomes two, at the end of the path as
    // well.
    char *path = str_to_backslash_path("a/b\\c\\");
    EXPECT_STREQ(path, "a\\b\\\\c\\\\");
    std::free(path);
    // Two backslashes in a row come out as three, not four, so a pair is not doubled byte by byte.
    path = str_to_backslash_path("x\\\\y");
    EXPECT_STREQ(path, "x\\\\\\y");
    std::free(path);
    EXPECT_EQ(str_to_backslash_path(nullptr), nullptr);
}
