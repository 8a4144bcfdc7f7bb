// Feature-primitive records: the parameters of the primitive or feature that
// a primitive solid (Gco_psol) stands for, each headed by its feature
// information; the contour records of the sweeps; the fillet edges of the
// variable fillet; and the int-array attribute with which readers mark the
// faces a primitive made. The records are plain data: readers build them,
// the block copy and move renumber the entity ids inside them.
//
// Every create routine takes the mode first (0 and -1 the empty record with
// its defaults, 2600 a deep copy of the given values; the mode is read as a
// 16-bit value), then the feature information and the fields in record
// order: vectors, axis systems (nine doubles: origin, first axis, second
// axis) and transformations (twelve doubles) by pointer, each parameter as
// its value and its text, arrays by pointer after their count. A null
// vector, axis system, transformation or id array is refused with GCO_ERR 7;
// a null text or feature information is stored as null. Included by
// gco/topology.h.
#pragma once

struct Gco_data;

// ---- shared parts ---------------------------------------------------------------------------------
// A value and its text as the source system wrote it; the text is owned.
struct Gco_param {
    double value;
    char *text;
};

struct Gco_int_param {
    int value;
    char *text;
};

struct Gco_feature_info {
    int type;
    int nedges;
    int *edges;            // edge ids
    int nfaces;
    int *faces;            // face ids
    int *face_values;      // one int per face, not an id; may be absent
    double vector1[3], vector2[3], vector3[3];
    int nedges2;
    int *edges2;
    int nfaces2;
    int *faces2;
};

struct Gco_cont_dom {
    int count;
    int *ids;              // curve ids of the contour elements
    double *values;
    char **texts;
};

struct Gco_cont_sol {
    int count;
    Gco_cont_dom **domains;
    int flag;
};

struct Gco_cont_def {
    int count;
    Gco_cont_sol **solutions;
    double axes[9];        // the contour plane's axis system
};

struct Gco_fillet_point {
    double radius;
    char *radius_text;
    double lambda;
    int tangency_type;
    double tangency;
};

struct Gco_fillet_edge {
    int edge_type;
    int int2;
    int int3;
    Gco_param param1, param2;
    int npoints;
    Gco_fillet_point **points;
};

Gco_feature_info *create_feature_info(int mode, int type = 0, int nedges = 0,
                                      const int *edges = nullptr, int nfaces = 0,
                                      const int *faces = nullptr, const int *face_values = nullptr,
                                      const double *vector1 = nullptr,
                                      const double *vector2 = nullptr,
                                      const double *vector3 = nullptr, int nedges2 = 0,
                                      const int *edges2 = nullptr, int nfaces2 = 0,
                                      const int *faces2 = nullptr);
void free_feature_info(Gco_feature_info **finfo);
Gco_cont_dom *create_cont_dom(int mode, int count = 0, const int *ids = nullptr,
                              const double *values = nullptr, const char *const *texts = nullptr);
Gco_cont_sol *create_cont_sol(int mode, int count = 0, Gco_cont_dom *const *domains = nullptr,
                              int flag = 0);
Gco_cont_def *create_cont_def(int mode, int count = 0, Gco_cont_sol *const *solutions = nullptr,
                              const double *axes = nullptr);
void free_cont_dom(Gco_cont_dom **dom);
void free_cont_sol(Gco_cont_sol **sol);
void free_cont_def(Gco_cont_def **def);
void free_fillet_edge(Gco_fillet_edge **edge);
void free_fillet_point(Gco_fillet_point **point);

// ---- the records --------------------------------------------------------------------------------------
// Sphere, cylinder, cone, torus (kinds 1, 3, 4, 5).
struct Gco_prot {
    Gco_feature_info *finfo;
    double origin[3];
    double axis[3];        // (0,0,1) in the empty record; stored as given
    Gco_param param1, param2, param3;   // values 1.0 in the empty record
};

