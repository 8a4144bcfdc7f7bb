// INDEX and DATA record accessors and element type codes, on models built
// record by record.
#include "platform/platform.h"
#include "runtime/options.h"
#include "tests/support/cat_env.h"
#include "tests/catia4/read/cat_test_util.h"

namespace {

// The data starts as zeros, and `first` goes big-endian into its first two bytes, so sub(9, 8,
// 0x1111) begins 11 11 and a test can tell one sub-record from another of the same type. Below two
// bytes there is no room for it and it is dropped.
Cat_subrecord sub(int type, size_t bytes, unsigned first = 0)
{
    Cat_subrecord s{type, Cat_bytes(bytes, 0)};
    if (bytes >= 2) cat_put_be16(s.data, 0, first);
    return s;
}

// Needs a model already opened and selected, since it asks for model 1. `spare` and `ier` start at
// -1, so the zeros checked here must have been written by the call. The checks don't stop the
// test: the type is returned even when one fails, and the subtype is discarded.
int element_type_of(int element)
{
    const int model = 1;
    int type = 0, subtype = 0, spare = -1, ier = -1;
    cirtps(&model, &element, &type, &subtype, &spare, &ier);
    EXPECT_EQ(ier, 0);
    EXPECT_EQ(spare, 0);
    return type;
}

}  // namespace

TEST(CatIndexRecords, FieldsLinksAndPointers)
{
    Cat_model_image m = cat_new_model("FIELDS");
    const Cat_elem_ref target = cat_add_element(m, 1, 0);
    const Cat_elem_ref e = cat_add_element(m, 2, 7, 3);
    cat_set_index_number(m, e.index, -3);
    cat_set_link(m, e.index, 1, target.index, 122);
    // Link 2 stays null between two set links. The gap separates the lookups that stop at a null
    // link from those that step over it.
    cat_set_link(m, e.index, 3, target.index, -5);
    cat_set_ring_next(m, e.index, target.index);
    const Cat_elem_ref bare = cat_add_element(m, 1, 0);  // 5 double words: no link words
    Open_model_file file("cat_index_fields", m);
    ASSERT_EQ(file.select(1), 0);

    // Record and element numbers start at 1 and count double words, so number 3 lies at byte 8 *
    // (3 - 1) = 16 and at word 2 * (3 - 1) = 4. A null number 0 put through the byte formula gives
    // -8, which is why -8 is the null address in the checks below.
    const int b = 8 * (e.index - 1);
    const int tb = 8 * (target.index - 1);
    EXPECT_EQ(get_elem_index_addr(8 * (e.element - 1)), b);
    EXPECT_EQ(get_index_data_addr(b), 8 * (e.element - 1));
    int type = 0, subtype = 0, number = 0;
    EXPECT_EQ(get_index_type_info(b, &type, &subtype, &number), 0);
    EXPECT_EQ(type, 2);
    EXPECT_EQ(subtype, 7);
    EXPECT_EQ(number, -3);
    EXPECT_EQ(get_index_owner_num(b), -3);
    EXPECT_EQ(get_next_index_in_ring(b), tb);
    EXPECT_EQ(get_next_index_in_ring(tb), -8);  // null ring pointer
    EXPECT_EQ(get_index_word6_addr(b), -8);
    EXPECT_EQ(get_index_link_count(b), 3);
    // A link has three outcomes here: the target's byte address when set, 0 when it is null but
    // within the link count, and -1 past the count. get_index_link_kind below doesn't make that
    // distinction and gives -1 for the null link too.
    EXPECT_EQ(get_index_link_addr(b, 1), tb);
    EXPECT_EQ(get_index_link_addr(b, 2), 0);
    EXPECT_EQ(get_index_link_addr(b, 4), -1);
    int kind = 0;
    EXPECT_EQ(get_index_link_kind(b, 1, &kind), tb);
    EXPECT_EQ(kind, 122);
    EXPECT_EQ(get_index_link_kind(b, 2, &kind), -1);
    EXPECT_EQ(get_index_link_kind(8 * (bare.index - 1), 1, &kind), -1);  // beyond the record
    EXPECT_EQ(find_index_link_of_kind(b, 122, 1), tb);
    EXPECT_EQ(find_index_link_of_kind(b, -5, 1), -1);  // the null link 2 ends the scan
    // Unlike the byte-address search above, this one passes the null link 2 and reaches link 3.
    // The last argument is the occurrence wanted: only one link has kind 122, so asking for the
    // second gives -1.
    EXPECT_EQ(find_index_link_word(word_of(e.index), -5, 1), word_of(target.index));
    EXPECT_EQ(find_index_link_word(word_of(e.index), 122, 2), -1);
    EXPECT_EQ(get_elem_subtype(word_of(e.index)), 7);
    EXPECT_EQ(get_elem_subtype_at(-8), -9999);
    EXPECT_EQ(get_elem_type_at(b), 2);

    // Words of an INDEX record are counted from 0: word 5 is the DATA pointer, word 7 the ring
    // pointer, and link k is word 9 + k, so link 2 is word 11. The results are word addresses,
    // with -1 for anything that can't be followed.
    EXPECT_EQ(get_index_ptr(word_of(e.index), 5), 2 * (e.element - 1));
    EXPECT_EQ(get_index_ptr(word_of(e.index), 7), word_of(target.index));
    EXPECT_EQ(get_index_ptr(word_of(bare.index), 10), -1);  // word 10 is outside a 5-double-word record
    EXPECT_EQ(get_index_ptr(word_of(e.index), 11), -1);      // null link
    EXPECT_EQ(get_index_ptr(-4, 5), -1);
    EXPECT_EQ(get_index_ptr(1 << 28, 5), -1);                // far outside the block
}

