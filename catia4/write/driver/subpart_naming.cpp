// Names of the sub-part model files of an assembly: one per distinct detail
// and scale, legal for CATIA V4, unique within the run. The session pass asks
// the same names again and must find the ones the sub-part pass made, so all
// that is known lives in the run's sub-part list.
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "catia4/write/catia_writer.h"
#include "brep/catia_conversions.h"
#include "catia4/write/driver/write_driver.h"
#include "catia4/write/write_options.h"
#include "gco/attributes.h"
#include "platform/platform.h"
#include "runtime/options.h"
#include "runtime/progress.h"
#include "runtime/utils.h"

namespace {

// Size in bytes of both attribute buffers. It exceeds the 68 characters allowed for a file name
// component, so a long name can force the fallback to the detail number.
constexpr int DETAIL_NAME_SIZE = 86;

// Formats in two passes, first to measure and then to fill, so no text is cut. A formatting error
// or an empty result gives an empty string. The attribute lets the compiler check the arguments
// against the format.
std::string format_name(const char *format, ...) __attribute__((format(printf, 1, 2)));
std::string format_name(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    // The measuring pass consumes args, so the filling pass needs its own copy, taken beforehand.
    va_list again;
    va_copy(again, args);
    const int n = vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string text(n > 0 ? size_t(n) : 0, '\0');
    if (n > 0) vsnprintf(text.data(), text.size() + 1, format, again);
    va_end(again);
    return text;
}

// Counts the characters after the last directory separator: "out/ABC" gives 7 - (3 + 1) = 3.
// Length limits apply to this part alone, not to the directory.
int component_length(const std::string &name)
{
    return int(name.size()) - (last_dir_separator(name.c_str()) + 1);
}

// Adds a zeroed node at the tail, so the list stays in order of creation and ends in null. Returns
// null, with the list unchanged, when memory runs out.
Subpart_node *append_subpart(Subpart_node **list, const char *detail_name, const char *file_name, double scale)
{
    Subpart_node *node = static_cast<Subpart_node *>(calloc(1, sizeof(Subpart_node)));
    if (!node) return nullptr;
    snprintf(node->detail_name, sizeof node->detail_name, "%s", detail_name);
    snprintf(node->file_name, sizeof node->file_name, "%s", file_name);
    node->scale = scale;
    Subpart_node **end = list;
    while (*end) end = &(*end)->next;
    *end = node;
    return node;
}

void refuse_name(void)
{
    print_progress_warn("Warning: Unable to generate unique named file\n");
}

}  // namespace

// Rejects null, empty text and a '#' followed by nothing but digits: "#12" and "#" give 0, "#12A"
// gives 1.
int is_usable_part_name(const char *text)
{
    if (!text || !*text) return 0;
    if (text[0] != '#') return 1;
    for (const char *p = text + 1; *p; ++p)
        if (*p < '0' || *p > '9') return 1;
    return 0;
}

// Rewrites the name in place and never lengthens it: "ab(1) " becomes "AB_1_" with the default
// replacement.
void map_catia_name_chars(char *text)
{
    if (!text) return;
    const char *repchar = catia_write_env(CW_ENV_KS_CATIA_REPCHAR);
    const char replacement = repchar && *repchar ? repchar[0] : '_';
    const char *outchars = catia_write_env(CW_ENV_KS_CATIA_OUTCHARS);
    // A ':' would name a stream of another file on Windows ("A:B.model"),
    // so it is never kept, whatever the special set allows.
    const char *specials =
        catia_write_options.file_type == CATIA_FILE_PS_ASSY ? "%_.-+#@" : "!#$%+,-.=@^_~";
    size_t n = strlen(text);
    size_t end = n;
    while (end > 0 && text[end - 1] == ' ') --end;
    // Trailing blanks are dropped, but a name made only of blanks keeps its length and turns into
    // replacement characters, so it does not become empty.
    if (end > 0) text[end] = '\0';
    else end = n;
    for (size_t k = 0; k < end; ++k) {
        const char c = text[k];
        if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || c == replacement) continue;
        // The environment's set can only narrow the specials, since a character must be in both.
        // The replacement itself was accepted one line earlier, whatever it is.
        if (c != '\0' && strchr(specials, c) && (!outchars || strchr(outchars, c))) continue;
        text[k] = c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : replacement;
    }
}