// Parallelepiped (kind 2).
struct Gco_ppipd {
    Gco_feature_info *finfo;
    double origin[3];
    double x_axis[3], y_axis[3], z_axis[3];
    double lengths[3];
    char *length_texts[3];
    Gco_param param1;
};

// Rotational sweep of a contour (kind 6).
struct Gco_prswp {
    Gco_feature_info *finfo;
    Gco_cont_def *contour;
    double axis_point[3];
    double axis_direction[3];   // unit length
    Gco_param param1, param2, param3, param4;
};

// Pipe (kind 7).
struct Gco_ppipe {
    Gco_feature_info *finfo;
    int nids;
    int *ids;              // centre-line curve ids
    Gco_param param1, param2;
    double tolerance;      // a value without text
};

// Linear sweep of a contour (kind 8).
struct Gco_plswp {
    Gco_feature_info *finfo;
    Gco_cont_def *contour;
    double direction[3];   // unit length
    int sweep_flag;        // 1 in the empty record
    Gco_param param1, param2;
    double axes1[9], axes2[9];
    Gco_param param3, param4, param5;
    int end_flag;
};

// Pyramid (kind 9).
struct Gco_prmd {
    Gco_feature_info *finfo;
    int nids;
    int *ids;
    double axes[9];
    double apex[3];
};

// Close (kind 11).
struct Gco_pclos {
    Gco_feature_info *finfo;
    int id;
};

// Offset (kind 12).
struct Gco_pofst {
    Gco_feature_info *finfo;
    int id;
    Gco_param param1, param2;
};

// Project (kind 13).
struct Gco_pproj {
    Gco_feature_info *finfo;
    int id;
    double direction[3];   // (0,0,1) in the empty record
    double axes[9];        // origin 0, (1,0,0), (0,1,0) in the empty record
};

// Hole and slot (kinds 16, 17).
struct Gco_phole {
    Gco_feature_info *finfo;
    int int1;
    Gco_param param1, param2, param3;
    int int2;
    Gco_param param4, param5, param6, param7;
};
using Gco_pslot = Gco_phole;

// Groove and chamfer (kinds 18, 25).
struct Gco_pgrve {
    Gco_feature_info *finfo;
    int int1;
    Gco_param param1, param2, param3;
};
using Gco_pchmf = Gco_pgrve;

// Pocket (kind 19).
struct Gco_ppock {
    Gco_feature_info *finfo;
    int int1;
    Gco_param param1, param2, param3, param4, param5, param6, param7;
};

// Boss (kind 20).
struct Gco_pboss {
    Gco_feature_info *finfo;
    Gco_param param1, param2, param3;
};

// Pad (kind 21).
struct Gco_ppad {
    Gco_feature_info *finfo;
    int int1;
    Gco_param param1, param2, param3, param4, param5;
};

// User feature (kind 22).
struct Gco_puser {
    Gco_feature_info *finfo;
    int int1;
};

// Fillet and draft (kinds 23, 24).
struct Gco_pfill {
    Gco_feature_info *finfo;
    Gco_param param1;
};
using Gco_pdrft = Gco_pfill;

// Thickness (kind 31): one value and text per face of its feature information.
struct Gco_pthck {
    Gco_feature_info *finfo;
    double *values;
    char **texts;
};

// Shell (kind 26).
struct Gco_pshll {
    Gco_feature_info *finfo;
    Gco_param param1, param2;
    int nthick;
    Gco_pthck **thick;
};

// Sweep along guides (kind 27).
struct Gco_pswgd {
    Gco_feature_info *finfo;
    Gco_cont_def *contour;
    Gco_param param1, param2, param3;
    int nids;
    int *ids;              // spine curve ids
    int id1;
    int id2;               // 0 when absent
};

// Instance (kind 28).
struct Gco_pinst {
    Gco_feature_info *finfo;
    int int1;
    Gco_int_param iparam1, iparam2, iparam3;
    Gco_param param1, param2, param3, param4;
};

