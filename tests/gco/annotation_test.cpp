// Annotations: the creation modes of dimension2 records, the deep copy of a
// dimension2 with every kind of part (checked against an identical record
// after the source is freed, so that shared storage shows up under the
// address sanitizer), the release of a type 11 dimension, and cross hatches.
#include "gco/gco.h"
#include "tests/support/progress_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The storage is zero-filled, so fields a test leaves out read as 0 or null and two records built
// alike hold the same unset fields. It comes from the C heap without a constructor call, as the
// records handed to the library's free functions do here. The caller, or the record it is hung
// into, owns it.
template <class T>
T *fresh()
{
    return static_cast<T *>(std::calloc(1, sizeof(T)));
}

// The array is exactly as long as the list and carries no end mark, so the record that takes it
// over must hold the matching count. A read past that count leaves the allocation.
int *int_list(std::initializer_list<int> values)
{
    int *list = static_cast<int *>(std::malloc(sizeof(int) * values.size()));
    int i = 0;
    for (int v : values) list[i++] = v;
    return list;
}

// This is the double counterpart of int_list, with the same exact size and the same handover of
// ownership to the record it is stored in.
double *double_list(std::initializer_list<double> values)
{
    double *list = static_cast<double *>(std::malloc(sizeof(double) * values.size()));
    int i = 0;
    for (double v : values) list[i++] = v;
    return list;
}

// A string in character codes, or UTF-8 text in a buffer of exactly its
// length plus the NUL.
Gco_text_string *codes_string(std::initializer_list<int> codes)
{
    Gco_text_string *s = fresh<Gco_text_string>();
    // Here nchars counts codes, and no terminator follows them: three codes give nchars 3 and an
    // array of three ints.
    s->nchars = static_cast<int>(codes.size());
    s->gco_chars = int_list(codes);
    return s;
}

Gco_text_string *utf8_string(const char *text)
{
    Gco_text_string *s = fresh<Gco_text_string>();
    const size_t n = std::strlen(text);
    // For UTF-8 nchars counts bytes, not characters. The text used in rich_dimension2 has 7
    // characters but 11 bytes, so nchars is 11 and the buffer holds 12. A copy that took nchars
    // ints would read 44 bytes out of those 12.
    s->nchars = static_cast<int>(n);
    char *bytes = static_cast<char *>(std::malloc(n + 1));
    std::memcpy(bytes, text, n + 1);
    // The bytes travel behind the int pointer, and nothing in the string tells the two layouts
    // apart. The font_id of the subtext that owns the string decides how it must be read.
    s->gco_chars = reinterpret_cast<int *>(bytes);
    return s;
}

// Apart from the type the values are fixed, so frames of the same type compare equal. ngraphics
// has to stay equal to the length of the list set after it.
Gco_dim2_frame *make_frame(int type)
{
    Gco_dim2_frame *f = fresh<Gco_dim2_frame>();
    f->type = type;
    f->length = 12.5;
    f->line_width = 0.35;
    f->ngraphics = 2;
    f->graphics = int_list({0, 1});
    return f;
}

Gco_dim2_score *make_score()
{
    Gco_dim2_score *s = fresh<Gco_dim2_score>();
    s->type = 1;
    s->dist = 0.5;
    // In a score, graphics is a single number and not a list, which lets expect_same_score compare
    // the record as plain bytes.
    s->graphics = 2;
    return s;
}