// Returns 1 when the name belongs to a newly listed sub-part, and 0 when it was already known, was
// refused or could not be recorded. A name_flag of 0 builds on the part or detail name, 1 adds the
// detail number, and -1 uses the number alone.
int make_unique_subpart_name(char *file_name, const char *part_name, const char *detail_name, int *number_used,
                             const char *prefix, const char *model_name, int detail, int name_flag, double scale,
                             int max_length, Subpart_node **list)
{
    *number_used = 0;
    int result = 0;
    // A scale of -1 counts as scaled and shows as "_1", which keeps it apart from the unscaled
    // part. Scales 2 and -2 show the same text, so the clash check has to separate them.
    const bool scaled = std::fabs(scale - 1.0) > 1e-7;
    const double shown_scale = std::fabs(scale);
    std::string base, name;
    Subpart_node *own = nullptr;
    file_name[0] = '\0';
    if (name_flag == 0) {
        base = part_name && *part_name ? part_name : detail_name;
        // Identity is the unmapped detail name plus the scale; the part name only supplies text. A
        // match hands back the earlier file name.
        for (Subpart_node *node = *list; node; node = node->next)
            if (strcmp(node->detail_name, detail_name) == 0 && std::fabs(node->scale - scale) < 1e-5) {
                snprintf(file_name, SUBPART_FILE_NAME_SIZE, "%s", node->file_name);
                return 0;
            }
        // The record joins the list before its name is settled. Its file name is still empty, so
        // the clash search passes over it.
        own = append_subpart(list, detail_name, "", scale);
        if (!own) return 0;
        result = 1;
        std::vector<char> mapped(base.begin(), base.end());
        mapped.push_back('\0');
        map_catia_name_chars(mapped.data());
        base = mapped.data();
        name = scaled ? format_name("%s%s_%.6g", prefix, base.c_str(), shown_scale)
                      : format_name("%s%s", prefix, base.c_str());
        if (component_length(name) > max_length) name_flag = -1;
    }
    if (result == 1 || name_flag != 0) {
        // Runs at most twice: only a clash under flag 0 goes round again, and that sets the flag
        // to 1.
        while (true) {
            if (name_flag == 1) {
                name = scaled ? format_name("%s%s_%.6g_%d", prefix, base.c_str(), shown_scale, detail)
                              : format_name("%s%s_%d", prefix, base.c_str(), detail);
                if (component_length(name) > max_length) name_flag = -1;
            }
            if (name_flag == -1) {
                *number_used = 1;
                name = scaled ? format_name("%s%d_%.6g", prefix, detail, shown_scale)
                              : format_name("%s%d", prefix, detail);
            }
            // With a 70-character model name without directory, detail 12 and no scale, the
            // component has 73 characters against 68. The excess is 5, so positions 65 to 69 go
            // and the '_' at 70 stays. If the cut would reach into the directory, nothing is
            // removed and the length check below refuses the name.
            const int excess = component_length(name) - max_length;
            if (name_flag != 0 && translator_options.concat_assy && excess > 0) {
                // The model name's part of the component gives way: the
                // characters just before the '_' that follows it.
                const int end = int(strlen(model_name));
                const int start = end - excess;
                const int from = last_dir_separator(name.c_str()) + 1;
                if (start >= from && end <= int(name.size())) name.erase(size_t(start), size_t(excess));
            }
            // A name that still does not fit its component or its field is
            // refused whole; a cut name could meet another detail's.
            if (component_length(name) > max_length || name.size() >= size_t(SUBPART_FILE_NAME_SIZE)) {
                refuse_name();
                print_progress_error("Error - sub-part file name too long for detail %d\n", detail);
                ++subpart_names_refused;
                snprintf(file_name, SUBPART_FILE_NAME_SIZE, "%s", name.c_str());
                return 0;
            }
            // Every named record counts, also those behind a record whose
            // name could not be made.
            bool clash = false;
            for (Subpart_node *node = *list; node && !clash; node = node->next)
                if (node->file_name[0] && name == node->file_name) clash = true;
            if (clash) {
                // Different detail names can map to the same text: "a(b" and "a)b" both give
                // "A_B". The second, as detail 7, then becomes "A_B_7".
                if (name_flag == 0) {
                    name_flag = 1;
                    continue;
                }
                // A numbered detail asked for again meets its own record here, and gets the same
                // name back with result 0.
                refuse_name();
                break;
            }
            // A detail without a name attribute has no record yet, so one is added with an empty
            // detail name to let later clash searches see its file name.
            if (own) {
                snprintf(own->file_name, sizeof own->file_name, "%s", name.c_str());
            } else if (append_subpart(list, "", name.c_str(), scale)) {
                result = 1;
            }
            break;
        }
    }
    snprintf(file_name, SUBPART_FILE_NAME_SIZE, "%s", name.c_str());
    return result;
}