TEST(CatIndexRecords, FullDataPointerSwitch)
{
    Cat_model_image m = cat_new_model("DRA");
    const Cat_elem_ref e = cat_add_element(m, 1, 0);
    for (int k = 0; k < 5; ++k) cat_add_element(m, 1, 0);
    // Sets a flag in the top byte of the DATA pointer and leaves the element number in the low 24
    // bits.
    cat_set_index_word(m, e.index, 5, 0x01000000u | static_cast<uint32_t>(e.element));
    Open_model_file file("cat_index_dra", m);
    ASSERT_EQ(file.select(1), 0);
    EXPECT_EQ(get_index_ptr(word_of(e.index), 5), -1);
    // Without the switch the whole word counts as the number. get_index_data_addr does the
    // arithmetic without a range check, so the flag alone adds 8 * 0x01000000 = 134217728 bytes,
    // whereas get_index_ptr above rejects the same pointer with -1.
    EXPECT_EQ(get_index_data_addr(8 * (e.index - 1)), 8 * (0x01000000 + e.element - 1));
    // The switch is set after the model was opened and selected, and the results still change: the
    // pointer is masked when it is read, not when the model is loaded.
    Scoped_cat_env dra("KS_QRN_FULL_DRA", "1");
    EXPECT_EQ(get_index_ptr(word_of(e.index), 5), 2 * (e.element - 1));
    EXPECT_EQ(get_index_data_addr(8 * (e.index - 1)), 8 * (e.element - 1));
}