// A dimension2 holding every kind of part; two calls build equal records.
Gco_dimension2 *rich_dimension2()
{
    // Mode -2 is needed here because it supplies an appearance whose dual_value is still null. The
    // dual format can then be hung in below without a null check and without losing an earlier
    // one.
    Gco_dimension2 *d = create_dimension2(-2);
    d->dim_type = 1;
    d->sub_type = 6;
    d->picture_number = 3;
    d->value_factor = 25.4;
    d->dim_angle = 90.0;
    d->proj_angle = 1.5;
    d->associative = 'y';
    Gco_dim2_value_format *dual = fresh<Gco_dim2_value_format>();
    dual->value_show = 4;
    dual->fraction_denominator = 16;
    std::strcpy(dual->units, "IN");
    d->appearance->dual_value = dual;
    d->appearance->standard = 2;
    // nvals is the shared length of the five arrays that follow. Changing it means changing all of
    // their lists.
    d->nvals = 2;
    d->value = double_list({10.0, 20.0});
    d->lower_tol_value = double_list({-0.1, -0.2});
    d->upper_tol_value = double_list({0.1, 0.2});
    d->dual_lower_tol_value = double_list({-0.004, -0.008});
    d->dual_upper_tol_value = double_list({0.004, 0.008});

    Gco_char_block2 *b = create_gco_char_block2(0);
    b->text_type = 1;
    b->nlines = 2;
    b->origin = Vector{1, 2, 3};
    b->params.justification = 'c';
    b->params.base_angle = 0.25;
    b->orient[0][0] = b->orient[1][1] = b->orient[2][2] = 1.0;
    b->text_to_dim_line_dist = 2.0;
    b->frame = make_frame(13);
    b->score = make_score();
    b->nstxt = 2;
    b->stxt = static_cast<Gco_dim2_subtext **>(std::calloc(2, sizeof(Gco_dim2_subtext *)));
    Gco_dim2_subtext *font = create_dimension2_stxt(0);
    // create_dimension2_stxt has already put an empty string into the subtext. It is released
    // before the pointer is overwritten, since it would leak otherwise.
    std::free(font->string);
    font->string = codes_string({65, 142, 124});
    std::strcpy(font->params.font_name, "DSUS");
    font->params.height = 3.5;
    font->nline = 1;
    font->frame = make_frame(0);
    Gco_dim2_subtext *utf8 = create_dimension2_stxt(0);
    std::free(utf8->string);
    // The literal is split after \x9F because a hex escape takes in all hex digits that follow,
    // and the letter e is one.
    utf8->string = utf8_string("Gr\xC3\xBC\xC3\x9F" "e \xE2\x8C\x80");
    // This id makes the comparison, and any other reader, treat gco_chars as bytes. It has to be
    // set together with a string from utf8_string.
    utf8->params.font_id = GCO_FONT_UTF8;
    utf8->nline = 2;
    utf8->score = make_score();
    b->stxt[0] = font;
    b->stxt[1] = utf8;
    // The second block stays as created, without subtexts, frame or score, so that the copy also
    // meets null parts and a zero count beside a full block.
    Gco_char_block2 *bare = create_gco_char_block2(0);
    d->ntext = 2;
    d->text = static_cast<Gco_char_block2 **>(std::calloc(2, sizeof(Gco_char_block2 *)));
    d->text[0] = b;
    d->text[1] = bare;

    d->ngraphics = 4;
    d->graphics = static_cast<Gco_dim_graphic **>(std::calloc(4, sizeof(Gco_dim_graphic *)));
    // Type and line width differ from one graphic to the next (widths 0, 0.1, 0.2 and 0.3), so a
    // copy that mixes up the slots is noticed.
    for (int i = 0; i < 4; ++i) {
        Gco_dim_graphic *g = fresh<Gco_dim_graphic>();
        g->type = i;
        g->visible = 'y';
        g->line_width = 0.1 * i;
        d->graphics[i] = g;
    }
    // sub_type says which member of dim_graphics is valid, so the two are set as a pair. Only this
    // first graphic gets a symbol list; the other three keep count 0 and a null pointer.
    d->graphics[0]->sub_type = DIM_GRAPHIC_LINE;
    d->graphics[0]->dim_graphics.dim_line = {{0, 1}, {2, 3}};
    d->graphics[0]->nsymbols = 1;
    d->graphics[0]->term_symbols = int_list({0});
    d->graphics[1]->sub_type = DIM_GRAPHIC_ARC;
    d->graphics[1]->dim_graphics.dim_arc = {{4, 5}, 6, 0.5, 1.5};
    d->graphics[2]->sub_type = DIM_GRAPHIC_PCURVE;
    d->graphics[2]->dim_graphics.dim_pcurve = 17;
    d->graphics[3]->sub_type = 9;   // a kind without union member

    d->nsymbols = 1;
    d->term_symbols = static_cast<Gco_dim2_symbol **>(std::calloc(1, sizeof(Gco_dim2_symbol *)));
    Gco_dim2_symbol *s = fresh<Gco_dim2_symbol>();
    s->type = 1;
    s->sub_type = 3;
    s->length = 3.0;
    s->position = {7, 8};
    // These graphics are a list of ints owned by the symbol, with ngraphics as its length, unlike
    // the graphics of the dimension itself, which are pointers to records.
    s->ngraphics = 2;
    s->graphics = int_list({0, 1});
    d->term_symbols[0] = s;

    d->ndatum = 2;
    d->datum = static_cast<Gco_dim_datum **>(std::calloc(2, sizeof(Gco_dim_datum *)));
    d->datum[0] = fresh<Gco_dim_datum>();
    *d->datum[0] = Gco_dim_datum{5, 1, 1, 40};
    d->datum[1] = fresh<Gco_dim_datum>();
    *d->datum[1] = Gco_dim_datum{6, 1, -1, 0};
    return d;
}

