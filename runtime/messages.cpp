// The category printers through which every message of a run reaches the
// progress file, in plain, classify or XML form, and the XML element writer
// with its escaping and character checks. The file itself, its header and its
// sections are opened and closed in progress.cpp; what the messages say
// belongs to their callers.
#include "runtime/progress.h"
#include "runtime/progress_text.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// ---- records ---------------------------------------------------------------------

namespace {

// The XML paths format the whole message here first; longer text is cut.
// Scratch of one printer call, written before it is read: no value of a
// run, so it stays outside the runtime's record.
constexpr size_t MESSAGE_BUFFER_SIZE = 4096;
char message_buffer[MESSAGE_BUFFER_SIZE];

struct Category {
    int Gco_progress_globals::*flag;  // the category switch
    const char *classify_prefix;
    const char *element;              // XML element name without "ks_"
    const char *const *prefixes;      // stripped in XML and classify form; null-terminated
    bool classify_first;              // with both modes on, classify wins
    bool xml_only_in_section;         // dropped in XML outside every section
    bool xml_skip_leading_line_end;   // a leading line end comes before the prefix
    void (*write_xml)(const Category &category, const char *format, size_t skip, va_list args);
};

// Callers' habitual prefixes, in the order of test; each is skipped whole.
const char *const error_prefixes[] = {
    "ERROR: ", "ERROR : ", "Error - ", "<INFO> - Error - ", "<INFO> - ", "<DIM_INFO> - Error - ",
    "<ERROR> - ", nullptr};
const char *const warn_prefixes[] = {
    "WARN : ", "WARN - ", "WARN: ", "WARN- ", "WARNING : ", "Warning - ", "WARNING: ", "WARNING- ",
    "<WARNING> - ", "<WARNING> : ", "WARNING FAIL", "INFO : Warning - ", "INFO [WARNING] ",
    "<ATTR> - ", "<INFO> - Warning - ", nullptr};
const char *const info_prefixes[] = {
    "INFO : ", "INFO - ", "INFO: ", "INFO- ", "INFO  : ", "Info  - ", "<INFO> - ", "<INFO> : ",
    "<DIM_INFO> - ", "<DIM_INFO> : ", nullptr};
const char *const debug_prefixes[] = {
    "DEBUG: ", "INFO : ", "DEBUG ", "<CHCK>", "<DIM> - ", "<DIAGS> : ", "<INFO> - ", "<FEAT> : ",
    "<FEAT> - ", "<FONT> - ", "<ATTR> - ", "SKETCH : ", "<DIM_INFO> - ", "<DIM_INFO> : ",
    "<FONT_INFO> - ", "<SURF_CHCK> : ", "<DATUM INFO> - ", "<PATTERN_INFO> - ", nullptr};
const char *const read_prefixes[] = {"INFO : ", "<FEAT> - ", nullptr};
const char *const write_prefixes[] = {"INFO : ", nullptr};

// ---- small helpers -----------------------------------------------------------------

bool is_invalid_control(unsigned char c)
{
    return (c < 32 || c == 127) && c != '\t' && c != '\n' && c != '\r';
}

bool has_high_byte(const char *text)
{
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text); *p; ++p)
        if (*p >= 128) return true;
    return false;
}

const char *xml_entity(char c)
{
    switch (c) {
    case '"': return "&quot;";
    case '&': return "&amp;";
    case '\'': return "&apos;";
    case '<': return "&lt;";
    case '>': return "&gt;";
    default: return nullptr;
    }
}

// Writes text with the five specials as entities; returns whether the last
// character written was one of them.
bool put_xml_escaped(const std::string &text)
{
    bool last_special = false;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char *entity = xml_entity(text[i]);
        last_special = entity != nullptr;
        if (!entity) continue;
        std::fwrite(text.data() + start, 1, i - start, progress_file);
        std::fputs(entity, progress_file);
        start = i + 1;
    }
    std::fwrite(text.data() + start, 1, text.size() - start, progress_file);
    return last_special;
}

std::string converted_from_latin1(const std::string &text)
{
    char *utf8 = latin1_to_utf8(text.c_str());
    if (!utf8) return text;
    std::string out(utf8);
    std::free(utf8);
    return out;
}