TEST(CatIndexRecords, SubrecordsAndContinuations)
{
    Cat_model_image m = cat_new_model("SUBS");
    const Cat_elem_ref cont = cat_add_element(m, 247, 0, 0, {sub(9, 8, 0x3333), sub(5, 16)});  // raw 247: -9
    // Two sub-records of type 7 with different lengths, and a type 9 that also occurs in the
    // continuation, let the occurrence count be checked both within the element and across the
    // chain.
    const Cat_elem_ref e = cat_add_element(m, 3, 0, 2, {sub(7, 8), sub(9, 8, 0x1111), sub(7, 24, 0x2222)});
    cat_set_link(m, e.index, 1, cont.index, 122);
    cat_set_link(m, e.index, 2, cont.index, 122);
    Open_model_file file("cat_index_subs", m);
    ASSERT_EQ(file.select(1), 0);

    const int a = 8 * (e.element - 1);
    int address = 0, length = 0;
    EXPECT_EQ(find_elem_subrecord(a, 7, 2, &address, &length), 0);
    EXPECT_EQ(length, 24);
    EXPECT_EQ(get_continuation_data_addr(a), 8 * (cont.element - 1));
    // Occurrences are counted on from the element into its continuation: the element's own type 9
    // (0x1111) is the first, the continuation's (0x3333) the second. A third gives -6, too few of
    // a type that exists, while a type found nowhere gives -5.
    EXPECT_EQ(find_elem_subrecord(a, 9, 2, &address, &length), 0);  // the continuation's
    int value = 0;
    ASSERT_EQ(read_block_half(CAT_BLOCK_DATA, address, &value), 0);
    EXPECT_EQ(value, 0x3333);
    EXPECT_EQ(find_elem_subrecord(a, 9, 3, &address, &length), -6);
    EXPECT_EQ(find_elem_subrecord(a, 42, 1, &address, &length), -5);
    EXPECT_EQ(find_elem_subrecord(-8, 7, 1, &address, &length), -3);
    EXPECT_EQ(find_elem_subrecord(a, 7, 0, &address, &length), -4);

    int status = -1;
    // The bytes come back in a block that the caller must free. On failure the result is null and
    // the status carries the same code as find_elem_subrecord, as the type 42 request below shows.
    unsigned char *copy = get_elem_subrecord(a, 7, 2, &length, &status);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(length, 24);
    EXPECT_EQ((copy[0] << 8) | copy[1], 0x2222);
    std::free(copy);
    EXPECT_EQ(get_elem_subrecord(a, 42, 1, &length, &status), nullptr);
    EXPECT_EQ(status, -5);

    unsigned char small[4] = {};
    read_elem_subrecord_bytes(a, 7, small, 2, &status);  // at most what the destination holds
    EXPECT_EQ(status, 0);
    EXPECT_EQ(small[2], 0);
}

// An element whose own DATA pointer is zero takes the one of its link-2
// partner: a type above 200 from a negative partner, -99 from one above 200.
TEST(CatIndexRecords, ZeroDataPointerTakesThePartners)
{
    Cat_model_image m = cat_new_model("LINKED");
    const Cat_elem_ref negative = cat_add_element(m, 246, 0);           // raw 246: -10
    const Cat_elem_ref above = cat_add_element(m, 232, 3);              // raw 232: above 200
    const Cat_elem_ref high = cat_add_element(m, 232, 3, 2);
    const Cat_elem_ref minus99 = cat_add_element(m, 157, 0, 2);         // raw 157: -99
    const Cat_elem_ref plain = cat_add_element(m, 1, 0, 2);             // a point: no partner rule
    const Cat_elem_ref wrong = cat_add_element(m, 232, 3, 2);           // partner not negative
    cat_set_link(m, high.index, 2, negative.index);
    cat_set_link(m, minus99.index, 2, above.index);
    cat_set_link(m, plain.index, 2, negative.index);
    cat_set_link(m, wrong.index, 2, above.index);
    // Clears word 5 only after the elements are built, so each still has DATA of its own but no
    // longer points to it.
    for (const Cat_elem_ref *e : {&high, &minus99, &plain, &wrong}) cat_set_index_word(m, e->index, 5, 0);
    Open_model_file file("cat_index_linked", m);
    ASSERT_EQ(file.select(1), 0);
    struct Case {
        const Cat_elem_ref *e;
        int pointer;   // what get_linked_data_ptr gives
    };
    // Raw types are read as signed bytes, 246 - 256 = -10 and 157 - 256 = -99, while raw 232 with
    // subtype 3 becomes 203. So `high` (203) may borrow from -10 and `minus99` from 203, but
    // `wrong` pairs 203 with 203 and gets nothing.
    const Case cases[] = {{&high, negative.element}, {&minus99, above.element}, {&plain, 0}, {&wrong, 0}};
    for (const Case &c : cases) {
        EXPECT_EQ(get_linked_data_ptr(word_of(c.e->index)), c.pointer) << c.e->index;
        // get_index_ptr applies the same partner rule when asked for word 5. No pointer must come
        // out as -1, not as the -2 that 2 * (0 - 1) would give.
        EXPECT_EQ(get_index_ptr(word_of(c.e->index), 5), c.pointer ? 2 * (c.pointer - 1) : -1) << c.e->index;
    }
}