// The helpers return void because the ASSERT macros leave a function with a plain return. A failed
// ASSERT ends just the helper it stands in; its caller goes on with the next check.
void expect_same_ints(const int *a, const int *b, int n)
{
    // With a count of zero the pointers are not looked at, so null and non-null are both accepted.
    if (n <= 0) return;
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // Equal contents are not enough: the same address on both sides would mean that two records
    // own one array.
    EXPECT_NE(a, b);
    for (int i = 0; i < n; ++i) EXPECT_EQ(a[i], b[i]) << i;
}

void expect_same_doubles(const double *a, const double *b, int n)
{
    // If one side is null the other must be null as well, whatever n says. This covers optional
    // arrays, for which nvals can be positive while the array is absent.
    if (!a || !b) {
        EXPECT_EQ(a, b);
        return;
    }
    EXPECT_NE(a, b);
    for (int i = 0; i < n; ++i) EXPECT_EQ(a[i], b[i]) << i;
}

void expect_same_frame(const Gco_dim2_frame *a, const Gco_dim2_frame *b)
{
    // A missing frame is valid as long as both sides lack it. When just one is null the
    // expectation fails, and the return keeps the code below from reading through it.
    if (!a || !b) {
        EXPECT_EQ(a == nullptr, b == nullptr);
        return;
    }
    EXPECT_NE(a, b);
    EXPECT_EQ(a->type, b->type);
    EXPECT_EQ(a->length, b->length);
    EXPECT_EQ(a->line_width, b->line_width);
    // The counts must agree before the lists are walked, because a's count is used as the bound
    // for both.
    ASSERT_EQ(a->ngraphics, b->ngraphics);
    expect_same_ints(a->graphics, b->graphics, a->ngraphics);
}

void expect_same_score(const Gco_dim2_score *a, const Gco_dim2_score *b)
{
    if (!a || !b) {
        EXPECT_EQ(a == nullptr, b == nullptr);
        return;
    }
    EXPECT_NE(a, b);
    // Comparing bytes works while the score holds plain values. A pointer field would have to be
    // compared by its contents instead, since a deep copy gives it another address.
    EXPECT_EQ(0, std::memcmp(a, b, sizeof *a));
}

void expect_same_subtext(const Gco_dim2_subtext *a, const Gco_dim2_subtext *b)
{
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    EXPECT_EQ(a->nline, b->nline);
    EXPECT_EQ(a->params.height, b->params.height);
    EXPECT_EQ(a->params.font_id, b->params.font_id);
    EXPECT_STREQ(a->params.font_name, b->params.font_name);
    ASSERT_NE(a->string, nullptr);
    ASSERT_NE(b->string, nullptr);
    EXPECT_NE(a->string, b->string);
    ASSERT_EQ(a->string->nchars, b->string->nchars);
    EXPECT_NE(a->string->gco_chars, b->string->gco_chars);
    // The font id, already compared above, selects the reading of gco_chars. The text branch
    // relies on the NUL, so the copy must carry it along: nchars + 1 bytes, not nchars. The other
    // branch compares nchars ints.
    if (a->params.font_id == GCO_FONT_UTF8) {
        EXPECT_STREQ(reinterpret_cast<const char *>(a->string->gco_chars),
                     reinterpret_cast<const char *>(b->string->gco_chars));
    } else {
        expect_same_ints(a->string->gco_chars, b->string->gco_chars, a->string->nchars);
    }
    expect_same_frame(a->frame, b->frame);
    expect_same_score(a->score, b->score);
}