// Builds the prefix, reads the attributes and leaves the choice of name to
// make_unique_subpart_name. The file_name buffer needs room for SUBPART_FILE_NAME_SIZE plus the 6
// characters of ".model".
int name_subpart_file(const char *model_name, Gco_data *gco_data, int detail, int mirror, double scale,
                      char *file_name, Subpart_node **subparts)
{
    const char *mirror_text = mirror == 1 ? "no" : "yes";
    std::string prefix;
    if (translator_options.concat_assy) {
        // The prefix must begin with the whole model name followed by '_', because the shortening
        // step finds its cut from the model name's length.
        prefix = std::string(model_name) + "_";
    } else {
        const int s = last_dir_separator(model_name);
        // Only the directory is kept, separator included, so the sub-part file lands beside the
        // model.
        if (s >= 0) prefix.assign(model_name, size_t(s) + 1);
    }
    if (const char *p = catia_write_env(CW_ENV_KS_CATIA_PREFIX)) prefix += std::string(p) + ".";
    char detail_name[DETAIL_NAME_SIZE] = "";
    int name_flag = -1;
    // Without a tag attribute the flag stays -1 and the file is named by detail number.
    if (copy_tag_attribute(gco_data, detail, detail_name, sizeof detail_name) == 0) name_flag = 0;
    char part_name[DETAIL_NAME_SIZE] = "";
    if (catia_write_options.file_type == CATIA_FILE_PS_ASSY &&
        (get_mpartname_attr(gco_data, detail, part_name, sizeof part_name) != 0 || !is_usable_part_name(part_name)))
        part_name[0] = '\0';
    int number_used = 0;
    const int result = make_unique_subpart_name(file_name, part_name, detail_name, &number_used, prefix.c_str(),
                                                model_name, detail, name_flag, scale, 68, subparts);
    // The list holds names without this suffix, so it is added after the clash check and is not
    // counted in the 68.
    strcat(file_name, ".model");
    if (result == 1) {
        print_progress_info("\nINFO >>>\n");
        print_progress_info("INFO ASSY:%s\n", model_name);
        print_progress_info("INFO ASSY: DETAIL    :%s\n", detail_name);
        print_progress_info("INFO ASSY: GEOM FILE :%s\n", file_name);
        print_progress_info("INFO ASSY: TSLREF    : %d :SCALE : %f :MIRROR : %s\n", detail, scale, mirror_text);
        print_progress_info("INFO <<<\n\n");
    }
    return result;
}