size_t prefix_skip(const char *format, const char *const *prefixes)
{
    if (!prefixes) return 0;
    for (const char *const *p = prefixes; *p; ++p) {
        size_t n = std::strlen(*p);
        size_t i = 0;
        while (i < n && format[i] &&
               std::tolower(static_cast<unsigned char>(format[i])) ==
                   std::tolower(static_cast<unsigned char>((*p)[i])))
            ++i;
        if (i == n) return n;
    }
    return 0;
}

const char *format_message(const char *format, va_list args)
{
    std::vsnprintf(message_buffer, sizeof message_buffer, format, args);
    return message_buffer;
}

// ---- XML forms of the categories ---------------------------------------------------

void write_plain_element(const Category &category, const char *format, size_t skip, va_list args)
{
    const char *text = format_message(format, args);
    size_t len = std::strlen(text);
    write_progress_element(category.element, text + (skip < len ? skip : len));
}

void write_header_element(const Category &, const char *format, size_t, va_list args)
{
    // Inside the header section the rows are the header's own "head" elements.
    const char *name = gco_progress_globals.xml_section == XML_SECTION_HEADER ? "head" : "info";
    write_progress_element(name, format_message(format, args));
}

// A row of the entity table cut at its fixed columns; each field ends at its
// last non-blank character.
std::string list_row_field(const char *row, size_t len, size_t first, size_t last)
{
    if (len <= first) return "";
    size_t end = last + 1 < len ? last + 1 : len;
    std::string field(row + first, end - first);
    while (!field.empty() && (field.back() == ' ' || field.back() == '\n' || field.back() == '\r'))
        field.pop_back();
    return field;
}

void write_list_row_attribute(const char *name, const std::string &value)
{
    std::fprintf(progress_file, "%s=\"", name);
    write_progress_xml_text(value.empty() ? "0" : value.c_str());
    std::fputs("\" ", progress_file);
}

void write_list_element(const Category &category, const char *format, size_t, va_list args)
{
    const char *row = format_message(format, args);
    size_t len = std::strlen(row);
    // Only a table row has a count in its Total columns; a message such as an
    // empty model's is written whole rather than cut into nonsense attributes.
    const std::string total = list_row_field(row, len, 16, 23);
    if (total.empty() || total.find_first_not_of("0123456789") != std::string::npos) {
        while (*row == ' ') ++row;
        write_progress_element(category.element, row);
        return;
    }
    std::fputs("<ks_list Type=\"", progress_file);
    write_progress_xml_text(list_row_field(row, len, 2, 15).c_str());
    std::fputs("\" Total=\"", progress_file);
    write_progress_xml_text(total.c_str());
    std::fputs("\" ", progress_file);
    write_list_row_attribute("Standalone", len >= 26 ? list_row_field(row, len, 25, 32) : "");
    write_list_row_attribute("Subordinate", len >= 38 ? list_row_field(row, len, 37, 44) : "");
    std::fputs("/>\n", progress_file);
}

// Fields between '|' characters; empty fields are not counted, so a row
// "| label | value | description |\n" gives label, value, description and
// the line end.
std::vector<std::string> split_option_row(const char *text)
{
    std::vector<std::string> fields;
    std::string field;
    for (const char *p = text;; ++p) {
        if (*p == '|' || *p == '\0') {
            if (!field.empty()) fields.push_back(field);
            field.clear();
            if (*p == '\0') break;
        } else {
            field += *p;
        }
    }
    return fields;
}

void write_option_description(const std::string &description)
{
    std::string text = description;
    for (char &c : text) {
        unsigned char u = static_cast<unsigned char>(c);
        if (is_invalid_control(u) || u >= 128) {
            std::printf("Invalid character code \"%d\" found\n", static_cast<int>(static_cast<signed char>(c)));
            c = ' ';
        }
    }
    put_xml_escaped(text);
}

void write_option_element(const Category &, const char *format, size_t, va_list args)
{
    std::vector<std::string> fields = split_option_row(format);
    if (std::strlen(format) <= 1 || fields.size() < 2) {
        write_progress_element("info", format_message(format, args));
        return;
    }
    std::fputs("<ks_opt Name=\"", progress_file);
    write_progress_xml_text(fields[0].c_str());
    std::fputs("\" ", progress_file);
    if (fields.size() >= 4) {
        std::fputs(" Description=\"", progress_file);
        // The row pads its description with one blank before the closing bar;
        // a description that fills its column has none, and cutting there
        // would lose its last letter.
        const std::string &description = fields[2];
        size_t keep = description.size();
        if (keep > 0 && description[keep - 1] == ' ') --keep;
        write_option_description(description.substr(0, keep));
        std::fputs("\"", progress_file);
    }
    // The value field is the format of the row's arguments.
    std::fputs(">", progress_file);
    write_progress_xml_text(format_message(fields[1].c_str(), args));
    std::fputs("</ks_opt>\n", progress_file);
}