// The first record sets the loop bounds and the second is measured against it. Counts and the
// presence of parts are checked with ASSERT, so a mismatch stops the walk before an index or a
// null pointer is used wrongly. Owned parts must be equal in content and differ in address.
void expect_same_dimension2(const Gco_dimension2 *a, const Gco_dimension2 *b)
{
    EXPECT_EQ(a->gco_type, b->gco_type);
    EXPECT_EQ(a->dim_type, b->dim_type);
    EXPECT_EQ(a->sub_type, b->sub_type);
    EXPECT_EQ(a->picture_number, b->picture_number);
    EXPECT_EQ(a->value_factor, b->value_factor);
    EXPECT_EQ(a->dim_angle, b->dim_angle);
    EXPECT_EQ(a->proj_angle, b->proj_angle);
    EXPECT_EQ(a->associative, b->associative);
    ASSERT_EQ(a->appearance == nullptr, b->appearance == nullptr);
    if (a->appearance) {
        EXPECT_EQ(a->appearance->standard, b->appearance->standard);
        EXPECT_EQ(a->appearance->break_pos, b->appearance->break_pos);
        // Both value formats are optional and follow the same rule, so pointers to members run one
        // block of checks over the two.
        for (auto pick : {&Gco_dim2_appearance::first_value, &Gco_dim2_appearance::dual_value}) {
            const Gco_dim2_value_format *fa = a->appearance->*pick, *fb = b->appearance->*pick;
            ASSERT_EQ(fa == nullptr, fb == nullptr);
            if (!fa) continue;
            EXPECT_NE(fa, fb);
            // The units text lies inside the format record, so this also compares the bytes after
            // its NUL. The copy has to take over the whole array and not just the text.
            EXPECT_EQ(0, std::memcmp(fa, fb, sizeof *fa));
        }
    }
    ASSERT_EQ(a->nvals, b->nvals);
    expect_same_doubles(a->value, b->value, a->nvals);
    expect_same_doubles(a->lower_tol_value, b->lower_tol_value, a->nvals);
    expect_same_doubles(a->upper_tol_value, b->upper_tol_value, a->nvals);
    expect_same_doubles(a->dual_lower_tol_value, b->dual_lower_tol_value, a->nvals);
    expect_same_doubles(a->dual_upper_tol_value, b->dual_upper_tol_value, a->nvals);
    ASSERT_EQ(a->ntext, b->ntext);
    for (int i = 0; i < a->ntext; ++i) {
        const Gco_char_block2 *ta = a->text[i], *tb = b->text[i];
        EXPECT_NE(ta, tb);
        EXPECT_EQ(ta->text_type, tb->text_type);
        EXPECT_EQ(ta->nlines, tb->nlines);
        EXPECT_EQ(ta->origin.z, tb->origin.z);
        EXPECT_EQ(0, std::memcmp(&ta->params, &tb->params, sizeof ta->params));
        EXPECT_EQ(0, std::memcmp(ta->orient, tb->orient, sizeof ta->orient));
        EXPECT_EQ(ta->text_to_dim_line_dist, tb->text_to_dim_line_dist);
        expect_same_frame(ta->frame, tb->frame);
        expect_same_score(ta->score, tb->score);
        ASSERT_EQ(ta->nstxt, tb->nstxt);
        // An empty block must come out with a null stxt, not with an allocated array of length
        // zero.
        if (ta->nstxt == 0) {
            EXPECT_EQ(tb->stxt, nullptr);
        }
        for (int k = 0; k < ta->nstxt; ++k) expect_same_subtext(ta->stxt[k], tb->stxt[k]);
    }
    ASSERT_EQ(a->ngraphics, b->ngraphics);
    for (int i = 0; i < a->ngraphics; ++i) {
        const Gco_dim_graphic *ga = a->graphics[i], *gb = b->graphics[i];
        EXPECT_NE(ga, gb);
        EXPECT_EQ(ga->sub_type, gb->sub_type);
        EXPECT_EQ(ga->line_width, gb->line_width);
        EXPECT_EQ(ga->visible, gb->visible);
        // Only the member named by sub_type is compared, as the other members of the union hold
        // nothing meaningful. For a sub_type without a member, such as the 9 in rich_dimension2,
        // the fields outside the union are all there is to check.
        switch (ga->sub_type) {
        case DIM_GRAPHIC_LINE:
            EXPECT_EQ(0, std::memcmp(&ga->dim_graphics.dim_line, &gb->dim_graphics.dim_line,
                                     sizeof ga->dim_graphics.dim_line));
            break;
        case DIM_GRAPHIC_ARC:
            EXPECT_EQ(0, std::memcmp(&ga->dim_graphics.dim_arc, &gb->dim_graphics.dim_arc,
                                     sizeof ga->dim_graphics.dim_arc));
            break;
        case DIM_GRAPHIC_PCURVE: EXPECT_EQ(ga->dim_graphics.dim_pcurve, gb->dim_graphics.dim_pcurve); break;
        default: break;
        }
        ASSERT_EQ(ga->nsymbols, gb->nsymbols);
        expect_same_ints(ga->term_symbols, gb->term_symbols, ga->nsymbols);
    }
    ASSERT_EQ(a->nsymbols, b->nsymbols);
    for (int i = 0; i < a->nsymbols; ++i) {
        const Gco_dim2_symbol *sa = a->term_symbols[i], *sb = b->term_symbols[i];
        EXPECT_NE(sa, sb);
        EXPECT_EQ(sa->length, sb->length);
        EXPECT_EQ(sa->position.y, sb->position.y);
        ASSERT_EQ(sa->ngraphics, sb->ngraphics);
        expect_same_ints(sa->graphics, sb->graphics, sa->ngraphics);
    }
    ASSERT_EQ(a->ndatum, b->ndatum);
    for (int i = 0; i < a->ndatum; ++i) {
        EXPECT_NE(a->datum[i], b->datum[i]);
        EXPECT_EQ(0, std::memcmp(a->datum[i], b->datum[i], sizeof(Gco_dim_datum)));
    }
}

