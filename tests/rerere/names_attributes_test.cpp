// Names and attributes: the gco attributes known by name (lookup, the add
// rules per code), and the names, export and double attributes that end up
// in the database, read back after a save.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "rerere/writer.h"
#include "tests/rerere/rerere_fixture.h"

using Named_attributes = Rerere_fixture;

TEST_F(Named_attributes, AddRulesByCode)
{
    int p = model.add(GCO_POINT, create_point(GCO_CREATE_POINT, 0.0, 0.0, 0.0));
    Gco_data *d = model.data();

    // REVERSE_EDGE takes the new value in place.
    EXPECT_EQ(add_named_int_attribute(d, p, "REVERSE_EDGE", 1, ATTR_UNKNOWN), 0);
    // A replaced value is a success and returns 0, while a value turned away below returns -2.
    EXPECT_EQ(add_named_int_attribute(d, p, "REVERSE_EDGE", 2, ATTR_UNKNOWN), 0);
    EXPECT_EQ(get_named_int_attribute(d, p, "REVERSE_EDGE"), 2);
    // ORIG_FACE_COUNT keeps its first value.
    EXPECT_EQ(add_named_int_attribute(d, p, "ORIG_FACE_COUNT", 5, ATTR_UNKNOWN), 0);
    // The refusal leaves the first value in place, so the reader still finds 5 and not 6.
    EXPECT_EQ(add_named_int_attribute(d, p, "ORIG_FACE_COUNT", 6, ATTR_UNKNOWN), -2);
    EXPECT_EQ(get_named_int_attribute(d, p, "ORIG_FACE_COUNT"), 5);
    // SELECTION_SET holds one attribute per distinct value.
    EXPECT_EQ(add_named_int_attribute(d, p, "SELECTION_SET", 3, ATTR_UNKNOWN), 0);
    EXPECT_EQ(add_named_int_attribute(d, p, "SELECTION_SET", 4, ATTR_UNKNOWN), 0);
    // The value 3 is already there and is refused, although 4 was added in between: the check
    // covers all the stored values, not just the latest.
    EXPECT_EQ(add_named_int_attribute(d, p, "SELECTION_SET", 3, ATTR_UNKNOWN), -2);
    // The two group ids share one code, so either overwrites the other.
    EXPECT_EQ(add_named_int_attribute(d, p, "PARENT_GROUP_ID", 7, ATTR_UNKNOWN), 0);
    EXPECT_EQ(add_named_int_attribute(d, p, "ASSOCIATED_GROUP_ID", 8, ATTR_UNKNOWN), 0);
    // The value 8 was stored under the other name. Reading PARENT_GROUP_ID finds it because the
    // lookup goes by the shared code.
    EXPECT_EQ(get_named_int_attribute(d, p, "PARENT_GROUP_ID"), 8);
    // Any other name goes under 44444 with the caller's flag, and piles up.
    EXPECT_EQ(add_named_int_attribute(d, p, "MY_NUMBER", 9, ATTR_UNKNOWN), 0);
    EXPECT_EQ(add_named_int_attribute(d, p, "MY_NUMBER", 10, ATTR_UNKNOWN), 0);
    // Both values stay in the list, and the reader returns the one added last.
    EXPECT_EQ(get_named_int_attribute(d, p, "MY_NUMBER"), 10);

    int selection = 0, other = 0;
    // The getters return one value each, so the raw records are walked to see how many were stored
    // and with which flag.
    const Gco_attributes *list = d[p].attributes;
    for (int i = 0; i < list->count; ++i) {
        const Gco_attribute &a = list->records[i];
        if (a.code == 44446) ++selection;
        if (a.code == 44444) {
            ++other;
            EXPECT_EQ(a.known, ATTR_UNKNOWN);
        }
        // The calls above passed ATTR_UNKNOWN. A name with a code of its own is stored as known
        // whatever the caller says, while code 44444 keeps the caller's flag.
        if (a.code == 21108) {
            EXPECT_EQ(a.known, ATTR_KNOWN);
        }
    }
    // Adding 3, 4 and 3 again leaves two records, and MY_NUMBER leaves two as well, 9 and 10.
    EXPECT_EQ(selection, 2);
    EXPECT_EQ(other, 2);
    EXPECT_EQ(get_named_int_attribute(d, p, "LINE_TYPE"), RERERE_NO_INT_ATTRIBUTE);
    // A negative id names no entity. The call returns 0 all the same, so callers need not test the
    // id first.
    EXPECT_EQ(add_named_int_attribute(d, -1, "LINE_TYPE", 1, ATTR_KNOWN), 0);
}