// ---- the common frame of a category printer -----------------------------------------

int print_category(const Category &category, const char *format, va_list args)
{
    Gco_progress_globals &g = gco_progress_globals;
    int on = g.*category.flag;
    if (!on || !progress_file || !format) {
        g.message_printed = on;
        return on;
    }
    bool xml = g.progress_xml != 0;
    bool classify = g.classify != 0;
    if (category.classify_first && classify) xml = false;
    if (!category.classify_first && xml) classify = false;

    if (xml) {
        size_t skip = 0;
        const char *stripped = format;
        if (category.xml_skip_leading_line_end && format[0] == '\n' && format[1] != '\0') {
            skip = 1;
            stripped = format + 1;
        }
        skip += prefix_skip(stripped, category.prefixes);
        if (!category.xml_only_in_section || g.xml_section != XML_SECTION_NONE)
            category.write_xml(category, format, skip, args);
    } else if (classify) {
        size_t skip = prefix_skip(format, category.prefixes);
        if (skip < std::strlen(format)) {
            std::fputs(category.classify_prefix, progress_file);
            std::vfprintf(progress_file, format + skip, args);
        }
    } else {
        std::vfprintf(progress_file, format, args);
    }
    std::fflush(progress_file);
    g.message_printed = on;
    return on;
}

const Category error_category = {&Gco_progress_globals::errors, "ERROR: ", "error", error_prefixes,
                                 false, false, false, write_plain_element};
const Category warn_category = {&Gco_progress_globals::warnings, "WARN : ", "warn", warn_prefixes,
                                false, false, false, write_plain_element};
const Category info_category = {&Gco_progress_globals::info, "INFO : ", "info", info_prefixes,
                                false, true, true, write_plain_element};
const Category debug_category = {&Gco_progress_globals::debug, "DEBUG: ", "debug", debug_prefixes,
                                 false, false, false, write_plain_element};
const Category read_category = {&Gco_progress_globals::read_ents, "READ : ", "read", read_prefixes,
                                false, false, false, write_plain_element};
const Category write_category = {&Gco_progress_globals::write_ents, "WRITE: ", "write", write_prefixes,
                                 false, false, false, write_plain_element};
const Category header_category = {&Gco_progress_globals::header, "HDR : ", "head", nullptr,
                                  true, false, false, write_header_element};
const Category footer_category = {&Gco_progress_globals::footer, "FTR  : ", "footer", nullptr,
                                  false, false, false, write_plain_element};
const Category list_category = {&Gco_progress_globals::list_ents, "LIST : ", "list", nullptr,
                                true, false, false, write_list_element};
const Category opts_category = {&Gco_progress_globals::options, "OPTS : ", "opt", nullptr,
                                true, true, false, write_option_element};

// The progress-bar line of a leg, written on the leg's first message.
void advance_progress_bar(int first_state, int second_state, const char *line)
{
    if (progress_bar_state == first_state || progress_bar_state == second_state) {
        std::fputs(line, stderr);
        std::fflush(stderr);
        ++progress_bar_state;
    }
}

} // namespace

// ---- shared text helpers --------------------------------------------------------------

std::string format_progress_text_v(const char *format, va_list args)
{
    va_list again;
    va_copy(again, args);
    int n = std::vsnprintf(nullptr, 0, format, args);
    std::string out;
    if (n > 0) {
        out.resize(static_cast<size_t>(n) + 1);
        std::vsnprintf(out.data(), out.size(), format, again);
        out.resize(static_cast<size_t>(n));
    }
    va_end(again);
    return out;
}

std::string format_progress_text(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    std::string out = format_progress_text_v(format, args);
    va_end(args);
    return out;
}

void write_progress_xml_text(const char *text)
{
    if (!text || !progress_file) return;
    std::string clean(text);
    for (char &c : clean)
        if (is_invalid_control(static_cast<unsigned char>(c))) c = ' ';
    if (!is_valid_utf8(clean.c_str())) clean = converted_from_latin1(clean);
    put_xml_escaped(clean);
}

