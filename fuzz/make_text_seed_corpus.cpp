// Writes the seed corpora of the assembly, session, configuration and mask
// file harnesses: assembly and session images made by the tests' assembly
// builder (placed parts, a nested assembly, the single-part form, sessions
// of both record variants with nick names, spooled entries and embedded
// model blocks), and small configuration and mask files that use every
// form of line the parsers take.
//
//   text_seed_corpus assembly|session|cfile|mask DIRECTORY
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/cat_assembly_builder.h"
#include "fuzz/seed_files.h"
#include "tests/support/cat_model_builder.h"

namespace {

// Turns fixed literals into small files, one group for each kind of harness. main picks a single
// group by its first argument and hands it the directory. The group function builds each image in
// memory, through the test builders or as plain text, and passes it to write_seed, which reports a
// failed write itself. Results are gathered in a local ok flag that becomes the exit status, so
// nothing is shared between groups.
bool write_text_seed(const std::string &dir, const std::string &name, const std::string &text)
{
    // The iterator range takes the characters alone: no terminating NUL is added, and a "\r\n" in
    // a literal enters the bytes unchanged.
    return write_seed(dir, name, Cat_bytes(text.begin(), text.end()));
}

bool assembly_seeds(const std::string &dir)
{
    bool ok = true;
    for (int mvs = 0; mvs <= 1; ++mvs) {
        // PART1 appears twice with different files, and the three paths cover a plain relative
        // name, an absolute one and one that climbs with "../".
        const Cat_asm_file parts = cat_assembly_file(
            "", {cat_asm_component("PART1", "inst1", "a.model", "", 1, 2, 3),
                 cat_asm_component("PART2", "inst2", "/abs/b.model", "", 0, 10, 0),
                 cat_asm_component("PART1", "inst3", "../up/a.model", "", 5, 0, 0)},
            mvs);
        // The write stands left of && so that it still runs after an earlier failure; with ok
        // first, one failed seed would suppress all later ones.
        ok = write_seed(dir, mvs ? "parts_mvs.asm" : "parts.asm", parts.bytes) && ok;
    }
    // Both components share one name, file and code and differ only in instance name and placement
    // (0 and 20), so the same sub-assembly is used twice.
    const Cat_asm_file nested = cat_assembly_file(
        "", {cat_asm_component("SUB", "left", "sub.asm", "KS-SUB-ASSEMBLY-CODE-0000000000001", 0, 0, 0),
             cat_asm_component("SUB", "right", "sub.asm", "KS-SUB-ASSEMBLY-CODE-0000000000001", 20, 0, 0)});
    ok = write_seed(dir, "nested.asm", nested.bytes) && ok;
    // Carries as its own code the string that the components of nested.asm give for their
    // sub-assembly.
    const Cat_asm_file coded =
        cat_assembly_file("KS-SUB-ASSEMBLY-CODE-0000000000001", {cat_asm_component("PART1", "only", "c.model")});
    ok = write_seed(dir, "coded.asm", coded.bytes) && ok;
    ok = write_seed(dir, "single.asm", cat_single_part_assembly_file("", "PART1", "single.model").bytes) && ok;
    return ok;
}

Cat_ses_model ses_model(const std::string &name, const std::string &file, const std::string &nick,
                        std::vector<Cat_ses_instance> instances)
{
    Cat_ses_model m;
    m.model_name = name;
    m.file_name = file;
    m.directory = "/models";
    m.nick = nick;
    m.instances = std::move(instances);
    return m;
}

bool session_seeds(const std::string &dir)
{
    bool ok = true;
    for (bool direct : {false, true}) {
        Cat_session_image image;
        image.direct = direct;
        // LOOSE alone passes a fifth argument, false, so one model mixes both kinds of instance.
        image.models.push_back(ses_model("WHEEL", "wheel", "",
                                         {cat_ses_instance("FRONT", 0, 0, 0), cat_ses_instance("REAR", 10, 0, 0),
                                          cat_ses_instance("LOOSE", 0, 0, 0, false)}));
        image.models.push_back(ses_model("AXLE", "my part/a", "axle", {cat_ses_instance("A1", 0, 5, 0)}));
        Cat_ses_model spooled = ses_model("SPOOLED", "", "", {cat_ses_instance("S1")});
        // ses_model has no parameter for this flag, so it is set before the push_back below copies
        // the record.
        spooled.spooled = true;
        image.models.push_back(spooled);
        ok = write_seed(dir, direct ? "session_direct.session" : "session.session", cat_session_file(image).bytes) && ok;
    }
    // A session followed by model blocks of its own.
    Cat_session_image embedded;
    embedded.models.push_back(ses_model("INSIDE", "", "", {cat_ses_instance("I1", 1, 1, 1)}));
    // One session entry is followed by two model blocks, so the two counts differ.
    ok = write_seed(dir, "embedded.session",
                    cat_session_file(embedded, {cat_sample_model(0), cat_sample_model(1)}).bytes) &&
         ok;
    return ok;
}

bool cfile_seeds(const std::string &dir)
{
    bool ok = write_text_seed(dir, "units.cfg", "* units and messages\nunits inches\nquiet\nverbose\nscale 2.5\n");
    // Spaces occur in a path both without and with quotes, and only the alt_messages_dir line ends
    // in CR LF.
    ok = write_text_seed(dir, "paths.cfg",
                         "search_path C:\\my models\\cat\nsearch_path \"/a b/c\"\nprogress_file p.log\n"
                         "alt_messages_dir /tmp\r\nmask m.mask\n") &&
         ok;
    // The model line has blanks before and after it, unlike the others.
    ok = write_text_seed(dir, "structure.cfg",
                         "component PART1\nstruct_read\ndraft SHEET\nmax_nerr 5\nmprops_tol 0.01\n"
                         "print_mask\nconcat_assy\nuse_parts\n   model 2   \nanalyse\n") &&
         ok;
    return ok;
}

bool mask_seeds(const std::string &dir)
{
    bool ok = write_text_seed(dir, "classes.mask", "OFF ALL\nON POI\nON BCU\nONLY CUR\nON NCU\nOFF BSU\nOFF SOL\n");
    // "1,3 5-7" puts a comma list and a range into one layer line.
    ok = write_text_seed(dir, "layers.mask", "ONLY LAY 1,3 5-7\nON NOSHOW LAY 7\nOFF NOSHOW\nON DRA SHEET 1\n") && ok;
    // The text is never used as a printf format, so the % after PIPE reaches the file as it
    // stands.
    ok = write_text_seed(dir, "names.mask",
                         "ON SET my set\nOFF SET PIPE%\nON TAG 1234\nOFF TAG\nONLY FILTER current_layer_filter\n"
                         "# OFF POI\nHIDE POI\nOFF DRA\nON DRA SHEET*\n") &&
         ok;
    return ok;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s assembly|session|cfile|mask DIRECTORY\n", argv[0]);
        return 2;
    }
    const std::string kind = argv[1], dir = argv[2];
    // Starts false so that an unknown kind, which writes nothing, exits with 1 like a failed
    // write; a wrong argument count gives 2.
    bool ok = false;
    if (kind == "assembly") ok = assembly_seeds(dir);
    else if (kind == "session") ok = session_seeds(dir);
    else if (kind == "cfile") ok = cfile_seeds(dir);
    else if (kind == "mask") ok = mask_seeds(dir);
    else std::fprintf(stderr, "unknown kind %s\n", kind.c_str());
    return ok ? 0 : 1;
}
