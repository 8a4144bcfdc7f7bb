// Input-format sniffing: the family's programs refuse an input of the wrong
// kind before any reader touches it. The tests run by name first, then by the
// first text line, then by fixed binary signatures.
#include "runtime/frame.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/platform.h"
#include "runtime/progress.h"

namespace {

struct File_closer {
    void operator()(FILE *f) const { std::fclose(f); }
};
using File_ptr = std::unique_ptr<FILE, File_closer>;

bool ends_with_nocase(const char *path, size_t len, const char *tail)
{
    size_t tl = std::strlen(tail);
    if (tl > len) return false;
    for (size_t i = 0; i < tl; ++i)
        if (std::tolower(static_cast<unsigned char>(path[len - tl + i])) != tail[i]) return false;
    return true;
}

bool ends_with_component(const char *path, size_t len, const char *name)
{
    // "/_pd" or "\_pd": the name must be a whole last component.
    char slash[8], back[8];
    std::snprintf(slash, sizeof slash, "/%s", name);
    std::snprintf(back, sizeof back, "\\%s", name);
    return ends_with_nocase(path, len, slash) || ends_with_nocase(path, len, back);
}

// Reads one line of at most max characters (the rest of a longer line is
// left for the next read, as fgets does). Returns the length, -1 at the end.
int read_line(FILE *f, char *buf, int max)
{
    if (!std::fgets(buf, max + 1, f)) return -1;
    size_t n = std::strlen(buf);
    while (n > 0 && (buf[n - 1] == '\n' || buf[n - 1] == '\r')) buf[--n] = '\0';
    return static_cast<int>(n);
}

bool starts_with(const char *text, const char *prefix)
{
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

int step_schema_code(FILE *f)
{
    char line[81];
    while (read_line(f, line, 79) >= 0) {
        if (starts_with(line, "ENDSEC;")) return -1;
        if (!std::strstr(line, "FILE_SCHEMA")) continue;
        if (std::strstr(line, "AUTOMOTIVE_DESIGN") || std::strstr(line, "automotive_design"))
            return CAD_FILE_STEP_AUTOMOTIVE;
        static const char *const ccd[] = {"CONFIG_CONTROL_DESIGN", "config_control_design",
                                          "ccd_cla_gvp_ast", "CCD_CLA_GVP_AST", "ccdclg", "CCDCLG"};
        for (const char *w : ccd)
            if (std::strstr(line, w)) return CAD_FILE_STEP_CCD;
        return CAD_FILE_STEP;
    }
    return -1;
}

// Reads exactly n bytes at offset; false when the file is shorter.
bool read_at(const char *path, long offset, unsigned char *buf, size_t n)
{
    File_ptr f(std::fopen(path, "rb"));
    if (!f) return false;
    if (std::fseek(f.get(), offset, SEEK_SET) != 0) return false;
    return std::fread(buf, 1, n, f.get()) == n;
}

int binary_signature_code(const char *path)
{
    unsigned char buf[64];
    if (read_at(path, 0, buf, 7) && std::memcmp(buf, "ksc gco", 7) == 0) return CAD_FILE_GCO;
    static const unsigned char le257[4] = {0x01, 0x01, 0x00, 0x00};
    if (read_at(path, 0, buf, 4) && std::memcmp(buf, le257, 4) == 0) return CAD_FILE_BINARY_257;
    static const char asm_sig[] = "CATMPMAssCATSDM_WF_VOLATILE_MODEL_REPOSDAI";  // 42 chars + NUL
    if (read_at(path, 90, buf, 43) && std::memcmp(buf, asm_sig, 43) == 0) return CAD_FILE_CATIA_V4_ASM;
    if (read_at(path, 136, buf, 5) && std::memcmp(buf, "SPOOL", 5) == 0) return CAD_FILE_CATIA_V4_SESSION;
    return 0;
}

int catia_model_code(const char *path)
{
    static const unsigned char mvs_lead[8] = {0x4B, 0xC3, 0xC1, 0xE3, 0xC9, 0xC1, 0x40, 0xD7};
    static const unsigned char mvs_data[4] = {0xC4, 0xC1, 0xE3, 0xC1};  // "DATA"
    static const unsigned char mvs_asci[4] = {0xC1, 0xE2, 0xC3, 0xC9};  // "ASCI"
    static const unsigned char catia_ebcdic[6] = {0xC3, 0xC1, 0xE3, 0xC9, 0xC1, 0x40};
    unsigned char lead[8];
    if (!read_at(path, 0, lead, 8)) return -1;
    unsigned char buf[6];
    if (std::memcmp(lead, mvs_lead, 8) == 0) {
        if (!read_at(path, 208, buf, 4)) return -1;
        return (std::memcmp(buf, mvs_data, 4) == 0 || std::memcmp(buf, mvs_asci, 4) == 0)
                   ? CAD_FILE_CATIA_V4_MVS : -1;
    }
    if (!read_at(path, 80, buf, 6)) return -1;
    return (std::memcmp(buf, catia_ebcdic, 6) == 0 || std::memcmp(buf, "CATIA ", 6) == 0)
               ? CAD_FILE_CATIA_V4 : -1;
}

int name_code(const char *path, size_t len)
{
    struct Tail { const char *tail; int code; };
    static const Tail tails[] = {
        {".neu", CAD_FILE_UG}, {".jt", CAD_FILE_JT}, {".xmt_txt", CAD_FILE_PARASOLID},
        {".xmt_bin", CAD_FILE_PARASOLID}, {".x_t", CAD_FILE_PARASOLID}, {".x_b", CAD_FILE_PARASOLID},
        {".sat", CAD_FILE_ACIS}, {".sab", CAD_FILE_ACIS}, {".ipa", CAD_FILE_ICEM_PART},
        {".sea", CAD_FILE_ICEM_SURF}, {".catpart", CAD_FILE_CATIA_V5},
        {".catproduct", CAD_FILE_CATIA_V5}, {".cgr", CAD_FILE_CATIA_V5}, {".g", CAD_FILE_UG},
    };
    if (ends_with_component(path, len, "_pd")) return CAD_FILE_PDN;
    if (ends_with_component(path, len, "_ps")) return CAD_FILE_PDN_PS;
    if (ends_with_component(path, len, "_db")) return CAD_FILE_PDN_DB;
    for (const Tail &t : tails)
        if (ends_with_nocase(path, len, t.tail)) return t.code;
    return -2;  // not decided by the name
}

}  // namespace

int get_cad_file_type(const char *path)
{
    if (!path) return CAD_FILE_UNKNOWN;
    size_t len = std::strlen(path);
    int code = name_code(path, len);
    if (code != -2) return code;
    bool prt = ends_with_nocase(path, len, ".prt");

    // Only a readable regular file is opened: a FIFO or a device would hold
    // the run here, and any other input is one that cannot be opened.
    File_ptr f(plat_fopen_input(path, "r"));
    if (!f) {
        print_screen_message("Error Opening File\n");
        return CAD_FILE_UNKNOWN;
    }
    char first[82];
    int first_len = read_line(f.get(), first, 80);
    if (prt) return (first_len >= 0 && starts_with(first, "#UGC:")) ? CAD_FILE_UG : CAD_FILE_UG_PRT;
    if (first_len >= 0) {
        if (starts_with(first, "KORVALE SOLUTIONS LIMITED PSOBJECT FILE")) return CAD_FILE_PSOBJECT;
        if (starts_with(first, "KSC GCO")) return CAD_FILE_GCO;
        if (starts_with(first, "#UGC:")) return CAD_FILE_UG;
        if (starts_with(first, "V5_CFV2")) return CAD_FILE_CATIA_V5;
        if (first_len >= 74 && first[72] == 'S' && std::atoi(first + 73) == 1) return CAD_FILE_IGES;
        if (starts_with(first, "ISO-10303-21;")) return step_schema_code(f.get());
        if (starts_with(first, "//_ICEM_SURF") || starts_with(first, "//_0x")) return CAD_FILE_ICEM_SURF;
        // An 80-character first line leaves its line end unread; skip it so
        // that the third line is really the file's third.
        char line[82];
        if (first_len == 80) {
            int c = std::fgetc(f.get());
            if (c == '\r') c = std::fgetc(f.get());
            if (c != '\n' && c != EOF) std::ungetc(c, f.get());
        }
        if (read_line(f.get(), line, 80) >= 0 && read_line(f.get(), line, 80) >= 0 &&
            std::strstr(line, "ASCII PART"))
            return CAD_FILE_ICEM_PART;
    }
    f.reset();

    code = binary_signature_code(path);
    if (code != 0) return code;
    return catia_model_code(path);
}
