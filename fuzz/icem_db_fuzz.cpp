// Fuzz target for the ICEM Surf database loader, both file forms. A file the
// loader accepts must answer every query a reader makes without fault, and
// must save again in both forms to images that load back to the same
// database (ASCII -> load -> ASCII byte-identical).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/icem/dbasis.h"
#include "platform/icem/dbasis_file.h"

namespace {

// Touches every value a reader can reach through the queries.
double walk(DbasisDatabase &db)
{
    // Collects something from each query so that its result is used; the total itself means
    // nothing, and the caller only stores it.
    double sum = 0.0;
    // Entity numbers run from 1 to entity_count() inclusive, so a database with no entities skips
    // the loop.
    for (int id = 1; id <= db.entity_count(); id++) {
        // The entity is cast to one type after another whatever it really is, so the queries are
        // also put to handles of the wrong type. An is_null test stands in front of most of the
        // reads through array pointers, but not all of them.
        DbasisEntity e = DbasisEntity::cast(DbasisRelPtr(&db, id));
        IcArray<DbasisRelPtr> list;
        IcString name;
        e.get_entity_name(name, true, '/');
        e.get_attribs(list, 109);
        e.get_attribs(list, 110);
        sum += e.get_layer_number() + e.is_dormant() + e.get_display_parameter(0).is_null();
        for (int i = 0; i < list.get_size(); i++) {
            // Each attribute is asked both as a name and as a number. The name is walked without a
            // null test, so the query has to return a terminated string for an attribute of the
            // other kind too.
            const char16_t *w = DbasisExportAttrib::cast(list[i]).get_export_wchar_name();
            while (*w) sum += *w++;
            sum += DbasisDoubleAttrib::cast(list[i]).get_value();
        }
        DbasisGroup::cast(e).get_members(0, list, false);
        DbasisComposite::cast(e).get_all_entities(list);
        DbasisShell::cast(e).get_faces(list);
        DbasisFace face = DbasisFace::cast(e);
        face.get_loops(1, list);
        face.get_loops(2, list);
        DbasisLoop::cast(e).get_diredges(list);
        DbasisEntitySet::cast(e).get_all_entities(list);
        sum += list.get_size();
        DbasisDirEdge d = DbasisDirEdge::cast(e);
        // Zeroed because r is summed whether or not the query finds a curve to fill it from.
        double r[2] = {0, 0};
        sum += d.get_surface_curve(r).is_null() + r[0] + r[1] + d.is_reversed_from_loop();
        DbasisEdge edge = DbasisEdge::cast(e);
        sum += DbasisVertex::cast(edge.get_vertex(true)).get_point().is_null() + edge.get_curve().is_null();
        DbasisEllipse el = DbasisEllipse::cast(e);
        el.get_parameter_range(r);
        // There is no null test here: get_center_ptr() must give three readable doubles for every
        // entity, ellipse or not.
        sum += r[0] + r[1] + el.get_length_axis_2() + el.get_center_ptr()[2];
        DbasisSplCrv c = DbasisSplCrv::cast(e);
        if (c.is_null()) c = DbasisSplSCrv::cast(e);
        if (!c.is_null()) {
            // Coordinates lie flat, pole after pole: 4 poles of dimension 2 make 8 doubles.
            int n = c.get_n_control_points() * c.get_dimension();
            for (int i = 0; i < n; i++) sum += c.get_control_points_ptr()[i];
            for (int i = 0; i < c.get_n_bp(); i++) sum += c.get_bp_mult_ptr()[i] * c.get_bp_val_ptr()[i];
            if (c.is_rational()) sum += c.get_weights_ptr()[c.get_n_control_points() - 1];
        }
        DbasisSplSrf s = DbasisSplSrf::cast(e);
        if (!s.is_null()) {
            int n = s.get_n_control_points_u() * s.get_n_control_points_v();
            // Reading the last element of each array shows whether it is as long as its counts
            // say. With 4 by 4 poles n is 16 and the last coordinate is at index 47.
            sum += s.get_control_points_ptr()[3 * n - 1] + s.get_bp_val_u_ptr()[s.get_n_bp_u() - 1] +
                   s.get_bp_val_v_ptr()[s.get_n_bp_v() - 1];
            if (s.is_rational()) sum += s.get_weights_ptr()[n - 1];
        }
        DbasisPolygon p = DbasisPolygon::cast(e);
        if (!p.is_null() && p.get_n_points() > 0) sum += p.get_points_ptr()[0];
        DbasisScan scan = DbasisScan::cast(e);
        DbasisDataScan1 s1 = scan.get_scan1_implementation();
        if (!s1.is_null()) {
            int nv = s1.get_n_vertices(), dim = s1.get_vertex_dimension();
            for (int i = 0; i < 3 * s1.get_n_face3s(); i++) {
                // Vertex numbers count from 1: with dim 3, vertex 3 starts at index 6. Only face
                // type 0 uses the entries as vertex numbers.
                int v = s1.get_face3_ptr()[i];
                if (s1.get_face_type() == 0) sum += s1.get_vertex_ptr()[(v - 1) * dim];
                (void)nv;
            }
        }
        DbasisMaterialTable t = DbasisMaterialTable::cast(e);
        for (int i = 1; i <= t.get_n_materials(); i++) {
            DbasisDefDataMaterial m;
            DbasisDefDataMaterialTextures tx;
            DbasisMaterial::cast(t.get_material(i)).get_material_data(m, tx);
            sum += m.diffuse[0] + tx.material_group_name.length();
        }
        DbasisDefDataWPlane wp;
        DbasisWPlane::cast(e).get_definition_data(wp);
        sum += wp.size;
    }
    IcDBasisDbObj obj(nullptr, IcDBasisDbDBKey(&db));
    IcDBasisDbIterator it;
    IcDBasisFilterByGlobalType lists(8);
    // The walk starts only when the iterator attached and took the filter; lists is declared
    // outside the loop and so outlives it.
    if (obj.attach_iterator(it) && it.add_dbasis_filter(&lists))
        for (it.reset(); !it.done(); it.next()) sum += it.current_item().get_db_entity().get_raw_id();
    return sum;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string msg;
    // A null result means the loader refused the bytes, which is an ordinary outcome and no fault.
    std::unique_ptr<DbasisDatabase> db = dbasis_parse(data, size, msg);
    if (!db) return 0;
    // The volatile store keeps the compiler from dropping the sum and the reads behind it.
    volatile double sink = walk(*db);
    (void)sink;
    std::string ascii = dbasis_serialise(*db, true), binary = dbasis_serialise(*db, false);
    for (const std::string *image : {&ascii, &binary}) {
        auto again = dbasis_parse(reinterpret_cast<const unsigned char *>(image->data()), image->size(), msg);
        // Both reloaded databases are compared through their ASCII form, so a value the binary
        // image loses shows up as well. The reference is the first save and not the fuzz input,
        // which may spell the same database differently.
        if (!again || dbasis_serialise(*again, true) != ascii) std::abort();
    }
    return 0;
}