// ---- creation -----------------------------------------------------------------------------------------

TEST(Dimension2, CreateModes)
{
    struct Case {
        int mode;
        int dim_type;
        bool appearance;
    };
    // Two things vary independently: modes 0 and 1 leave dim_type at -1 while the negative ones
    // set it to 0, and modes 1 and -2 are the ones that come with an appearance.
    const Case cases[] = {{0, -1, false}, {1, -1, true}, {-1, 0, false}, {-2, 0, true}};
    for (const Case &c : cases) {
        Gco_dimension2 *d = create_dimension2(c.mode);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->gco_type, GCO_DIMENSION2);
        EXPECT_EQ(d->dim_type, c.dim_type) << c.mode;
        EXPECT_EQ(d->sub_type, -1);
        EXPECT_EQ(d->associative, 'n');
        EXPECT_EQ(d->appearance != nullptr, c.appearance) << c.mode;
        free_dimension2(&d);
        EXPECT_EQ(d, nullptr);
    }
    // These are the nearest values outside the known range -2 to 1. The error is reported on
    // stdout, yet a record still comes back, with associative at 0 instead of 'n'. A caller cannot
    // detect a bad mode by a null result and still has to free the record.
    for (int bad : {-3, 2}) {
        Gco_dimension2 *d = nullptr;
        std::string out = capture_stdout([&] { d = create_dimension2(bad); });
        EXPECT_NE(out.find("%GCO_ERR% 2 in Function [create_dimension2]"), std::string::npos);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->associative, 0);
        free_dimension2(&d);
    }
}

TEST(Dimension2, DecimalAppearanceOfMinusTwo)
{
    Gco_dimension2 *d = create_dimension2(-2);
    // The appearance is read through d right away, so a failed creation must end the test here.
    ASSERT_NE(d, nullptr);
    const Gco_dim2_appearance *a = d->appearance;
    EXPECT_EQ(a->break_pos, 0.5);
    EXPECT_EQ(a->dual_value, nullptr);
    const Gco_dim2_value_format *f = a->first_value;
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->value_show, 1);
    EXPECT_EQ(f->angular_precision, 'l');
    EXPECT_EQ(f->decimal_separator, '.');
    EXPECT_EQ(f->suppress_trailing_zeros, 'y');
    EXPECT_EQ(f->tolerance_show, 'n');
    EXPECT_STREQ(f->units, "MM");
    free_dimension2(&d);

    // Mode 1 also brings an appearance with a first_value, but a neutral one: a blank as separator
    // and empty units, where mode -2 has '.' and "MM".
    d = create_dimension2(1);
    EXPECT_EQ(d->appearance->first_value->decimal_separator, ' ');
    EXPECT_STREQ(d->appearance->first_value->units, "");
    free_dimension2(&d);
}

TEST(Dimension2, TextBlockAndSubTextCreation)
{
    // The mode is a 16-bit value: 65536 and -65536 are mode 0, 65537 is 1.
    struct Case {
        int mode;
        bool known;
    };
    const Case cases[] = {{0, true}, {65536, true}, {-65536, true}, {1, false}, {65537, false}, {-1, false}};
    for (const Case &c : cases) {
        Gco_char_block2 *b = nullptr;
        Gco_dim2_subtext *s = nullptr;
        std::string out = capture_stdout([&] {
            b = create_gco_char_block2(c.mode);
            s = create_dimension2_stxt(c.mode);
        });
        // Both creators write into the same captured output and report under the name
        // create_dimension2, so one search serves for the two. For a known mode it shows that
        // neither complained.
        const bool reported = out.find("%GCO_ERR% 2 in Function [create_dimension2]") != std::string::npos;
        EXPECT_EQ(reported, !c.known) << c.mode;
        ASSERT_NE(b, nullptr);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(b->params.proportional, c.known ? 'y' : 0) << c.mode;
        EXPECT_EQ(b->params.mirror, c.known ? 'n' : 0) << c.mode;
        EXPECT_EQ(b->stxt, nullptr);
        free_gco_char_block2(&b);
        EXPECT_EQ(b, nullptr);
        // A subtext made with an unknown mode has no string at all, while a known mode gives an
        // empty one. The null check below is therefore part of the expected behaviour.
        EXPECT_EQ(s->string != nullptr, c.known) << c.mode;
        if (s->string) {
            EXPECT_EQ(s->string->nchars, 0);
        }
        free_dimension2_stxt(&s);
        EXPECT_EQ(s, nullptr);
    }
}