// Transform (kind 29).
struct Gco_ptransf {
    Gco_feature_info *finfo;
    int int1;
    Gco_int_param iparam1;
    Gco_param param1;
    double transform[12];  // 3 x 3 by rows, then the translation
};

// Variable fillet (kind 30).
struct Gco_pvfll {
    Gco_feature_info *finfo;
    int int1, int2, int3, int4, int5;
    double tolerance;
    int nedges;
    Gco_fillet_edge **fillet_edges;
};

// ---- create, copy and free -----------------------------------------------------------------------------
typedef const char *Ptext;   // a parameter's text argument

Gco_prot *create_prot(int mode, const Gco_feature_info *finfo = nullptr,
                      const double *origin = nullptr, const double *axis = nullptr,
                      double v1 = 0, Ptext t1 = nullptr, double v2 = 0, Ptext t2 = nullptr,
                      double v3 = 0, Ptext t3 = nullptr);
Gco_ppipd *create_ppipd(int mode, const Gco_feature_info *finfo = nullptr,
                        const double *origin = nullptr, const double *x_axis = nullptr,
                        const double *y_axis = nullptr, const double *z_axis = nullptr,
                        const double *lengths = nullptr, const Ptext *length_texts = nullptr,
                        double v1 = 0, Ptext t1 = nullptr);
Gco_prswp *create_prswp(int mode, const Gco_feature_info *finfo = nullptr,
                        const Gco_cont_def *contour = nullptr, const double *axis_point = nullptr,
                        const double *axis_direction = nullptr, double v1 = 0, Ptext t1 = nullptr,
                        double v2 = 0, Ptext t2 = nullptr, double v3 = 0, Ptext t3 = nullptr,
                        double v4 = 0, Ptext t4 = nullptr);
Gco_ppipe *create_ppipe(int mode, const Gco_feature_info *finfo = nullptr, int nids = 0,
                        const int *ids = nullptr, double v1 = 0, Ptext t1 = nullptr, double v2 = 0,
                        Ptext t2 = nullptr, double tolerance = 0);
Gco_plswp *create_plswp(int mode, const Gco_feature_info *finfo = nullptr,
                        const Gco_cont_def *contour = nullptr, const double *direction = nullptr,
                        int sweep_flag = 1, double v1 = 0, Ptext t1 = nullptr, double v2 = 0,
                        Ptext t2 = nullptr, const double *axes1 = nullptr,
                        const double *axes2 = nullptr, double v3 = 0, Ptext t3 = nullptr,
                        double v4 = 0, Ptext t4 = nullptr, double v5 = 0, Ptext t5 = nullptr,
                        int end_flag = 0);
Gco_prmd *create_prmd(int mode, const Gco_feature_info *finfo = nullptr, int nids = 0,
                      const int *ids = nullptr, const double *apex = nullptr,
                      const double *axes = nullptr);
Gco_pclos *create_pclos(int mode, const Gco_feature_info *finfo = nullptr, int id = 0);
Gco_pofst *create_pofst(int mode, const Gco_feature_info *finfo = nullptr, int id = 0,
                        double v1 = 0, Ptext t1 = nullptr, double v2 = 0, Ptext t2 = nullptr);
Gco_pproj *create_pproj(int mode, const Gco_feature_info *finfo = nullptr, int id = 0,
                        const double *direction = nullptr, const double *axes = nullptr);
Gco_phole *create_phole(int mode, const Gco_feature_info *finfo = nullptr, int int1 = 0,
                        double v1 = 0, Ptext t1 = nullptr, double v2 = 0, Ptext t2 = nullptr,
                        double v3 = 0, Ptext t3 = nullptr, int int2 = 0, double v4 = 0,
                        Ptext t4 = nullptr, double v5 = 0, Ptext t5 = nullptr, double v6 = 0,
                        Ptext t6 = nullptr, double v7 = 0, Ptext t7 = nullptr);
