// The fixture of the RERERE writer's and write driver's tests: morvelt's
// option defaults with the application identity texts that write_rerere
// takes over, a text progress file, fresh writer globals and a model block.
// The writers' tests write into a database open in a scratch directory
// (each write inside a transaction, as the driver does), save it and load it
// back through the database layer; the driver's tests run write_rerere on
// the model into a file of its own and load that back. Builders make the gco
// entities the writers take.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "gco/gco.h"
#include "platform/icem/dbasis.h"
#include "rerere/writer.h"
#include "tests/support/gco_records.h"
#include "tests/support/options_fixture.h"

class Rerere_fixture : public Options_fixture {
protected:
    void SetUp() override;
    void TearDown() override;

    // Runs one writer call inside its own transaction, ended with complete 1
    // when the writer returned 0 and 0 otherwise; the writer's result.
    template <typename F> int in_transaction(F writer)
    {
        DbasisMTransaction::begin_transaction(db, false, 0);
        int result = writer();
        DbasisMTransaction::end_transaction(db, result == 0 ? 1 : 0, true, 0);
        return result;
    }
    // Saves the database (ASCII form when asked) and loads the file back;
    // the loaded database, or null after a failed test assertion.
    DbasisDatabase *save_and_reload(bool ascii = false);
    // What the progress file holds so far.
    std::string progress() { return progress_text(); }
    std::string database_path() const { return scratch_file("writer.rerere"); }

    // ---- the write driver
    // write_rerere on the model into the output path, with the write lines
    // of the progress file on; its result.
    int write();
    // The written output loaded back; null after a failed assertion.
    DbasisDatabase *load();
    std::string output_path() const { return scratch_file("model.rerere"); }
    // The number of times text occurs in the progress file.
    int count_in_progress(const std::string &text);
    // The rerere id of the success line of the gco id ("gco id %d type %s
    // written as rerere id #%d"); -1 when there is none.
    int written_id_of(int gco_id);
    // The standalone entities of the loaded database that are not groups,
    // in number order.
    std::vector<DbasisEntity> entities_of(DbasisDatabase *db);
    // The members of a database group, in order.
    std::vector<DbasisEntity> members_of(const DbasisRelPtr &group);

    Test_block model;
    DbasisMApplication app{nullptr, DbasisAllocationScheme(0), "morvelt", "Korvale Solutions Limited", "27.0.001",
                           nullptr, nullptr};
    DbasisDatabase *db = nullptr;
    DbasisEntry entry;

private:
    // A second application, as a reading program would open the file.
    DbasisDatabase *open_with_reader(const std::string &path);
    std::unique_ptr<DbasisMApplication> reader;
};

// ---- builders of gco entities (each returns the new record's gco id) -------------------------------

// A NURBS pcurve of control points (x, y, z per point, weight 1) and the
// stored knots (degree + npoints - 1 of them).
int add_pcurve(Test_block &b, int degree, const std::vector<double> &xyz, const std::vector<double> &knots,
               const double origin[3] = nullptr);
// A conic of the kind in the identity frame, centre at the origin.
int add_conic(Test_block &b, char kind, double hmajor, double hminor, double start, double end);
// A string of one section through the points (three doubles each).
int add_string(Test_block &b, const std::vector<double> &xyz);
// A bilinear NURBS psurface over [x0, x0 + 1] x [0, 1] with knots 0 .. 1.
int add_unit_psurface(Test_block &b, double x0 = 0.0);
// A composite curve of the members, all forward.
int add_comp_crv(Test_block &b, const std::vector<int> &members, double tolerance);
// Sets the record's colour attribute to the packed 0xRRGGBB value.
void set_colour(Test_block &b, int id, int red, int green, int blue);
// Adds a text attribute of the code and name.
void add_text(Test_block &b, int id, int code, const char *name, const char *text);
// A record's layer and TAG name.
void set_layer(Test_block &b, int id, int layer);
void set_tag(Test_block &b, int id, const char *name);
// A group of the members (whose usage becomes 'g'), itself standalone.
int add_group(Test_block &b, const std::vector<int> &members, const char *name);
// A plane at the origin spanned by x and y.
int add_xy_plane(Test_block &b);