// ---- copy ----------------------------------------------------------------------------------------------------

TEST(Dimension2, CopyEqualsItsSourceAfterTheSourceIsFreed)
{
    Gco_dimension2 *source = rich_dimension2();
    // The reference is never passed to the copy function. It remains readable once the source is
    // gone, and a pointer the copy had kept into the source would then lead to freed storage.
    Gco_dimension2 *reference = rich_dimension2();
    Gco_dimension2 *copy = copy_dimension2(&source);
    ASSERT_NE(copy, nullptr);
    free_dimension2(&source);
    EXPECT_EQ(source, nullptr);
    expect_same_dimension2(reference, copy);
    free_dimension2(&reference);
    free_dimension2(&copy);
}

TEST(Dimension2, ValuesWithoutAppearanceCopyNoDualArrays)
{
    Gco_dimension2 *d = create_dimension2(0);
    d->nvals = 1;
    d->value = double_list({4.0});
    d->lower_tol_value = double_list({-1.0});
    d->upper_tol_value = double_list({1.0});
    // The source does hold dual arrays here. With no appearance in the record the copy is expected
    // to leave them null, while the three ordinary arrays are carried over.
    d->dual_lower_tol_value = double_list({-9.0});
    d->dual_upper_tol_value = double_list({9.0});
    Gco_dimension2 *c = copy_dimension2(&d);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->value[0], 4.0);
    EXPECT_EQ(c->upper_tol_value[0], 1.0);
    EXPECT_EQ(c->dual_lower_tol_value, nullptr);
    EXPECT_EQ(c->dual_upper_tol_value, nullptr);
    free_dimension2(&d);
    free_dimension2(&c);
    // free_dimension2 has set c to null, so this passes the address of a null pointer, for which
    // the copy returns null.
    EXPECT_EQ(copy_dimension2(&c), nullptr);
}

TEST(Dimension2, CopyWithoutStorageLeavesThePartOut)
{
    // The source is built before the countdown is set, so that none of its allocations can use up
    // the count.
    Gco_dimension2 *d = rich_dimension2();
    // The second allocation of the copy is its appearance.
    gco_alloc_fail_countdown = 2;
    Gco_dimension2 *c = nullptr;
    std::string out = capture_stdout([&] { c = copy_dimension2(&d); });
    // The countdown is a global that outlives the test. Back at 0 it is off, and the allocations
    // of later code succeed again.
    gco_alloc_fail_countdown = 0;
    ASSERT_NE(c, nullptr);
    EXPECT_NE(out.find("%GCO_ERR% 1 in Function [copy_dimension2]"), std::string::npos);
    // One failed part does not abort the copy: the error is printed, the part stays null and the
    // rest is still made. The dual arrays depend on the appearance, so they are missing too, while
    // values and texts are complete.
    EXPECT_EQ(c->appearance, nullptr);
    EXPECT_EQ(c->dual_lower_tol_value, nullptr);
    EXPECT_EQ(c->nvals, 2);
    EXPECT_EQ(c->ntext, 2);
    free_dimension2(&d);
    free_dimension2(&c);
}

// ---- type 11 dimension ---------------------------------------------------------------------------------------

TEST(Dimension, FreeVisitsEverySlotOfEveryFamily)
{
    Gco_dimension *d = fresh<Gco_dimension>();
    d->gco_type = GCO_DIMENSION;
    d->nvals = 2;
    d->value = double_list({1, 2});
    // These five families have four slots per value, so nvals 2 needs 8 slots, numbered 0 to 7.
    // The first and the last are filled and the six between stay null, so a release that stops at
    // the first null or counts only nvals slots leaves a text behind.
    Gco_char_block ***families[] = {&d->value_text, &d->upper_tol_text, &d->lower_tol_text, &d->prefix,
                                    &d->suffix};
    for (Gco_char_block ***family : families) {
        *family = static_cast<Gco_char_block **>(std::calloc(8, sizeof(Gco_char_block *)));
        // Slots after a null slot must be released too.
        (*family)[0] = create_text(-1);
        (*family)[7] = create_text(-1);
    }
    d->text = static_cast<Gco_char_block **>(std::calloc(GCO_DIM_TEXT_SLOTS, sizeof(Gco_char_block *)));
    // The text array has a fixed number of slots that does not depend on nvals. Slots 0 to 8 are
    // null here, so the release has to pass over them to reach this one.
    d->text[9] = create_text(-1);
    d->ndimline = 1;
    d->dimline = static_cast<Gco_dim_line **>(std::calloc(1, sizeof(Gco_dim_line *)));
    d->dimline[0] = fresh<Gco_dim_line>();
    d->ndatum = 2;
    d->datum = static_cast<Gco_dim_datum **>(std::calloc(2, sizeof(Gco_dim_datum *)));
    // datum[0] stays null on purpose: ndatum counts slots, and a slot may be empty.
    d->datum[1] = fresh<Gco_dim_datum>();
    d->appearance = fresh<Gco_dim_appearance>();
    free_dimension(&d);   // the leak checker sees any slot left behind
    EXPECT_EQ(d, nullptr);
    // The first call has set d to null, so this checks that releasing an absent record does
    // nothing.
    free_dimension(&d);
}