TEST(CatIndexRecords, Flag14KindAlongTheChain)
{
    Cat_model_image m = cat_new_model("FLAG14");
    const Cat_elem_ref one = cat_add_element(m, 3, 0, 0, {sub(7, 8), sub(14, 8, 1)});
    const Cat_elem_ref other = cat_add_element(m, 3, 0, 0, {sub(14, 8, 2)});
    const Cat_elem_ref cont = cat_add_element(m, 246, 0, 0, {sub(14, 8, 1)});   // raw 246: -10
    const Cat_elem_ref chained = cat_add_element(m, 3, 0, 2, {sub(7, 8)});
    cat_set_link(m, chained.index, 2, cont.index);
    const Cat_elem_ref none = cat_add_element(m, 3, 0, 0, {sub(7, 8)});
    Open_model_file file("cat_index_flag14", m);
    ASSERT_EQ(file.select(1), 0);
    struct Case {
        const Cat_elem_ref *e;
        int status, kind;
    };
    // The first half word of sub-record 14 decides the kind: 1 gives 4 and 2 gives 5. `chained`
    // has no such sub-record itself and gets its kind from the continuation at link 2; with none
    // along the chain the status is 1992 and the kind stays -1.
    const Case cases[] = {{&one, 0, 4}, {&other, 0, 5}, {&chained, 0, 4}, {&none, 1992, -1}};
    for (const Case &c : cases) {
        int kind = -1, status = -1;
        get_elem_flag14_kind(&c.e->element, &kind, &status);
        EXPECT_EQ(status, c.status) << c.e->element;
        EXPECT_EQ(kind, c.kind) << c.e->element;
    }
}