TEST_F(Named_attributes, LastMaterialNumberWinsAndTextsMatchByCode)
{
    int p = model.add(GCO_POINT, create_point(GCO_CREATE_POINT, 0.0, 0.0, 0.0));
    Gco_data *d = model.data();
    // One list with two records of the same code, holding 3 and then 4. The order matters, since
    // the later record is the one the reader returns.
    Gco_attributes *two = create_attributes(1900, 2, 60004, 'k', "MATERIAL_GUMID", 'i', 1, 3, 60004, 'k',
                                            "MATERIAL_GUMID", 'i', 1, 4);
    ASSERT_EQ(add_entity_attributes(d, p, two), 0);
    free_attributes(&two);
    EXPECT_EQ(get_named_int_attribute(d, p, "MATERIAL_GUMID"), 4);

    // Stored under the name SOURCE but with the code 21116, so a lookup that compared names alone
    // would not find it as ICEM_SRC.
    add_text(model, p, 21116, "SOURCE", "NX");
    add_text(model, p, 777, "MY_TEXT", "mine");
    struct Case {
        const char *name;
        // A known name is found even inside a longer one and is then matched by its code. MY_TEXT
        // has no such code and is matched by the stored name. An absent text gives null.
        const char *text;
    } cases[] = {{"ICEM_SRC", "NX"}, {"xxICEM_SRCyy", "NX"}, {"MY_TEXT", "mine"}, {"PUBLISH", nullptr}};
    for (const Case &c : cases) {
        char *text = get_named_text_attribute(d, p, c.name);
        if (c.text) {
            EXPECT_STREQ(text, c.text) << c.name;
        } else {
            EXPECT_EQ(text, nullptr) << c.name;
        }
        // The text is handed to the caller, who has to free it; freeing the null of the absent
        // case does nothing.
        std::free(text);
    }
}

TEST_F(Named_attributes, NamesAndAttributesReachTheDatabase)
{
    int named = model.add(GCO_POINT, create_point(GCO_CREATE_POINT, 1.0, 2.0, 3.0));
    int blank = model.add(GCO_POINT, create_point(GCO_CREATE_POINT, 4.0, 5.0, 6.0));
    ASSERT_EQ(add_tag_attribute(model.data(), named, "PIN_7   "), 0);
    // A tag of nothing but blanks has no characters left once the trailing blanks are stripped, so
    // the entity ends up with an empty name and, as checked below, without a warning.
    ASSERT_EQ(add_tag_attribute(model.data(), blank, "    "), 0);
    add_text(model, named, 21104, "PUBLISH", "published  ");

    int ids[2] = {-1, -1};
    ASSERT_EQ(in_transaction([&] { return write_rerere_point(entry, named, model.data(), &ids[0]); }), 0);
    ASSERT_EQ(in_transaction([&] { return write_rerere_point(entry, blank, model.data(), &ids[1]); }), 0);
    // The point must exist before anything can be attached to it, so the attributes go in by a
    // later transaction, using the id that the first one returned.
    in_transaction([&] {
        DbasisEntity e = DbasisEntity::cast(DbasisRelPtr(db, ids[0]));
        write_export_attribute(e, model.data(), named);
        // The arguments are the value, the type identifier and the dormant flag: 0.25 as type 1
        // and active, then 0.5 as type 5 and dormant.
        write_double_attribute(e, 0.25, 1, 0);
        write_double_attribute(e, 0.5, 5, 1);
        return 0;
    });
    EXPECT_EQ(rerere_warning_flag, 0);

    DbasisDatabase *loaded = save_and_reload();
    ASSERT_NE(loaded, nullptr);
    // The ids handed out while writing still name the same entities in the reloaded database.
    DbasisEntity point = DbasisEntity::cast(DbasisRelPtr(loaded, ids[0]));
    EXPECT_STREQ(point.get_name(), "PIN_7");
    EXPECT_STREQ(DbasisEntity::cast(DbasisRelPtr(loaded, ids[1])).get_name(), "");

    IcArray<DbasisRelPtr> exports, doubles;
    ASSERT_EQ(point.get_attribs(exports, DBASIS_EXPORT_ATTRIB), 1);
    // The export text loses its trailing blanks, as the names do, and is read back as 16-bit
    // characters.
    EXPECT_EQ(std::u16string(DbasisExportAttrib::cast(exports[0]).get_export_wchar_name()), u"published");
    ASSERT_EQ(point.get_attribs(doubles, DBASIS_DOUBLE_ATTRIB), 2);
    // The attributes come back in the order they were written, which the checks below rely on.
    DbasisDoubleAttrib tolerance = DbasisDoubleAttrib::cast(doubles[0]);
    DbasisDoubleAttrib angle = DbasisDoubleAttrib::cast(doubles[1]);
    EXPECT_EQ(tolerance.get_type_identifier(), 1);
    EXPECT_EQ(tolerance.get_value(), 0.25);
    EXPECT_FALSE(tolerance.is_dormant());
    EXPECT_EQ(angle.get_type_identifier(), 5);
    EXPECT_TRUE(angle.is_dormant());
}