// ---- cross hatch ------------------------------------------------------------------------------------------------

TEST(Xhatch, CreateModesAndTheirNames)
{
    Gco_xhatch *a = create_xhatch(-1);
    Gco_xhatch *b = create_xhatch(0);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_STREQ(xhatch_type_name(a->hatch_type), "Iron/General Use");
    EXPECT_STREQ(xhatch_type_name(b->hatch_type), "Undefined");
    EXPECT_STREQ(xhatch_type_name(19), "Dot");
    // Type 19 still has a name, but 20 gives a null pointer and not an empty text, so a caller
    // must check the result before using it as a string.
    EXPECT_EQ(xhatch_type_name(20), nullptr);
    free_xhatch(&a);
    free_xhatch(&b);
}

TEST(Xhatch, CopyOwnsEveryPart)
{
    Gco_xhatch *x = create_xhatch(-1);
    x->hatch_type = 3;
    x->angle = 45;
    x->offset = 2;
    x->tolerance = 0.01;
    // nbnds is the length of nbnd_graphics. Its single entry, 2, matches the two graphics set
    // below.
    x->nbnds = 1;
    x->nbnd_graphics = int_list({2});
    x->ngraphics = 2;
    x->graphics = static_cast<Gco_dim_graphic **>(std::calloc(2, sizeof(Gco_dim_graphic *)));
    x->graphics[0] = fresh<Gco_dim_graphic>();
    // sub_type is left at the 0 from fresh, and the copy is still expected to bring the line
    // along.
    x->graphics[0]->dim_graphics.dim_line = {{0, 0}, {5, 0}};
    x->graphics[1] = fresh<Gco_dim_graphic>();
    x->graphics[1]->sub_type = DIM_GRAPHIC_CONIC;
    x->graphics[1]->dim_graphics.dim_conic = 12;
    x->nents = 2;
    x->ent_list = int_list({11, 12});
    x->nlines = 1;
    x->lines = static_cast<Gco_xhatch_line **>(std::calloc(1, sizeof(Gco_xhatch_line *)));
    x->lines[0] = fresh<Gco_xhatch_line>();
    x->lines[0]->end = {3, 4};
    Gco_xhatch *c = copy_xhatch(&x);
    // The source goes before anything is read from the copy, so the checks below reach storage
    // that the copy must own itself.
    free_xhatch(&x);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->hatch_type, 3);
    EXPECT_EQ(c->angle, 45);
    EXPECT_EQ(c->nbnd_graphics[0], 2);
    EXPECT_EQ(c->graphics[0]->dim_graphics.dim_line.end.x, 5);
    EXPECT_EQ(c->graphics[1]->dim_graphics.dim_conic, 12);
    EXPECT_EQ(c->ent_list[1], 12);
    EXPECT_EQ(c->lines[0]->end.y, 4);
    free_xhatch(&c);
    EXPECT_EQ(copy_xhatch(&c), nullptr);
}

}  // namespace

