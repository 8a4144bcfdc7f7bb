// Input-format sniffing: by name, by first line and by binary signature.
#include "runtime/frame.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/program_runner.h"

namespace {

// Builds a block of zero bytes with text laid over it at offset. The size stays as asked only
// while offset plus the text's length fits within it; replace would lengthen the string otherwise,
// and throws if offset lies beyond the end.
std::string bytes_with(size_t size, size_t offset, const std::string &text)
{
    std::string b(size, '\0');
    b.replace(offset, text.size(), text);
    return b;
}

}  // namespace

TEST(CadFileType, DecidedByContents)
{
    Scratch_dir dir("file_type_contents");
    const std::string ebcdic_catia("\xC3\xC1\xE3\xC9\xC1\x40", 6);
    const std::string mvs_lead("\x4B\xC3\xC1\xE3\xC9\xC1\x40\xD7", 8);
    std::string mvs = bytes_with(300, 0, mvs_lead);
    // Both MVS samples share the same lead. Only this one also has the second mark at offset 208,
    // and without that mark the lead alone is not accepted.
    mvs.replace(208, 4, std::string("\xC4\xC1\xE3\xC1", 4));
    std::string mvs_bad = bytes_with(300, 0, mvs_lead);
    // IGES lines keep their section letter in column 73, so 72 blanks put the S there and the
    // sequence number ends at column 80.
    std::string iges(72, ' ');
    iges += "S      1\n";
    struct Case { const char *name; std::string bytes; int want; };
    // The STEP rows differ in the schema name, which need not stand on the second line. In
    // step_no_schema the header's ENDSEC comes before FILE_SCHEMA, so the schema behind it does
    // not count. Samples with zero bytes inside pass an explicit length, since a plain literal
    // would be cut at the first zero.
    const Case cases[] = {
        {"model_ebcdic", bytes_with(200, 80, ebcdic_catia), CAD_FILE_CATIA_V4},
        {"model_ascii", bytes_with(200, 80, "CATIA "), CAD_FILE_CATIA_V4},
        {"model_mvs", mvs, CAD_FILE_CATIA_V4_MVS},
        {"model_mvs_no_data", mvs_bad, -1},
        {"too_short", std::string(50, '\0'), -1},
        {"gco_text", "KSC GCO viewer\n", CAD_FILE_GCO},
        {"gco_binary", bytes_with(40, 0, "ksc gco"), CAD_FILE_GCO},
        {"psobject", "KORVALE SOLUTIONS LIMITED PSOBJECT FILE v2\n", CAD_FILE_PSOBJECT},
        {"iges", iges, CAD_FILE_IGES},
        {"step_ap214", "ISO-10303-21;\nHEADER;\nFILE_SCHEMA(('AUTOMOTIVE_DESIGN'));\n", CAD_FILE_STEP_AUTOMOTIVE},
        {"step_ap203", "ISO-10303-21;\nFILE_SCHEMA(('CONFIG_CONTROL_DESIGN'));\n", CAD_FILE_STEP_CCD},
        {"step_other", "ISO-10303-21;\nFILE_SCHEMA(('OTHER'));\n", CAD_FILE_STEP},
        {"step_no_schema", "ISO-10303-21;\nHEADER;\nENDSEC;\nFILE_SCHEMA(('X'));\n", -1},
        {"icem", "//_ICEM_SURF\n", CAD_FILE_ICEM_SURF},
        {"icem_part", "a\nb\nxx ASCII PART yy\n", CAD_FILE_ICEM_PART},
        {"icem_part_80", std::string(80, 'x') + "\nb\nASCII PART\n", CAD_FILE_ICEM_PART},
        {"le257", bytes_with(300, 0, std::string("\x01\x01\x00\x00", 4)), CAD_FILE_BINARY_257},
        {"asm", bytes_with(200, 90, std::string("CATMPMAssCATSDM_WF_VOLATILE_MODEL_REPOSDAI\0", 43)),
         CAD_FILE_CATIA_V4_ASM},
        {"session", bytes_with(200, 136, "SPOOL"), CAD_FILE_CATIA_V4_SESSION},
        {"plain_text", "hello world\n", -1},
    };
    for (const Case &c : cases) {
        // The case name doubles as the file name. It has no extension, so that the name rules
        // tested below cannot decide the type before the contents are read.
        std::string path = dir.file(c.name);
        write_file(path, c.bytes);
        EXPECT_EQ(get_cad_file_type(path.c_str()), c.want) << c.name;
    }
}

TEST(CadFileType, DecidedByNameWithoutReading)
{
    // None of these files exist: the name alone decides.
    struct Case { const char *path; int want; };
    // Endings match in either letter case, as catproduct and JT show, and the last row but one
    // needs a backslash to count as a directory separator.
    const Case cases[] = {
        {"/nowhere/x.CATPart", CAD_FILE_CATIA_V5}, {"/nowhere/x.catproduct", CAD_FILE_CATIA_V5},
        {"/nowhere/x.cgr", CAD_FILE_CATIA_V5},     {"/nowhere/x.JT", CAD_FILE_JT},
        {"/nowhere/x.x_t", CAD_FILE_PARASOLID},    {"/nowhere/x.sat", CAD_FILE_ACIS},
        {"/nowhere/x.sea", CAD_FILE_ICEM_SURF},    {"/nowhere/x.ipa", CAD_FILE_ICEM_PART},
        {"/nowhere/x.neu", CAD_FILE_UG},           {"/nowhere/x.g", CAD_FILE_UG},
        {"/nowhere/_pd", CAD_FILE_PDN},            {"c:\\nowhere\\_PS", CAD_FILE_PDN_PS},
        {"/nowhere/_db", CAD_FILE_PDN_DB},
    };
    for (const Case &c : cases) EXPECT_EQ(get_cad_file_type(c.path), c.want) << c.path;
}

TEST(CadFileType, PrtByFirstLine)
{
    Scratch_dir dir("file_type_prt");
    // The ending .prt does not settle the type by itself: a first line starting with #UGC gives
    // one answer, and other contents, an empty file included, give the other.
    write_file(dir.file("a.prt"), "#UGC:2 text\n");
    write_file(dir.file("b.prt"), "binary junk\n");
    write_file(dir.file("c.prt"), "");
    EXPECT_EQ(get_cad_file_type(dir.file("a.prt").c_str()), CAD_FILE_UG);
    EXPECT_EQ(get_cad_file_type(dir.file("b.prt").c_str()), CAD_FILE_UG_PRT);
    EXPECT_EQ(get_cad_file_type(dir.file("c.prt").c_str()), CAD_FILE_UG_PRT);
    // With no known ending and nothing to read, neither the name nor the contents can decide.
    EXPECT_EQ(get_cad_file_type(dir.file("missing").c_str()), CAD_FILE_UNKNOWN);
}
