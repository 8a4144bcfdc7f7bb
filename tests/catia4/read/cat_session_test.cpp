// CATIA V4 session files: model entries, the chains of model and instance
// records, and the details and dittos they become.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "catia4/read/cat_model.h"
#include "catia4/read/cat_read.h"
#include "runtime/options.h"
#include "tests/catia4/read/cat_assembly_fixture.h"
#include "tests/support/cat_model_builder.h"

namespace {

using Session = Assembly_fixture;

// Numbers of the two text attributes checked on a detail: 21001 holds the model's file name
// without directory or extension ("wheel"), 21101 the path it was read from or, for a model not
// found, the last path tried.
constexpr int ATTR_MPARTNAME = 21001;
constexpr int ATTR_REFASSYNAME = 21101;

// Describes one model of a session image with the instances that hang on it. The nick name and the
// spooled mark keep their defaults, so a test that wants them sets them on the result before it
// goes into an image.
Cat_ses_model ses_model(const std::string &name, const std::string &file, const std::string &directory,
                        std::vector<Cat_ses_instance> instances)
{
    Cat_ses_model m;
    m.model_name = name;
    m.file_name = file;
    m.directory = directory;
    m.instances = std::move(instances);
    return m;
}

// Walks the instance chain of one model by hand, without building a block. Each fill returns the
// number of the next record, so the result of one call is the input of the next, until the chain
// arrives back at the model it started from.
TEST_F(Session, ModelEntriesTakeNameAndPlacement)
{
    // Both file layouts are run through the same checks, since they differ in how records are
    // numbered but must yield the same entries.
    for (bool direct : {false, true}) {
        Cat_session_image image;
        image.direct = direct;
        // The first name carries trailing blanks to be trimmed. The second instance is built
        // without a placement, and its nines would show up in the result if they were taken for
        // one.
        image.models.push_back(ses_model("M", "f", "", {cat_ses_instance("PLACED   ", 1, 2, 3),
                                                        cat_ses_instance("BARE", 9, 9, 9, false)}));
        const Cat_session_file file = cat_session_file(image);
        // The session must be open before the record map is built, and it stays open for the fills
        // that follow. It is closed at the end of the turn so that the other layout can be opened.
        ASSERT_EQ(ses_open(bytes_file("entries", file.bytes).c_str(), 1), 0);
        // Starts at -1, which is neither answer, so the check below also proves that the map
        // builder sets it.
        int is_direct = -1;
        const Ses_record_map map = build_session_record_map(&is_direct);
        EXPECT_EQ(is_direct, direct ? 1 : 0);
        // In the numbered variant the instance is record 3 (master, model, instance).
        const int first = direct ? file.instance_index[0][0] : 3;
        // One entry serves both fills on purpose: the second instance has no placement, so the
        // identity check also shows that nothing of the first placement stays behind.
        Ses_model_entry entry;
        const int second = ses_fill_model_entry(map, is_direct, first, &entry);
        EXPECT_EQ(entry.name, "PLACED");   // blanks of the stored length gone
        EXPECT_DOUBLE_EQ(entry.transform[0], 1.0);
        // Elements 0 to 8 are the three axes and 9 to 11 the translation, so element 10 is the y
        // of the placement (1, 2, 3).
        EXPECT_DOUBLE_EQ(entry.transform[10], 2.0);
        const int back = ses_fill_model_entry(map, is_direct, second, &entry);
        EXPECT_EQ(entry.name, "BARE");
        const double identity[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
        for (int k = 0; k < 12; ++k) EXPECT_EQ(entry.transform[k], identity[k]) << k;
        // The returned number counts in the map, not in the file, so it has to go through the map
        // before it can be compared with the index the builder noted for the model.
        EXPECT_EQ(map[static_cast<size_t>(back)], file.model_index[0]);   // the chain returns to its model
        // A record number outside the map gives -1 instead of a next record.
        EXPECT_EQ(ses_fill_model_entry(map, is_direct, -4, &entry), -1);
        ses_close();
    }
}

// The full path of a session with kept dittos: the model file is read once into a detail, and each
// of the three instances becomes a ditto that points at this detail. Tags, attributes, placements,
// progress lines and ids are all checked on the same result.
TEST_F(Session, ThreeInstancesOfOneModelShareTheirDetail)
{
    const std::string dir = scratch_path();
    const std::string part = model_file("wheel.model", "WHEEL");
    Cat_session_image image;
    image.models.push_back(ses_model("WHEEL_MODEL", "wheel", dir,
                                     {cat_ses_instance("FRONT", 0, 0, 0), cat_ses_instance("REAR", 10, 0, 0),
                                      cat_ses_instance("SPARE", 0, 20, 0)}));
    const std::string path = bytes_file("car.session", cat_session_file(image).bytes);
    // With 1 the instances stay dittos of a shared detail; with 0 they are exploded into plain
    // geometry, as a later test shows.
    translator_options.ditto_structure = 1;
    ASSERT_EQ(get_cat_input_kind(path.c_str(), 0), CAT_INPUT_SESSION);
    EXPECT_EQ(read_catses_gco(path.c_str(), &block), 0);

    // One path for three instances: the model file was asked for a single time.
    EXPECT_EQ(stand_in_paths, std::vector<std::string>{part});
    const std::vector<int> details = entities_of_type(block, GCO_DETAIL);
    const std::vector<int> dittos = entities_of_type(block, GCO_DITTO);
    ASSERT_EQ(details.size(), 1u);
    ASSERT_EQ(dittos.size(), 3u);
    const int detail = details[0];
    EXPECT_EQ(tag_of(block, detail), "wheel");
    EXPECT_EQ(text_attribute(block, detail, ATTR_MPARTNAME), "wheel");
    EXPECT_EQ(text_attribute(block, detail, ATTR_REFASSYNAME), part);
    ASSERT_EQ(detail_at(block, detail)->num_ents, 1);
    // What lies inside a detail is marked 'g', while the dittos that place it are marked 'n'. The
    // mark tells a detail's own content from the entities at the top of the block.
    EXPECT_EQ(block.gco_data[detail_at(block, detail)->gco_ids[0]].header->usage, 'g');
    const char *names[] = {"FRONT", "REAR", "SPARE"};
    for (int k = 0; k < 3; ++k) {
        // Dittos come out in the order of the instance chain, so position k can be matched with
        // name k.
        EXPECT_EQ(tag_of(block, dittos[k]), names[k]);
        EXPECT_EQ(ditto_at(block, dittos[k])->detail, detail);
        EXPECT_EQ(block.gco_data[dittos[k]].header->usage, 'n');
    }
    EXPECT_DOUBLE_EQ(ditto_at(block, dittos[1])->translation[0], 10.0);
    EXPECT_DOUBLE_EQ(ditto_at(block, dittos[2])->translation[1], 20.0);
    const std::string progress = progress_text();
    EXPECT_NE(progress.find(" Leaf node wheel " + dir + "/wheel"), std::string::npos) << progress;
    // Both lines show the block index the component started at: the model's
    // point went in at 0 before its detail, the later dittos at their own index.
    for (const std::string line : {"Add detail 0 wheel\n", "   containing 1 dittos 0 \n",
                                   "Add ditto 0 FRONT inst detail 1 WHEEL_MODEL in file wheel\n",
                                   "Add ditto 3 REAR inst detail 1 WHEEL_MODEL in file wheel\n"})
        EXPECT_NE(progress.find(line), std::string::npos) << line << progress;
    // The id is one more than the block index shown in the component's progress line: the detail
    // started at 0 and gets 1, REAR started at 3 and gets 4. It is therefore not the entity's own
    // index plus one, for the detail sits at index 1.
    EXPECT_EQ(block.gco_data[detail].he_id, 1);
    EXPECT_EQ(block.gco_data[dittos[1]].he_id, 4);
}

// Two ways to fail at opening: a file that does not exist, and one that can be read but holds no
// usable block. Both must return 0 and put the same line, path included, on the screen and in the
// progress log.
TEST_F(Session, OpenFailuresAreReported)
{
    // An export file holds no block of a model or session kind: no block found.
    Cat_bytes bytes = cat_model_file_bytes({cat_sample_model()});
    // Six bytes are overwritten in place at both spots, so the length of the file and the offsets
    // of all that follows stay as they were.
    std::memcpy(bytes.data() + 80, "      ", 6);
    std::memcpy(bytes.data() + 136, "PROJEC", 6);
    struct Case {
        std::string path;
        const char *message;
    };
    const Case cases[] = {
        {scratch_file("missing.session"), "Error failed to open CATIA session "},
        {bytes_file("e.export", bytes), "Error failed to read CATIA session "},
    };
    // Sends messages to standard output as well; without it there would be no screen text to
    // capture.
    gco_progress_globals.screen_print = 1;
    for (const Case &c : cases) {
        const std::string line = c.message + c.path + "\n";
        const std::string screen = capture_stdout([&] { EXPECT_EQ(open_session(c.path.c_str()), 0); });
        EXPECT_NE(screen.find("\n" + line), std::string::npos) << screen;
        EXPECT_NE(progress_text().find(line), std::string::npos) << c.path;
        // Closing after a failed open as well leaves no session state for the next case.
        ses_close();
    }
}

// Without kept dittos the model's geometry is placed once per instance and no ditto reaches the
// block.
TEST_F(Session, DittosAreExplodedUnlessKept)
{
    model_file("wheel.model", "WHEEL");
    Cat_session_image image;
    image.models.push_back(ses_model("W", "wheel", scratch_path(),
                                     {cat_ses_instance("A", 0, 0, 0), cat_ses_instance("B", 5, 0, 0)}));
    const std::string path = bytes_file("s.session", cat_session_file(image).bytes);
    translator_options.ditto_structure = 0;
    read_catses_gco(path.c_str(), &block);
    // The caller's option must read the same after the session as before it.
    EXPECT_EQ(translator_options.ditto_structure, 0);
    EXPECT_TRUE(entities_of_type(block, GCO_DITTO).empty());
    // The model's point has x = 1, and the instances shift it by 0 and by 5, which gives 1.0 and
    // 6.0.
    EXPECT_EQ(point_coordinates(block, 0), (std::vector<double>{1.0, 6.0}));
}

// A session's placements are IEEE reals as a session file holds them: the
// mvs word, which makes the reals of model and assembly files IBM ones,
// does not change how they are read.
TEST_F(Session, PlacementsAreReadAsTheSessionHoldsThemWhateverTheMvsWord)
{
    model_file("wheel.model", "WHEEL");
    Cat_session_image image;
    image.models.push_back(ses_model("W", "wheel", scratch_path(), {cat_ses_instance("A", 10, 20, 30)}));
    const std::string path = bytes_file("mvs.session", cat_session_file(image).bytes);
    translator_options.ditto_structure = 1;
    translator_options.mvs = 1;
    cat_mvs_part = 1;   // as the program sets it for the mvs word
    read_catses_gco(path.c_str(), &block);
    const std::vector<int> dittos = entities_of_type(block, GCO_DITTO);
    ASSERT_EQ(dittos.size(), 1u);
    const Gco_ditto *d = ditto_at(block, dittos[0]);
    // The bytes of an IEEE double 1.0 (3FF0...) taken as an IBM real would give 0.9375 / 16, about
    // 0.0586, so a wrong conversion would show in the scale and in the translation below.
    EXPECT_DOUBLE_EQ(d->scale, 1.0);
    EXPECT_DOUBLE_EQ(d->matrix[0][0], 1.0);
    EXPECT_DOUBLE_EQ(d->translation[0], 10.0);
    EXPECT_DOUBLE_EQ(d->translation[1], 20.0);
    EXPECT_DOUBLE_EQ(d->translation[2], 30.0);
}

// Three ways a session can refer to a model: by stored file name and directory, by nick name, and
// as a spooled model that names no file. The first two are found and become details; the third is
// reported and dropped.
TEST_F(Session, FileNamesAndNickNames)
{
    // A blank and a slash of a stored name become bytes 177 and 180.
    const std::string odd = "my\xB1part\xB4" "a";
    model_file(odd + ".model", "ODD");
    model_file("nick.model", "NICK");
    Cat_ses_model stored = ses_model("ODD_MODEL", "my part/a", scratch_path(), {cat_ses_instance("I1")});
    // Both the file name and the directory are unusable here, so the model can be found by its
    // nick name alone.
    Cat_ses_model nick = ses_model("NICK_MODEL", "ignored", "/nowhere", {cat_ses_instance("I2")});
    nick.nick = "nick";
    Cat_ses_model spooled = ses_model("SPOOLED", "", "", {cat_ses_instance("I3")});
    spooled.spooled = true;
    Cat_session_image image;
    image.models = {stored, nick, spooled};
    const std::string path = bytes_file("names.session", cat_session_file(image).bytes);
    // The option is a plain character pointer, so it gets a heap copy; the string returned by
    // scratch_path is gone at the end of this statement.
    translator_options.search_path = strdup(scratch_path().c_str());
    translator_options.ditto_structure = 1;
    read_catses_gco(path.c_str(), &block);

    const std::vector<int> details = entities_of_type(block, GCO_DETAIL);
    // Three models but two details, because the spooled one leaves nothing in the block.
    ASSERT_EQ(details.size(), 2u);
    EXPECT_EQ(tag_of(block, details[0]), odd);
    EXPECT_EQ(tag_of(block, details[1]), "nick");
    // The nick name is looked for without the stored directory.
    ASSERT_EQ(stand_in_paths.size(), 2u);
    // The file turns up in the search path, which was set to the scratch directory above.
    EXPECT_EQ(stand_in_paths[1], scratch_file("nick.model"));
    EXPECT_NE(progress_text().find("Error: Failed to locate filename in session"), std::string::npos);
}

TEST_F(Session, ModelRecordThatNamesNoFileIsReportedAndTheWalkGoesOn)
{
    // The first model's record loses what names its file: its data record,
    // the markers of its file reference, or the bounds of its file entry.
    // Each gives its line and the read-error flag, no component, and the
    // second model is read as ever.
    model_file("m.model", "M");
    struct Case {
        const char *name;
        // Such a case is made by giving the first model an empty file name when the image is
        // built, so its damage function has nothing left to do.
        bool names_nothing;   // a file reference without FILE, SPOL or NICK
        void (*damage)(Cat_session_file &file);
        const char *message;
    };
    const Case cases[] = {
        {"data record lost", false,
         [](Cat_session_file &f) { cat_put_be32(f.bytes, f.data_area, 0x7FFF); }, "Error failed to read record\n"},
        {"reference names nothing", true, [](Cat_session_file &) {}, "Error: Failed to locate filename in session\n"},
        {"file entry runs past its reference", false,
         [](Cat_session_file &f) {
             // The bytes are copied into a string just to search them. The first "FILE" found
             // belongs to the first model, so the second model's reference stays whole and I2
             // survives.
             const std::string s(f.bytes.begin(), f.bytes.end());
             cat_put_be16(f.bytes, s.find("FILE") + 22, 0x7FFF);
         },
         "Error: Failed to locate filename in session\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new log for each case, so a message left by an earlier one cannot satisfy the search
        // below. The error flag is cleared for the same reason.
        open_progress(std::string(c.name) + ".log", false);
        translator_options.read_errors = 0;
        translator_options.ditto_structure = 1;
        Cat_session_image image;
        image.models = {ses_model("M1", c.names_nothing ? "" : "m", scratch_path(), {cat_ses_instance("I1")}),
                        ses_model("M2", "m", scratch_path(), {cat_ses_instance("I2")})};
        Cat_session_file file = cat_session_file(image);
        c.damage(file);
        GCO_block_struct b{nullptr, 0, 0, 1};
        read_catses_gco(bytes_file("named.session", file.bytes).c_str(), &b);
        const std::vector<int> dittos = entities_of_type(b, GCO_DITTO);
        // The image holds two instances; losing I1 with its model and keeping I2 leaves exactly
        // one ditto.
        ASSERT_EQ(dittos.size(), 1u) << progress_text();
        EXPECT_EQ(tag_of(b, dittos[0]), "I2");
        free_gco_block(&b);
        EXPECT_NE(progress_text().find(c.message), std::string::npos) << progress_text();
        EXPECT_EQ(translator_options.read_errors, 1);
        // All cases run inside one test, so the reader's state is cleared here to let the next
        // read begin as the first did.
        reset_cat_read_state();
    }
}

TEST_F(Session, DittoThatCannotBeMadeNamesItsModel)
{
    // An instance whose first axis is zero holds no scale to divide out.
    model_file("m.model", "M");
    Cat_ses_instance flat = cat_ses_instance("FLAT");
    // Elements 0 to 2 are the first axis. With all three at zero its length, and so the scale, is
    // zero.
    flat.transform[0] = flat.transform[1] = flat.transform[2] = 0.0;
    Cat_session_image image;
    image.models = {ses_model("WHEEL_MODEL", "m", scratch_path(), {flat, cat_ses_instance("ROUND")})};
    translator_options.ditto_structure = 1;
    read_catses_gco(bytes_file("flat.session", cat_session_file(image).bytes).c_str(), &block);
    // The sound instance ROUND still becomes a ditto, so one bad instance does not stop the rest
    // of its chain. The message names the model, not the instance FLAT.
    EXPECT_EQ(entities_of_type(block, GCO_DITTO).size(), 1u);
    EXPECT_NE(progress_text().find("Error: Failed to create ditto WHEEL_MODEL\n"), std::string::npos)
        << progress_text();
}

// The detail of a model not found names the last path tried as its
// reference, when a path was tried at all.
TEST_F(Session, MissingModelStillGetsItsDetail)
{
    Cat_session_image image;
    // The directory is left empty, so the bare file name is the one candidate outside the search
    // path.
    image.models.push_back(ses_model("GONE", "gone", "", {cat_ses_instance("X"), cat_ses_instance("Y")}));
    const std::string path = bytes_file("gone.session", cat_session_file(image).bytes);
    struct Case {
        int only_use_search_path;
        const char *reference;
    };
    const Case cases[] = {
        {1, ""},             // nothing to try at all
        {0, "gone.model"},   // the bare name was the last one tried
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.only_use_search_path);
        // Both cases fill the fixture's block, so the entities of the case before are freed and
        // the block is set back to empty first.
        free_gco_block(&block);
        block = GCO_block_struct{nullptr, 0, 0, 1};
        translator_options.ditto_structure = 1;
        translator_options.only_use_search_path = c.only_use_search_path;
        read_catses_gco(path.c_str(), &block);
        const std::vector<int> details = entities_of_type(block, GCO_DETAIL);
        ASSERT_EQ(details.size(), 1u);
        // The detail is empty but still present, so both dittos have something to refer to and the
        // structure of the session is kept.
        EXPECT_EQ(detail_at(block, details[0])->num_ents, 0);
        EXPECT_EQ(entities_of_type(block, GCO_DITTO).size(), 2u);
        EXPECT_EQ(text_attribute(block, details[0], ATTR_REFASSYNAME), c.reference);
        EXPECT_NE(progress_text().find("Error: Failed to locate catia model\ngone\n"), std::string::npos)
            << progress_text();
    }
}

// Selecting one component reads that model alone and puts its geometry straight into the block,
// with neither a detail nor dittos around it.
TEST_F(Session, SelectedComponentIsReadAlone)
{
    model_file("a.model", "A");
    model_file("b.model", "B");
    Cat_session_image image;
    image.models = {ses_model("MA", "a", scratch_path(), {cat_ses_instance("A1"), cat_ses_instance("A2")}),
                    ses_model("MB", "b", scratch_path(), {cat_ses_instance("B1")})};
    const std::string path = bytes_file("sel.session", cat_session_file(image).bytes);
    translator_options.component = 1;
    // The name is matched against the model's file name "b", not its model name "MB" or its
    // instance "B1".
    translator_options.component_name = strdup("b");
    read_catses_gco(path.c_str(), &block);
    EXPECT_EQ(stand_in_paths, std::vector<std::string>{scratch_file("b.model")});
    EXPECT_TRUE(entities_of_type(block, GCO_DETAIL).empty());
    EXPECT_TRUE(entities_of_type(block, GCO_DITTO).empty());
    ASSERT_EQ(block.num_ents, 1);
    // Read as a selected component, the model's point is a top entity marked 'n', not 'g' as it
    // would be inside a detail.
    EXPECT_EQ(block.gco_data[0].header->usage, 'n');
    EXPECT_EQ(translator_options.component, 1);   // given back after the tries
}

// The other record layout goes through the whole reader here and must give the same structure: one
// detail shared by two dittos.
TEST_F(Session, DirectVariantReadsAlike)
{
    model_file("d.model", "D");
    Cat_session_image image;
    image.direct = true;
    image.models = {ses_model("MD", "d", scratch_path(), {cat_ses_instance("D1"), cat_ses_instance("D2")})};
    const std::string path = bytes_file("direct.session", cat_session_file(image).bytes);
    translator_options.ditto_structure = 1;
    read_catses_gco(path.c_str(), &block);
    EXPECT_EQ(entities_of_type(block, GCO_DETAIL).size(), 1u);
    EXPECT_EQ(entities_of_type(block, GCO_DITTO).size(), 2u);
}

// Tells two situations apart: a file of another kind is passed over in silence, while a session
// cut short is an error. The block stays empty in both.
TEST_F(Session, NotASessionOrDamaged)
{
    // A model file: nothing read and nothing said.
    const std::string model = bytes_file("m.model", cat_model_file_bytes({cat_sample_model()}));
    read_catses_gco(model.c_str(), &block);
    EXPECT_EQ(block.num_ents, 0);
    EXPECT_EQ(progress_text().find("Error"), std::string::npos) << progress_text();

    struct Case {
        const char *name;
        size_t keep;   // bytes of the session kept
        const char *message;
    };
    Cat_session_image image;
    image.models = {ses_model("M", "m", "", {cat_ses_instance("I")})};
    const Cat_bytes whole = cat_session_file(image).bytes;
    const Case cases[] = {
        {"truncated_table", 1500, "Error failed to read CATIA session"},
        {"truncated_sections", 2300, "Error failed to read CATIA session"},
    };
    for (const Case &c : cases) {
        // Cuts the session after the given number of bytes. The two lengths end it at different
        // stages of the opening, and both must give the same message.
        const std::string path = bytes_file(c.name, Cat_bytes(whole.begin(), whole.begin() + c.keep));
        GCO_block_struct b{nullptr, 0, 0, 1};
        read_catses_gco(path.c_str(), &b);
        EXPECT_EQ(b.num_ents, 0) << c.name;
        free_gco_block(&b);
        EXPECT_NE(progress_text().find(c.message), std::string::npos) << c.name;
    }
}

// Damages one link or count at a time and checks that the walk over models and instances ends,
// says why, and keeps the dittos it made before it met the damage.
TEST_F(Session, BrokenChainsEndWithAMessage)
{
    model_file("m.model", "M");
    Cat_session_image image;
    image.models = {ses_model("M1", "m", scratch_path(), {cat_ses_instance("I1")}),
                    ses_model("M2", "m", scratch_path(), {cat_ses_instance("I2")})};
    // The session is built once, and each case below changes a 16-bit value in its own copy, so
    // the damages do not add up.
    const Cat_session_file file = cat_session_file(image);
    translator_options.ditto_structure = 1;

    struct Case {
        const char *name;
        size_t offset;
        unsigned value;   // 16-bit value written
        const char *message;
        size_t dittos;
    };
    // Records are numbered master 1, first model 2, first instance 3, so writing 2 or 3 makes a
    // loop back to one of these. In both loops the two instances are still reached once each,
    // giving 2 dittos; the link to 999 cuts off the second model and leaves 1; a bad master record
    // gives no way in and leaves 0.
    const Case cases[] = {
        // The second model record leads back to the first, not to the master.
        {"model_cycle", file.index_record(file.model_index[1]) + 42, 2, "does not close", 2},
        // The instance of the first model leads to itself.
        {"instance_cycle", file.index_record(file.instance_index[0][0]) + 30, 3, "does not close", 2},
        // The first model record leads nowhere.
        {"lost_link", file.index_record(file.model_index[0]) + 42, 999, "Error failed to read record", 1},
        // The master work space holds too few pointers.
        {"master_pointers", file.index_record(1) + 33, 0x0101, "Error < 2 extra ptrs on mwsp record", 0},
    };
    for (const Case &c : cases) {
        Cat_bytes bytes = file.bytes;
        cat_put_be16(bytes, c.offset, c.value);
        const std::string path = bytes_file(std::string(c.name) + ".session", bytes);
        GCO_block_struct b{nullptr, 0, 0, 1};
        read_catses_gco(path.c_str(), &b);
        EXPECT_EQ(entities_of_type(b, GCO_DITTO).size(), c.dittos) << c.name;
        free_gco_block(&b);
        EXPECT_NE(progress_text().find(c.message), std::string::npos) << c.name;
    }
}

}  // namespace

// A sweep rather than chosen cases: one byte is damaged per turn and the whole session is read
// again. Damage that leaves all three dittos passes whatever else it changes; what is ruled out is
// a ditto lost without a word.
TEST_F(Session, EveryDamageThatDropsAnInstanceIsReported)
{
    // Each byte of the INDEX and DATA areas overwritten in turn: a read that
    // gives fewer dittos than the whole session says so and flags the loss.
    model_file("m.model", "M");
    Cat_session_image image;
    image.models = {ses_model("M1", "m", scratch_path(), {cat_ses_instance("I1", 0, 0, 0), cat_ses_instance("I2", 5, 0, 0)}),
                    ses_model("M2", "m", scratch_path(), {cat_ses_instance("I3", 9, 0, 0)})};
    const Cat_session_file file = cat_session_file(image);
    translator_options.ditto_structure = 1;
    // The sweep starts 8 bytes before the lower of the two areas and ends 800 bytes after the
    // start of the upper one, or at the end of the file if that comes first. The areas may lie in
    // either order, hence the minimum and maximum.
    const size_t from = std::min(file.data_area, file.index_area) - 8;
    const size_t to = std::min(file.bytes.size(), std::max(file.data_area, file.index_area) + 800);
    int silent = 0;
    for (size_t at = from; at < to; ++at) {
        Cat_bytes bytes = file.bytes;
        // Exclusive-or with 0xFF turns all eight bits, so the byte differs from the original
        // whatever its value; writing a fixed value could leave some bytes unchanged.
        bytes[at] = static_cast<unsigned char>(bytes[at] ^ 0xFF);
        const std::string path = bytes_file("flip.session", bytes);
        // Log and error flag start anew for each byte; otherwise one reported loss would cover up
        // the silent ones after it.
        open_progress("flip.log", false);
        translator_options.read_errors = 0;
        GCO_block_struct b{nullptr, 0, 0, 1};
        read_catses_gco(path.c_str(), &b);
        const size_t dittos = entities_of_type(b, GCO_DITTO).size();
        free_gco_block(&b);
        std::free(b.gco_data);
        // The whole session gives 3 dittos. Fewer than that calls for both signs, an "Error" in
        // the log and the flag at 1; either one missing counts as silent.
        if (dittos < 3 && (progress_text().find("Error") == std::string::npos || translator_options.read_errors != 1)) {
            ++silent;
            // This failure does not end the test, so one run lists all offending bytes. The
            // position is also given relative to both areas, and a negative number means the byte
            // lies before that area.
            ADD_FAILURE() << "byte " << at << " (data " << static_cast<long>(at) - static_cast<long>(file.data_area)
                          << ", index " << static_cast<long>(at) - static_cast<long>(file.index_area) << "): " << dittos
                          << " dittos, read_errors " << translator_options.read_errors << "\n"
                          << progress_text();
        }
        reset_cat_read_state();
    }
    EXPECT_EQ(silent, 0);
}
