// Small text helpers shared by the progress-file writers only (header, leg
// elements, printers, footer): bounded printf formatting into a string and
// the escaped writing of XML attribute values. Not for other subsystems.
#pragma once

#include <cstdarg>
#include <string>

// printf formatting of any length into a string (never truncated).
std::string format_progress_text(const char *format, ...) __attribute__((format(printf, 1, 2)));
std::string format_progress_text_v(const char *format, va_list args);

// Writes text to the progress file as the value of an XML attribute or as
// element content: text that is not UTF-8 is taken as Latin-1 and converted,
// control characters other than tab, line feed and carriage return become
// blanks, and the five XML specials are written as entities, so that any path
// or option value leaves the document well-formed. Null writes nothing.
void write_progress_xml_text(const char *text);