TEST(CatIndexRecords, IdentsAndBsplineBlockLength)
{
    Cat_model_image m = cat_new_model("IDENT");
    const Cat_elem_ref named = cat_add_element(m, 1, 0, 0, {cat_ident_subrecord(m, "P.1")});
    const Cat_elem_ref unnamed = cat_add_element(m, 1, 0);
    // The length is a half word counted in double words. Here its bytes are 02 00, which is 512
    // read big-endian and 2 read little-endian; only 2 agrees with the 16 bytes of data.
    Cat_subrecord swapped = sub(75, 16);
    swapped.data[0] = 0x02;  // 2 double words stored in the other byte order
    const Cat_elem_ref be = cat_add_element(m, 5, 0, 0, {sub(75, 24, 3)});
    const Cat_elem_ref le = cat_add_element(m, 5, 0, 0, {swapped});
    Open_model_file file("cat_index_ident", m);
    ASSERT_EQ(file.select(1), 0);

    char buffer[16] = {};
    int length = -1, status = -1;
    read_ent_ident(&named.element, &length, buffer, sizeof buffer, &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(std::string(buffer, 3), "P.1");
    EXPECT_EQ(length, 8);  // the sub-record padded to a double word
    // A destination shorter than the stored identifier cuts the copy, and the length reports the
    // bytes delivered, 2, not the 8 stored. An element without an identifier is no error either:
    // status 0 and length 0.
    read_ent_ident(&named.element, &length, buffer, 2, &status);
    EXPECT_EQ(length, 2);
    read_ent_ident(&unnamed.element, &length, buffer, sizeof buffer, &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(length, 0);
    const int nowhere = 0x7FFFFFFF;
    read_ent_ident(&nowhere, &length, buffer, sizeof buffer, &status);
    EXPECT_EQ(status, 1992);

    get_bspline_block_len(&be.element, &length, &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(length, 3);
    get_bspline_block_len(&le.element, &length, &status);
    EXPECT_EQ(length, 2);
    EXPECT_EQ(element_type_of(be.element), 5);
    int subtype = 0, spare = 0, type = 0, ier = 0;
    const int model = 1;
    // Called directly because element_type_of drops the subtype. The record was stored with
    // subtype 0, so the 2 expected here is worked out for type 5 and not copied from the record.
    cirtps(&model, &be.element, &type, &subtype, &spare, &ier);
    EXPECT_EQ(subtype, 2);
}

TEST(CatIndexRecords, PreloadedAnnotation)
{
    // Twenty double words, 160 bytes. The lengths sit in the last bytes of the first double words,
    // and the sub-records follow each other from byte 64: 160 takes 64 to 87, 161 takes 88 to 103,
    // and 162 starts at 104, where the marker byte is put.
    unsigned char data[8 * 20] = {};
    data[7] = 3;    // sub-record 160: 3 double words
    data[15] = 2;   // 161: 2
    data[23] = 4;   // 162: 4
    data[104] = 0xAB;
    set_preloaded_elem(98, 1, 20, data);
    int length = 0, status = -1;
    // Address -1 selects the preloaded element in place of one in the DATA block, so no model file
    // is open in this test. The length is 4 * 8 = 32 bytes.
    unsigned char *copy = get_elem_subrecord(-1, 162, 1, &length, &status);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(length, 32);
    EXPECT_EQ(copy[0], 0xAB);
    std::free(copy);
    // The change is seen without a second set_preloaded_elem, so the preloaded element refers to
    // this buffer and the buffer must outlive its use. Sub-record 163 would start at byte 136 and
    // run 50 * 8 = 400 bytes, past the end at 160.
    data[31] = 50;  // 163 claims more than the element holds
    EXPECT_EQ(get_elem_subrecord(-1, 163, 1, &length, &status), nullptr);
    EXPECT_EQ(status, -2);
    // A type outside the annotation's own sub-records returns the entire element, 20 * 8 = 160
    // bytes.
    copy = get_elem_subrecord(-1, 5, 1, &length, &status);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(length, 160);
    std::free(copy);
    clear_preloaded_elem();
    Cat_preloaded_elem elem{};
    get_preloaded_elem(&elem);
    EXPECT_EQ(elem.type, 0);
}

TEST(CatTypeCodes, RawTypesAndSubtypes)
{
    struct Case {
        int raw, subtype, want;
    };
    // Raw 128 stays 128, but 129 and 200 become 129 - 256 = -127 and 200 - 256 = -56 unless a rule
    // of their own applies. Raw 232 gives 200 plus the subtype; for subtype 200 the expected 144
    // is 400 - 256. Raw 131 without links fails the pipe check and yields a negative code. The
    // checks further down pick elements by their position in this table, so new rows belong at the
    // end.
    const Case cases[] = {
        {12, 0, 24},   {14, 2, 15},    {14, 1, 14},   {128, 0, 128}, {129, 0, -127}, {200, 0, -56}, {16, 0, 16},
        {21, 103, 164}, {22, 101, 165}, {23, 0, -23},  {86, 0, 186},  {232, 5, 205},  {232, 16, 216},
        {232, 200, 144}, {249, 0, 12},  {253, 52, -3}, {253, 0, -3},  {254, 0, -2},   {131, 0, -1011},
    };
    Cat_model_image m = cat_new_model("TYPES");
    std::vector<int> elements;
    for (const Case &c : cases) elements.push_back(cat_add_element(m, c.raw, c.subtype).element);
    Open_model_file file("cat_types_raw", m);
    ASSERT_EQ(file.select(1), 0);
    for (size_t k = 0; k < elements.size(); ++k)
        EXPECT_EQ(element_type_of(elements[k]), cases[k].want) << cases[k].raw << "/" << cases[k].subtype;

    // The modes from here on are globals that outlive the test, so each is put back to 0 after
    // use. They act on a model already open because the type is worked out at each call. In this
    // mode 205 drops to its subtype 5, while 216 stays as it is until the environment switch
    // below.
    cat_csg_read_mode = 1;
    EXPECT_EQ(element_type_of(elements[11]), 5);
    EXPECT_EQ(element_type_of(elements[12]), 216);
    {
        Scoped_cat_env pol("KS_ALLOW_CATIA_POL_ENT", "1");
        EXPECT_EQ(element_type_of(elements[12]), 117);
        EXPECT_EQ(element_type_of(elements[6]), 117);  // raw 16 read as 17
    }
    cat_csg_read_mode = 0;
    // Elements 17 and 16 are raw 254 and raw 253 with subtype 0, which gave -2 and -3 above.
    translator_options.csg_entity = 1;
    EXPECT_EQ(element_type_of(elements[17]), 7);
    EXPECT_EQ(element_type_of(elements[16]), 13);
    translator_options.csg_entity = 0;
    cat_skin_read_mode = 1;
    EXPECT_EQ(element_type_of(elements[15]), 13);
    cat_skin_read_mode = 0;
}

TEST(CatTypeCodes, PolyhedralFormsFollowTheirLinks)
{
    Cat_model_image m = cat_new_model("POLY");
    const Cat_elem_ref partner1 = cat_add_element(m, 254, 1);
    const Cat_elem_ref partner2 = cat_add_element(m, 254, 2);
    const Cat_elem_ref plain = cat_add_element(m, 17, 0, 2);
    const Cat_elem_ref second = cat_add_element(m, 17, 0, 2);
    cat_set_link(m, second.index, 1, partner1.index);
    const Cat_elem_ref via_link2 = cat_add_element(m, 17, 0, 2);
    // Link 1 names a raw-254 record of subtype 2, which doesn't settle the form; the subtype-1
    // record at link 2 does, and the result is 317 as for `second`.
    cat_set_link(m, via_link2.index, 1, partner2.index);
    cat_set_link(m, via_link2.index, 2, partner1.index);
    // Two raw-17 records naming each other must not send the rules round.
    const Cat_elem_ref loop_a = cat_add_element(m, 17, 0, 2);
    const Cat_elem_ref loop_b = cat_add_element(m, 17, 0, 2);
    cat_set_link(m, loop_a.index, 1, loop_b.index);
    cat_set_link(m, loop_b.index, 1, loop_a.index);
    Open_model_file file("cat_types_poly", m);
    ASSERT_EQ(file.select(1), 0);
    EXPECT_EQ(element_type_of(plain.element), 117);
    EXPECT_EQ(element_type_of(second.element), 317);
    EXPECT_EQ(element_type_of(via_link2.element), 317);
    // With each record leading only to the other, the lookup ends with 117, the same code as for a
    // record without links.
    EXPECT_EQ(element_type_of(loop_a.element), 117);
}

TEST(CatTypeCodes, PipeRecordCheck)
{
    // pipe (131) -> links 1-3 to a -23 record whose link-2 ring holds one
    // segment (-24, subtype 1) joining two ends (-21).
    Cat_model_image m = cat_new_model("PIPE");
    const int pipe = cat_add_index_record(m, 131, 0, 3);
    const int ring = cat_add_index_record(m, 23, 0, 2);
    const int segment = cat_add_index_record(m, 24, 1, 4);
    const int end1 = cat_add_index_record(m, 21, 0, 0);
    const int end2 = cat_add_index_record(m, 21, 0, 0);
    const int empty_pipe = cat_add_index_record(m, 131, 0, 3);
    const int empty_ring = cat_add_index_record(m, 23, 0, 2);
    const int split_pipe = cat_add_index_record(m, 131, 0, 3);
    for (int k = 1; k <= 3; ++k) {
        cat_set_link(m, pipe, k, ring);
        cat_set_link(m, empty_pipe, k, empty_ring);
        // Links 1 to 3 of a pipe must all name the same ring record. `split_pipe` breaks this at
        // link 3 only and is rejected with -1001.
        cat_set_link(m, split_pipe, k, k == 3 ? empty_ring : ring);
    }
    cat_set_link(m, ring, 2, segment);
    // The last segment's link 2 leads back to the ring record, which is how the walk knows it is
    // complete. `empty_ring` below points to itself, so its walk closes before meeting a segment
    // and gives -1003.
    cat_set_link(m, segment, 2, ring);
    cat_set_link(m, segment, 3, end1);
    cat_set_link(m, segment, 4, end2);
    cat_set_link(m, empty_ring, 2, empty_ring);
    Open_model_file file("cat_types_pipe", m);
    ASSERT_EQ(file.select(1), 0);
    EXPECT_EQ(check_pipe_record(word_of(pipe)), 163);
    EXPECT_EQ(get_elem_type(word_of(pipe)), 163);
    EXPECT_EQ(check_pipe_record(word_of(empty_pipe)), -1003);
    EXPECT_EQ(check_pipe_record(word_of(split_pipe)), -1001);
}

TEST(CatTypeCodes, PipeRingThatNeverReturnsEnds)
{
    Cat_model_image m = cat_new_model("PIPE LOOP");
    const int pipe = cat_add_index_record(m, 131, 0, 3);
    const int ring = cat_add_index_record(m, 23, 0, 2);
    const int a = cat_add_index_record(m, 24, 9, 2);
    const int b = cat_add_index_record(m, 24, 9, 2);
    for (int k = 1; k <= 3; ++k) cat_set_link(m, pipe, k, ring);
    cat_set_link(m, ring, 2, a);
    cat_set_link(m, a, 2, b);
    // The walk can't rely on meeting the ring record again, so it needs a limit of its own;
    // reaching it is reported as -1014.
    cat_set_link(m, b, 2, a);  // a cycle that misses the ring record
    Open_model_file file("cat_types_pipe_loop", m);
    ASSERT_EQ(file.select(1), 0);
    EXPECT_EQ(check_pipe_record(word_of(pipe)), -1014);
}

TEST(CatTypeCodes, CurveKindsAndTheirChain)
{
    Cat_model_image m = cat_new_model("CURVES");
    const Cat_elem_ref conic = cat_add_element(m, 3, 0, 0, {sub(2, 8)});
    // Sub-record 7 decides nothing, so the search goes on to the 3 behind it. Sub-record 2 gives
    // kind 103 and sub-record 3 gives kind 3.
    const Cat_elem_ref spline = cat_add_element(m, 3, 0, 0, {sub(7, 8), sub(3, 8)});
    const Cat_elem_ref cont = cat_add_element(m, 246, 0, 0, {sub(2, 8)});  // raw 246: -10
    const Cat_elem_ref chained = cat_add_element(m, 3, 0, 2, {sub(7, 8)});
    cat_set_link(m, chained.index, 2, cont.index);
    const Cat_elem_ref none = cat_add_element(m, 3, 0, 0, {sub(7, 8)});
    const Cat_elem_ref refined = cat_add_element(m, 232, 3, 0, {sub(2, 8)});  // code 203
    Open_model_file file("cat_types_curves", m);
    ASSERT_EQ(file.select(1), 0);
    EXPECT_EQ(get_curve_kind(word_of(conic.index)), 103);
    EXPECT_EQ(get_curve_kind(word_of(spline.index)), 3);
    EXPECT_EQ(get_curve_kind(word_of(chained.index)), 103);
    EXPECT_EQ(get_curve_kind(word_of(none.index)), 0);
    EXPECT_EQ(element_type_of(conic.element), 103);
    EXPECT_EQ(element_type_of(spline.element), 3);
    // A curve with no deciding sub-record gets type 0, yet the call itself succeeds, since
    // element_type_of also checks for a zero error code.
    EXPECT_EQ(element_type_of(none.element), 0);
    // The same sub-record 2 that turns type 3 into 103 moves code 203 to 204.
    EXPECT_EQ(element_type_of(refined.element), 204);
}