TEST_F(Named_attributes, LongExportTextIsCutWithAWarning)
{
    int p = model.add(GCO_POINT, create_point(GCO_CREATE_POINT, 0.0, 0.0, 0.0));
    const std::string long_text(300, 'x');
    // There is no PUBLISH text here: the export attribute is filled from the ICEM_SRC text.
    add_text(model, p, 21116, "ICEM_SRC", long_text.c_str());
    int id = -1;
    ASSERT_EQ(in_transaction([&] { return write_rerere_point(entry, p, model.data(), &id); }), 0);
    in_transaction([&] {
        write_export_attribute(DbasisEntity::cast(DbasisRelPtr(db, id)), model.data(), p);
        return 0;
    });
    // Cutting the text is a warning and not an error. The point and its attribute are written all
    // the same.
    EXPECT_EQ(rerere_warning_flag, 1);
    EXPECT_NE(progress().find("Warning: Export text of gco id 0 cut to 127 characters"), std::string::npos);

    DbasisDatabase *loaded = save_and_reload();
    ASSERT_NE(loaded, nullptr);
    IcArray<DbasisRelPtr> exports;
    ASSERT_EQ(DbasisEntity::cast(DbasisRelPtr(loaded, id)).get_attribs(exports, DBASIS_EXPORT_ATTRIB), 1);
    // Of the 300 characters the first 127 are kept.
    EXPECT_EQ(std::u16string(DbasisExportAttrib::cast(exports[0]).get_export_wchar_name()),
              std::u16string(127, u'x'));
}

// A tag of any length becomes the entity's whole name, its trailing blanks
// stripped: short tags and those beyond a name buffer alike.
TEST_F(Named_attributes, TagsOfEveryLengthNameTheirEntityWhole)
{
    for (size_t length : {size_t{1}, size_t{124}, size_t{125}, size_t{126}, size_t{300}}) {
        const int p = model.add(GCO_POINT, create_point(GCO_CREATE_POINT, 0.0, 0.0, 0.0));
        // The last letter differs from the rest, so a name cut short by even one character is
        // noticed: length 1 gives "Z", and length 125 gives 124 times A and then Z. The two blanks
        // added to the tag must be gone again.
        const std::string name = std::string(length - 1, 'A') + "Z";
        ASSERT_EQ(add_tag_attribute(model.data(), p, (name + "  ").c_str()), 0);
        int id = -1;
        ASSERT_EQ(in_transaction([&] { return write_rerere_point(entry, p, model.data(), &id); }), 0);
        in_transaction([&] {
            // The name is written once more on the finished point. Doing it again must give the
            // same name and raise no warning.
            write_rerere_name(DbasisEntity::cast(DbasisRelPtr(db, id)), model.data(), p);
            return 0;
        });
        EXPECT_EQ(std::string(DbasisEntity::cast(DbasisRelPtr(db, id)).get_name()), name) << length;
    }
    EXPECT_EQ(rerere_warning_flag, 0);
}

TEST_F(Named_attributes, RefusedNameIsAWarning)
{
    int p = model.add(GCO_POINT, create_point(GCO_CREATE_POINT, 0.0, 0.0, 0.0));
    ASSERT_EQ(add_tag_attribute(model.data(), p, "NAME"), 0);
    // A handle to nothing: the layer refuses the rename, which is a warning.
    write_rerere_name(DbasisEntity::cast(DbasisRelPtr(db, 999)), model.data(), p);
    EXPECT_EQ(rerere_warning_flag, 1);
    EXPECT_NE(progress().find(" for gco id 0 whilst writing name\n"), std::string::npos) << progress();
    DbasisEntity top = DbasisEntity::cast(db->get_top_level_group());
    // The top group is a real entity that could take a name, so its name staying empty shows that
    // the option switched the writing off.
    translator_options.write_names = 0;
    write_rerere_name(top, model.data(), p);
    EXPECT_STREQ(top.get_name(), "");
}
