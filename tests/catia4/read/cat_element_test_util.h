// Shared fixtures of the element decoder tests: data arrays in a part's
// stored form, the part kind switched for one test, and one element read the
// way the workspace traversal reads it (element information, data array,
// decoding into a fresh slot).
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "catia4/read/cat_elements.h"
#include "catia4/read/cat_model.h"
#include "tests/catia4/read/cat_test_util.h"
#include "tests/support/gco_records.h"

// The values as a data array holds them: stored reals of the part kind.
inline std::vector<double> stored_array(const std::vector<double> &values, int mvs)
{
    Cat_bytes bytes;
    for (size_t k = 0; k < values.size(); ++k) cat_put_real(bytes, 8 * k, values[k], mvs);
    std::vector<double> array(values.size() + 1, 0.0);   // one spare slot, never read
    if (!bytes.empty()) std::memcpy(array.data(), bytes.data(), bytes.size());
    return array;
}

// The part kind (0 AIX, 1 MVS) for the life of the object.
struct Part_kind {
    int saved = cat_mvs_part;
    explicit Part_kind(int mvs) { cat_mvs_part = mvs; }
    ~Part_kind() { cat_mvs_part = saved; }
};

// One element read as the traversal reads it, into slot 0 of its own block.
struct Element_read {
    Test_block block;
    int type = 0, stype = 0, lmat = 0, layer = 0, show = 0, colour = 0, colour_source = 0;
    int info = -1;     // entity_info's status
    int ier = -1;      // read_cat_ent_data's status
    int decoded = -1;  // dr_cat_ent's result
    std::vector<double> xmat;

    Element_read(int element, char usage = 'n')
    {
        const int model = 1;
        info = entity_info(model, element, &type, &stype, &lmat, &layer, &show, &colour, &colour_source);
        if (info != 0 || lmat <= 0) return;
        xmat.assign(static_cast<size_t>(lmat), 0.0);
        int size = lmat;
        read_cat_ent_data(&model, &element, &size, xmat.data(), &ier);
        if (ier != 0) return;
        const int slot = block.add_slot();
        decoded = dr_cat_ent(model, element, xmat.data(), size, type, stype, layer, usage, &block.data()[slot]);
    }
    Gco_data &slot() { return block.data()[0]; }
    template <class T> T *entity() { return static_cast<T *>(slot().entity); }
};