TEST(Dimension, CreateModesShapeAndFillTheRecord)
{
    // The second argument becomes nvals and sizes the value arrays and the text families.
    Gco_dimension *d = create_dimension(-1, 3);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->gco_type, GCO_DIMENSION);
    EXPECT_EQ(d->nvals, 3);
    EXPECT_EQ(d->value_factor, 1.0);
    EXPECT_EQ(d->associative, 'y');
    for (int k = 0; k < 3; ++k) EXPECT_EQ(d->value[k] + d->lower_tol_value[k] + d->upper_tol_value[k], 0.0);
    // With four slots per value, 3 values give 12 slots in each of the five families, and a new
    // record must have them all null.
    for (Gco_char_block **family : {d->value_text, d->upper_tol_text, d->lower_tol_text, d->prefix, d->suffix})
        for (int k = 0; k < 12; ++k) EXPECT_EQ(family[k], nullptr);
    for (int k = 0; k < GCO_DIM_TEXT_SLOTS; ++k) EXPECT_EQ(d->text[k], nullptr);
    const Gco_dim_appearance &a = *d->appearance;
    EXPECT_STREQ(a.tolerance_type, "+-");
    EXPECT_STREQ(a.first_mode, "MM");
    EXPECT_STREQ(a.second_mode, "IN");
    EXPECT_EQ(a.arrow_diam, 1.5);
    EXPECT_EQ(a.arrow_length, 5.0);
    EXPECT_EQ(a.value_show, 'y');
    EXPECT_EQ(a.prefix_show, 'n');
    EXPECT_EQ(a.toler_precision, 3);
    EXPECT_EQ(a.angular_precision, 's');
    EXPECT_EQ(d->ndimline + d->nextline + d->ndimarc + d->ndatum, 0);
    free_dimension(&d);

    // Mode 0 without a value count makes the record and its appearance but no value arrays, and
    // leaves associative at NUL where mode -1 sets 'y'.
    d = create_dimension(0);
    ASSERT_NE(d, nullptr);
    ASSERT_NE(d->appearance, nullptr);
    EXPECT_EQ(d->associative, '\0');
    EXPECT_EQ(d->value, nullptr);
    free_dimension(&d);

    d = nullptr;
    // As with create_dimension2, an unknown mode is reported as error 2 and still yields a record,
    // which the caller has to release.
    std::string out = capture_stdout([&] { d = create_dimension(600); });
    EXPECT_NE(out.find("%GCO_ERR% 2 in Function [create_dimension]"), std::string::npos) << out;
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->gco_type, GCO_DIMENSION);
    free_dimension(&d);
}

TEST(Dimension, FromValuesMakesItsRecordsAndCutsLongTexts)
{
    Gco_dimension *d = nullptr;
    const std::string out = capture_stdout([&] {
        // The arguments go by position. After the factor 2.0 come the counts: 1 value, 2 dimlines,
        // 1 extline, 1 dimarc and -3 for ndatum. Then 4, 5 and 6 land in dim_type, sub_type and
        // standard.
        d = create_dimension(GCO_CREATE_DIMENSION, 2.0, 1, 2, 1, 1, -3, 4, 5, 6, 'y', 'n', 'y', 'n', 2, 4, 'd', ',',
                             'n', "+-/sym", 'y', "MILLIMETRE", "IN", 3, 'n', 2.5, 6.0, 9, 0.5, 0.25, 'n');
    });
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->value_factor, 2.0);
    EXPECT_EQ(d->nvals, 1);
    EXPECT_EQ(d->dim_type, 4);
    EXPECT_EQ(d->sub_type, 5);
    EXPECT_EQ(d->appearance->standard, 6);
    EXPECT_EQ(d->appearance->decimal_separator, ',');
    EXPECT_STREQ(d->appearance->tolerance_type, "+-/sym");
    // The mode text is cut to 7 characters: the 10 letters of MILLIMETRE end after MILLIME. The 6
    // characters of the tolerance type above fit and stay whole.
    EXPECT_STREQ(d->appearance->first_mode, "MILLIME");
    EXPECT_EQ(d->appearance->arrow_type, 3);
    EXPECT_EQ(d->appearance->arrow_length, 6.0);
    EXPECT_EQ(d->picture_number, 9);
    EXPECT_EQ(d->proj_angle, 0.25);
    EXPECT_EQ(d->associative, 'n');
    ASSERT_EQ(d->ndimline, 2);
    // The line records are made by the call itself and start with preset arrows: 'y' for dimlines
    // and dimarcs, 'n' for extlines.
    EXPECT_EQ(d->dimline[1]->start_arrow, 'y');
    EXPECT_EQ(d->dimline[1]->end_arrow, 'y');
    ASSERT_EQ(d->nextline, 1);
    EXPECT_EQ(d->extline[0]->visible, 'y');
    EXPECT_EQ(d->extline[0]->start_arrow, 'n');
    ASSERT_EQ(d->ndimarc, 1);
    EXPECT_EQ(d->dimarc[0]->end_arrow, 'y');
    // A negative count is stored as given and no array is made for it. Code that walks datum must
    // therefore treat ndatum below zero as nothing to visit, and free_dimension is called on just
    // such a record here.
    EXPECT_EQ(d->ndatum, -3);
    EXPECT_EQ(d->datum, nullptr);
    free_dimension(&d);
}
