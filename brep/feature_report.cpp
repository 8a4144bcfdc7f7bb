// The feature attribute report: the CATIA V4 reader may record on each face
// of a solid which feature primitives (fillets, drafts, pads ...) made it,
// as the face attribute FACE_FEATURE_ATTR. The report regroups these
// per-face records per feature and lists them in the progress file, once in
// the order met and once sorted by the number in each feature's name.
#include "brep/output_prep.h"

#include "gco/attributes.h"
#include "gco/features.h"
#include "gco/gco.h"
#include "gco/topology.h"
#include "runtime/progress.h"
#include "runtime/progress_text.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Feature {
    int id;
    std::string name;
    int number;
    std::vector<int> faces;
};

// Digits as an int, clamped rather than overflowing on hostile names.
int parse_int(const char *p, const char *end)
{
    bool negative = false;
    while (p < end && std::isspace(static_cast<unsigned char>(*p))) ++p;
    if (p < end && (*p == '-' || *p == '+')) negative = *p++ == '-';
    long long value = 0;
    while (p < end && std::isdigit(static_cast<unsigned char>(*p))) {
        value = std::min<long long>(value * 10 + (*p++ - '0'), INT_MAX);
    }
    return static_cast<int>(negative ? -value : value);
}

// The number a feature's name ends in: the integer in its last parentheses,
// -1 for a closing parenthesis without an opening one, else its trailing digits.
int feature_number(const std::string &name)
{
    const size_t close = name.rfind(')');
    if (close != std::string::npos) {
        const size_t open = name.rfind('(');
        if (open == std::string::npos) return -1;
        const char *s = name.c_str();
        return parse_int(s + open + 1, s + std::max(close, open + 1));
    }
    size_t start = name.size();
    while (start > 0 && std::isdigit(static_cast<unsigned char>(name[start - 1]))) --start;
    return parse_int(name.c_str() + start, name.c_str() + name.size());
}

bool is_type(Gco_data *gco_data, int count, int id, int type)
{
    return id >= 0 && id < count && gco_data[id].header && gco_data[id].entity &&
           gco_data[id].header->entity_type == type;
}

void print_features(int solid, const std::vector<Feature> &features, const char *stage)
{
    print_progress_debug("<FEAT> : Solid %d : Feature attribute information (%s): %d primitives stored \n", solid,
                         stage, static_cast<int>(features.size()));
    for (const Feature &f : features) {
        std::string line = format_progress_text("<FEAT> : Primitive gco id : %d (%s) : Faces :", f.id, f.name.c_str());
        for (int face : f.faces) line += format_progress_text(" %d", face);
        print_progress_debug("%s\n", line.c_str());
    }
}

void report_solid(Gco_data *gco_data, int count, int solid, bool print)
{
    const Gco_brep *b = static_cast<const Gco_brep *>(gco_data[solid].entity);
    int total = 0;
    for (int s = 0; s < b->nshells; ++s) total += b->nfaces[s];
    std::vector<Feature> features;
    for (int i = 0; i < total && b->faceid; ++i) {
        const int face = b->faceid[i];
        int position = 0, n = 0;
        if (!is_type(gco_data, count, face, GCO_FACE) ||
            find_attribute(gco_data, face, ATTR_FACE_FEATURE, &position) != 0)
            continue;
        const int owner = static_cast<const Gco_face *>(gco_data[face].entity)->solid;
        if (get_attribute_value_count(gco_data, face, position, &n) != 0 || n < 0) {
            print_progress_error("<ERROR> : Face id %d Solid %d : Feature Attributes Size Error\n", face, owner);
            continue;
        }
        std::vector<int> ids(static_cast<size_t>(std::max(n, 1)));
        if (get_int_attribute_values(gco_data, face, position, &n, ids.data()) != 0) {
            print_progress_error("<ERROR> : Face id %d Solid %d : Feature Attribute Array Error\n", face, owner);
            continue;
        }
        std::string line = format_progress_text("<FEAT> : Face id %d Solid %d Feature(s) :", face, owner);
        for (int k = 0; k < n; ++k) {
            const int id = ids[k];
            char name[256] = "";
            // The name comes from the input model: copied with the buffer's size.
            if (id >= 0 && id < count) copy_tag_attribute(gco_data, id, name, sizeof name);
            auto it = std::find_if(features.begin(), features.end(), [id](const Feature &f) { return f.id == id; });
            if (it == features.end()) {
                features.push_back({id, name, feature_number(name), {}});
                it = features.end() - 1;
            }
            it->faces.push_back(face);
            line += format_progress_text(" %d (%s)", id, name);
        }
        if (print) print_progress_debug("%s\n", line.c_str());
    }
    if (print) print_features(solid, features, "pre-sort");
    // Negative numbers keep the front in the order met; equal numbers too.
    std::stable_sort(features.begin(), features.end(), [](const Feature &a, const Feature &b) {
        const long ka = a.number < 0 ? LONG_MIN : a.number, kb = b.number < 0 ? LONG_MIN : b.number;
        return ka < kb;
    });
    if (print) print_features(solid, features, "post-sort");
}

}  // namespace

int report_solid_feature_attributes(Gco_data *gco_data, int count, int print)
{
    if (!gco_data) return count;
    for (int s = 0; s < count; ++s)
        if (is_type(gco_data, count, s, GCO_BSOLID) && gco_data[s].he_id >= 0)
            report_solid(gco_data, count, s, print != 0);
    return count;
}

int get_attribute_value_count(Gco_data *gco_data, int id, int position, int *count)
{
    int code = 0, value_type = 0;
    if (!gco_data || id < 0 || get_attribute_info(gco_data, id, position, &code, &value_type, count) != 0) return -1;
    return 0;
}