Gco_pslot *create_pslot(int mode, const Gco_feature_info *finfo = nullptr, int int1 = 0,
                        double v1 = 0, Ptext t1 = nullptr, double v2 = 0, Ptext t2 = nullptr,
                        double v3 = 0, Ptext t3 = nullptr, int int2 = 0, double v4 = 0,
                        Ptext t4 = nullptr, double v5 = 0, Ptext t5 = nullptr, double v6 = 0,
                        Ptext t6 = nullptr, double v7 = 0, Ptext t7 = nullptr);
Gco_pgrve *create_pgrve(int mode, const Gco_feature_info *finfo = nullptr, int int1 = 0,
                        double v1 = 0, Ptext t1 = nullptr, double v2 = 0, Ptext t2 = nullptr,
                        double v3 = 0, Ptext t3 = nullptr);
Gco_pchmf *create_pchmf(int mode, const Gco_feature_info *finfo = nullptr, int int1 = 0,
                        double v1 = 0, Ptext t1 = nullptr, double v2 = 0, Ptext t2 = nullptr,
                        double v3 = 0, Ptext t3 = nullptr);
Gco_ppock *create_ppock(int mode, const Gco_feature_info *finfo = nullptr, int int1 = 0,
                        double v1 = 0, Ptext t1 = nullptr, double v2 = 0, Ptext t2 = nullptr,
                        double v3 = 0, Ptext t3 = nullptr, double v4 = 0, Ptext t4 = nullptr,
                        double v5 = 0, Ptext t5 = nullptr, double v6 = 0, Ptext t6 = nullptr,
                        double v7 = 0, Ptext t7 = nullptr);
Gco_pboss *create_pboss(int mode, const Gco_feature_info *finfo = nullptr, double v1 = 0,
                        Ptext t1 = nullptr, double v2 = 0, Ptext t2 = nullptr, double v3 = 0,
                        Ptext t3 = nullptr);
Gco_ppad *create_ppad(int mode, const Gco_feature_info *finfo = nullptr, int int1 = 0,
                      double v1 = 0, Ptext t1 = nullptr, double v2 = 0, Ptext t2 = nullptr,
                      double v3 = 0, Ptext t3 = nullptr, double v4 = 0, Ptext t4 = nullptr,
                      double v5 = 0, Ptext t5 = nullptr);
Gco_puser *create_puser(int mode, const Gco_feature_info *finfo = nullptr, int int1 = 0);
Gco_pfill *create_pfill(int mode, const Gco_feature_info *finfo = nullptr, double v1 = 0,
                        Ptext t1 = nullptr);
Gco_pdrft *create_pdrft(int mode, const Gco_feature_info *finfo = nullptr, double v1 = 0,
                        Ptext t1 = nullptr);
Gco_pshll *create_pshll(int mode, const Gco_feature_info *finfo = nullptr, double v1 = 0,
                        Ptext t1 = nullptr, double v2 = 0, Ptext t2 = nullptr, int nthick = 0,
                        Gco_pthck *const *thick = nullptr);
Gco_pswgd *create_pswgd(int mode, const Gco_feature_info *finfo = nullptr,
                        const Gco_cont_def *contour = nullptr, double v1 = 0, Ptext t1 = nullptr,
                        double v2 = 0, Ptext t2 = nullptr, double v3 = 0, Ptext t3 = nullptr,
                        int nids = 0, const int *ids = nullptr, int id1 = 0, int id2 = 0);
Gco_pinst *create_pinst(int mode, const Gco_feature_info *finfo = nullptr, int int1 = 0,
                        int i1 = 0, Ptext it1 = nullptr, int i2 = 0, Ptext it2 = nullptr,
                        int i3 = 0, Ptext it3 = nullptr, double v1 = 0, Ptext t1 = nullptr,
                        double v2 = 0, Ptext t2 = nullptr, double v3 = 0, Ptext t3 = nullptr,
                        double v4 = 0, Ptext t4 = nullptr);