// ---- the category printers ------------------------------------------------------------

#define KS_CATEGORY_PRINTER(routine, category)        \
    int routine(const char *format, ...)              \
    {                                                 \
        va_list args;                                 \
        va_start(args, format);                       \
        int shown = print_category(category, format, args); \
        va_end(args);                                 \
        return shown;                                 \
    }

KS_CATEGORY_PRINTER(print_progress_error, error_category)
KS_CATEGORY_PRINTER(print_progress_warn, warn_category)
KS_CATEGORY_PRINTER(print_progress_info, info_category)
KS_CATEGORY_PRINTER(print_progress_debug, debug_category)
KS_CATEGORY_PRINTER(print_progress_header, header_category)
KS_CATEGORY_PRINTER(print_progress_footer, footer_category)
KS_CATEGORY_PRINTER(print_progress_list, list_category)
KS_CATEGORY_PRINTER(print_progress_opts, opts_category)

#undef KS_CATEGORY_PRINTER

int print_progress_read(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    int shown = print_category(read_category, format, args);
    va_end(args);
    advance_progress_bar(1, 11, "KS_Translation_Read\n");
    return shown;
}

int print_progress_write(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    int shown = print_category(write_category, format, args);
    va_end(args);
    advance_progress_bar(2, 21, "KS_Translation_Write\n");
    return shown;
}

int print_screen_message(const char *format, ...)
{
    int on = gco_progress_globals.screen_print;
    gco_progress_globals.message_printed = on;
    if (!on || !format) return on;
    std::fflush(stdout);
    va_list args;
    va_start(args, format);
    int n = std::vprintf(format, args);
    va_end(args);
    if (n <= 0) std::printf("ERROR: using vprintf, return val %d\n", n);
    std::fflush(stdout);
    return on;
}

int print_progress_continue(const char *format, ...)
{
    int printed = gco_progress_globals.message_printed;
    if (!printed || !progress_file || !format) return printed;
    va_list args;
    va_start(args, format);
    if (gco_progress_globals.progress_xml)
        write_progress_element("blank", format_message(format, args));
    else
        std::vfprintf(progress_file, format, args);
    va_end(args);
    std::fflush(progress_file);
    return printed;
}

// ---- XML element writer and character helpers -------------------------------------------

void write_progress_element(const char *name, const char *text)
{
    if (!progress_file || !name || !text || !*text) return;
    std::string body(text);
    if (body.back() == '\n') body.pop_back();
    if (body.empty()) {
        std::fprintf(progress_file, "<ks_%s>  </ks_%s>\n", name, name);
        return;
    }
    for (char &c : body) {
        if (is_invalid_control(static_cast<unsigned char>(c))) {
            std::printf("Invalid character code \"%d\" found in %s\n", static_cast<int>(c), text);
            c = ' ';
        }
    }
    if (has_high_byte(body.c_str())) body = converted_from_latin1(body);
    std::fprintf(progress_file, "<ks_%s> ", name);
    // One blank before the closing tag, unless the text ended in an entity.
    bool last_special = put_xml_escaped(body);
    std::fprintf(progress_file, last_special ? "</ks_%s>\n" : " </ks_%s>\n", name);
}

char *latin1_to_utf8(const char *text)
{
    if (!text) return nullptr;
    size_t len = std::strlen(text);
    char *out = static_cast<char *>(std::malloc(2 * len + 1));
    if (!out) return nullptr;
    char *q = out;
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text); *p; ++p) {
        if (*p < 128) {
            *q++ = static_cast<char>(*p);
        } else {
            *q++ = static_cast<char>(0xC0 | (*p >> 6));
            *q++ = static_cast<char>(0x80 | (*p & 0x3F));
        }
    }
    *q = '\0';
    return out;
}

int is_valid_utf8(const char *text)
{
    if (!text) return 1;
    const unsigned char *p = reinterpret_cast<const unsigned char *>(text);
    while (*p) {
        int follow;
        if (*p >= 0xF0) follow = 3;
        else if (*p >= 0xE0) follow = 2;
        else if (*p >= 0xC0) follow = 1;
        else if (*p >= 0x80) return 0;  // a continuation byte where a character begins
        else follow = 0;
        ++p;
        for (int i = 0; i < follow; ++i, ++p)
            if (*p < 0x80 || *p > 0xBF) return 0;  // also stops at the terminator
    }
    return 1;
}
