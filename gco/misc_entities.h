// Entities of model structure beyond plain geometry: the composite curve
// (type 44), the material (48) with its parameters, the constrained-point
// string cst (39), the sketch (41), the sketch constraint (40) and the
// expression (42). The gco ids inside them are copied unchanged; the block
// copy renumbers them. Included by gco/topology.h.
#pragma once

#include <cstdint>

struct Gco_constraint_geometry;

constexpr int GCO_CREATE_CST = 2900;
constexpr int GCO_CREATE_SKETCH = 3400;
constexpr int GCO_CREATE_CONSTRAINT = 3500;
constexpr int GCO_CREATE_MATERIAL = 3501;
constexpr int GCO_CREATE_MATERIAL_TAKE = 3502;
constexpr int GCO_CREATE_MATERIAL_PARAMETER = 3601;
constexpr int GCO_COPY_MATERIAL_PARAMETER = 3602;
constexpr int GCO_CREATE_EXPRESSION = 3600;
constexpr int GCO_CREATE_COMP_CRV = 3700;

// ---- composite curve -------------------------------------------------------------------------
struct Gco_comp_crv {
    int gco_type;          // 44
    int ncurves;
    int *curve_ids;        // member curves in chain order
    int *directions;       // sense of each member (-1 reversed)
    int *continuity;       // continuity code per member
    int closed;
    double tolerance;      // -1.0 when unset
};

Gco_comp_crv *create_comp_crv(int mode, int ncurves = 0, const int *curve_ids = nullptr,
                              const int *directions = nullptr, const int *continuity = nullptr,
                              int closed = 0, double tolerance = -1.0);
Gco_comp_crv *copy_comp_crv(Gco_comp_crv **comp_crv);
void free_comp_crv(Gco_comp_crv **comp_crv);

// ---- material -------------------------------------------------------------------------------------
// One value slot of 8 bytes, chosen by the parameter's format.
union Gco_material_item {
    char char_value;
    double double_value;
    float float_value;
    int32_t int_value;
    int16_t short_value;
    char *text_value;      // owned
};
static_assert(sizeof(Gco_material_item) == 8, "material items are 8-byte slots");

struct Gco_material_parameter {
    char unknown;
    int type;
    char *ctype;           // owned
    char format;           // 'c', 'd', 'f', 'i', 's' or 't'
    int16_t numitems;
    Gco_material_item *item;
};

struct Gco_material {
    int gco_type;          // 48
    char *name;            // owned
    char *family;          // owned
    int16_t type;
    int num_analysis_parameters;
    Gco_material_parameter **analysis;
    int num_render_parameters;
    Gco_material_parameter **render;
};

// 3501 copies both strings and every parameter; 3502 copies the pointer
// arrays and takes the parameter records over; 0 and -1 an empty material.
Gco_material *create_material(int mode, const char *name = nullptr, const char *family = nullptr,
                              int type = 0, int num_analysis = 0,
                              Gco_material_parameter *const *analysis = nullptr, int num_render = 0,
                              Gco_material_parameter *const *render = nullptr);
Gco_material *copy_material(Gco_material **material);
void free_material(Gco_material **material);
void free_material_parameter(Gco_material_parameter **parameter);

// ---- cst ----------------------------------------------------------------------------------------------
struct Gco_cst_vector {
    double i, j, k;
};

struct Gco_cst_point {
    int16_t constraints;   // the constraint code
    int16_t pt_lock_con;
    double cst_pt[3];
    Gco_cst_vector *cst_vec;   // the direction constraints; null when none
    double *cst_crv;           // one value; null when absent
};

struct Gco_cst {
    int gco_type;          // 39
    int16_t num_points;
    int16_t inv_dir;
    Gco_cst_point *cst_pt_blk;
};

// What a constraint code c asks of a point block: c >= 100 gives one
// direction and c - 100 is examined further; a remainder of 10 or more one
// more direction (10 taken off); a remainder above 0 the cst_crv value.
void cst_code_layout(int code, int *ndirections, int *has_value);
// create_cst(2900, num_points, inv_dir, pairs, values): pairs holds
// (pt_lock_con, constraint code) per point; values per point its three
// coordinates, three per direction and one for the value as the code asks.
Gco_cst *create_cst(int mode, int num_points = 0, int inv_dir = 0, const int *pairs = nullptr,
                    const double *values = nullptr);
// The point blocks of create_cst mode 2900 given to a cst that has none
// (num_points, pairs and values as there); 0, or -1 with the cst left
// without blocks when storage is exhausted.
int fill_cst_points(Gco_cst *cst, int num_points, const int *pairs, const double *values);
Gco_cst *copy_cst(Gco_cst **cst);
void free_cst(Gco_cst **cst);

// ---- sketch ----------------------------------------------------------------------------------------------
struct Gco_sketch {
    int gco_type;          // 41
    double origin[3];      // (0,0,0) on creation
    double xvec[3];        // (1,0,0)
    double yvec[3];        // (0,1,0)
    int nlist1;
    int *list1;
    int nlist2;
    int *list2;
    int ndims;
    int *dim_ids;          // dimension2 entities
    int *dim_links;        // one per dimension
    int nlist4;
    int *list4;
};

// create_sketch(3400, frame of nine doubles, nlist1, list1, nlist2, list2,
// ndims, dim_ids, dim_links, nlist4, list4).
Gco_sketch *create_sketch(int mode, const double *frame = nullptr, int nlist1 = 0,
                          const int *list1 = nullptr, int nlist2 = 0, const int *list2 = nullptr,
                          int ndims = 0, const int *dim_ids = nullptr,
                          const int *dim_links = nullptr, int nlist4 = 0,
                          const int *list4 = nullptr);
Gco_sketch *copy_sketch(Gco_sketch **sketch);
void free_sketch(Gco_sketch **sketch);

// ---- constraint --------------------------------------------------------------------------------------------
struct Gco_constraint {
    int gco_type;          // 40
    int type;
    int ngeometry;
    Gco_constraint_geometry **geometry;
};

// create_gco_constraint(3500, type, ngeometry, geometry) copies every
// geometry record.
Gco_constraint *create_gco_constraint(int mode, int type = 0, int ngeometry = 0,
                                      Gco_constraint_geometry *const *geometry = nullptr);
Gco_constraint *copy_constraint(Gco_constraint **constraint);
void free_constraint(Gco_constraint **constraint);

// ---- expression ---------------------------------------------------------------------------------------------
struct Gco_expression {
    int gco_type;          // 42
    int kind;
    char *text;            // owned
    double value1, value2, value3;
};

// create_expression(3600, kind, text, v1, v2, v3); the text is required.
Gco_expression *create_expression(int mode, int kind = 0, const char *text = nullptr,
                                  double value1 = 0.0, double value2 = 0.0, double value3 = 0.0);
Gco_expression *copy_expression(Gco_expression **expression);
void free_expression(Gco_expression **expression);