Gco_ptransf *create_ptransf(int mode, const Gco_feature_info *finfo = nullptr, int int1 = 0,
                            int i1 = 0, Ptext it1 = nullptr, double v1 = 0, Ptext t1 = nullptr,
                            const double *transform = nullptr);
Gco_pvfll *create_pvfll(int mode, const Gco_feature_info *finfo = nullptr, int int1 = 0,
                        int int2 = 0, int int3 = 0, int int4 = 0, int int5 = 0,
                        double tolerance = 0, int nedges = 0,
                        Gco_fillet_edge *const *fillet_edges = nullptr);
// The number of values and texts comes from finfo's nfaces.
Gco_pthck *create_pthck(int mode, const Gco_feature_info *finfo = nullptr,
                        const double *values = nullptr, const Ptext *texts = nullptr);

Gco_prot *copy_prot(Gco_prot **p);
Gco_ppipd *copy_ppipd(Gco_ppipd **p);
Gco_prswp *copy_prswp(Gco_prswp **p);
Gco_ppipe *copy_ppipe(Gco_ppipe **p);
Gco_plswp *copy_plswp(Gco_plswp **p);
Gco_prmd *copy_pprmd(Gco_prmd **p);
Gco_pclos *copy_pclos(Gco_pclos **p);
Gco_pofst *copy_pofst(Gco_pofst **p);
Gco_pproj *copy_pproj(Gco_pproj **p);
Gco_phole *copy_phole(Gco_phole **p);
Gco_pslot *copy_pslot(Gco_pslot **p);
Gco_pgrve *copy_pgrve(Gco_pgrve **p);
Gco_ppock *copy_ppock(Gco_ppock **p);
Gco_pboss *copy_pboss(Gco_pboss **p);
Gco_ppad *copy_ppad(Gco_ppad **p);
Gco_puser *copy_puser(Gco_puser **p);
Gco_pfill *copy_pfill(Gco_pfill **p);
Gco_pdrft *copy_pdrft(Gco_pdrft **p);
Gco_pchmf *copy_pchmf(Gco_pchmf **p);
Gco_pshll *copy_pshll(Gco_pshll **p);
Gco_pswgd *copy_pswgd(Gco_pswgd **p);
Gco_pinst *copy_pinst(Gco_pinst **p);
Gco_ptransf *copy_ptransf(Gco_ptransf **p);
Gco_pvfll *copy_pvfll(Gco_pvfll **p);
Gco_pthck *copy_pthck(Gco_pthck **p);

void free_prot(Gco_prot **p);
void free_ppipd(Gco_ppipd **p);
void free_prswp(Gco_prswp **p);
void free_ppipe(Gco_ppipe **p);
void free_plswp(Gco_plswp **p);
void free_prmd(Gco_prmd **p);
void free_pclos(Gco_pclos **p);
void free_pofst(Gco_pofst **p);
void free_pproj(Gco_pproj **p);
void free_phole(Gco_phole **p);
void free_pslot(Gco_pslot **p);
void free_pgrve(Gco_pgrve **p);
void free_ppock(Gco_ppock **p);
void free_pboss(Gco_pboss **p);
void free_ppad(Gco_ppad **p);
void free_puser(Gco_puser **p);
void free_pfill(Gco_pfill **p);
void free_pdrft(Gco_pdrft **p);
void free_pchmf(Gco_pchmf **p);
void free_pshll(Gco_pshll **p);
void free_pswgd(Gco_pswgd **p);
void free_pinst(Gco_pinst **p);
void free_ptransf(Gco_ptransf **p);
void free_pvfll(Gco_pvfll **p);
void free_pthck(Gco_pthck **p);

// ---- face feature attribute ---------------------------------------------------------------------------------
constexpr int ATTR_FACE_FEATURE = 88888;   // "FACE_FEATURE_ATTR"

// Appends an attribute (flag 'u', value type 'i', count values) to the
// entity at index. 0, or -1 when it cannot be made or added.
int add_int_array_attribute(Gco_data *gco_data, int index, int code, const char *name, int count,
                            const int *values);
