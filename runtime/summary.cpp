// The end-of-run summary: the write leg's result code turned into the
// family's fixed result sentences, shown in a starred box on the screen and
// written as the progress file's footer (one "ks_foot" element in XML). Also
// a small helper of the legs: the removal of trailing blanks.
#include "runtime/progress.h"
#include "runtime/progress_buffer.h"

#include "runtime/options.h"
#include "runtime/progress_text.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

std::string result_sentence(const char *output_type, const char *suffix, int code)
{
    const int read_errors = translator_options.read_errors;
    switch (code) {
    case 0: return format_progress_text("Incomplete %s%s file created", output_type, suffix);
    case 2: return format_progress_text("No data written to %s%s file", output_type, suffix);
    case 3: return format_progress_text("Failure to write file data to %s%s", output_type, suffix);
    case 4:
        return format_progress_text("Complete %s%s file created but some solids may be open", output_type,
                                    suffix);
    case -1:
        if (read_errors)
            return format_progress_text("%s%s file updated - read errors in translation", output_type, suffix);
        return format_progress_text("%s%s file successfully updated", output_type, suffix);
    case -2: return format_progress_text("Incomplete %s%s file updated", output_type, suffix);
    case -3: return format_progress_text("%s%s file output with errors found", output_type, suffix);
    default: {
        // Viewer files written outside viewer processing do not tell of read errors.
        bool viewer_file = std::strcmp(output_type, "GCO") == 0 || std::strcmp(output_type, "VWR") == 0;
        if (read_errors && !(viewer_file && !translator_options.viewer))
            return format_progress_text("%s%s file created - read errors in translation", output_type, suffix);
        return format_progress_text("%s%s file successfully created", output_type, suffix);
    }
    }
}

void print_boxed(int (*printer)(const char *, ...), const std::string &text, size_t width)
{
    int pad = static_cast<int>(width - text.size() + 2);
    printer("  * %s%*c\n", text.c_str(), pad < 1 ? 1 : pad, '*');
}

void print_box(int (*printer)(const char *, ...), const std::string &stars, const std::string &sentence,
               const char *name, const std::string &parts_sentence, size_t width)
{
    printer("  %s\n", stars.c_str());
    print_boxed(printer, sentence, width);
    if (name) print_boxed(printer, name, width);
    if (!parts_sentence.empty()) print_boxed(printer, parts_sentence, width);
    printer("  %s\n", stars.c_str());
}

// Writes lead (which opens the attribute's quotes) and the value; the caller
// closes the quotes. The value goes through the XML text writer, escaped:
// an output name or a message may hold a quote, '&' or '<', which written
// as it stands would end the attribute early and leave the progress file
// no well-formed XML for the programs that read it.
void write_foot_attribute(const char *lead, const char *value)
{
    std::fputs(lead, progress_file);
    write_progress_xml_text(value);
}

} // namespace

// ---- result box and footer ----------------------------------------------------------------

int print_translator_footer(const char *output_type, const char *suffix, const char *name, int parts,
                            int code)
{
    output_type = output_type ? output_type : "";
    suffix = suffix ? suffix : "";
    const std::string sentence = result_sentence(output_type, suffix, code);
    const std::string parts_sentence = parts >= 2 ? format_progress_text("%d Files created", parts) : "";
    const char *shown_name = (name && code != 2 && code != 3) ? name : nullptr;

    size_t width = sentence.size();
    if (shown_name && std::strlen(shown_name) > width) width = std::strlen(shown_name);
    const std::string stars(width + 4, '*');

    print_box(print_screen_message, stars, sentence, shown_name, parts_sentence, width);
    if (!gco_progress_globals.progress_xml) {
        print_box(print_progress_footer, stars, sentence, shown_name, parts_sentence, width);
    } else if (gco_progress_globals.footer && progress_file) {
        write_foot_attribute("<ks_foot Output_type=\"", output_type);
        write_foot_attribute("\" Version=\"", suffix);
        if (parts >= 2) std::fprintf(progress_file, "\" No_of_parts=\"%d", parts);
        std::fputs("\" \n", progress_file);
        if (name) {
            write_foot_attribute("  Name=\"", name);
            std::fputs("\"\n", progress_file);
        }
        write_foot_attribute("  Message=\"", sentence.c_str());
        std::fputs("\"/>\n", progress_file);
    }
    flush_progress_buffer();
    std::fflush(stdout);
    return 0;
}

// ---- small leg helpers ------------------------------------------------------------------------

void strip_trailing_blanks(char *text)
{
    if (!text) return;
    size_t n = std::strlen(text);
    while (n > 0 && text[n - 1] == ' ') text[--n] = '\0';
}
